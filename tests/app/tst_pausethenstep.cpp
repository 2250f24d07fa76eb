// Pause, then step: the picture shown after Pause is the frame the graph holds, so a SnapShot
// then and one after five steps are five frames apart, every time. On the real window with videos
// whose frames carry their own index.
#include "FrameIndex.h"
#include "TestEnv.h"
#include "TestWindow.h"
#include "app/MainWindow.h"
#include "platform/editing/ImageView.h"
#include "platform/video/playback/VideoGraph.h"

#include <QElapsedTimer>
#include <QtTest>

namespace {

constexpr qint64 kFrame = 400'000; // 40 ms, the fixtures' frame at 25 fps

// Start of frame n of vfr.mkv in 100 ns units, as the clip was made (tests/fixtures).
qint64 vfrStart(int n)
{
    return (n * 40 + (n / 2) * 20 + (n / 10) * 100) * 10'000LL;
}

// The index of the frame the graph holds, by its start.
int graphFrame(const VideoGraph &graph, const QString &clip)
{
    const qint64 start = graph.GetFrameStart();
    if (clip != QLatin1String("vfr.mkv"))
        return int((start + kFrame / 2) / kFrame);
    int n = 0;
    while (n + 1 < 60 && vfrStart(n + 1) <= start + 5000)
        ++n;
    return n;
}

// Lets the graph present frames the window has not been told of yet: the UI thread is kept busy
// meanwhile, as by a slow repaint or another handler.
void busyFor(int ms)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms) {
    }
}

} // namespace

class TestPauseThenStep : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { env_ = new TestEnv; }
    void cleanupTestCase() { delete env_; }
    void init() { w_ = testwindow::create(testwindow::Show::Active); }
    void cleanup()
    {
        delete w_;
        w_ = nullptr;
    }
    void pauseShowsTheFrameTheGraphHolds();
    void fiveStepsAreFiveFrames_data();
    void fiveStepsAreFiveFrames();

private:
    int shown() const { return readFrameIndex(w_->ImageEnView1->Bitmap()); }
    TestEnv *env_ = nullptr;
    TForm_Tessarine *w_ = nullptr;
};

// Space while the window has yet to hear of the newest frames: once paused, the view shows the
// frame the graph stopped on, the one a step goes on from.
void TestPauseThenStep::pauseShowsTheFrameTheGraphHolds()
{
    testwindow::openFixture(*w_, "clip.mp4");
    for (int round = 0; round < 5; ++round) {
        QTest::qWait(300);
        busyFor(120); // three frames at 25 fps
        QVERIFY(w_->Playing());
        QTest::keyClick(w_, Qt::Key_Space);
        QTest::qWait(50); // the new-frame notices still on their way come in
        QCOMPARE(w_->DShow->State(), VideoGraph::gsPaused);
        QCOMPARE(shown(), graphFrame(*w_->DShow, "clip.mp4"));
        QTest::keyClick(w_, Qt::Key_Space);
    }
}

void TestPauseThenStep::fiveStepsAreFiveFrames_data()
{
    QTest::addColumn<QString>("clip");
    QTest::newRow("open-GOP H.264") << "clip.mp4";
    QTest::newRow("variable frame rate") << "vfr.mkv";
}

// The sequence a user goes through, again and again: play a little, pause, take the frame, five
// steps, take the frame again. What SnapShot writes is the view's picture, read here.
void TestPauseThenStep::fiveStepsAreFiveFrames()
{
    QFETCH(QString, clip);
    for (int round = 0; round < 6; ++round) {
        testwindow::openFixture(*w_, clip);
        QTest::qWait(150 + 60 * round);
        busyFor(50);
        QTest::keyClick(w_, Qt::Key_Space);
        QTest::qWait(30);
        const int first = shown();
        QVERIFY(first >= 0);
        for (int step = 0; step < 5; ++step)
            QTest::keyClick(w_, Qt::Key_Period);
        QCOMPARE(shown(), first + 5);
        QCOMPARE(graphFrame(*w_->DShow, clip), first + 5);
    }
}

QTEST_MAIN(TestPauseThenStep)
#include "tst_pausethenstep.moc"
