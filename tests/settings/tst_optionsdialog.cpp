// The Options dialog driven through its real widgets, the folder edit's browse button, and the
// skin it switches (offscreen).
#include "support/TestEnv.h"

#include "app/MainWindow.h"
#include "platform/controls/DirectoryEdit.h"
#include "platform/controls/SpinEdit.h"
#include "platform/editing/ImageView.h"
#include "platform/skin/SkinData.h"
#include "settings/OptionsDialog.h"
#include "settings/SetPositionDialog.h"
#include "settings/Settings.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTimer>
#include <QToolButton>
#include <QDate>
#include <QtTest>

#include <functional>
#include <memory>

namespace {

// How a test ends the dialog once its action has run. ByAction sends nothing more, for tests whose
// action presses Enter itself and so should already have closed it.
enum class Close { Ok, Cancel, Escape, CloseBox, ByAction };

// The dialog's result, or -1 when the action left it open (it is then closed by force).
int runModal(QDialog &dialog, const std::function<void(TFormOptions *)> &act, Close how)
{
    // The timer is started before exec(), which blocks, and fires inside the dialog's own event
    // loop. The action is copied into the lambda, and the dialog as context object drops the call
    // should it be gone first.
    QTimer::singleShot(0, &dialog, [&dialog, act, how] {
        auto *shown = qobject_cast<TFormOptions *>(QApplication::activeModalWidget());
        // With no Options dialog on top the action would get a null pointer. Ending exec() with -1
        // makes the caller's comparison fail instead of leaving the test waiting for good.
        if (!shown) {
            dialog.done(-1);
            return;
        }
        act(shown);
        switch (how) {
        case Close::Ok:
            QTest::mouseClick(shown->BtnOk, Qt::LeftButton);
            break;
        case Close::Cancel:
            QTest::mouseClick(shown->BitBtn2, Qt::LeftButton);
            break;
        case Close::Escape:
            // A real key press goes to the focused control and climbs to the dialog if that
            // control ignores it, so Esc is sent the same way. The dialog itself takes it when
            // nothing has the focus.
            QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : shown, Qt::Key_Escape);
            break;
        case Close::CloseBox:
            shown->close();
            break;
        case Close::ByAction:
            break;
        }
        // A dialog that accepted or rejected is hidden by now. One still visible refused to close,
        // as after OK on a bad name template, and exec() would not return without this forced end.
        if (shown->isVisible())
            shown->done(-1);
    });
    return dialog.exec();
}

// Runs a fresh dialog that is destroyed before the function returns. Actions must therefore copy
// what they want to check into locals of the test; the controls are gone afterwards, while the
// global Settings shows what was stored.
int runOptions(const std::function<void(TFormOptions *)> &act, Close how)
{
    TFormOptions dialog;
    return runModal(dialog, act, how);
}

// The state every test starts from: nothing equal to the dialog's design-time values.
TSettings baseline()
{
    // Fields not set below, such as CropBars, SubtitleLanguages and NameTemplate, keep the
    // defaults of TSettings.
    TSettings s;
    s.Language = "English";
    s.SaveMode = true;
    // Upper case on purpose: the dialog turns it into "png" even when cancelled, which the Cancel
    // tests can see only from a value that is not lower case yet.
    s.Extension = "PNG";
    s.Path = "/tmp/out/";
    s.SaveName = "shot";
    s.NeedEdit = false;
    s.FlipVert = false;
    s.FlipHor = true;
    // The id of the "16 : 9" button; the group's ids run from 0 for "As Is" to 4 for "X : Y".
    s.Geometry = 2;
    s.GeomX = 5;
    s.GeomY = 7;
    s.UseSkin = false;
    s.Deinterlace = 2; // Never
    s.DisplayAspect = true;
    s.ToneMap = 1; // Never
    s.HighBitDepth = false;
    s.Quality = 75;
    s.EmbedSource = true;
    return s;
}

// Checks the global Settings field by field. A failing QCOMPARE leaves this helper but not its
// caller, so it is best called last in a test. A new setting needs a line here before the Cancel
// and OK tests cover it.
void compareSettings(const TSettings &want)
{
    QCOMPARE(Settings.SaveMode, want.SaveMode);
    QCOMPARE(Settings.Path, want.Path);
    QCOMPARE(Settings.Extension, want.Extension);
    QCOMPARE(Settings.SaveName, want.SaveName);
    QCOMPARE(Settings.FlipVert, want.FlipVert);
    QCOMPARE(Settings.FlipHor, want.FlipHor);
    QCOMPARE(Settings.NeedEdit, want.NeedEdit);
    QCOMPARE(Settings.Geometry, want.Geometry);
    QCOMPARE(Settings.GeomX, want.GeomX);
    QCOMPARE(Settings.GeomY, want.GeomY);
    QCOMPARE(Settings.UseSkin, want.UseSkin);
    QCOMPARE(Settings.Deinterlace, want.Deinterlace);
    QCOMPARE(Settings.DisplayAspect, want.DisplayAspect);
    QCOMPARE(Settings.ToneMap, want.ToneMap);
    QCOMPARE(Settings.HighBitDepth, want.HighBitDepth);
    QCOMPARE(Settings.CropBars, want.CropBars);
    QCOMPARE(Settings.SubtitlesInSnapshots, want.SubtitlesInSnapshots);
    QCOMPARE(Settings.SubtitleLanguages, want.SubtitleLanguages);
    QCOMPARE(Settings.Quality, want.Quality);
    QCOMPARE(Settings.EmbedSource, want.EmbedSource);
    QCOMPARE(Settings.Language, want.Language);
}

// Sets every control to something other than what the baseline shows.
void changeEveryControl(TFormOptions *d)
{
    // mouseClick aims at the centre by default. The radio button is 336 wide, so x = 168 can lie
    // to the right of its short caption, where a style need not take the click; x = 8 hits the
    // indicator.
    QTest::mouseClick(d->RadioAuto, Qt::LeftButton, {}, QPoint(8, d->RadioAuto->height() / 2));
    // Given without a final "/", so that the stored "/elsewhere/" shows OK adding it.
    d->JvDirectoryEdit1->setText("/elsewhere");
    // Entry 16 is "(PS) PostScript Level 2", stored as "ps"; the order of the list is pinned by
    // formatListAndTags().
    d->ComboBox1->setCurrentIndex(16);
    d->EditSaveName->clear();
    d->BoxFlipVert->setChecked(true);
    d->BoxFlipHor->setChecked(false);
    d->EditBox->setChecked(true);
    // click() acts like a user's press and emits clicked(), which setChecked() would not.
    d->RadioGroupGeomItems->button(4)->click();
    d->EditX->setValue(-9);
    d->EditY->setValue(0);
    d->CheckBoxSkin->setChecked(true);
    d->ComboDeinterlace->setCurrentIndex(1);
    d->ComboToneMap->setCurrentIndex(0);
    d->BoxDisplayAspect->setChecked(false);
    d->BoxHighBitDepth->setChecked(true);
    d->ComboCropBars->setCurrentIndex(1);
    d->BoxSubtitlesInSnapshots->setChecked(false);
    // The outer spaces are there to be trimmed: OK stores "ru, en" and leaves the inner space
    // alone.
    d->EditSubtitleLanguages->setText(" ru, en ");
    d->EditQuality->setValue(100);
    d->BoxEmbedSource->setChecked(false);
}

// The line edit inside a spin box, for putting in text that setValue() cannot express.
QLineEdit *fieldOf(SpinEdit *spin)
{
    return spin->findChild<QLineEdit *>();
}

// The controls that matter only when snapshots are saved automatically.
// manualModeGreysSavingControls() compares their states with lists of six, so adding one here
// means changing that size too.
QList<QWidget *> automaticControls(TFormOptions *d)
{
    return {d->Label3, d->JvDirectoryEdit1, d->Label1, d->ComboBox1, d->Label2, d->EditSaveName};
}

} // namespace

// Tests of the dialog through the global Settings: a test sets it, lets a dialog show and close,
// then compares it. Most go through runOptions(); a few build the dialog directly to look at it
// without running it. env_ is a member, so it is set up before the first test and lasts until the
// last has run.
class TestOptionsDialog : public QObject {
    Q_OBJECT
    TestEnv env_;

private slots:
    // Qt Test calls this before each test function and each data row, so a test may leave Settings
    // in whatever state it likes.
    void init() { Settings = baseline(); }

    void layoutAndCaptions();
    void tabOrder();
    void formatListAndTags();

    void cancelKeepsAllButLowerCaseExtension_data();
    void cancelKeepsAllButLowerCaseExtension();
    void okWithoutTouchingNormalises_data();
    void okWithoutTouchingNormalises();
    void okStoresEveryControl();
    void pictureValuesShownAndOutOfRangeOnesAsDefaults();
    void enterPressesTheFocusedButton_data();
    void enterPressesTheFocusedButton();
    void spinTextThatIsNoNumberReadsZero();
    void manualModeGreysSavingControls();
    void browseButtonChoosesFolder();
    void nameTemplatePreview_data();
    void nameTemplatePreview();
    void badNameTemplateKeepsTheDialogOpen();

    void skinSwitchIsDelayedThenReported();
    void skinKeepsFontsOfNestedControls();
    void optionsButtonAppliesSkinAfterOkAndCancel();
};

void TestOptionsDialog::layoutAndCaptions()
{
    TFormOptions d;
    // The global pointer follows the living dialog: it is set on construction and must be null
    // again once the dialog is destroyed, which the Cancel tests check.
    QCOMPARE(FormOptions, &d);
    QCOMPARE(d.windowTitle(), QString("Options"));
    // The designed 717 x 480, and below the others the "Picture" group, with the buttons under it.
    QCOMPARE(d.size(), QSize(717, 634));
    QCOMPARE(d.minimumSize(), d.maximumSize());
    QCOMPARE(d.font().family(), QString("Arial"));
    QCOMPARE(d.font().pixelSize(), 13);
    for (QLabel *l : {d.Label1, d.Label2, d.Label3})
        QCOMPARE(l->font().pixelSize(), 16);

    // One widget's expected place. The rectangle is relative to the parent, and a null one skips
    // the position check. The caption is compared only for buttons and group boxes, so the empty
    // ones given for edit fields and lists are mere fillers.
    struct Spot {
        QWidget *w;
        QWidget *parent;
        QRect rect;
        QString caption;
    };
    const QList<Spot> spots{
        {d.GroupBox2, &d, {19, 10, 430, 89}, "View"},
        {d.BoxFlipHor, d.GroupBox2, {19, 59, 336, 21}, "Horizontal Flip"},
        {d.RadioManually, d.GroupBox1, {19, 30, 336, 20}, "Manually (dialog box)"},
        {d.RadioAuto, d.GroupBox1, {19, 69, 336, 21}, "Automatically"},
        {d.JvDirectoryEdit1, &d, {59, 235, 375, 24}, ""},
        {d.ComboBox1, d.GroupBox1, {39, 197, 244, 24}, ""},
        {d.EditSaveName, d.GroupBox1, {39, 256, 238, 24}, ""},
        {d.EditBox, &d, {461, 19, 247, 22}, "Edit before saving"},
        {d.RadioGroupGeom, &d, {461, 109, 247, 197}, "Geometry"},
        {d.EditX, &d, {560, 266, 60, 24}, ""},
        {d.EditY, &d, {628, 266, 61, 24}, ""},
        {d.CheckBoxSkin, &d, {462, 389, 247, 22}, "Use Skin"},
        {d.EditQuality, &d, {560, 48, 60, 24}, ""},
        {d.BoxEmbedSource, &d, {462, 80, 247, 22}, "Write the source into the picture"},
        {d.GroupPicture, &d, {19, 421, 689, 154}, "Picture"},
        {d.BoxSubtitlesInSnapshots, d.GroupPicture, {}, "Subtitles in snapshots"},
        {d.BoxDisplayAspect, d.GroupPicture, {}, "Display aspect (widen anamorphic video)"},
        {d.BoxHighBitDepth, d.GroupPicture, {}, "16 bits per channel (PNG, TIFF)"},
        {d.BtnOk, &d, {147, 595, 178, 30}, "OK"},
        {d.BitBtn2, &d, {422, 595, 129, 30}, "Cancel"},
    };
    for (const Spot &s : spots) {
        // Checked first, since the same rectangle means another place under another parent. EditX,
        // for instance, is drawn within the Geometry group but belongs to the dialog, so its 560
        // counts from the dialog's edge.
        QVERIFY2(s.w->parentWidget() == s.parent, qPrintable(s.w->objectName()));
        if (!s.rect.isNull()) // laid out by the group
            QCOMPARE(s.w->geometry(), s.rect);
        if (auto *b = qobject_cast<QAbstractButton *>(s.w))
            QCOMPARE(b->text(), s.caption);
        if (auto *g = qobject_cast<QGroupBox *>(s.w))
            QCOMPARE(g->title(), s.caption);
    }
    QCOMPARE(d.Label3->pos(), QPoint(39, 109));
    QCOMPARE(d.Label3->text(), QString("Path : "));
    QCOMPARE(d.Label1->text(), QString("File type: "));
    QCOMPARE(d.Label2->text(), QString("File name: "));
    QCOMPARE(d.LabelDeinterlace->text(), QString("Deinterlace:"));
    QCOMPARE(d.LabelToneMap->text(), QString("HDR tone mapping:"));
    QCOMPARE(d.LabelCropBars->text(), QString("Black bars:"));
    auto entries = [](QComboBox *box) {
        QStringList list;
        for (int i = 0; i < box->count(); ++i)
            list << box->itemText(i);
        return list;
    };
    QCOMPARE(entries(d.ComboDeinterlace), QStringList({"Auto", "Always", "Never"}));
    QCOMPARE(entries(d.ComboToneMap), QStringList({"Auto", "Never"}));
    QCOMPARE(entries(d.ComboCropBars), QStringList({"Never", "Cut off"}));
    // The folder edit lies over the "Save" group, so it must be drawn above it.
    QVERIFY(d.children().indexOf(d.JvDirectoryEdit1) > d.children().indexOf(d.GroupBox1));
    QCOMPARE(d.JvDirectoryEdit1->BrowseButton()->width(), 22);

    // Captions are paired with button ids because the id, not the position on screen, is what
    // Settings.Geometry holds.
    QStringList items;
    for (QAbstractButton *b : d.RadioGroupGeomItems->buttons())
        items << b->text() + "=" + QString::number(d.RadioGroupGeomItems->id(b));
    QCOMPARE(items, QStringList({"As Is=0", "4 : 3=1", "16 : 9=2", "47 : 20=3", "X : Y=4"}));
    // "X : Y" ends before the X field beside it.
    QVERIFY(d.RadioGroupGeomItems->button(4)->geometry().translated(d.RadioGroupGeom->pos()).right() < d.EditX->x());

    // Enter in a check box or in the name field reaches OK only because it is the default button;
    // enterPressesTheFocusedButton() depends on it.
    QVERIFY(d.BtnOk->isDefault());
    QVERIFY(!d.BitBtn2->isDefault());
    // Design-time state, before any settings are shown.
    QVERIFY(d.RadioManually->isChecked());
    // The dialog has not been shown, so Settings has not been read yet: the baseline holds "shot",
    // 5 and 7, while the fields still have "snapshot", 3 and 2.
    QCOMPARE(d.EditSaveName->text(), QString("snapshot"));
    QCOMPARE(d.ComboBox1->currentIndex(), 0);
    QCOMPARE(d.GeomItemIndex(), 0);
    QCOMPARE(d.EditX->value(), 3);
    QCOMPARE(d.EditY->value(), 2);
}

void TestOptionsDialog::tabOrder()
{
    // The focus chain, as Tab walks it; Qt (like the native dialogs) then lands only on the
    // checked button of a radio group.
    TFormOptions d;
    QStringList chain;
    QWidget *w = d.BtnOk;
    do {
        // The chain also holds labels, group boxes and inner parts of composite controls. Those
        // that Tab passes over, or that hand their focus on to another widget, are no stops of
        // their own.
        const bool stop = (w->focusPolicy() & Qt::TabFocus) && !w->focusProxy();
        if (stop) {
            // The geometry buttons have no object name, so their captions stand in for it;
            // RadioManually and RadioAuto are listed by name.
            auto *radio = qobject_cast<QRadioButton *>(w);
            chain << (radio && w->objectName().isEmpty() ? radio->text() : w->objectName());
        }
        // The chain is a ring, so the walk ends on coming back to OK. The limit of 40 stops, well
        // above the 28 expected, ends it should the ring ever bypass OK.
        w = w->nextInFocusChain();
    } while (w != d.BtnOk && chain.size() < 40);
    QCOMPARE(chain, QStringList({"BtnOk", "BitBtn2", "RadioManually", "RadioAuto", "ComboBox1", "EditSaveName",
                                 "BoxFlipVert", "BoxFlipHor", "EditBox", "EditQuality", "BoxEmbedSource", "As Is", "4 : 3", "16 : 9", "47 : 20",
                                 "X : Y", "EditX", "EditY", "EditNameTemplate", "CheckBoxSkin", "JvDirectoryEdit1",
                                 "ComboDeinterlace", "ComboToneMap", "BoxDisplayAspect", "BoxHighBitDepth", "ComboCropBars",
                                 "BoxSubtitlesInSnapshots", "EditSubtitleLanguages"}));

    // The dialog opens with the focus on OK.
    QString focused;
    runOptions(
        [&](TFormOptions *shown) {
            // QApplication::focusWidget() is null while no window of the program is active, so the
            // test activates the dialog and waits. If that fails, the name stays empty and the
            // comparison below reports it.
            shown->activateWindow();
            if (QTest::qWaitForWindowActive(shown) && QApplication::focusWidget())
                focused = QApplication::focusWidget()->objectName();
        },
        Close::Cancel);
    QCOMPARE(focused, QString("BtnOk"));
}

void TestOptionsDialog::formatListAndTags()
{
    TFormOptions d;
    QCOMPARE(d.ComboBox1->count(), 21);
    QVERIFY(!d.ComboBox1->isEditable());
    QCOMPARE(d.ComboBox1->itemText(0), QString("(JPG) JPEG Bitmap"));
    QCOMPARE(d.ComboBox1->itemText(5), QString("(BMP) Windows & OS/2 Bitmap"));
    QCOMPARE(d.ComboBox1->itemText(18), QString("(DCX) Multipage PCX"));
    QStringList tags;
    for (int i = 0; i < d.ComboBox1->count(); ++i)
        tags << d.FormatTag(i);
    // The order is part of the check: changeEveryControl() picks entry 16 and relies on it being
    // "ps".
    QCOMPARE(tags.join(','),
             QString("jpg,tif,gif,pcx,png,bmp,tga,pxm,ppm,pgm,pbm,jp2,j2k,wmf,emf,pdf,ps,wbmp,dcx,avif,jxl"));
    // A translated entry keeps deriving its tag from the text between "(" and ")".
    d.ComboBox1->setItemText(4, "(PNG) Grafik");
    QCOMPARE(d.FormatTag(4), QString("png"));
}

void TestOptionsDialog::cancelKeepsAllButLowerCaseExtension_data()
{
    // The enum travels through the data table as an int and is cast back for runOptions().
    QTest::addColumn<int>("how");
    QTest::newRow("Cancel button") << int(Close::Cancel);
    QTest::newRow("Esc") << int(Close::Escape);
    QTest::newRow("close box") << int(Close::CloseBox);
}

void TestOptionsDialog::cancelKeepsAllButLowerCaseExtension()
{
    QFETCH(int, how);
    QString shownEntry;
    const int result = runOptions(
        [&](TFormOptions *d) {
            // Read before changeEveryControl() moves the list to another entry.
            shownEntry = d->ComboBox1->currentText();
            changeEveryControl(d);
        },
        Close(how));
    QCOMPARE(result, int(QDialog::Rejected));
    QCOMPARE(shownEntry, QString("(PNG) Portable Network Graphics"));
    // Although every change was thrown away, the extension has gone from "PNG" to "png"; all other
    // compared fields must equal the baseline.
    TSettings want = baseline();
    want.Extension = "png";
    compareSettings(want);
    QVERIFY(FormOptions == nullptr);
}

void TestOptionsDialog::okWithoutTouchingNormalises_data()
{
    // The first three columns go into Settings, the two "shown" ones are what the dialog must
    // display, and the three "want" ones are what an untouched OK must store.
    QTest::addColumn<QString>("extension");
    QTest::addColumn<int>("geometry");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("shownEntry");
    QTest::addColumn<int>("shownItem");
    QTest::addColumn<QString>("wantExtension");
    QTest::addColumn<int>("wantGeometry");
    QTest::addColumn<QString>("wantPath");

    QTest::newRow("upper-case extension, folder ending in /")
        << "PNG" << 2 << "/tmp/x/" << "(PNG) Portable Network Graphics" << 2 << "png" << 2 << "/tmp/x/";
    // An extension that is in no entry falls back to the first one, JPEG. The folder gets its
    // missing "/", though it is shown without it.
    QTest::newRow("unknown extension, folder without /")
        << "xyz" << 0 << "/tmp/x" << "(JPG) JPEG Bitmap" << 0 << "jpg" << 0 << "/tmp/x/";
    // Geometry 7 lies past the last id and is pulled down to 4. "Ps" is matched regardless of
    // case. An empty folder stays empty: adding "/" would turn it into the root folder.
    QTest::newRow("geometry above the items, empty folder")
        << "Ps" << 7 << "" << "(PS) PostScript Level 2" << 4 << "ps" << 4 << "";
    // Anything below -1 becomes -1, which stands for no button checked, and is stored as such.
    QTest::newRow("geometry below -1, relative folder")
        << "dcx" << -5 << "pics" << "(DCX) Multipage PCX" << -1 << "dcx" << -1 << "pics/";
    QTest::newRow("no geometry, one letter is a folder name here")
        << "WBMP" << -1 << "D" << "(WBMP) Wireless Bitmap" << -1 << "wbmp" << -1 << "D/";
}

void TestOptionsDialog::okWithoutTouchingNormalises()
{
    QFETCH(QString, extension);
    QFETCH(int, geometry);
    QFETCH(QString, path);
    QFETCH(QString, shownEntry);
    QFETCH(int, shownItem);
    Settings.Extension = extension;
    Settings.Geometry = geometry;
    Settings.Path = path;

    QString entry;
    // Neither -2 nor a count of -1 can come from the dialog, so the checks below fail if the
    // action did not run.
    int item = -2;
    int checkedCount = -1;
    QString shownPath;
    const int result = runOptions(
        [&](TFormOptions *d) {
            entry = d->ComboBox1->currentText();
            item = d->GeomItemIndex();
            checkedCount = 0;
            // Counts the checked buttons one by one, so that GeomItemIndex() cannot report -1
            // while some button still looks checked.
            for (QAbstractButton *b : d->RadioGroupGeomItems->buttons())
                checkedCount += b->isChecked();
            shownPath = d->JvDirectoryEdit1->text();
        },
        Close::Ok);
    QCOMPARE(result, int(QDialog::Accepted));
    QCOMPARE(entry, shownEntry);
    QCOMPARE(item, shownItem);
    QCOMPARE(checkedCount, shownItem < 0 ? 0 : 1);
    QCOMPARE(shownPath, path);

    TSettings want = baseline();
    QFETCH(QString, wantExtension);
    QFETCH(int, wantGeometry);
    QFETCH(QString, wantPath);
    want.Extension = wantExtension;
    want.Geometry = wantGeometry;
    want.Path = wantPath;
    compareSettings(want);
}

void TestOptionsDialog::okStoresEveryControl()
{
    QCOMPARE(runOptions(changeEveryControl, Close::Ok), int(QDialog::Accepted));
    TSettings want = baseline();
    want.SaveMode = false;
    want.Path = "/elsewhere/";
    want.Extension = "ps";
    // An emptied name is stored as it is, not replaced by the dialog's design-time "snapshot".
    want.SaveName = "";
    want.FlipVert = true;
    want.FlipHor = false;
    want.NeedEdit = true;
    want.Geometry = 4;
    want.GeomX = -9;
    want.GeomY = 0;
    want.UseSkin = true;
    want.Deinterlace = 1; // Always
    want.ToneMap = 0;     // Auto
    want.DisplayAspect = false;
    want.HighBitDepth = true;
    want.CropBars = 1;
    want.SubtitlesInSnapshots = false;
    want.SubtitleLanguages = "ru, en";
    want.Quality = 100;
    want.EmbedSource = false;
    compareSettings(want);
}

void TestOptionsDialog::pictureValuesShownAndOutOfRangeOnesAsDefaults()
{
    QStringList shown;
    runOptions(
        [&](TFormOptions *d) {
            shown << d->ComboDeinterlace->currentText() << d->ComboToneMap->currentText();
            // QString::number() turns the check states into "1" and "0", so that all four values
            // fit into one list and one comparison.
            shown << QString::number(d->BoxDisplayAspect->isChecked()) << QString::number(d->BoxHighBitDepth->isChecked());
        },
        Close::Cancel);
    QCOMPARE(shown, QStringList({"Never", "Never", "1", "0"}));

    // Values no entry stands for (a hand-edited file) show as Auto and are stored as Auto.
    Settings.Deinterlace = 7;
    // Together the two values cover both ends: 7 lies past the three deinterlacing entries and -1
    // before the first tone mapping one.
    Settings.ToneMap = -1;
    shown.clear();
    runOptions([&](TFormOptions *d) { shown << d->ComboDeinterlace->currentText() << d->ComboToneMap->currentText(); },
               Close::Ok);
    QCOMPARE(shown, QStringList({"Auto", "Auto"}));
    QCOMPARE(Settings.Deinterlace, 0);
    QCOMPARE(Settings.ToneMap, 0);

    // The quality shows as stored; one out of 1..100 as the default, 90, stored so on OK.
    int quality = 0;
    runOptions([&](TFormOptions *d) { quality = d->EditQuality->value(); }, Close::Cancel);
    QCOMPARE(quality, 75);
    // 0 is the nearest value below the range. OK then has to replace it with 90 in Settings, not
    // just display 90.
    Settings.Quality = 0;
    runOptions([&](TFormOptions *d) { quality = d->EditQuality->value(); }, Close::Ok);
    QCOMPARE(quality, 90);
    QCOMPARE(Settings.Quality, 90);
}

void TestOptionsDialog::enterPressesTheFocusedButton_data()
{
    // Which control has the focus when Enter is pressed (reached with Tab from OK where it is a
    // button), and whether the dialog then stores the changes.
    QTest::addColumn<QString>("focus");
    // Counts the Tab presses sent after the focus is set. From OK a single one reaches Cancel, the
    // next stop in the order tabOrder() checks.
    QTest::addColumn<int>("tabs");
    QTest::addColumn<bool>("stores");
    QTest::newRow("Cancel, by Tab from OK") << "BtnOk" << 1 << false;
    QTest::newRow("OK") << "BtnOk" << 0 << true;
    QTest::newRow("check box: the default button") << "BoxFlipVert" << 0 << true;
    QTest::newRow("name field: the default button") << "EditSaveName" << 0 << true;
}

void TestOptionsDialog::enterPressesTheFocusedButton()
{
    QFETCH(QString, focus);
    QFETCH(int, tabs);
    QFETCH(bool, stores);
    const int result = runOptions(
        [&](TFormOptions *d) {
            // The changes make OK and Cancel tell apart afterwards. They also switch to automatic
            // saving, without which the name field would be greyed, as the baseline saves
            // manually, and could not take the focus.
            changeEveryControl(d);
            d->findChild<QWidget *>(focus)->setFocus();
            // The focused widget is asked for anew on each pass, since Tab has just moved it.
            for (int i = 0; i < tabs; ++i)
                QTest::keyClick(d->focusWidget(), Qt::Key_Tab);
            QTest::keyClick(d->focusWidget(), Qt::Key_Return);
        },
        Close::ByAction);
    QCOMPARE(result, stores ? int(QDialog::Accepted) : int(QDialog::Rejected));
    // The baseline has SaveMode true and the changes set it to false, so true here means that
    // nothing was stored.
    QCOMPARE(Settings.SaveMode, !stores);
    QCOMPARE(Settings.Extension, QString(stores ? "ps" : "png"));
}

void TestOptionsDialog::spinTextThatIsNoNumberReadsZero()
{
    // X holds text that is no number; Y is emptied by the keyboard and Enter pressed in it,
    // which makes the spin box settle its text before the default button reads it.
    const int result = runOptions(
        [](TFormOptions *d) {
            // setText() bypasses the checks made on typed input, and X does not have the focus
            // here, so OK finds the raw "abc" and must read it as 0.
            fieldOf(d->EditX)->setText("abc");
            d->EditY->setFocus();
            // Ctrl+A and Backspace empty the field the way a user would.
            QTest::keyClick(d->EditY, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClick(d->EditY, Qt::Key_Backspace);
            // A failure here leaves only the lambda. runModal() then finds the dialog still open
            // and returns -1, so the test goes on to fail at the result as well.
            QCOMPARE(d->EditY->text(), QString());
            QTest::keyClick(d->EditY, Qt::Key_Return);
        },
        Close::ByAction);
    QCOMPARE(result, int(QDialog::Accepted));
    // The baseline had 5 and 7, so zeros show that both fields were read again and not left at
    // their old values.
    QCOMPARE(Settings.GeomX, 0);
    QCOMPARE(Settings.GeomY, 0);
}

void TestOptionsDialog::manualModeGreysSavingControls()
{
    auto enabledStates = [](TFormOptions *d) {
        QList<bool> states;
        for (QWidget *w : automaticControls(d))
            states << w->isEnabled();
        return states;
    };
    // Six states, one for each control that automaticControls() lists.
    const QList<bool> allOff(6, false), allOn(6, true);
    QList<bool> shown, afterAuto, afterManual;
    bool spinsEnabled = false;
    // The baseline saves manually, so the controls must be grey as soon as the dialog opens,
    // before any click. The two clicks then go to automatic and back within the same dialog.
    runOptions(
        [&](TFormOptions *d) {
            shown = enabledStates(d);
            QTest::mouseClick(d->RadioAuto, Qt::LeftButton, {}, QPoint(8, d->RadioAuto->height() / 2));
            afterAuto = enabledStates(d);
            QTest::mouseClick(d->RadioManually, Qt::LeftButton, {}, QPoint(8, d->RadioManually->height() / 2));
            afterManual = enabledStates(d);
            // Read after the return to manual mode: the X and Y fields belong to the geometry, not
            // to saving, and stay usable.
            spinsEnabled = d->EditX->isEnabled() && d->EditY->isEnabled();
        },
        Close::Cancel);
    QCOMPARE(shown, allOff);
    QCOMPARE(afterAuto, allOn);
    QCOMPARE(afterManual, allOff);
    QVERIFY(spinsEnabled);
    // Clicking the radio buttons changes the dialog alone; Settings would follow only on OK.
    QCOMPARE(Settings.SaveMode, true);

    Settings.SaveMode = false;
    runOptions([&](TFormOptions *d) { shown = enabledStates(d); }, Close::Cancel);
    QCOMPARE(shown, allOn);
}

void TestOptionsDialog::browseButtonChoosesFolder()
{
    const QString start = env_.path() + "/start";
    const QString chosen = env_.path() + "/chosen";
    QVERIFY(QDir().mkpath(start));
    QVERIFY(QDir().mkpath(chosen));
    // Automatic saving, as manual mode greys the folder edit and the test needs its browse button.
    Settings.SaveMode = false;
    Settings.Path = start + "/";

    QString dialogStart, afterCancel, afterChoice;
    const int result = runOptions(
        [&](TFormOptions *d) {
            // First the folder chooser is cancelled, then a folder is chosen in it.
            QTimer::singleShot(0, [&] {
                if (auto *fd = qobject_cast<QFileDialog *>(QApplication::activeModalWidget())) {
                    // Canonical paths, because the temporary folder may be reached through a
                    // symbolic link and the same folder would then compare as different text.
                    dialogStart = QDir(fd->directory()).canonicalPath();
                    fd->reject();
                }
            });
            // The click returns only after the chooser has closed, so the timer that answers the
            // chooser has to be started before it.
            QTest::mouseClick(d->JvDirectoryEdit1->BrowseButton(), Qt::LeftButton);
            afterCancel = d->JvDirectoryEdit1->text();
            QTimer::singleShot(0, [&] {
                if (auto *fd = qobject_cast<QFileDialog *>(QApplication::activeModalWidget())) {
                    fd->setDirectory(chosen);
                    static_cast<QDialog *>(fd)->accept(); // QFileDialog hides its override
                }
            });
            QTest::mouseClick(d->JvDirectoryEdit1->BrowseButton(), Qt::LeftButton);
            afterChoice = d->JvDirectoryEdit1->text();
        },
        Close::Ok);
    QCOMPARE(result, int(QDialog::Accepted));
    QCOMPARE(dialogStart, QDir(start).canonicalPath());
    // Cancelling the chooser leaves the text exactly as it was, with its final "/".
    QCOMPARE(afterCancel, start + "/");
    QCOMPARE(QDir(afterChoice).canonicalPath(), QDir(chosen).canonicalPath());
    // The chooser writes into the edit without a final "/"; OK adds it when storing.
    QCOMPARE(Settings.Path, afterChoice + "/");
}

void TestOptionsDialog::skinSwitchIsDelayedThenReported()
{
    const QColor faceBefore = QApplication::palette().color(QPalette::Button);
    TSkinData skin;
    // The style the skin found (its own focus ring added to the application's style).
    const QString styleBefore = QApplication::style()->name();
    const QStyle *plainStyle = QApplication::style();
    // A precondition: were the system's button face equal to the skin's, the palette checks below
    // could not tell the two apart.
    QVERIFY(faceBefore != skin.ButtonFaceColor());
    QSignalSpy changed(&skin, &TSkinData::SkinChanged);

    QElapsedTimer clock;
    clock.start();
    skin.SetActive(true);
    // Active() answers with the new state at once, while the palette and the SkinChanged signal
    // follow after the delay.
    QVERIFY(skin.Active());
    QCOMPARE(changed.count(), 0);
    QCOMPARE(QApplication::style()->name(), styleBefore);
    QVERIFY(changed.wait(2000));
    // The clock started before SetActive(), so a low reading would mean that the switch was not
    // delayed. The 2000 ms above are just a ceiling for slow machines.
    QVERIFY2(clock.elapsed() >= 80, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(changed.count(), 1);
    QCOMPARE(QApplication::palette().color(QPalette::Button), skin.ButtonFaceColor());
    {
        // A window opened later is skinned as well.
        TFormSetPosition later;
        QCOMPARE(later.palette().color(QPalette::Button), skin.ButtonFaceColor());
    }

    skin.SetActive(true); // the current value: nothing happens
    // wait() returns false when the time runs out. Three times the delay is long enough for a
    // wrongly started switch to show up.
    QVERIFY(!changed.wait(3 * TSkinData::SwitchDelay));
    QCOMPARE(changed.count(), 1);

    skin.SetActive(false);
    // Switching off is delayed too: right after the call the palette still has the skin's colour.
    QCOMPARE(QApplication::palette().color(QPalette::Button), skin.ButtonFaceColor());
    QVERIFY(changed.wait(2000));
    QCOMPARE(QApplication::style()->name(), styleBefore);
    // Comparing pointers shows that the very same style object is back, not another one of the
    // same name.
    QCOMPARE(QApplication::style(), plainStyle);
    QCOMPARE(QApplication::palette().color(QPalette::Button), faceBefore);

    // On and off again within the delay: one report, and the application is as it was.
    changed.clear();
    skin.SetActive(true);
    skin.SetActive(false);
    QVERIFY(changed.wait(2000));
    QVERIFY(!changed.wait(3 * TSkinData::SwitchDelay));
    QCOMPARE(changed.count(), 1);
    QCOMPARE(QApplication::palette().color(QPalette::Button), faceBefore);

    skin.SetOptions(0);
    QCOMPARE(skin.Options(), 0);
}

void TestOptionsDialog::skinKeepsFontsOfNestedControls()
{
    // Skinning must not take the forms' own fonts from controls nested in group boxes, whether
    // the form was open before the switch or opened after it.
    auto fontsOf = [](TFormOptions &d) {
        // Family and pixel size are joined into one text, such as "Arial13", so that a failure
        // shows both.
        return QStringList{d.BoxFlipVert->font().family() + QString::number(d.BoxFlipVert->font().pixelSize()),
                           d.EditSaveName->font().family() + QString::number(d.EditSaveName->font().pixelSize()),
                           d.Label3->font().family() + QString::number(d.Label3->font().pixelSize())};
    };
    const QStringList want{"Arial13", "Arial13", "Arial16"};
    TFormOptions before;
    before.show();
    TSkinData skin;
    QSignalSpy changed(&skin, &TSkinData::SkinChanged);
    skin.SetActive(true);
    QVERIFY(changed.wait(2000));
    // This form was open before the skin came, so it is updated explicitly; the one opened below
    // gets no such call.
    skin.UpdateSkinControl(&before);
    QCOMPARE(fontsOf(before), want);
    TFormOptions after;
    after.show();
    QCOMPARE(fontsOf(after), want);
    // Shows that the skin did reach the nested control; without this, unchanged fonts could simply
    // mean that nothing was skinned.
    QCOMPARE(after.BoxFlipVert->palette().color(QPalette::Window), TSkinData::SkinPalette().color(QPalette::Window));
}

void TestOptionsDialog::optionsButtonAppliesSkinAfterOkAndCancel()
{
    auto w = std::make_unique<TForm_Tessarine>();
    Settings.FirstStart = false; // no first-start dialog in the way
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    // The window's constructor reads the settings file, so the baseline is put back here. It has
    // to come after the window is up, because baseline() leaves FirstStart at its default and
    // would undo the line above.
    Settings = baseline();
    const QColor systemFace = QApplication::palette().color(QPalette::Button);
    QSignalSpy changed(w->SkinData1, &TSkinData::SkinChanged);
    // Puts in a fresh picture before each step; otherwise a bitmap emptied by the step before
    // would pass the next check for an empty one.
    auto putPicture = [&] {
        w->ImageEnView1->Bitmap() = QImage(8, 8, QImage::Format_RGB888);
        w->ImageEnView1->Bitmap().fill(Qt::red);
        w->ImageEnView1->Update();
    };

    // Presses the main window's own button instead of using runOptions(), since the window has to
    // create the dialog and act on its result. Only Ok and Cancel are meant here: any other value
    // clicks Cancel.
    auto openOptions = [&](const std::function<void(TFormOptions *)> &act, Close how) {
        // Stays false if no Options dialog comes up, so that case fails below too.
        bool ownedByMain = false;
        QTimer::singleShot(0, [&, act, how] {
            auto *shown = qobject_cast<TFormOptions *>(QApplication::activeModalWidget());
            if (!shown)
                return;
            ownedByMain = shown == FormOptions && shown->parentWidget() == w.get();
            act(shown);
            QTest::mouseClick(how == Close::Ok ? shown->BtnOk : shown->BitBtn2, Qt::LeftButton);
        });
        // Blocks until the dialog has closed, so the window has already acted on the result when
        // the checks after openOptions() run.
        QTest::mouseClick(w->ButtonOptions, Qt::LeftButton);
        QVERIFY(ownedByMain);
        QVERIFY(FormOptions == nullptr);
    };

    // Skin switched on with OK: the picture is emptied and the background takes the skin's
    // button face at once; the skin itself follows after the delay.
    putPicture();
    openOptions([](TFormOptions *d) { d->CheckBoxSkin->setChecked(true); }, Close::Ok);
    QVERIFY(Settings.UseSkin);
    QVERIFY(w->ImageEnView1->Bitmap().isNull());
    // The background changes ahead of the application's palette, which is compared only after the
    // skin has reported.
    QCOMPARE(w->ImageEnView1->Background(), w->SkinData1->ButtonFaceColor());
    QVERIFY(changed.wait(2000));
    QCOMPARE(QApplication::palette().color(QPalette::Button), w->SkinData1->ButtonFaceColor());
    QCOMPARE(w->ImageEnView1->Background(), w->SkinData1->ButtonFaceColor());

    // Cancel with the skin on still empties the picture; the skin stays, unreported.
    putPicture();
    changed.clear();
    // The box is unticked and then cancelled, so UseSkin must stay on.
    openOptions([](TFormOptions *d) { d->CheckBoxSkin->setChecked(false); }, Close::Cancel);
    QVERIFY(Settings.UseSkin);
    QVERIFY(w->ImageEnView1->Bitmap().isNull());
    QCOMPARE(w->ImageEnView1->Background(), w->SkinData1->ButtonFaceColor());

    // Switched off with OK: nothing changes until the skin reports it has gone.
    putPicture();
    changed.clear();
    openOptions([](TFormOptions *d) { d->CheckBoxSkin->setChecked(false); }, Close::Ok);
    QVERIFY(!Settings.UseSkin);
    // The counterpart of switching on: the picture survives the click on OK and is emptied only
    // with the skin's report, as checked after the wait.
    QVERIFY(!w->ImageEnView1->Bitmap().isNull());
    QCOMPARE(w->ImageEnView1->Background(), w->SkinData1->ButtonFaceColor());
    QVERIFY(changed.wait(2000));
    QVERIFY(w->ImageEnView1->Bitmap().isNull());
    QCOMPARE(QApplication::palette().color(QPalette::Button), systemFace);
    QCOMPARE(w->ImageEnView1->Background(), systemFace);
}

void TestOptionsDialog::nameTemplatePreview_data()
{
    QTest::addColumn<QString>("nameTemplate");
    QTest::addColumn<QString>("preview");
    // Whether OK accepts the template; the preview label doubles as the error message when it does
    // not.
    QTest::addColumn<bool>("valid");
    // The {date} field previews the current day, so the expected text is built from it.
    const QString today = QDate::currentDate().toString("yyyy-MM-dd");
    // The baseline saves PNG files named "shot".
    QTest::newRow("empty: running names") << "" << "For example: shot_1.png" << true;
    QTest::newRow("video and time") << "{video}_{time}" << "For example: video_0-00-41.133.png" << true;
    QTest::newRow("every field") << "{n}-{frame}-{date}" << "For example: 1-1234-" + today + ".png" << true;
    QTest::newRow("unknown field") << "{video}_{when}"
                                   << "{when} is no field; use {video}, {time}, {frame}, {n}, {line} or {date}." << false;
    // The subtitle line on the frame taken, and what a frame without one is named.
    QTest::newRow("line") << "{video}_{line}"
                          << "For example: video_12.png\nWith no subtitle line showing: video_.png" << true;
    // Refused although the field exists: a frame without a subtitle line would get an empty name.
    // In the row above "video_" is still left, so that one is valid.
    QTest::newRow("line alone") << "{line}" << "With no subtitle line showing, the name template gives no name."
                                << false;
    QTest::newRow("a folder") << "../{video}" << "A name template cannot hold a folder (/)." << false;
    // Blanks are not the same as an empty template, which is valid and means running names.
    QTest::newRow("blank") << "  " << "The name template gives no name." << false;
}

void TestOptionsDialog::nameTemplatePreview()
{
    QFETCH(QString, nameTemplate);
    QFETCH(QString, preview);
    QFETCH(bool, valid);
    Settings.SaveMode = false;
    TFormOptions d;
    d.resize(2000, d.height()); // nothing elided
    d.LabelNamePreview->resize(1000, d.LabelNamePreview->height());
    // The dialog is not run here, so FormShow() is called directly to bring the baseline into the
    // controls. That is where the "shot" and ".png" of the previews come from.
    d.FormShow();
    d.EditNameTemplate->setText(nameTemplate);
    QCOMPARE(d.LabelNamePreview->text(), preview);
    QCOMPARE(d.BtnOkClick(), valid);
    // A refused template is not stored, and Settings keeps the baseline's empty one.
    QCOMPARE(Settings.NameTemplate, valid ? nameTemplate : QString());
}

void TestOptionsDialog::badNameTemplateKeepsTheDialogOpen()
{
    Settings.SaveMode = false;
    // The -1 comes from runModal(): OK was clicked, yet the dialog was still visible and had to be
    // closed by force.
    QCOMPARE(runOptions([](TFormOptions *d) { d->EditNameTemplate->setText("{video}/{n}"); }, Close::Ok), -1);
    QCOMPARE(Settings.NameTemplate, QString());
    // The same steps with a valid template close normally, which shows that the template and not
    // the click kept the first dialog open.
    QCOMPARE(runOptions([](TFormOptions *d) { d->EditNameTemplate->setText("{video}_{n}"); }, Close::Ok),
             int(QDialog::Accepted));
    QCOMPARE(Settings.NameTemplate, QString("{video}_{n}"));
}

// Creates the QApplication before the test object, which matters because env_ is built with that
// object. The moc file is included after it, as the Q_OBJECT class is declared in a source file
// and not in a header.
QTEST_MAIN(TestOptionsDialog)
#include "tst_optionsdialog.moc"
