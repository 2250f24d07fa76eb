// The Set Position dialog through the main window's "Set Position ..." item (offscreen).
#include "support/TestEnv.h"

#include "app/MainWindow.h"
#include "platform/controls/SpinEdit.h"
#include "settings/SetPositionDialog.h"
#include "settings/Settings.h"

#include <QAction>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

#include <algorithm>
#include <functional>
#include <memory>

namespace {

// Drives the modal dialog from inside its own event loop and checks what each way of closing it
// does to the playback position and the timeline marker. One main window is built before the first
// test and shared by the rest, so each test sets PositionSec itself, while init() puts the marker
// back to a value no seek gives. openSetPosition() queues a callback and then triggers the menu
// item. The callback types, clicks and copies results into locals, and the test compares those
// once the dialog has gone.
enum class Close { OkButton, Enter, CloseBox, Esc };

// Lies below anything markerFor() returns for a window wider than its two margins, so finding it
// in MarkerX means no seek took place.
constexpr int kNoMarker = -12345;

} // namespace

class TestSetPosition : public QObject {
    Q_OBJECT
    TestEnv env_;
    // Declared after env_, so the window is destroyed while the test environment still exists.
    std::unique_ptr<TForm_Tessarine> main_;

    // Triggers "Set Position ..." and runs act on the dialog once it shows. Returns false when
    // no dialog came up.
    bool openSetPosition(const std::function<void(TFormSetPosition *)> &act)
    {
        bool seen = false;
        // Queued before the trigger because trigger() does not return until the dialog closes; the
        // timer fires in the dialog's event loop.
        QTimer::singleShot(0, main_.get(), [&] {
            auto *shown = qobject_cast<TFormSetPosition *>(QApplication::activeModalWidget());
            if (!shown)
                return;
            // Requires the global pointer to name this very dialog and the main window to be its
            // parent.
            seen = shown == FormSetPosition && shown->parentWidget() == main_.get();
            act(shown);
            // act has to close the dialog. One left open counts as a failure and is rejected here,
            // or trigger() would never return.
            if (shown->isVisible()) {
                seen = false;
                shown->done(QDialog::Rejected);
            }
        });
        main_->SetPosition1->trigger();
        return seen;
    }

    // Where the marker stands after a seek to seconds.
    int markerFor(float seconds) const
    {
        const int W = main_->OuterWidth();
        // Held on the bar: a position before 0 or past its end puts the marker at that end.
        const long double onBar = std::clamp<long double>(seconds, 0, main_->DurationSec);
        // With a width of 640, a margin of 20 and 90 of 180 seconds: 600 * 90 / 180 + 20 = 320.
        // The cast drops any fraction.
        return int((W - 2 * main_->BarMargin) * onBar / main_->DurationSec) + main_->BarMargin;
    }

private slots:
    void initTestCase()
    {
        main_ = std::make_unique<TForm_Tessarine>();
        // Must not be zero, since markerFor() divides by it.
        main_->DurationSec = 180;
        main_->BarMargin = 20;
    }
    // Qt Test calls this before each data row too, so every row of closing() starts with an
    // unmoved marker.
    void init() { main_->MarkerX = kNoMarker; }

    void layout();
    void fieldShowsRoundedMilliseconds();
    void closing_data();
    void closing();
    void noClipboardCommands();
};

void TestSetPosition::layout()
{
    TFormSetPosition d;
    QCOMPARE(FormSetPosition, &d);
    QCOMPARE(d.windowTitle(), QString("Set Position"));
    QCOMPARE(d.size(), QSize(326, 108));
    QCOMPARE(d.minimumSize(), d.maximumSize());
    QCOMPARE(d.font().family(), QString("Arial"));
    // pixelSize() is -1 for a font sized in points, so this also demands a size set in pixels.
    QCOMPARE(d.font().pixelSize(), 14);
    QCOMPARE(d.PosEdit1->objectName(), QString("PosEdit1"));
    QCOMPARE(d.PosEdit1->geometry(), QRect(20, 20, 149, 24));
    QCOMPARE(d.Label1->text(), QString("Milliseconds"));
    QCOMPARE(d.Label1->geometry(), QRect(187, 30, 76, 16));
    QCOMPARE(d.Button1->text(), QString("Ok"));
    QCOMPARE(d.Button1->geometry(), QRect(118, 69, 92, 31));
    QVERIFY(d.Button1->isDefault());
    QStringList chain;
    QWidget *w = d.PosEdit1;
    // Walks the ring of widgets from the field back to itself, noting those Tab stops at. A widget
    // with a focus proxy hands focus on and is not a stop itself.
    do {
        if ((w->focusPolicy() & Qt::TabFocus) && !w->focusProxy())
            chain << w->objectName();
        w = w->nextInFocusChain();
    } while (w != d.PosEdit1 && chain.size() < 10);
    QCOMPARE(chain, QStringList({"PosEdit1", "Button1"}));
}

void TestSetPosition::fieldShowsRoundedMilliseconds()
{
    // 12345.6 ms rounds up to 12346, where cutting off the fraction would show 12345.
    main_->PositionSec = 12.3456f;
    QString shown;
    QVERIFY(openSetPosition([&](TFormSetPosition *d) {
        shown = d->PosEdit1->text();
        d->close();
    }));
    QCOMPARE(shown, QString("12346"));
    // Writing the rounded text back would have left 12.346 here.
    QCOMPARE(main_->PositionSec, 12.3456f);
    QCOMPARE(main_->MarkerX, kNoMarker);
    QVERIFY(FormSetPosition == nullptr);
}

void TestSetPosition::closing_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("how");
    QTest::addColumn<bool>("seeks");
    QTest::addColumn<float>("wantSec");

    QTest::newRow("90000, Ok") << "90000" << int(Close::OkButton) << true << 90.0f;
    QTest::newRow("90000, Enter") << "90000" << int(Close::Enter) << true << 90.0f;
    QTest::newRow("emptied, Ok") << "" << int(Close::OkButton) << true << 0.0f;
    QTest::newRow("emptied, Enter") << "" << int(Close::Enter) << true << 0.0f;
    QTest::newRow("lone sign, Enter") << "-" << int(Close::Enter) << true << 0.0f;
    // The position takes -1.5 as typed, while the marker is held at the bar's start, 20.
    QTest::newRow("negative passes on") << "-1500" << int(Close::Enter) << true << -1.5f;
    QTest::newRow("close box") << "90000" << int(Close::CloseBox) << false << 33.0f;
    QTest::newRow("Esc cancels") << "90000" << int(Close::Esc) << false << 33.0f;
}

void TestSetPosition::closing()
{
    QFETCH(QString, typed);
    QFETCH(int, how);
    QFETCH(bool, seeks);
    QFETCH(float, wantSec);
    // Matches none of the typed positions, so an unwanted seek shows up; the cancelling rows
    // expect it back.
    main_->PositionSec = 33.0f;

    bool openAfterEsc = false;
    QVERIFY(openSetPosition([&](TFormSetPosition *d) {
        d->PosEdit1->setFocus();
        // Clears the number the dialog opened with, so the "emptied" rows, which type nothing,
        // leave the field blank.
        QTest::keyClick(d->PosEdit1, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(d->PosEdit1, Qt::Key_Backspace);
        QTest::keyClicks(d->PosEdit1, typed);
        switch (Close(how)) {
        case Close::OkButton:
            QTest::mouseClick(d->Button1, Qt::LeftButton);
            break;
        case Close::Enter:
            QTest::keyClick(d->PosEdit1, Qt::Key_Return);
            break;
        case Close::Esc:
            // From the field, which passes Esc on to the dialog.
            QTest::keyClick(d->PosEdit1, Qt::Key_Escape);
            // Noted before the fallback close, so that a dialog which ignored Esc is reported by
            // the check on openAfterEsc.
            openAfterEsc = d->isVisible();
            if (openAfterEsc)
                d->close();
            break;
        case Close::CloseBox:
            d->close();
            break;
        }
    }));
    QVERIFY(!openAfterEsc);
    QCOMPARE(main_->PositionSec, wantSec);
    // The seek moves the timeline marker to the new position; without one it stays put.
    QCOMPARE(main_->MarkerX, seeks ? markerFor(wantSec) : kNoMarker);
    QVERIFY(FormSetPosition == nullptr);
}

void TestSetPosition::noClipboardCommands()
{
    main_->PositionSec = 5.0f;
    QClipboard *clipboard = QGuiApplication::clipboard();
    // Differs from the field's 5000, so a copy, cut or paste that worked would change one of the
    // two.
    clipboard->setText("777");
    QString afterCopy, afterPaste, afterCut, afterUndo, clipAfterCut;
    Qt::ContextMenuPolicy menuPolicy = Qt::DefaultContextMenu;
    QVERIFY(openSetPosition([&](TFormSetPosition *d) {
        SpinEdit *e = d->PosEdit1;
        menuPolicy = e->findChild<QLineEdit *>()->contextMenuPolicy();
        QTest::keyClick(e, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(e, Qt::Key_C, Qt::ControlModifier);
        afterCopy = clipboard->text();
        QTest::keyClick(e, Qt::Key_V, Qt::ControlModifier);
        afterPaste = e->text();
        QTest::keyClick(e, Qt::Key_X, Qt::ControlModifier);
        afterCut = e->text();
        clipAfterCut = clipboard->text();
        // Typing over the selection gives 12; a working undo would bring back something else.
        QTest::keyClick(e, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(e, "12");
        QTest::keyClick(e, Qt::Key_Z, Qt::ControlModifier);
        afterUndo = e->text();
        d->close();
    }));
    // Compared out here because a failing QCOMPARE returns from the function it stands in, which
    // inside the callback would be the lambda alone.
    QCOMPARE(menuPolicy, Qt::NoContextMenu);
    QCOMPARE(afterCopy, QString("777"));
    QCOMPARE(afterPaste, QString("5000"));
    QCOMPARE(afterCut, QString("5000"));
    QCOMPARE(clipAfterCut, QString("777"));
    QCOMPARE(afterUndo, QString("12"));
    QCOMPARE(main_->PositionSec, 5.0f);
}

QTEST_MAIN(TestSetPosition)
#include "tst_setposition.moc"
