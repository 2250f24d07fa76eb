// The Edit window: its menu, the undo store's rules, and the hand-in and hand-back through the
// real SnapShot command.
#include "ModalHelper.h"
#include "TestEnv.h"
#include "TestFiles.h"
#include "TestWindow.h"
#include "LangFiles.h"
#include "app/MainWindow.h"
#include "lang/LangChanger.h"
#include "platform/controls/StatusPanel.h"
#include "platform/editing/ImageView.h"
#include "platform/editing/PreviewPage.h"
#include "platform/editing/PreviewsDialog.h"
#include "platform/skin/SkinData.h"
#include "settings/Settings.h"
#include "snapshot/EditWindow.h"

#include <QDir>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScrollBar>
#include <QSlider>
#include <QTabWidget>
#include <QtTest>

namespace {

// No symmetry, so every flip changes it.
QImage testPicture()
{
    // RGB888 on purpose: QImage's comparison also looks at the format, and the results are held
    // against this picture as they are.
    QImage img(48, 32, QImage::Format_RGB888);
    // Red steps by 5 per column up to 235 and green by 7 per row up to 217. Neither wraps, so no
    // two pixels share a colour and a shifted or turned result cannot pass for the right one.
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            img.setPixel(x, y, qRgb(x * 5, y * 7, (x * y) % 256));
    return img;
}

// The expected result of one flip, made by Qt alone. mirrored() takes the horizontal flag first,
// so vertical = true gives mirrored(false, true), upside down, and false swaps left and right.
QImage flipped(const QImage &img, bool vertical)
{
    return img.mirrored(!vertical, vertical);
}

} // namespace

// Some tests build a TFormEdit themselves and drive its actions; others go through
// ButtonSnapshotClick and reach the window from an onNextModal handler. QtTest runs init() and
// cleanup() around each test function and each data row, so pictures, undo copies and written
// files do not carry over.
class TestEditWindow : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void windowAndMenu();
    void viewOpensWholeZoomsAndScrollsByDragging();
    void undoRightAfterOpeningChangesNothing();
    void sevenFlipsAndSevenUndos();
    void cancelledPreviewsStillStoreACopy();
    void previewsOkAppliesToTheWholePicture();
    void autoEqualizeSpreadsTheLightness();
    void busyCursorWhileEachCommandWorks_data();
    void busyCursorWhileEachCommandWorks();
    void saveLooksFocusedWhenTabReachesIt_data();
    void saveLooksFocusedWhenTabReachesIt();
    void saveWritesTheEditedPicture();
    void closeBoxWritesNothing_data();
    void closeBoxWritesNothing();
    void translatedWithTheCurrentLanguage();

private:
    // Both pointers are owned here: made in init() and deleted in cleanup().
    TestEnv *env_ = nullptr;
    TForm_Tessarine *main_ = nullptr;
    // Ends in a slash, so file names are appended to it directly.
    QString out_;
};

// The environment comes first because the output folder lies inside it. The settings are written
// after the main window is built, so nothing done while building it can replace them.
void TestEditWindow::init()
{
    env_ = new TestEnv;
    main_ = testwindow::create(testwindow::Show::Hidden);
    out_ = env_->path() + "/out/";
    QVERIFY(QDir().mkpath(out_));
    Settings.DefaultPath = out_;
    Settings.Path = out_;
    Settings.SaveMode = false;
    // Makes ButtonSnapshotClick open the Edit window as a modal before anything is written, which
    // the save, close and language tests count on.
    Settings.NeedEdit = true;
    Settings.SaveName = "snapshot";
    Settings.Extension = "png";
    // The picture the snapshot command hands to the Edit window.
    main_->ImageEnView1->Bitmap() = testPicture();
}

// Reverse order of init(): the window goes while its environment still exists.
void TestEditWindow::cleanup()
{
    delete main_;
    delete env_;
}

void TestEditWindow::windowAndMenu()
{
    // On the stack, so it is gone before cleanup() deletes the main window it was given.
    TFormEdit edit(main_);
    QCOMPARE(edit.windowTitle(), "Editing");
    QCOMPARE(FormEdit, &edit);
    QCOMPARE(edit.ButtonSave->text(), "Save");
    QVERIFY(edit.ButtonSave->isDefault());
    edit.show();
    QVERIFY(QTest::qWaitForWindowExposed(&edit));
    // Sizes are read only once the window is exposed, when its layout has been done.
    QCOMPARE(edit.ButtonSave->size(), QSize(92, 29));
    QCOMPARE(edit.Panel1->height(), 48);
    // With the panel at 48 this leaves 491 pixels for the picture. The menu bar is not part of the
    // sum.
    QCOMPARE(edit.ImageEnView1->height() + edit.Panel1->height(), 539);
    QCOMPARE(edit.width(), 764);

    QStringList texts, names;
    for (QAction *a : edit.MainMenu1->actions()) {
        texts << a->text();
        // An entry that opens a submenu is known by the name of its menu, so FlipRotate1 is found
        // on the QMenu and not on its action.
        names << (a->menu() ? a->menu()->objectName() : a->objectName());
    }
    QCOMPARE(texts, (QStringList{"Flip", "|", "Color Adjust ...", "|", "Effects ...", "|", "Auto Equalize", "|", "Undo"}));
    QCOMPARE(names, (QStringList{"FlipRotate1", "N1", "ColorAdjust1", "N2", "Effects1", "N3", "AutoEqualize1", "N4",
                                 "Undo1"}));
    QCOMPARE(edit.FlipRotate1->actions(), (QList<QAction *>{edit.Vertical1, edit.Horizontal1}));
    QCOMPARE(edit.Vertical1->text(), "Vertical");
    QCOMPARE(edit.Horizontal1->text(), "Horizontal");

    // The dividers are shown and do nothing, even when triggered.
    edit.Assign(testPicture());
    for (QAction *divider : {edit.N1, edit.N2, edit.N3, edit.N4}) {
        QVERIFY(divider->isVisible());
        QVERIFY(!divider->isEnabled());
        divider->trigger();
    }
    QCOMPARE(edit.Picture(), testPicture());
    // A command that ran would have stored a copy, even if the picture came out the same.
    QCOMPARE(edit.Undo.UndoCount(), 0);
}

void TestEditWindow::viewOpensWholeZoomsAndScrollsByDragging()
{
    TFormEdit edit(main_);
    QImage big(2000, 1500, QImage::Format_RGB888);
    big.fill(Qt::darkCyan);
    edit.Assign(big);
    edit.show();
    QVERIFY(QTest::qWaitForWindowExposed(&edit));
    ImageView *view = edit.ImageEnView1;
    // A picture larger than the view opens whole.
    QVERIFY(view->PictureRect().width() <= view->viewport()->width());
    QVERIFY(view->PictureRect().height() <= view->viewport()->height());

    const double fitted = view->ZoomX();
    // 120 is one notch of a common mouse wheel, turned away from the user. The event goes to the
    // viewport, since that is where a scroll area gets its mouse input.
    QWheelEvent wheel(QPointF(50, 50), view->viewport()->mapToGlobal(QPointF(50, 50)), {}, QPoint(0, 120),
                      Qt::NoButton, {}, Qt::NoScrollPhase, false);
    QApplication::sendEvent(view->viewport(), &wheel);
    QVERIFY(view->ZoomX() > fitted);

    // At full size, dragging the picture left shows more of its right side.
    view->SetZoom(100);
    auto *across = view->horizontalScrollBar();
    across->setValue(100);
    QTest::mousePress(view->viewport(), Qt::LeftButton, {}, QPoint(200, 100));
    // Built by hand because a move has no button of its own: the first button argument is
    // NoButton, and the held left button is given in the second.
    QMouseEvent move(QEvent::MouseMove, QPointF(140, 100), view->viewport()->mapToGlobal(QPointF(140, 100)),
                     Qt::NoButton, Qt::LeftButton, {});
    QApplication::sendEvent(view->viewport(), &move);
    QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, QPoint(140, 100));
    // The pointer went from x = 200 to x = 140, 60 pixels to the left, so the scroll bar moves
    // from 100 to 160.
    QCOMPARE(across->value(), 160);
    QCOMPARE(edit.Picture(), big); // looking changes nothing
}

void TestEditWindow::undoRightAfterOpeningChangesNothing()
{
    TFormEdit edit(main_);
    edit.Assign(testPicture());
    edit.Undo1->trigger();
    QCOMPARE(edit.Picture(), testPicture());
    QCOMPARE(edit.Undo.UndoCount(), 0);
}

void TestEditWindow::sevenFlipsAndSevenUndos()
{
    TFormEdit edit(main_);
    edit.Assign(testPicture());
    // states.at(0) is the opened picture and states.at(n) the one after n flips, eight in all at
    // the end.
    QList<QImage> states{edit.Picture()};
    for (int i = 0; i < 7; ++i) {
        (i % 2 ? edit.Horizontal1 : edit.Vertical1)->trigger();
        QCOMPARE(edit.Picture(), flipped(states.last(), i % 2 == 0));
        states << edit.Picture();
    }
    // Seven commands but six copies: the store holds no more than six, and the oldest, the opened
    // picture, has dropped out.
    QCOMPARE(edit.Undo.UndoCount(), 6);
    // Each Undo steps back one command, six deep.
    for (int undo = 1; undo <= 6; ++undo) {
        // After four alternating flips the picture is the opened one again, so some states are
        // equal. Neighbours still differ, so an Undo that did nothing or took two steps would be
        // noticed.
        edit.Undo1->trigger();
        QCOMPARE(edit.Picture(), states.at(7 - undo));
    }
    QCOMPARE(edit.Picture(), states.at(1)); // the state after the first flip
    // The seventh Undo finds the store empty and must leave the picture alone.
    edit.Undo1->trigger();
    QCOMPARE(edit.Picture(), states.at(1));
    QCOMPARE(edit.Undo.UndoCount(), 0);
}

void TestEditWindow::cancelledPreviewsStillStoreACopy()
{
    TFormEdit edit(main_);
    edit.Assign(testPicture());
    edit.Vertical1->trigger();
    const QImage before = edit.Picture();
    bool sawPreviews = false;
    // Set up before the trigger, because trigger() does not return until the handler has closed
    // the dialog.
    onNextModal([&](QWidget *modal) {
        auto *previews = qobject_cast<TFormPreviews *>(modal);
        sawPreviews = previews && previews->PageControl1->count() == 12;
        if (auto *slider = modal->findChild<QSlider *>("TrackBarContrast"))
            slider->setValue(90); // moved, then thrown away
        modal->findChild<QPushButton *>("ButtonCancel")->click();
    });
    edit.ColorAdjust1->trigger();
    QVERIFY(sawPreviews);
    QCOMPARE(edit.Picture(), before);
    // One copy from the flip and one stored for the previews, although they were cancelled. The
    // first Undo therefore uses up a copy without a visible change, and the count falls to 1.
    QCOMPARE(edit.Undo.UndoCount(), 2);
    edit.Undo1->trigger();
    QCOMPARE(edit.Picture(), before);
    QCOMPARE(edit.Undo.UndoCount(), 1);
}

void TestEditWindow::previewsOkAppliesToTheWholePicture()
{
    TFormEdit edit(main_);
    edit.Assign(testPicture());
    onNextModal([&](QWidget *modal) {
        auto *previews = qobject_cast<TFormPreviews *>(modal);
        QVERIFY(previews);
        QCOMPARE(previews->PageControl1->count(), 9);
        // OK applies the page in front, so the rotate page is chosen first.
        previews->PageControl1->setCurrentWidget(previews->Page(peRotate));
        modal->findChild<QDoubleSpinBox *>("EditAngle")->setValue(90);
        previews->ButtonOK->click();
    });
    edit.Effects1->trigger();
    // A quarter turn swaps the sides: 48 by 32 becomes 32 by 48.
    QCOMPARE(edit.Picture().size(), QSize(32, 48));
    edit.Undo1->trigger();
    QCOMPARE(edit.Picture(), testPicture());
}

void TestEditWindow::autoEqualizeSpreadsTheLightness()
{
    QImage dull(64, 8, QImage::Format_RGB888);
    // Greys from 100 at x = 0 to 131 at x = 63, two columns to a shade: a narrow band in the
    // middle that has to be stretched towards both ends.
    for (int x = 0; x < 64; ++x)
        for (int y = 0; y < 8; ++y)
            dull.setPixel(x, y, qRgb(100 + x / 2, 100 + x / 2, 100 + x / 2));
    TFormEdit edit(main_);
    edit.Assign(dull);
    edit.AutoEqualize1->trigger();
    QVERIFY(qGray(edit.Picture().pixel(0, 0)) < 20);
    QVERIFY(qGray(edit.Picture().pixel(63, 0)) > 235);
    QCOMPARE(edit.Undo.UndoCount(), 1);
    edit.Undo1->trigger();
    QCOMPARE(edit.Picture(), dull);
}

void TestEditWindow::busyCursorWhileEachCommandWorks_data()
{
    QTest::addColumn<QString>("command");
    // These are the actions' object names; the test finds the action to trigger by them.
    for (const char *command : {"Vertical1", "Horizontal1", "ColorAdjust1", "Effects1", "AutoEqualize1"})
        QTest::newRow(command) << QString(command);
}

void TestEditWindow::busyCursorWhileEachCommandWorks()
{
    QFETCH(QString, command);
    const auto cursorNow = [] {
        // Null when no override cursor is set, which is taken as the arrow.
        const QCursor *c = QGuiApplication::overrideCursor();
        return c ? c->shape() : Qt::ArrowCursor;
    };
    TFormEdit edit(main_);
    edit.Assign(testPicture());
    QList<Qt::CursorShape> seen;
    // The slot runs directly inside the signal, so it reads the cursor at the moment the edit is
    // announced, while the command is still at work.
    connect(&edit, &TFormEdit::PictureEdited, this, [&] { seen << cursorNow(); });
    if (command == "ColorAdjust1" || command == "Effects1") {
        // OK on the previews dialog: the page's adjustment of the whole picture runs busy too.
        onNextModal([&](QWidget *modal) {
            auto *previews = qobject_cast<TFormPreviews *>(modal);
            QVERIFY(previews);
            PreviewPage *page = previews->CurrentPage();
            // The old function is copied into the capture before the new one replaces it; calling
            // page->Apply from inside would call itself without end.
            page->Apply = [&, apply = page->Apply](const QImage &picture, double scale) {
                // Scale 1.0 is the run on the whole picture; runs at other scales are passed
                // through without being recorded.
                if (scale == 1.0)
                    seen << cursorNow();
                return apply(picture, scale);
            };
            previews->ButtonOK->click();
        });
    }
    edit.findChild<QAction *>(command)->trigger();
    // Without this the loop below would pass when nothing was recorded.
    QVERIFY(!seen.isEmpty());
    for (Qt::CursorShape shape : seen)
        QCOMPARE(shape, Qt::WaitCursor);
    // And the arrow is back.
    QCOMPARE(QGuiApplication::overrideCursor(), nullptr);
}

void TestEditWindow::saveLooksFocusedWhenTabReachesIt_data()
{
    QTest::addColumn<bool>("skin");
    QTest::newRow("without the skin") << false;
    QTest::newRow("with the skin") << true;
}

void TestEditWindow::saveLooksFocusedWhenTabReachesIt()
{
    QFETCH(bool, skin);
    if (skin) {
        QSignalSpy changed(main_->SkinData1, &TSkinData::SkinChanged);
        main_->SkinData1->SetActive(true);
        // wait() counts only signals that arrive while it runs, so the skin change has to come
        // through the event loop after SetActive() has returned.
        QVERIFY(changed.wait(2000));
    }
    TFormEdit edit(main_);
    edit.Assign(testPicture());
    edit.show();
    QVERIFY(QTest::qWaitForWindowExposed(&edit));
    edit.activateWindow();
    edit.ImageEnView1->setFocus();
    // The window system grants activation in its own time, so focus is waited for; the picture
    // without focus on the button is taken only then.
    QTRY_VERIFY(edit.ImageEnView1->hasFocus());
    const QImage unfocused = edit.ButtonSave->grab().toImage();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QTRY_VERIFY(edit.ButtonSave->hasFocus());
    const QImage focused = edit.ButtonSave->grab().toImage();
    // The loop reads both pictures at the same coordinates, so their sizes must agree.
    QCOMPARE(focused.size(), unfocused.size());
    // A mark one can see: enough pixels that change clearly, not a faint tint.
    int marked = 0;
    for (int y = 0; y < focused.height(); ++y) {
        for (int x = 0; x < focused.width(); ++x) {
            const QColor a = focused.pixelColor(x, y), b = unfocused.pixelColor(x, y);
            // The largest change among red, green and blue. A channel going from 200 to 104 counts
            // as clear, one going to 105 does not.
            const int difference = std::max({std::abs(a.red() - b.red()), std::abs(a.green() - b.green()),
                                             std::abs(a.blue() - b.blue())});
            marked += difference >= 96 ? 1 : 0;
        }
    }
    // For looking at the result by eye; %1 becomes 0 without the skin and 1 with it, so the two
    // rows do not overwrite each other.
    if (qEnvironmentVariableIsSet("TESSARINE_KEEP_PICTURES")) {
        unfocused.save(QString("/tmp/save-%1-unfocused.png").arg(skin));
        focused.save(QString("/tmp/save-%1-focused.png").arg(skin));
    }
    // A frame one pixel wide round a 92 by 29 button has 238 pixels, so about a quarter of that is
    // enough.
    QVERIFY2(marked >= 60, qPrintable(QString::number(marked) + " pixels changed clearly"));
    // Away again: the mark goes.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QTRY_VERIFY(!edit.ButtonSave->hasFocus());
    QCOMPARE(edit.ButtonSave->grab().toImage(), unfocused);
    if (skin) {
        QSignalSpy changed(main_->SkinData1, &TSkinData::SkinChanged);
        main_->SkinData1->SetActive(false);
        // Waited for, so that the change is not still pending when cleanup() deletes the window.
        QVERIFY(changed.wait(2000));
    }
}

void TestEditWindow::saveWritesTheEditedPicture()
{
    // Copied out of the window, which no longer exists when the command returns.
    QString title;
    onNextModal([&](QWidget *modal) {
        auto *edit = qobject_cast<TFormEdit *>(modal);
        QVERIFY(edit);
        title = edit->windowTitle();
        QCOMPARE(edit->Picture(), testPicture());
        edit->Vertical1->trigger();
        // Enter with the focus on the picture presses "Save".
        edit->ImageEnView1->setFocus();
        QTest::keyClick(edit->ImageEnView1, Qt::Key_Return);
    });
    main_->ButtonSnapshotClick();
    QCOMPARE(title, "Editing");
    const QString written = out_ + "snapshot_1.png";
    // PNG loses nothing, so the pixels can be compared exactly.
    QCOMPARE(readTestPixels(written), flipped(testPicture(), true));
    QCOMPARE(main_->StatusBar1->text(), "Screenshot is saved in " + written);
    // The main window's picture is as it was.
    QCOMPARE(main_->ImageEnView1->Bitmap(), testPicture());
    QCOMPARE(FormEdit, nullptr);
}

void TestEditWindow::closeBoxWritesNothing_data()
{
    QTest::addColumn<bool>("escape");
    QTest::newRow("close box") << false;
    QTest::newRow("Esc") << true;
}

void TestEditWindow::closeBoxWritesNothing()
{
    QFETCH(bool, escape);
    bool openAfterEsc = false;
    onNextModal([&](QWidget *modal) {
        auto *edit = qobject_cast<TFormEdit *>(modal);
        QVERIFY(edit);
        edit->Horizontal1->trigger();
        if (escape) {
            // From the picture, which has the focus; Esc cancels as the close box does.
            QTest::keyClick(edit->ImageEnView1, Qt::Key_Escape);
            // Only noted here and checked after the command has returned. In the close box row it
            // stays false.
            openAfterEsc = edit->isVisible();
        }
        // Closes the window in the close box row, and also if Esc did not, since
        // ButtonSnapshotClick would otherwise not return.
        if (edit->isVisible())
            edit->close();
    });
    main_->ButtonSnapshotClick();
    QVERIFY(!openAfterEsc);
    QVERIFY(QDir(out_).entryList(QDir::Files).isEmpty());
    QVERIFY(main_->StatusBar1->text().isEmpty());
    QVERIFY(!main_->Timer2->isActive());
    QCOMPARE(main_->ImageEnView1->Bitmap(), testPicture());
    // The program lives on: the next snapshot works.
    onNextModal([](QWidget *modal) { qobject_cast<TFormEdit *>(modal)->ButtonSave->click(); });
    main_->ButtonSnapshotClick();
    // Number 1 again: the cancelled snapshot did not use it up.
    QCOMPARE(QDir(out_).entryList(QDir::Files), QStringList{"snapshot_1.png"});
}

void TestEditWindow::translatedWithTheCurrentLanguage()
{
    SetLanguageFolder(env_->path());
    // The file's base name is the value given to Settings.Language, and its keys are form, control
    // and property. It must exist before the snapshot command builds the window.
    writeLangFile(env_->path() + "/German.lng",
                  {"[Translations]", "FormEdit.ButtonSave.Caption=Speichern", "FormEdit.Undo1.Caption=Rückgängig",
                   "FormPreviews.LabelSource.Caption=Quelle:", "FormPreviews.PageHSV.Caption=Farbton", ""});
    Settings.Language = "German";
    QString save, undo, source, tab;
    onNextModal([&](QWidget *modal) {
        auto *edit = qobject_cast<TFormEdit *>(modal);
        QVERIFY(edit);
        save = edit->ButtonSave->text();
        undo = edit->Undo1->text();
        // The previews dialog it opens speaks the same language.
        onNextModal([&](QWidget *previews) {
            source = static_cast<TFormPreviews *>(previews)->LabelSource->text();
            // Tab 1 is the second one, the page the file calls PageHSV.
            tab = static_cast<TFormPreviews *>(previews)->PageControl1->tabText(1);
            static_cast<QDialog *>(previews)->reject();
        });
        // Blocks until the inner handler has rejected the previews; only then is Save clicked,
        // which lets the outer command return.
        edit->ColorAdjust1->trigger();
        edit->ButtonSave->click();
    });
    main_->ButtonSnapshotClick();
    QCOMPARE(save, "Speichern");
    QCOMPARE(undo, "Rückgängig");
    QCOMPARE(source, "Quelle:");
    QCOMPARE(tab, "Farbton");
}

// Widgets, focus and grabs need a full QApplication, which this macro creates.
QTEST_MAIN(TestEditWindow)
#include "tst_editwindow.moc"

