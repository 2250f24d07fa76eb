// The keys beyond the designed ones, on the real window with real videos whose frames carry
// their own index: "." and "," step exactly one frame, Ctrl+C and Ctrl+Insert copy the picture,
// and the preview over the timeline bar.
#include "FrameIndex.h"
#include "LangFiles.h"
#include "TestEnv.h"
#include "TestWindow.h"
#include "app/MainWindow.h"
#include "lang/LangChanger.h"
#include "platform/controls/PaintBox.h"
#include "platform/controls/PicturePopup.h"
#include "platform/controls/StatusPanel.h"
#include "platform/editing/ImageView.h"
#include "platform/video/preview/PreviewDecoder.h"
#include "platform/video/playback/VideoGraph.h"
#include "settings/Settings.h"

#include <QClipboard>
#include <QDir>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QSpinBox>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

#include <algorithm>
#include <cmath>
#include <functional>

namespace {

// Start of frame n in seconds, as each clip was made (tests/fixtures).
using FrameStart = std::function<double(int)>;
double steadyStart(int n) { return n * 0.04; }
// The divisions are integer ones, so the gaps are uneven: 40 and 60 ms by turns, and 160 ms before
// each tenth frame. Frames 1, 2 and 3 start at 40, 100 and 140 ms, frame 9 at 440 and frame 10 at
// 600.
double vfrStart(int n) { return (n * 40 + (n / 2) * 20 + (n / 10) * 100) / 1000.0; }
double ntscStart(int n) { return n * 1001.0 / 30000.0; }

// Picks the timing by file name. A name not listed here is taken as a steady 25 frames a second,
// so a new clip with another timing needs its own branch.
FrameStart startsOf(const QString &file)
{
    if (file == "vfr.mkv")
        return vfrStart;
    if (file == "ntsc.mp4")
        return ntscStart;
    return steadyStart;
}

int shownFrame(TForm_Tessarine &w)
{
    return readFrameIndex(w.ImageEnView1->Bitmap());
}

QStringList filesIn(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files);
}

} // namespace

class TestFrameKeys : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase() { delete env_; }
    void init();
    void cleanup();
    void stepsOneFrame_data();
    void stepsOneFrame();
    void walksEveryFrameOfOddTimings_data();
    void walksEveryFrameOfOddTimings();
    void stepWhilePlayingPausesFirst();
    void heldKeyNeverQueuesSteps_data();
    void heldKeyNeverQueuesSteps();
    void snapshotTakesTheSteppedFrame();
    void keysWaitWhileAMenuHasThem();
    void copyPutsTheShapedPictureOnTheClipboard();
    void copyReportGoesThroughTheLanguageFile();
    void copyWithoutAPictureDoesNothing();
    void spinEditKeepsItsEditingKeys();
    void previewShowsTheFrameNearThePointer();

private:
    void open(const QString &name) { testwindow::openFixture(*w_, name); }
    void pause() { testwindow::pause(*w_); }
    void seekToFrame(int n, const FrameStart &start);
    void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    // The frame shown, and the position, label and marker following it.
    void expectFrame(int n, const FrameStart &start);
    TestEnv *env_ = nullptr;
    TForm_Tessarine *w_ = nullptr;
};

void TestFrameKeys::initTestCase()
{
    env_ = new TestEnv;
}

void TestFrameKeys::init()
{
    w_ = testwindow::create(testwindow::Show::Active);
}

void TestFrameKeys::cleanup()
{
    delete w_;
    w_ = nullptr;
    // Settings is global and outlives the window, and cleanup also runs after a failed check.
    // Without the reset, a picture shape or flip set by one test would carry over into the next.
    Settings.Geometry = 0;
    Settings.FlipVert = Settings.FlipHor = false;
}

void TestFrameKeys::seekToFrame(int n, const FrameStart &start)
{
    // Half a frame in, so the seek lands on n whatever the clip's timing.
    w_->PositionSec = float((start(n) + start(n + 1)) / 2);
    // For frame 22 of a steady clip the target is (0.88 + 0.92) / 2 = 0.90 s, 20 ms away from
    // either neighbour, so float rounding cannot tip the seek into another frame.
    w_->SeekToPosition();
    QCOMPARE(shownFrame(*w_), n);
}

void TestFrameKeys::press(Qt::Key key, Qt::KeyboardModifiers modifiers)
{
    // The key goes to the window itself, whichever child has the focus. Tests about a focused
    // child or a menu call keyClick on that widget instead.
    QTest::keyClick(w_, key, modifiers);
}

void TestFrameKeys::expectFrame(int n, const FrameStart &start)
{
    QCOMPARE(shownFrame(*w_), n);
    QVERIFY2(std::abs(w_->PositionSec - start(n)) < 1e-4,
             qPrintable(QString("position %1 for frame %2").arg(w_->PositionSec).arg(n)));
    QCOMPARE(w_->LabelTime->text(), TForm_Tessarine::FormatTime(qint32(start(n) + 1e-6)));
    const int W = w_->OuterWidth();
    // On the bar, which ends at the last whole second of the length.
    const long double onBar = std::clamp<long double>(w_->PositionSec, 0, w_->DurationSec);
    QCOMPARE(w_->MarkerX, int((W - 70) * onBar / w_->DurationSec) + 35);
    QCOMPARE(w_->DShow->State(), VideoGraph::gsPaused);
}

void TestFrameKeys::stepsOneFrame_data()
{
    QTest::addColumn<QString>("file");
    // The index of the clip's last frame, counted from 0: 199 for a clip of 200 frames, 59 for one
    // of 60.
    QTest::addColumn<int>("last");
    for (const char *file : {"clip.avi", "mjpeg.avi", "clip.mpg", "clip.vob", "clip.wmv", "clip.mp4", "rotated.mp4"})
        QTest::newRow(file) << QString(file) << 199;
    QTest::newRow("vfr.mkv") << "vfr.mkv" << 59;
    QTest::newRow("ntsc.mp4") << "ntsc.mp4" << 59;
}

void TestFrameKeys::stepsOneFrame()
{
    QFETCH(QString, file);
    QFETCH(int, last);
    const FrameStart start = startsOf(file);
    open(file);
    pause();

    // In the middle, across a keyframe (every 12th frame) in both directions.
    seekToFrame(22, start);
    // Frame 24 is the keyframe here. Stepping on from 23 enters its group; stepping back from 24
    // to 23 needs the group before it, decoded from frame 12 on.
    for (int n : {23, 24, 25})
        press(Qt::Key_Period), expectFrame(n, start);
    for (int n : {24, 23, 22, 21})
        press(Qt::Key_Comma), expectFrame(n, start);

    // The first frame: a step back stays there.
    seekToFrame(1, start);
    press(Qt::Key_Comma);
    expectFrame(0, start);
    press(Qt::Key_Comma);
    expectFrame(0, start);
    press(Qt::Key_Period);
    expectFrame(1, start);

    // The last frame: a step on stays there.
    w_->PositionSec = float(w_->DShow->GetDuration() / 1e7 + 1);
    // GetDuration counts in units of 100 ns, so 1e7 of them make a second. The target lies one
    // second past the end, and the seek has to settle on the last frame.
    w_->SeekToPosition();
    QCOMPARE(shownFrame(*w_), last);
    press(Qt::Key_Period);
    expectFrame(last, start);
    press(Qt::Key_Comma);
    expectFrame(last - 1, start);
    press(Qt::Key_Period);
    expectFrame(last, start);
}

void TestFrameKeys::walksEveryFrameOfOddTimings_data()
{
    QTest::addColumn<QString>("file");
    QTest::newRow("variable frame rate") << "vfr.mkv";
    QTest::newRow("29.97 fps") << "ntsc.mp4";
}

void TestFrameKeys::walksEveryFrameOfOddTimings()
{
    QFETCH(QString, file);
    const FrameStart start = startsOf(file);
    open(file);
    pause();
    w_->PositionSec = 0;
    w_->SeekToPosition();
    // A step of fixed length would fail here: in vfr.mkv the step from 9 to 10 covers 160 ms and
    // the next one 40. Going up and back down also shows that no error adds up over 59 steps.
    for (int n = 1; n < 60; ++n)
        press(Qt::Key_Period), expectFrame(n, start);
    for (int n = 58; n >= 0; --n)
        press(Qt::Key_Comma), expectFrame(n, start);
}

void TestFrameKeys::heldKeyNeverQueuesSteps_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("direction");
    QTest::newRow(".") << int(Qt::Key_Period) << 1;
    QTest::newRow(",") << int(Qt::Key_Comma) << -1;
}

void TestFrameKeys::heldKeyNeverQueuesSteps()
{
    // A held key as it arrives while a step blocks the window: the press, then its repeats and
    // the release all waiting at once. One step for the press; the repeats merge into at most
    // one more, and the release read with them leaves none.
    QFETCH(int, key);
    QFETCH(int, direction);
    const QString text = key == Qt::Key_Period ? "." : ",";
    open("clip.mp4");
    pause();
    seekToFrame(100, steadyStart);
    auto send = [this, key, text](bool pressed, bool repeat) {
        QMetaObject::invokeMethod(
            w_, [=] { QTest::simulateEvent(w_, pressed, key, Qt::NoModifier, text, repeat); }, Qt::QueuedConnection);
    };
    send(true, false);
    for (int i = 0; i < 30; ++i) {
        send(false, true);
        send(true, true);
    }
    send(false, false);
    QTRY_COMPARE(shownFrame(*w_), 100 + direction);
    QTest::qWait(300);
    QCOMPARE(shownFrame(*w_), 100 + direction);

    // Held while the window keeps up, the repeats do step, and stepping ends with the release.
    send(true, false);
    QTRY_COMPARE(shownFrame(*w_), 100 + 2 * direction);
    for (int i = 0; i < 4; ++i) {
        const int before = shownFrame(*w_);
        send(false, true);
        send(true, true);
        QTRY_COMPARE(shownFrame(*w_), before + direction);
    }
    send(false, false);
    QTest::qWait(300);
    QCOMPARE(shownFrame(*w_), 100 + 6 * direction);
}

void TestFrameKeys::stepWhilePlayingPausesFirst()
{
    open("clip.mp4");
    // Waiting for a frame after 5 makes sure the clip is really running when the key comes.
    QTRY_VERIFY_WITH_TIMEOUT(shownFrame(*w_) > 5, 5000);
    press(Qt::Key_Period);
    QVERIFY(!w_->Playing());
    QCOMPARE(w_->ButtonPlayPause->text(), QString("Play"));
    // The frame on which playback halts depends on timing, so it is read back instead of
    // predicted. What can be checked is that position, label and marker agree with it, and that
    // the next press moves exactly one further.
    const int n = shownFrame(*w_);
    expectFrame(n, steadyStart);
    press(Qt::Key_Period);
    expectFrame(n + 1, steadyStart);
}

void TestFrameKeys::snapshotTakesTheSteppedFrame()
{
    Settings.SaveMode = false; // a running name, no dialog
    open("clip.avi");
    pause();
    seekToFrame(40, steadyStart);
    for (int i = 0; i < 5; ++i)
        press(Qt::Key_Period);
    press(Qt::Key_Return);
    // The check for one file relies on the folder being empty before the key. Its path is joined
    // straight to the name below, so it has to end in '/'.
    const QStringList written = filesIn(Settings.Path);
    QCOMPARE(written.size(), 1);
    // The file is read back from disk: 40 plus five steps has to give 45, not the frame of the
    // last seek.
    QCOMPARE(readFrameIndex(QImage(Settings.Path + written.first())), 45);
}

void TestFrameKeys::keysWaitWhileAMenuHasThem()
{
    open("clip.avi");
    pause();
    seekToFrame(30, steadyStart);
    // A marker text: if the copy key got through to the window, a picture would replace it.
    QApplication::clipboard()->setText("kept");
    // popup returns at once, unlike exec, so the test can go on and send keys while the menu is
    // open.
    w_->File1->popup(w_->mapToGlobal(QPoint(10, 10)));
    QVERIFY(QTest::qWaitForWindowExposed(w_->File1));
    QCOMPARE(QApplication::activePopupWidget(), w_->File1);
    for (Qt::Key key : {Qt::Key_Period, Qt::Key_Comma})
        QTest::keyClick(w_->File1, key);
    QTest::keyClick(w_->File1, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(shownFrame(*w_), 30);
    QCOMPARE(QApplication::clipboard()->text(), QString("kept"));
    QVERIFY(w_->StatusBar1->text().isEmpty());
    w_->File1->hide();

    // The menu bar worked with the keyboard has them too.
    w_->menuBar()->setFocus();
    QTRY_VERIFY(QApplication::focusWidget() == w_->menuBar());
    QTest::keyClick(w_->menuBar(), Qt::Key_Period);
    QCOMPARE(shownFrame(*w_), 30);
}

void TestFrameKeys::copyPutsTheShapedPictureOnTheClipboard()
{
    open("clip.avi");
    pause();
    Settings.Geometry = 2; // 16:9
    Settings.FlipVert = true;
    Settings.FlipHor = true;
    w_->PositionSec = 1.0f;
    w_->SeekToPosition();
    const QStringList before = filesIn(Settings.Path);
    for (const QKeyCombination &keys : {QKeyCombination(Qt::ControlModifier, Qt::Key_C),
                                        QKeyCombination(Qt::ControlModifier, Qt::Key_Insert)}) {
        // Clipboard and status text are emptied for each key pair, so the second cannot pass on
        // what the first left behind.
        QApplication::clipboard()->clear();
        w_->StatusBar1->clear();
        press(keys.key(), keys.keyboardModifiers());
        const QImage copied = QApplication::clipboard()->image();
        QCOMPARE(copied.size(), QSize(320, 180));
        // Turning the copy over both ways undoes the two flips and makes the index readable again.
        // At 25 frames a second, 1.0 s is the start of frame 25.
        QCOMPARE(readFrameIndex(copied.mirrored(true, true)), 25);
        // The clipboard may hand the picture back in another pixel format, so it is converted
        // before the comparison.
        QCOMPARE(copied.convertToFormat(QImage::Format_RGB888), w_->ImageEnView1->Bitmap());
        QCOMPARE(w_->StatusBar1->text(), QString("Copied to the clipboard"));
        QVERIFY(w_->Timer2->isActive());
    }
    QCOMPARE(filesIn(Settings.Path), before);
}

void TestFrameKeys::copyReportGoesThroughTheLanguageFile()
{
    const QString german = env_->path() + "/deutsch.lng";
    // The key of an entry is the English message itself, and the translation follows the equals
    // sign.
    writeLangFile(german, {"[Messages]", "Copied to the clipboard=In die Zwischenablage kopiert"});
    w_->LangChanger1->SetLangFile(german);
    open("clip.avi");
    pause();
    seekToFrame(10, steadyStart);
    press(Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(w_->StatusBar1->text(), QString("In die Zwischenablage kopiert"));
}

void TestFrameKeys::copyWithoutAPictureDoesNothing()
{
    QApplication::clipboard()->setText("kept");
    press(Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QApplication::clipboard()->text(), QString("kept"));
    QVERIFY(w_->StatusBar1->text().isEmpty());
    // Nor do the steps before a video is open.
    press(Qt::Key_Period);
    press(Qt::Key_Comma);
    QVERIFY(w_->ImageEnView1->Bitmap().isNull());
}

void TestFrameKeys::spinEditKeepsItsEditingKeys()
{
    open("clip.avi");
    pause();
    seekToFrame(30, steadyStart);
    w_->TrackBarZoom->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(w_->TrackBarZoom));
    w_->TrackBarZoom->selectAll();
    QTest::keyClick(w_->TrackBarZoom, Qt::Key_C, Qt::ControlModifier);
    // The spin box copied its own selected text, the zoom of 100. The empty status line below
    // shows that the window's picture copy did not run as well.
    QCOMPARE(QApplication::clipboard()->text(), QString("100"));
    QVERIFY(w_->StatusBar1->text().isEmpty());
    // The designed keys still reach the window from there.
    QTest::keyClick(w_->TrackBarZoom, Qt::Key_Space);
    QVERIFY(w_->Playing());
}

void TestFrameKeys::previewShowsTheFrameNearThePointer()
{
    open("clip.mp4");
    pause();
    seekToFrame(10, steadyStart);
    const QImage bar = w_->PaintBox1->Canvas().copy();
    const int W = w_->OuterWidth();
    // The first pixel at or after the time.
    auto xAt = [&](double seconds) { return 35 + int(std::ceil((W - 70) * seconds / w_->DurationSec)); };

    // Keyframes every 12 frames: at 4 s (frame 100) the keyframe is 96, at 3.84 s, and 6.5 s
    // is frame 162, keyframe 156; the keyframe may show first, labelled with its own second.
    QList<QPair<int, QString>> shownWithCaption;
    connect(w_->PreviewDecoder1, &PreviewDecoder::Ready, this, [&] {
        shownWithCaption.append({readFrameIndex(w_->PreviewPopup1->Picture()), w_->PreviewPopup1->Caption()});
    });
    for (double seconds : {4.0, 6.5, 4.0}) {
        QTest::mouseMove(w_->PaintBox1, QPoint(xAt(seconds), w_->BarAxisY));
        const int wanted = int(w_->BarPositionAt(xAt(seconds)) * 25);
        QTRY_VERIFY(w_->PreviewPopup1->isVisible() && readFrameIndex(w_->PreviewPopup1->Picture()) == wanted);
        QCOMPARE(w_->PreviewPopup1->Caption(), TForm_Tessarine::FormatTime(qint32(wanted / 25)));
        const QImage picture = w_->PreviewPopup1->Picture();
        QCOMPARE(picture.width(), 160);
        // It floats above the pointer and the bar's band (y 10 to 70), centred on the pointer.
        const QRect popup = w_->PreviewPopup1->geometry();
        const QPoint pointer = w_->PaintBox1->mapToGlobal(QPoint(xAt(seconds), w_->BarAxisY));
        QVERIFY(popup.bottom() < pointer.y() - (w_->BarAxisY - 10));
        QVERIFY(qAbs(popup.center().x() - pointer.x()) <= 1);
    }
    // Back and forth over the same places comes from the cache: two keyframes, two frames.
    QVERIFY(w_->PreviewDecoder1->Decoded() <= 4);
    QVERIFY(shownWithCaption.size() >= 4);
    for (const auto &[frame, caption] : shownWithCaption)
        QCOMPARE(caption, TForm_Tessarine::FormatTime(frame / 25));
    disconnect(w_->PreviewDecoder1, nullptr, this, nullptr);

    // Nothing was drawn on the bar, and the view still holds the frame it held.
    QCOMPARE(w_->PaintBox1->Canvas(), bar);
    QCOMPARE(shownFrame(*w_), 10);

    // Off the hit zone, and out of the bar, it goes.
    QTest::mouseMove(w_->PaintBox1, QPoint(xAt(4.0), w_->BarAxisY + 30));
    QTRY_VERIFY(!w_->PreviewPopup1->isVisible());
    QTest::mouseMove(w_->PaintBox1, QPoint(xAt(4.0), w_->BarAxisY));
    QTRY_VERIFY(w_->PreviewPopup1->isVisible());
    QTest::mouseMove(w_->ImageEnView1, QPoint(20, 20));
    QTRY_VERIFY(!w_->PreviewPopup1->isVisible());
}

QTEST_MAIN(TestFrameKeys)
#include "tst_framekeys.moc"
