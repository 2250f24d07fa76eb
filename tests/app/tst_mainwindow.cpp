// The main window as it starts: layout, captions, menus and its life cycle.
#include "ModalHelper.h"
#include "TestFiles.h"
#include "TestEnv.h"
#include "app/Application.h"
#include "app/MainWindow.h"
#include "dialogs/HelpWindow.h"
#include "platform/controls/OpenDialog.h"
#include "platform/controls/StatusPanel.h"
#include "platform/editing/ImageView.h"
#include "settings/Settings.h"

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFrame>
#include <QListView>
#include <QTemporaryDir>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QSpinBox>
#include <QTimer>
#include <QToolButton>
#include <QRegularExpression>
#include <QtTest>

// Checks the real main window from construction to close: its geometry, captions and menus, and
// how it reads, stores and reports settings. Every test builds its own window, but Settings is one
// global object that the constructor fills. A test that shows the window without wanting the
// first-start dialog therefore clears FirstStart between construction and show(). Dialogs block
// the code that raises them, so their handlers are registered with onNextModal beforehand. Tests
// that depend on what the settings file holds make a TestEnv of their own.
class TestMainWindow : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase() { delete env_; }
    void toolbarLayout_data();
    void toolbarLayout();
    void clientAreaLayout();
    void menus();
    void bevelIsABottomLine();
    void allFilesShowsFilesWithoutExtension();
    void startsWithoutAVideo();
    void captionNamesTheCommandLineFile_data();
    void captionNamesTheCommandLineFile();
    void firstStartAndClose();
    void refusedSettingStopsStartUp();
    void settingsNotUnderstoodAreKeptAndSaidOnce();

private:
    // Made once before the first test and deleted after the last, so what one test leaves in it is
    // there for the next.
    TestEnv *env_ = nullptr;
};

void TestMainWindow::initTestCase()
{
    env_ = new TestEnv;
}

// Geometry is relative to the control's parent, which is why both spin boxes can stand at (8, 20).
// An empty hint is checked too: that control must have no tool tip.
void TestMainWindow::toolbarLayout_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("geometry");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("hint");

    QTest::newRow("open") << "ButtonOpen" << QRect(6, 8, 102, 51) << "Open File" << "Open";
    QTest::newRow("left2") << "ButtonLeft2" << QRect(116, 8, 30, 22) << "<<" << "Left 2";
    QTest::newRow("left1") << "ButtonLeft1" << QRect(116, 32, 30, 22) << "<" << "Left 1";
    QTest::newRow("play") << "ButtonPlayPause" << QRect(148, 7, 80, 52) << "Play" << "Play";
    QTest::newRow("right2") << "ButtonRight2" << QRect(230, 8, 30, 22) << ">>" << "Right 2";
    QTest::newRow("right1") << "ButtonRight1" << QRect(230, 32, 30, 22) << ">" << "Right 1";
    QTest::newRow("snapshot") << "ButtonSnapshot" << QRect(272, 8, 106, 50) << "SnapShot" << "SnapShot";
    QTest::newRow("options") << "ButtonOptions" << QRect(391, 8, 84, 51) << "Options" << "Options";
    QTest::newRow("fit") << "ButtonFit" << QRect(80, 20, 105, 22) << "Fit" << "Fit";
    QTest::newRow("dvd") << "ButtonOpenDVD" << QRect(824, 8, 96, 51) << "Open DVD" << "Open";
    QTest::newRow("zoom box") << "GroupBox1" << QRect(486, 6, 196, 53) << "Zoom, %" << "";
    QTest::newRow("speed box") << "GroupBox2" << QRect(688, 8, 105, 51) << "Speed, %" << "";
    QTest::newRow("zoom") << "TrackBarZoom" << QRect(8, 20, 65, 24) << "100" << "";
    QTest::newRow("speed") << "TrackBarSpeed" << QRect(8, 20, 89, 24) << "100" << "";
}

void TestMainWindow::toolbarLayout()
{
    QFETCH(QString, name);
    QFETCH(QRect, geometry);
    QFETCH(QString, caption);
    QFETCH(QString, hint);

    TForm_Tessarine w;
    Settings.FirstStart = false; // no first-start dialog in the way
    w.show();
    // The search goes through nested children as well, so controls inside the group boxes are
    // found by object name alone.
    auto *control = w.findChild<QWidget *>(name);
    QVERIFY(control);
    QCOMPARE(control->geometry(), geometry);
    // Each class keeps its caption elsewhere, so the first cast that fits picks the getter. A row
    // for another kind of control needs its own branch, or its caption goes unchecked. A spin
    // box's text() includes prefix and suffix, so "100" also rules out a percent sign.
    if (auto *button = qobject_cast<QAbstractButton *>(control))
        QCOMPARE(button->text(), caption);
    else if (auto *box = qobject_cast<QGroupBox *>(control))
        QCOMPARE(box->title(), caption);
    else if (auto *spin = qobject_cast<QSpinBox *>(control))
        QCOMPARE(spin->text(), caption);
    QCOMPARE(control->toolTip(), hint);
}

void TestMainWindow::clientAreaLayout()
{
    TForm_Tessarine w;
    Settings.FirstStart = false;
    w.show();
    // The layout may still move things until the window is exposed, so the geometry is read after
    // that.
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    const QWidget *client = w.centralWidget();
    // The parts below are stacked without gaps: 65 + 9 + 72 + 404 + 22 = 572, so changing one
    // height shifts those under it.
    QCOMPARE(client->size(), QSize(1022, 572));
    QCOMPARE(w.Panel1->geometry(), QRect(0, 0, 1022, 65));
    QCOMPARE(w.findChild<QWidget *>("Bevel1")->geometry(), QRect(0, 65, 1022, 9));
    QCOMPARE(w.findChild<QWidget *>("PaintBox1")->geometry(), QRect(0, 74, 1022, 72));
    QCOMPARE(w.ImageEnView1->geometry(), QRect(0, 146, 1022, 404));
    QCOMPARE(w.StatusBar1->geometry(), QRect(0, 550, 1022, 22));
    QCOMPARE(w.LabelTime->geometry(), QRect(300, 64, 56, 16));
    QVERIFY(!w.ButtonLang->isVisible());
    QCOMPARE(w.ButtonLang->text(), QString("LNG"));
    QVERIFY(w.ButtonSnapshot->font().bold());
    QCOMPARE(w.TrackBarSpeed->singleStep(), 10);
    // A click gives the box the focus, the Tab key does not.
    QCOMPARE(w.TrackBarZoom->focusPolicy(), Qt::ClickFocus);

    // The view fills what the bars leave, also after a resize.
    w.resize(1200, 700 + w.menuBar()->height());
    // The menu bar's height was added to the resize, so the client area is 700 high and the view
    // gets 700 - 146 - 22 = 532. The resize is worked off by the event loop, hence the retry.
    QTRY_COMPARE(w.ImageEnView1->geometry(), QRect(0, 146, 1200, 700 - 146 - 22));
}

void TestMainWindow::menus()
{
    TForm_Tessarine w;
    QStringList captions;
    for (QAction *a : w.menuBar()->actions())
        captions << a->text();
    // The empty strings are entries without a caption; they hold their places in the order.
    QCOMPARE(captions, (QStringList{"File", "Mode", "Tools", "Subtitles", "", "Help", "", "Language"}));
    // Joins object name and caption, so a renamed action fails as well as a reworded one. An entry
    // with neither comes out as "=", like the one under "Off".
    auto items = [](QMenu *m) {
        QStringList list;
        for (QAction *a : m->actions())
            list << a->objectName() + "=" + a->text();
        return list;
    };
    // The designed items in their places, and the added ones beside them with their keys.
    auto keyed = [](QMenu *m) {
        // Same list with the shortcut after a space. toString() gives the portable form, so
        // "Ctrl+O" reads the same on every platform.
        QStringList list;
        for (QAction *a : m->actions())
            list << a->objectName() + "=" + a->text() + (a->shortcut().isEmpty() ? "" : " " + a->shortcut().toString());
        return list;
    };
    QCOMPARE(keyed(w.File1), (QStringList{"Open1=Open Ctrl+O", "ContactSheet1=Contact sheet...", "Quit1=Quit Ctrl+Q"}));
    QCOMPARE(keyed(w.Mode1), (QStringList{"Play1=Play/Pause", "Stop1=Stop", "FullScreen1=Full screen F11",
                                          "Fit1=Fit Ctrl+0", "ActualSize1=Zoom 100 % Ctrl+1"}));
    QCOMPARE(keyed(w.Tools1), (QStringList{"SetPosition1=Set Position ...", "GoToFrame1=Go to frame... Ctrl+G",
                                           "OpenOutputfolder1=Open Output folder"}));
    // Without a video: "Off", checked, and the file command, not yet usable.
    QCOMPARE(items(w.Subtitles1), (QStringList{"SubtitlesOff1=Off", "=", "LoadSubtitles1=Load subtitle file..."}));
    QVERIFY(w.SubtitlesOff1->isChecked());
    QVERIFY(!w.LoadSubtitles1->isEnabled());
    QCOMPARE(items(w.Help1),
             (QStringList{"Help2=Help ...", "Recommendations1=Recommendations ...", "About1=About"}));
    for (QAction *a : w.Help1->actions())
        QVERIFY(a->shortcut().isEmpty());

    // Every key the window answers is in the Help text, in both shipped languages.
    QFile russian(QStringLiteral(TESSARINE_SOURCE_DIR "/resources/lang/russian_help.txt"));
    QVERIFY(russian.open(QIODevice::ReadOnly));
    const QString russianHelp = QString::fromUtf8(russian.readAll());
    // Takes in all actions below the window, in a menu or not. Giving an action a new shortcut
    // therefore means adding it to both help texts, spelled as toString() writes it, such as
    // "Ctrl+G".
    for (QAction *a : w.findChildren<QAction *>()) {
        for (const QKeySequence &key : a->shortcuts()) {
            const QString name = key.toString();
            QVERIFY2(DesignedHelpText().contains(name), qPrintable(name));
            QVERIFY2(russianHelp.contains(name), qPrintable(name));
        }
    }
    // A fixed list, since the loop above sees just the keys bound to an action, and a wheel cannot
    // be one. These words are looked up in the designed text alone.
    for (const char *key : {"Space", "Enter", "Left", "wheel"})
        QVERIFY2(DesignedHelpText().contains(key), key);
}

void TestMainWindow::startsWithoutAVideo()
{
    TForm_Tessarine w;
    QCOMPARE(w.windowTitle(), QString("Tessarine 1.0.0.0"));
    QCOMPARE(VersionText, QString("1.0.0.0"));
    // One, not zero: the marker formula in tst_framekeys.cpp divides by the duration, and this
    // keeps it defined without a video.
    QCOMPARE(w.DurationSec, 1);
    QVERIFY(!w.VideoOpened);
    // Intervals are in milliseconds. Up to show() the checks are on the window as constructed,
    // after it on the window as shown.
    QCOMPARE(w.Timer1->interval(), 1000);
    QCOMPARE(w.Timer2->interval(), 500);
    QVERIFY(!w.Timer1->isActive());
    QVERIFY(!w.Timer2->isActive());
    Settings.FirstStart = false;
    w.show();
    QCOMPARE(w.ButtonPlayPause->text(), QString("Play"));
    QVERIFY(!w.Playing());
    QCOMPARE(w.LabelTime->text(), QString("00.00.00"));
    QVERIFY(w.StatusBar1->text().isEmpty());
    QVERIFY(!w.VideoOpened);
    QVERIFY(!w.Timer1->isActive());
}

void TestMainWindow::bevelIsABottomLine()
{
    TForm_Tessarine w;
    Settings.FirstStart = false; // the constructor has read the stored settings
    w.show();
    const QImage bevel = w.Bevel1->grab().toImage();
    // Rows 7 and 8 below are the last two of the nine. This holds at a device pixel ratio of 1; a
    // higher one makes the grabbed image taller.
    QCOMPARE(bevel.height(), 9);
    const QColor surface = bevel.pixelColor(bevel.width() / 2, 2);
    // Both ends and the middle, so the line must run the full width. Row 4 matching the surface at
    // the ends also means there are no side edges.
    for (int x : {0, bevel.width() / 2, bevel.width() - 1}) {
        QCOMPARE(bevel.pixel(x, 7), w.Bevel1->palette().color(QPalette::Dark).rgb());
        QCOMPARE(bevel.pixel(x, 8), w.Bevel1->palette().color(QPalette::Light).rgb());
        QCOMPARE(bevel.pixelColor(x, 4), surface);
    }
}

void TestMainWindow::allFilesShowsFilesWithoutExtension()
{
    QTemporaryDir dir;
    writeTestFile(dir.filePath("video.avi"), "x");
    // Taken literally, *.* asks for a dot, which this name lacks; it has to be listed all the
    // same.
    writeTestFile(dir.filePath("recording"), "x");
    TForm_Tessarine w;
    // The preset name also decides the folder the dialog starts in, and the list is later compared
    // with exactly that folder's files.
    w.OpenImageEnDialog1->FileName = dir.filePath("video.avi");
    QStringList shown, filters;
    // Runs while Execute() is blocked in the dialog, so it has to leave the dialog itself or
    // Execute() never returns.
    onNextModal([&](QWidget *modal) {
        auto *dialog = qobject_cast<QFileDialog *>(modal);
        filters = dialog->nameFilters();
        dialog->selectNameFilter(filters.last());
        // "listView" is the object name inside Qt's own file dialog; a native dialog has no such
        // child.
        auto *view = dialog->findChild<QListView *>("listView");
        // The file model fills in the background: the first row shows it has begun, and the short
        // wait lets the rest and the new filter settle.
        QTRY_VERIFY(view->model()->rowCount(view->rootIndex()) > 0);
        QTest::qWait(100);
        for (int row = 0; row < view->model()->rowCount(view->rootIndex()); ++row)
            shown << view->model()->index(row, 0, view->rootIndex()).data().toString();
        dialog->reject();
    });
    QVERIFY(!w.OpenImageEnDialog1->Execute(&w));
    QVERIFY2(filters.last().startsWith("All files (*.*)"), qPrintable(filters.last()));
    // Sorted so that the order of the view does not matter.
    shown.sort();
    QCOMPARE(shown, (QStringList{"recording", "video.avi"}));
}

void TestMainWindow::captionNamesTheCommandLineFile_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("missing file") << "missing video.avi";
    // An empty first parameter is opened like any other: the fallback's error box follows.
    QTest::newRow("empty parameter") << "";
}

void TestMainWindow::captionNamesTheCommandLineFile()
{
    // A path that opens in neither player: the caption still names it.
    QFETCH(QString, name);
    // An empty name stays empty; joined to the folder it would be a path to the folder instead.
    // The caption expected then ends right after ":: ".
    const QString path = name.isEmpty() ? name : env_->path() + "/clips/" + name;
    TForm_Tessarine w;
    w.CommandLineFile = path;
    Settings.FirstStart = false;
    QStringList boxes;
    onNextModal([&](QWidget *modal) {
        boxes << messageBoxText(modal);
        modal->close();
    });
    w.show();
    QCOMPARE(w.windowTitle(), "Tessarine 1.0.0.0 :: " + name);
    // The box may come up after show() has returned, so its arrival is waited for, unlike the
    // caption.
    QTRY_COMPARE(boxes.size(), 1);
    QVERIFY2(boxes.first().startsWith("Error "), qPrintable(boxes.first()));
}

void TestMainWindow::firstStartAndClose()
{
    TestEnv fresh;
    // On the heap, so that this window can be gone before the file is read and the second one is
    // built.
    auto *w = new TForm_Tessarine;
    QVERIFY(Settings.FirstStart);
    QVERIFY(QFileInfo(fresh.home() + "/Pictures/Tessarine").isDir());
    QVERIFY(QFile::exists(fresh.userSettingsFile())); // the per-user key exists at once
    QString firstDialog;
    // The dialog comes up inside show(), which returns once it is closed; that is why its name can
    // be compared without waiting.
    onNextModal([&](QWidget *modal) {
        firstDialog = modal->objectName();
        modal->close();
    });
    w->show();
    QCOMPARE(firstDialog, QString("FormRecom"));
    QVERIFY(!Settings.FirstStart);
    w->close();
    delete w;

    // Read after both close and delete, so whichever of them stores the settings has done it.
    QFile file(fresh.userSettingsFile());
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    const QStringList names{"Language", "FirstStart", "SaveMode", "Extension", "Path", "SaveName", "NeedEdit",
                            "FlipVert", "FlipHor", "Geometry", "GeomX", "GeomY", "UseSkin"};
    // With the quotes and the equals sign the whole name has to match, not a part of a longer one
    // or of a value.
    for (const QString &name : names)
        QVERIFY2(text.contains('"' + name + "\"="), qPrintable(name));
    QVERIFY(text.contains("\"FirstStart\"=\"0\""));

    // The next start shows no first-start dialog.
    TForm_Tessarine again;
    QVERIFY(!Settings.FirstStart);
}

void TestMainWindow::refusedSettingStopsStartUp()
{
    TestEnv fresh;
    // Opening a file for writing does not create its folder.
    QDir().mkpath(QFileInfo(fresh.userSettingsFile()).path());
    QFile file(fresh.userSettingsFile());
    QVERIFY(file.open(QIODevice::WriteOnly));
    // Path is given as a number where the program expects text, which is what makes the
    // constructor throw.
    file.write("Windows Registry Editor Version 5.00\r\n\r\n"
               "[HKEY_CURRENT_USER\\Software\\Holvenor\\Tessarine\\Options]\r\n"
               "\"Path\"=dword:00000001\r\n");
    // Closing flushes the buffered text, so the constructor finds the whole file.
    file.close();
    try {
        TForm_Tessarine w;
        QFAIL("the window was built");
    } catch (const SettingsError &e) {
        // The message has to name both the value and the file, so the user knows what to mend and
        // where.
        const QString message = QString::fromUtf8(e.what());
        QVERIFY2(message.contains("Path") && message.contains(fresh.userSettingsFile()), e.what());
    }
}

// A settings file with lines the program cannot read (here: a CR-only file of another format)
// is kept beside before anything replaces it, and the window says where, once a run.
void TestMainWindow::settingsNotUnderstoodAreKeptAndSaidOnce()
{
    TestEnv fresh;
    const QByteArray old = "[Options]\rGeometry=2\rSaveName=mine\r";
    QDir().mkpath(QFileInfo(fresh.userSettingsFile()).path());
    QFile file(fresh.userSettingsFile());
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write(old) == old.size());
    file.close();
    // Has to be set before the warning is issued, and fails the test if it never comes. The last
    // dot of the pattern stands for one more character after the file name.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("it is kept as .*Tessarine.reg.bad.$"));
    auto *w = new TForm_Tessarine;
    Settings.FirstStart = false;
    QString said;
    onNextModal([&](QWidget *modal) {
        said = messageBoxText(modal);
        modal->close();
    });
    w->show();
    QCOMPARE(said, "Some settings could not be read; their defaults apply. The settings file as it was is kept as "
                       + fresh.userSettingsFile() + ".bad");
    QFile kept(fresh.userSettingsFile() + ".bad");
    QVERIFY(kept.open(QIODevice::ReadOnly));
    // Compared byte for byte, so the copy must keep the CR line ends too.
    QCOMPARE(kept.readAll(), old);
    // Once: the show after a language switch says nothing more.
    said.clear();
    // said was cleared first, so if it is still empty after the wait, no box came up.
    onNextModal([&](QWidget *modal) {
        said = messageBoxText(modal);
        modal->close();
    }, 300);
    w->FormShow();
    QTest::qWait(400);
    QCOMPARE(said, QString());
    w->close();
    delete w;
}

// Supplies main() with the QApplication that widgets need. The class has Q_OBJECT in a source
// file, so its moc output must be included after it.
QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
