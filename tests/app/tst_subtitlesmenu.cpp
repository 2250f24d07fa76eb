// Subtitles in the real main window: the Subtitles menu lists the video's tracks and the files
// beside it, the track chosen when it opens, the lines on the view's picture and in snapshots as
// ffmpeg draws them on the same frame, SubtitlesInSnapshots, files dropped or picked, and bad
// files that leave the video playing with a message.
#include "LineDifference.h"
#include "TestEnv.h"
#include "TestFiles.h"
#include "TestWindow.h"
#include "app/MainWindow.h"
#include "platform/controls/OpenDialog.h"
#include "platform/controls/StatusPanel.h"
#include "platform/editing/ImageView.h"
#include "platform/video/playback/VideoGraph.h"
#include "settings/Settings.h"

#include <QAction>
#include <QDir>
#include <QMenu>
#include <QtTest>

namespace {

QStringList menuItems(QMenu *menu)
{
    menu->aboutToShow(); // as opening it does
    QStringList items;
    for (QAction *a : menu->actions())
        items << (a->isChecked() ? "* " : "") + a->text();
    return items;
}

} // namespace

class TestSubtitlesMenu : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase() { delete env_; }
    void init();
    void cleanup();
    void menuListsTracksAndFiles_data();
    void menuListsTracksAndFiles();
    void viewAndSnapshotHoldTheLines();
    void droppedAndBadFiles();
    void lineNamesTheSnapshot_data();
    void lineNamesTheSnapshot();

private:
    // Opens a copy of styled.mkv (with film.en.srt beside it) and waits for its tracks.
    void openFilm();
    // Paused at frame n, shown.
    void showFrame(int n);
    TestEnv *env_ = nullptr;
    TForm_Tessarine *w_ = nullptr;
    QString dir_;
    QString film_;
};

void TestSubtitlesMenu::initTestCase()
{
    env_ = new TestEnv;
    dir_ = env_->path() + "/videos";
    QVERIFY(QDir().mkpath(dir_));
    film_ = dir_ + "/film.mkv";
    QVERIFY(QFile::copy(fixturePath("subtitles/styled.mkv"), film_));
    writeTestFile(dir_ + "/film.en.srt", "1\n00:00:00,000 --> 00:00:04,000\nBeside the video\n");
}

void TestSubtitlesMenu::init()
{
    w_ = testwindow::create(testwindow::Show::Shown);
}

void TestSubtitlesMenu::cleanup()
{
    delete w_;
    w_ = nullptr;
}

void TestSubtitlesMenu::openFilm()
{
    w_->DisconnectGraph();
    w_->OpenVideo(film_);
    // The tracks are read off the UI thread; the menu lists them once they are.
    QTRY_COMPARE(menuItems(w_->Subtitles1).size(), 6);
}

void TestSubtitlesMenu::showFrame(int n)
{
    if (w_->Playing())
        testwindow::pause(*w_);
    w_->PositionSec = float(n * 0.04);
    w_->SeekToPosition();
}

void TestSubtitlesMenu::menuListsTracksAndFiles_data()
{
    QTest::addColumn<QString>("languages");
    QTest::addColumn<QStringList>("items");
    const QString load = "Load subtitle file...";
    QTest::newRow("none set: the default track")
        << "" << QStringList{"Off", "* English (Styled)", "Russian (SDH)", "film.en.srt", "", load};
    QTest::newRow("ru first") << "ru,en" << QStringList{"Off", "English (Styled)", "* Russian (SDH)", "film.en.srt", "", load};
    QTest::newRow("not there: off") << "de" << QStringList{"* Off", "English (Styled)", "Russian (SDH)", "film.en.srt", "", load};
}

void TestSubtitlesMenu::menuListsTracksAndFiles()
{
    QFETCH(QString, languages);
    QFETCH(QStringList, items);
    Settings.SubtitleLanguages = languages;
    openFilm();
    QTRY_COMPARE(menuItems(w_->Subtitles1), items);
    QVERIFY(w_->LoadSubtitles1->isEnabled());
}

void TestSubtitlesMenu::viewAndSnapshotHoldTheLines()
{
    Settings.SaveMode = false;
    Settings.Path = env_->path() + "/shots/";
    Settings.Extension = "png";
    QVERIFY(QDir().mkpath(Settings.Path));
    openFilm();
    QTRY_COMPARE(w_->SubtitlesShown().stream, 1);
    // Frame 60 (2.4 s) shows both styles, one line in the font attached to the video.
    showFrame(60);
    const QImage clean = ffmpegFrame(film_, 60, {}, env_->path());
    const QImage reference = ffmpegFrame(film_, 60, "subtitles=" + film_ + ":si=0", env_->path());
    const LineDifference shown = differenceOnLines(w_->ImageEnView1->Bitmap(), reference, clean);
    QVERIFY2(shown.pixels > 300 && shown.mean < 10, qPrintable(shown.describe()));

    w_->ButtonSnapshotClick();
    const LineDifference saved = differenceOnLines(QImage(Settings.Path + "snapshot_1.png"), reference, clean);
    QVERIFY2(saved.pixels > 300 && saved.mean < 10, qPrintable(saved.describe()));

    // Without them in snapshots: the view keeps its lines, the file has the frame alone.
    Settings.SubtitlesInSnapshots = false;
    w_->ButtonSnapshotClick();
    const LineDifference bare = differenceOnLines(QImage(Settings.Path + "snapshot_2.png"), clean, reference);
    QVERIFY2(bare.pixels > 300 && bare.mean < 4, qPrintable(bare.describe()));
    QCOMPARE(w_->ImageEnView1->Bitmap(), readTestPixels(Settings.Path + "snapshot_1.png"));

    // Off: the picture is drawn again without them.
    w_->SubtitlesOff1->trigger();
    const LineDifference off = differenceOnLines(w_->ImageEnView1->Bitmap(), clean, reference);
    QVERIFY2(off.mean < 4, qPrintable(off.describe()));
}

void TestSubtitlesMenu::droppedAndBadFiles()
{
    Settings.SubtitleLanguages = "de"; // none shown at first
    openFilm();
    // A CP1251 file dropped on the window is loaded for the video, and the guess is told.
    const QString cyrillic = dir_ + "/other.srt";
    QFile::remove(cyrillic);
    QVERIFY(QFile::copy(fixturePath("subtitles/cyrillic.srt"), cyrillic));
    w_->JvDropTarget1DragDrop({cyrillic});
    QTRY_COMPARE(w_->SubtitlesShown().file, cyrillic);
    QCOMPARE(w_->OpenImageEnDialog1->FileName, film_);
    QVERIFY2(w_->StatusBar1->text().contains("WINDOWS-1251"), qPrintable(w_->StatusBar1->text()));
    QVERIFY(menuItems(w_->Subtitles1).contains("* other.srt"));

    // A broken file: a message, the track shown before stays, the video plays on.
    const QString noise = dir_ + "/noise.srt";
    writeTestFile(noise, QByteArray(4096, '\x9c'));
    w_->LoadSubtitleFile(noise);
    QTRY_VERIFY(w_->StatusBar1->text().startsWith("There are no subtitle lines in"));
    QVERIFY(w_->StatusBar1->text().endsWith(noise));
    QCOMPARE(w_->SubtitlesShown().file, cyrillic);
    QVERIFY(w_->Playing());
    QCOMPARE(w_->DShow->State(), VideoGraph::gsRunning);
}

void TestSubtitlesMenu::lineNamesTheSnapshot_data()
{
    QTest::addColumn<int>("frame"); // 25 fps
    QTest::addColumn<QString>("name");
    QTest::newRow("before any line") << 5 << "film_.png";
    QTest::newRow("the first line") << 15 << "film_1.png";
    QTest::newRow("one line") << 55 << "film_2.png";
    QTest::newRow("two lines: the later one") << 65 << "film_3.png";
    QTest::newRow("the earlier one again") << 72 << "film_2.png";
    QTest::newRow("at its end, gone") << 75 << "film_.png";
}

// {line} in the window's name template: the number of the line showing on the frame taken, as
// tessarine-snap counts them; nothing where none shows.
void TestSubtitlesMenu::lineNamesTheSnapshot()
{
    QFETCH(int, frame);
    QFETCH(QString, name);
    const QString lines = dir_ + "/lines.srt";
    writeTestFile(lines, "1\n00:00:00,500 --> 00:00:01,000\none\n\n"
                         "2\n00:00:02,000 --> 00:00:03,000\ntwo\n\n"
                         "3\n00:00:02,500 --> 00:00:02,800\nthree\n");
    Settings.SaveMode = false;
    Settings.NeedEdit = false;
    Settings.Path = env_->path() + "/lines-" + QString::number(frame) + "/";
    Settings.Extension = "png";
    Settings.NameTemplate = "{video}_{line}";
    QVERIFY(QDir().mkpath(Settings.Path));
    openFilm();
    w_->LoadSubtitleFile(lines);
    QTRY_COMPARE(w_->SubtitlesShown().file, lines);
    showFrame(frame);
    w_->ButtonSnapshotClick();
    QCOMPARE(QDir(Settings.Path).entryList(QDir::Files), QStringList{name});
    Settings.NameTemplate.clear();
}

QTEST_MAIN(TestSubtitlesMenu)
#include "tst_subtitlesmenu.moc"
