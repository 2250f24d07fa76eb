// Playing, pausing, stepping and seeking on the real main window with real videos: the view must
// hold exactly the frame the position names (every test frame carries its own index).
#include "Combing.h"
#include "FrameIndex.h"
#include "ModalHelper.h"
#include "TestFiles.h"
#include "TestEnv.h"
#include "TestWindow.h"
#include "app/MainWindow.h"
#include "platform/editing/ImageView.h"
#include "platform/video/playback/VideoGraph.h"
#include "settings/Settings.h"
#include "settings/SetPositionDialog.h"
#include "settings/OptionsDialog.h"
#include "platform/controls/OpenDialog.h"
#include "platform/controls/PaintBox.h"
#include "platform/controls/SpinEdit.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

namespace {

// At this rate a frame lasts 40 ms, so 1 s is frame 25 and 2 s is frame 50; the expected indices
// below follow from this.
constexpr double kFrameSeconds = 0.04; // the test videos run at 25 fps

// Reads the index out of the picture in the view, not out of the graph, so comparing it with
// frameAt(PositionSec) sets two separate sources against each other. A picture whose index cannot
// be read gives -1, as the upside-down one in seekAppliesGeometryAndFlips does.
int shownFrame(TForm_Tessarine &w)
{
    return readFrameIndex(w.ImageEnView1->Bitmap());
}

// Cuts down to the frame that contains the instant. The 1e-4 of a frame (4 microseconds) makes up
// for single precision: 0.04f lies just under 0.04, so the division gives 0.99999998 and would be
// cut to frame 0 instead of 1.
int frameAt(float seconds)
{
    return int(seconds / kFrameSeconds + 1e-4);
}

} // namespace

// Most tests follow one path: open a fixture, pause, write PositionSec, call SeekToPosition() and
// compare shownFrame() with frameAt(PositionSec). PositionSec is both request and answer, since
// the window puts the place really reached back into it; that is why it is read again after a seek
// or step. Qt Test calls init() and cleanup() around each test function and each data row, so a
// row starts with a window of its own.
class TestPlayback : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase() { delete env_; }
    void init();
    void cleanup();
    void opensAndPlays();
    void stepsOnAPausedVideo_data();
    void stepsOnAPausedVideo();
    void typedMillisecondsShowTheFrameThere();
    void pressOnTheBarSeeks();
    void seekAppliesGeometryAndFlips();
    void optionChangesShowAtOnce_data();
    void optionChangesShowAtOnce();
    void endOfStreamReturnsToPlay();
    void stopThenPlayStartsAgain();
    void seekOrStepAfterStopRebuildsPaused_data();
    void seekOrStepAfterStopRebuildsPaused();
    void doubleSpeed();
    void closingStopsAndSaves();
    void commandLineFileOpensAndPlays();
    void openDialog();
    void resolutionChangeMidStreamIsReshaped();
    void damagedFilesPlayToTheirEnd_data();
    void damagedFilesPlayToTheirEnd();

private:
    void open(const QString &name) { testwindow::openFixture(*w_, name); }
    void pause() { testwindow::pause(*w_); }
    // One for the whole run: made before the first window and deleted after the last one is gone.
    TestEnv *env_ = nullptr;
    // Valid only between init() and cleanup(), so the helpers above must not be called from
    // initTestCase() or a _data() function.
    TForm_Tessarine *w_ = nullptr;
};

void TestPlayback::initTestCase()
{
    env_ = new TestEnv;
}

void TestPlayback::init()
{
    w_ = testwindow::create(testwindow::Show::Shown);
}

void TestPlayback::cleanup()
{
    delete w_;
    w_ = nullptr;
}

void TestPlayback::opensAndPlays()
{
    open("clip.avi");
    QVERIFY(!w_->MediaPlayerMode);
    QVERIFY(w_->VideoOpened);
    QCOMPARE(w_->DurationSec, 8);
    QVERIFY(w_->Playing());
    QCOMPARE(w_->ButtonPlayPause->text(), QString("Pause"));
    QCOMPARE(w_->TrackBarZoom->value(), 100);
    QVERIFY(w_->Timer1->isActive());
    QVERIFY(w_->windowTitle().endsWith(" :: clip.avi"));
    // Frames arrive in the view and the position moves on.
    QTRY_VERIFY_WITH_TIMEOUT(shownFrame(*w_) > 10, 5000);
    // Frame 11 starts at 0.44 s, so the limit leaves the position about 0.14 s to trail the
    // picture.
    QVERIFY(w_->PositionSec > 0.3f);
    QCOMPARE(w_->ImageEnView1->Bitmap().size(), QSize(320, 240));
}

void TestPlayback::stepsOnAPausedVideo_data()
{
    QTest::addColumn<QString>("file");
    QTest::newRow("avi") << "clip.avi";
    QTest::newRow("mp4 with B-frames") << "clip.mp4";
    QTest::newRow("vob") << "clip.vob";
}

void TestPlayback::stepsOnAPausedVideo()
{
    QFETCH(QString, file);
    open(file);
    pause();
    w_->PositionSec = 2.0f;
    w_->SeekToPosition();
    QCOMPARE(shownFrame(*w_), 50);
    // Each ">" shows the frame 0.1 s later and the video stays paused.
    for (int step = 0; step < 6; ++step) {
        // 0.1 s is two and a half frames, so the expected index is worked out from the position
        // after the click and not by adding a fixed count: 2.1 s lies inside frame 52, 2.2 s
        // starts frame 55.
        w_->ButtonRight1Click();
        QCOMPARE(shownFrame(*w_), frameAt(w_->PositionSec));
        QCOMPARE(w_->DShow->State(), VideoGraph::gsPaused);
    }
    QVERIFY(qAbs(w_->PositionSec - 2.6f) < 0.05f);
    // The label cuts to whole seconds and does not round: 2.6 s still reads as 02.
    QCOMPARE(w_->LabelTime->text(), QString("00.00.02"));
    w_->ButtonRight2Click();
    QCOMPARE(shownFrame(*w_), frameAt(w_->PositionSec));
    QCOMPARE(w_->LabelTime->text(), QString("00.00.03"));
    w_->ButtonLeft2Click();
    w_->ButtonLeft1Click();
    QCOMPARE(shownFrame(*w_), frameAt(w_->PositionSec));
    // Before the start: the graph clamps and the window shows where it really is.
    w_->PositionSec = 0.05f;
    // The step asks for 0.05 - 0.1 = -0.05 s, which lies before the video.
    w_->ButtonLeft1Click();
    // QCOMPARE allows floats a relative error, which is nothing against 0, so the position must be
    // exactly zero here.
    QCOMPARE(w_->PositionSec, 0.0f);
    QCOMPARE(shownFrame(*w_), 0);
}

void TestPlayback::typedMillisecondsShowTheFrameThere()
{
    open("clip.mp4");
    pause();
    // 40 ms is the first instant of frame 1, even after single-precision rounding.
    for (int ms : {40, 1000, 3960, 7960}) {
        // Set up before the click, because SetPosition1Click() returns only once the dialog is
        // closed. The times are multiples of 40, each the very start of a frame, where the
        // slightest rounding down would show the frame before: 3960 must give 99, not 98.
        onNextModal([ms](QWidget *modal) {
            auto *edit = modal->findChild<SpinEdit *>("PosEdit1");
            QVERIFY(edit);
            edit->setValue(ms);
            modal->findChild<QPushButton *>("Button1")->click();
        });
        w_->SetPosition1Click();
        QCOMPARE(shownFrame(*w_), ms / 40);
    }
}

void TestPlayback::pressOnTheBarSeeks()
{
    open("clip.avi");
    pause();
    const int W = w_->OuterWidth();
    // The middle of the axis is the middle of the video.
    const int x = w_->BarMargin + (W - 2 * w_->BarMargin) / 2;
    // The handlers are called directly with the bar's own coordinates, so the test does not depend
    // on where the bar lies in the window.
    w_->PaintBox1MouseDown(Qt::LeftButton, {}, x, w_->BarAxisY);
    w_->PaintBox1MouseUp();
    // Half of the 8 seconds. The tolerance takes in the whole-pixel rounding of x, and the frame
    // is then checked against the position really reached.
    QVERIFY(qAbs(w_->PositionSec - 4.0f) < 0.05f);
    QCOMPARE(shownFrame(*w_), frameAt(w_->PositionSec));
}

void TestPlayback::optionChangesShowAtOnce_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("change");
    QTest::newRow("display shape off") << "interlaced-tff.vob" << "BoxDisplayAspect";
    QTest::newRow("deinterlace never") << "interlaced-tff.vob" << "ComboDeinterlace";
    QTest::newRow("flip vertically") << "clip.mp4" << "BoxFlipVert";
}

void TestPlayback::optionChangesShowAtOnce()
{
    // OK in Options remakes the paused picture, in the view and in the next SnapShot, with no
    // step or seek in between.
    QFETCH(QString, file);
    QFETCH(QString, change);
    QTemporaryDir out;
    Settings.SaveMode = false;
    // The slash is part of the setting here; the SnapShot at the end is then looked for as
    // snapshot_1.png in this folder, which is removed together with `out`.
    Settings.Path = out.path() + "/";
    Settings.Extension = "png";
    open(file);
    pause();
    w_->PositionSec = 0.4f;
    w_->SeekToPosition();
    // A copy by value, not a reference: it must keep the old picture when the view gets the remade
    // one.
    const QImage before = w_->ImageEnView1->Bitmap();
    // Runs while ButtonOptionsClick() below is waiting in the dialog, so the locals captured by
    // reference are still alive.
    onNextModal([&](QWidget *modal) {
        auto *options = qobject_cast<TFormOptions *>(modal);
        QVERIFY(options);
        if (change == "BoxDisplayAspect")
            options->BoxDisplayAspect->setChecked(false);
        else if (change == "ComboDeinterlace")
            options->ComboDeinterlace->setCurrentIndex(2); // Never
        else
            options->BoxFlipVert->setChecked(true);
        options->BtnOk->click();
    });
    w_->ButtonOptionsClick();
    const QImage after = w_->ImageEnView1->Bitmap();
    // Each change is measured by what it alters: the shape by the size (576 * 16 / 9 = 1024 wide
    // against the stored 720), deinterlacing by the combing left in the picture, the flip by the
    // frame index.
    if (change == "BoxDisplayAspect") {
        QCOMPARE(before.size(), QSize(1024, 576));
        QCOMPARE(after.size(), QSize(720, 576));
    } else if (change == "ComboDeinterlace") {
        QVERIFY2(combing(after) > 10 * combing(before), qPrintable(QString::number(combing(before)) + " "
                                                                  + QString::number(combing(after))));
    } else {
        QCOMPARE(readFrameIndex(before), 10);
        // Turning the result back must give frame 10 again (0.4 s / 0.04), which shows that the
        // flip was applied to the same frame and the position did not move.
        QCOMPARE(readFrameIndex(after.mirrored(false, true)), 10);
    }
    w_->ButtonSnapshotClick();
    // Pixels are compared exactly, which works because PNG is lossless. QImage also compares the
    // format, hence the conversion to RGB888.
    QCOMPARE(readTestPixels(out.path() + "/snapshot_1.png"), after.convertToFormat(QImage::Format_RGB888));
}

void TestPlayback::seekAppliesGeometryAndFlips()
{
    open("clip.avi");
    pause();
    // Set after the pause, past the Options dialog, so it is the seek below that has to bring them
    // into the picture.
    Settings.Geometry = 2; // 16:9
    Settings.FlipVert = true;
    Settings.FlipHor = true;
    w_->PositionSec = 1.0f;
    w_->SeekToPosition();
    const QImage shown = w_->ImageEnView1->Bitmap();
    // The width is kept and the height follows from the shape: 320 * 9 / 16 = 180.
    QCOMPARE(shown.size(), QSize(320, 180));
    QCOMPARE(readFrameIndex(shown), -1); // upside down: unreadable as it is
    QCOMPARE(readFrameIndex(shown.mirrored(true, true)), 25);
    // A second refresh of the same frame does not turn it back.
    w_->RefreshFrame();
    // Flips cancel out in pairs: had the refresh flipped the picture already in the view, it would
    // stand upright and this mirrored copy would be the unreadable one.
    QCOMPARE(readFrameIndex(w_->ImageEnView1->Bitmap().mirrored(true, true)), 25);
    // Settings is not part of the window, and cleanup() deletes only the window, so the values are
    // put back here.
    Settings.Geometry = 0;
    Settings.FlipVert = Settings.FlipHor = false;
}

void TestPlayback::endOfStreamReturnsToPlay()
{
    open("clip.avi");
    // Leaves half a second to play, so the end comes well within the wait.
    w_->PositionSec = 7.5f;
    w_->SeekToPosition();
    QTRY_VERIFY_WITH_TIMEOUT(!w_->Playing(), 5000);
    QCOMPARE(w_->ButtonPlayPause->text(), QString("Play"));
    QVERIFY(!w_->DShow->GraphCreated());
    QCOMPARE(w_->PositionSec, 0.0f);
    // Called by hand, so the label and marker are brought up to date without waiting for the next
    // tick.
    w_->Timer1Timer();
    QCOMPARE(w_->LabelTime->text(), QString("00.00.00"));
    // The left end of the bar's axis, which stands for position 0.
    QCOMPARE(w_->MarkerX, 35);
    // The last frame stays in the view.
    QVERIFY(shownFrame(*w_) >= 190);
}

void TestPlayback::stopThenPlayStartsAgain()
{
    open("clip.mp4");
    // Playing past 0.5 s first makes a restart tell itself apart from playing on: the check after
    // Play wants a position below that.
    QTRY_VERIFY_WITH_TIMEOUT(w_->PositionSec > 0.5f, 5000);
    w_->Stop1Click();
    QVERIFY(!w_->DShow->GraphCreated());
    QVERIFY(!w_->Playing());
    w_->ButtonPlayPauseClick();
    QVERIFY(w_->DShow->GraphCreated());
    QVERIFY(w_->Playing());
    // GetPosition() counts in units of 100 ns, so this is 0.5 s.
    QVERIFY(w_->DShow->GetPosition() < 5000000);
    QTRY_VERIFY_WITH_TIMEOUT(shownFrame(*w_) > 0, 5000);
}

void TestPlayback::seekOrStepAfterStopRebuildsPaused_data()
{
    QTest::addColumn<bool>("byEnd"); // torn down by the end of the video, else by Stop
    QTest::addColumn<QString>("input");
    // Both ways of losing the graph are crossed with the five inputs, ten rows in all.
    for (const bool byEnd : {false, true}) {
        for (const char *input : {"bar", ".", ",", "Left", "Right"})
            QTest::addRow("%s, %s", byEnd ? "end" : "Stop", input) << byEnd << QString(input);
    }
}

void TestPlayback::seekOrStepAfterStopRebuildsPaused()
{
    QFETCH(bool, byEnd);
    QFETCH(QString, input);
    open("clip.avi");
    if (byEnd) {
        w_->PositionSec = 7.5f;
        w_->SeekToPosition();
        QTRY_VERIFY_WITH_TIMEOUT(!w_->Playing(), 5000);
    } else {
        QTRY_VERIFY_WITH_TIMEOUT(w_->PositionSec > 0.5f, 5000);
        w_->Stop1Click();
    }
    QVERIFY(!w_->DShow->GraphCreated());
    QCOMPARE(w_->PositionSec, 0.0f);
    // The picture left over from before the graph went; it is needed below to tell a new picture
    // from an old one.
    const int before = shownFrame(*w_);

    // From position 0 (where Stop rewinds to): the bar's middle is 4 s of the 8.
    int expected = 0;
    if (input == "bar") {
        const int x = 35 + (w_->OuterWidth() - 70) / 2;
        QTest::mousePress(w_->PaintBox1, Qt::LeftButton, {}, QPoint(x, 40));
        QTest::mouseRelease(w_->PaintBox1, Qt::LeftButton, {}, QPoint(x, 40));
        expected = frameAt(w_->BarPositionAt(x));
        // The middle is 4 s, frame 100; five frames either way allow for whole pixels. This keeps
        // `expected` itself in check, as it comes from the window's own BarPositionAt().
        QVERIFY(expected >= 95 && expected <= 105);
    } else if (input == ".") {
        w_->NextFrame1->trigger();
        expected = 1;
    } else if (input == ",") {
        // There is nothing before frame 0, so `expected` stays 0, yet the graph must still be
        // built and the frame shown.
        w_->PreviousFrame1->trigger();
    } else {
        // One-second steps on an 8-second clip.
        QTest::keyClick(w_, input == "Left" ? Qt::Key_Left : Qt::Key_Right);
        expected = input == "Left" ? 0 : 25;
    }
    QVERIFY(w_->DShow->GraphCreated());
    QCOMPARE(w_->DShow->State(), VideoGraph::gsPaused);
    QVERIFY(!w_->Playing());
    QCOMPARE(w_->ButtonPlayPause->text(), QString("Play"));
    // Without this the next comparison could pass on the leftover picture, with nothing drawn by
    // the rebuilt graph.
    QVERIFY(before != expected);
    QCOMPARE(shownFrame(*w_), expected);
    QCOMPARE(frameAt(w_->PositionSec), expected);
    // Play goes on from there.
    w_->ButtonPlayPauseClick();
    QTRY_VERIFY_WITH_TIMEOUT(shownFrame(*w_) > expected + 2, 5000);
}

void TestPlayback::doubleSpeed()
{
    open("clip.avi");
    pause();
    w_->TrackBarSpeed->setValue(200);
    w_->ButtonPlayPauseClick();
    QElapsedTimer clock;
    // The rate is video time gone by over real time gone by. The clock is read again at the end
    // because qWait() may take longer than asked.
    const qint64 start = w_->DShow->GetPosition();
    clock.start();
    QTest::qWait(1500);
    const double played = (w_->DShow->GetPosition() - start) / 1e7;
    const double rate = played / (clock.elapsed() / 1000.0);
    // About 1.5 s at double speed uses some 3 s of the video, so its end does not cut the
    // measurement short.
    QVERIFY2(rate > 1.6 && rate < 2.4, qPrintable(QString::number(rate)));
    // A new graph starts at normal speed whatever the spin edit shows.
    w_->Stop1Click();
    w_->ButtonPlayPauseClick();
    // The control still says 200 while the rate below must be about 1; the two limits, 1.3 here
    // and 1.6 above, do not overlap.
    QCOMPARE(w_->TrackBarSpeed->value(), 200);
    const qint64 again = w_->DShow->GetPosition();
    clock.restart();
    QTest::qWait(1000);
    const double normal = (w_->DShow->GetPosition() - again) / 1e7 / (clock.elapsed() / 1000.0);
    QVERIFY2(normal > 0.7 && normal < 1.3, qPrintable(QString::number(normal)));
}

void TestPlayback::closingStopsAndSaves()
{
    open("clip.avi");
    // Lets the video run a little, so that closing meets a graph at work.
    QTest::qWait(200);
    // The settings file exists since start-up; what closing adds is the values of now.
    Settings.SaveName = "written on close";
    // Checks that the text is absent beforehand; otherwise finding it afterwards would not show
    // that closing wrote it.
    QVERIFY(!readTestFile(env_->userSettingsFile()).contains("written on close"));
    w_->close();
    QVERIFY(!w_->DShow->GraphCreated());
    QVERIFY(readTestFile(env_->userSettingsFile()).contains("\"SaveName\"=\"written on close\""));
}

void TestPlayback::commandLineFileOpensAndPlays()
{
    // A window of its own, because CommandLineFile has to be set before show() and the one from
    // init() is on the screen already.
    TForm_Tessarine started;
    started.CommandLineFile = fixturePath("clip.avi");
    started.show();
    // Checked with no wait: the file is open by the time show() returns.
    QVERIFY(!started.MediaPlayerMode);
    QVERIFY(started.Playing());
    QCOMPARE(started.ButtonPlayPause->text(), QString("Pause"));
    QCOMPARE(started.ButtonPlayPause->icon().pixmap(24, 24).toImage(), started.ImageListBtns.at(0).toImage());
    QVERIFY(started.windowTitle().endsWith(" :: clip.avi"));
    QTRY_VERIFY_WITH_TIMEOUT(readFrameIndex(started.ImageEnView1->Bitmap()) > 5, 5000);
}

void TestPlayback::openDialog()
{
    open("clip.avi");
    QTRY_VERIFY_WITH_TIMEOUT(shownFrame(*w_) > 5, 5000);

    // Cancelled: the graph was torn down before the dialog, the button still says "Pause".
    onNextModal([](QWidget *modal) { qobject_cast<QDialog *>(modal)->reject(); });
    w_->ButtonOpenClick();
    QVERIFY(!w_->DShow->GraphCreated());
    QCOMPARE(w_->ButtonPlayPause->text(), QString("Pause"));
    // Within a second the timer reads the position of no graph: 0.
    QTRY_COMPARE_WITH_TIMEOUT(w_->MarkerX, 35, 1500);
    QCOMPARE(w_->LabelTime->text(), QString("00.00.00"));
    // The button still says "Pause", so this first click only turns it to "Play"; it takes the
    // second to build a graph.
    w_->ButtonPlayPauseClick();
    QCOMPARE(w_->ButtonPlayPause->text(), QString("Play"));
    w_->ButtonPlayPauseClick(); // the same file is built again and plays from its start
    QVERIFY(w_->DShow->GraphCreated());
    QCOMPARE(w_->DShow->State(), VideoGraph::gsRunning);
    QTRY_VERIFY_WITH_TIMEOUT(shownFrame(*w_) > 2, 5000);

    // Accepted: the chosen file opens and plays.
    const QString chosen = fixturePath("clip.mpg");
    // fileNameEdit is the name field of Qt's own file dialog; a full path typed there and Return
    // accept it whatever folder is being shown.
    onNextModal([chosen](QWidget *modal) {
        auto *name = modal->findChild<QLineEdit *>("fileNameEdit");
        name->setText(chosen);
        QTest::keyClick(name, Qt::Key_Return);
    });
    w_->ButtonOpenClick();
    QCOMPARE(w_->OpenImageEnDialog1->FileName, chosen);
    QVERIFY(w_->windowTitle().endsWith(" :: clip.mpg"));
    QVERIFY(w_->Playing());
    QCOMPARE(w_->DShow->State(), VideoGraph::gsRunning);
}

void TestPlayback::resolutionChangeMidStreamIsReshaped()
{
    // Two seconds at 320x180 (already 16:9), then two at 320x240, in one stream.
    const QString dir = env_->path() + "/sizes/";
    QVERIFY(QDir().mkpath(dir));
    for (const char *size : {"320x180", "320x240"}) {
        // Both parts use the same codec and differ in size only, so they can be joined without
        // encoding again.
        QVERIFY(runFfmpeg({"-f", "lavfi", "-i", QString("testsrc=size=%1:rate=25:duration=2").arg(size), "-c:v",
                           "mpeg2video", "-q:v", "3", dir + size + ".ts"}));
    }
    writeTestFile(dir + "list.txt", "file '320x180.ts'\nfile '320x240.ts'\n");
    // Copying the streams as they are keeps the change of size inside one video stream; encoding
    // again would bring both parts to one size.
    QVERIFY(runFfmpeg({"-f", "concat", "-safe", "0", "-i", dir + "list.txt", "-c", "copy", dir + "both.ts"}));

    Settings.Geometry = 2; // 16:9
    w_->OpenVideo(dir + "both.ts");
    pause();
    // 0.5 s lies in the first part and 3.0 s below in the second, which starts at 2 s.
    w_->PositionSec = 0.5f;
    w_->SeekToPosition();
    QCOMPARE(w_->ImageEnView1->Bitmap().size(), QSize(320, 180));
    w_->PositionSec = 3.0f;
    w_->SeekToPosition();
    QCOMPARE(w_->ImageEnView1->Bitmap().size(), QSize(320, 180)); // reshaped from 320x240
    Settings.Geometry = 0;
    // The position is unchanged; seeking to it again is enough to make the picture anew with the
    // setting of now.
    w_->SeekToPosition();
    QCOMPARE(w_->ImageEnView1->Bitmap().size(), QSize(320, 240));
}

void TestPlayback::damagedFilesPlayToTheirEnd_data()
{
    QTest::addColumn<QString>("file");
    QTest::newRow("truncated") << "truncated.avi";
    QTest::newRow("zeroed media data") << "corrupt.mp4";
}

void TestPlayback::damagedFilesPlayToTheirEnd()
{
    QFETCH(QString, file);
    open(file);
    QVERIFY(!w_->MediaPlayerMode);
    // Four times normal speed, to reach the end well within the wait.
    w_->TrackBarSpeed->setValue(400);
    QTRY_VERIFY_WITH_TIMEOUT(!w_->Playing(), 10000);
    QVERIFY(!w_->DShow->GraphCreated());
    // Seeking into the damage shows a frame, never a later one than the position names.
    w_->ButtonPlayPauseClick();
    // The end of the video took the graph down; Play has built it again, and the pause keeps the
    // picture still between the seeks.
    pause();
    for (float t : {1.0f, 3.3f, 4.5f}) {
        w_->PositionSec = t;
        w_->SeekToPosition();
        const int shown = shownFrame(*w_);
        // At most, not equal: where the data is damaged the newest picture to be had may be an
        // earlier one. For 3.3 s the limit is frame 82.
        QVERIFY2(shown <= frameAt(w_->PositionSec), qPrintable(QString("%1 at %2").arg(shown).arg(t)));
    }
    // Past the end: the graph stops at its last frame and says where that is.
    w_->PositionSec = 7.9f;
    w_->SeekToPosition();
    // The seek has replaced the requested 7.9 by the place reached; the duration is in 100 ns
    // units, hence 1e7.
    QVERIFY(w_->PositionSec <= w_->DShow->GetDuration() / 1e7);
    QVERIFY(!w_->ImageEnView1->Bitmap().isNull());
}

// Supplies main(), which runs the private slots as tests in the order of their declaration; the
// moc file after it is needed because the Q_OBJECT class is declared in a .cpp.
QTEST_MAIN(TestPlayback)
#include "tst_playback.moc"
