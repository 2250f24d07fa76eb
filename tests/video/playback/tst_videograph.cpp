// The FFmpeg video graph against the generated test videos, whose frames carry their own index.
#include "support/FrameIndex.h"
#include "support/LineDifference.h"
#include "support/TestEnv.h"
#include "support/TestFiles.h"
#include "platform/video/playback/AudioPipe.h"
#include "platform/video/source/MediaSource.h"
#include "platform/video/source/VideoFile.h"
#include "platform/video/playback/VideoGraph.h"

extern "C" {
#include <libavformat/avformat.h>
}

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

#include <memory>

namespace {

constexpr qint64 kSecond = 10'000'000;
constexpr qint64 kFrame = kSecond / 25; // every clip runs at 25 fps

std::unique_ptr<VideoGraph> openGraph(const QString &name)
{
    auto graph = std::make_unique<VideoGraph>();
    graph->FileInput(fixturePath(name));
    graph->EnableSampleGrabber(true);
    graph->RenderAudio(true);
    graph->Connect();
    return graph;
}

// The frame shown at target: the last one starting at or before it, a target up to a
// millisecond before a frame's start counting as that frame.
int expectedFrame(qint64 target, int frames)
{
    if (target < 0)
        return 0;
    return int(std::min<qint64>((target + 10'000) / kFrame, frames - 1));
}

int sampleIndex(VideoGraph &graph)
{
    QImage image;
    if (!graph.GetSample(image))
        return -2;
    return readFrameIndex(image);
}

// Waits (running the event loop) until pred holds or timeoutMs passes.
template <typename Pred>
bool waitFor(Pred pred, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!pred()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QTest::qWait(10);
    }
    return true;
}

} // namespace

class TestVideoGraph : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void seeksLandOnTheFrame_data();
    void seeksLandOnTheFrame();
    void untimedReferencePictures_data();
    void untimedReferencePictures();
    void steppingByATenthMovesOn_data();
    void steppingByATenthMovesOn();
    void rotationIsApplied();
    void oddWidthsMatchFfmpeg_data();
    void oddWidthsMatchFfmpeg();
    void tenBitConvertsColoursRight();
    void shortClipIsUnderOneSecond();
    void firstPictureIsTheFirstShown_data();
    void firstPictureIsTheFirstShown();
    void lastFrameShowsUntilTheEnd_data();
    void lastFrameShowsUntilTheEnd();
    void playsToTheEndAndReportsComplete();
    void newFrameHasAtMostOnePending();
    void pauseHoldsAndStopRewinds();
    void doubleRatePlaysTwiceAsFast();
    void badFilesNeitherCrashNorHang_data();
    void badFilesNeitherCrashNorHang();
    void damagedFileKeepsPositionsInsideTheVideo();
    void onlyRegularFilesAreOpened_data();
    void onlyRegularFilesAreOpened();
    void probingIsBoundedInTime();
    void namesAreFilesNotAddresses();
    void typedPositionsLandOnTheirFrame_data();
    void typedPositionsLandOnTheirFrame();
    void teardownWhilePlayingIsSafe();
    void soundKeepsItsPitchAtOtherRates_data();
    void soundKeepsItsPitchAtOtherRates();

private:
    TestEnv env_;
};

void TestVideoGraph::initTestCase()
{
    QVERIFY2(QFile::exists(fixturePath("clip.avi")), "fixtures missing: build the fixtures target");
}

void TestVideoGraph::seeksLandOnTheFrame_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("frames");
    QTest::newRow("avi mpeg4 b-frames") << "clip.avi" << 200;
    QTest::newRow("avi mpeg4 b-frames, long gop") << "longgop.avi" << 200;
    QTest::newRow("avi mjpeg") << "mjpeg.avi" << 200;
    QTest::newRow("mpg mpeg1") << "clip.mpg" << 200;
    QTest::newRow("vob mpeg2") << "clip.vob" << 200;
    QTest::newRow("wmv") << "clip.wmv" << 200;
    QTest::newRow("mp4 h264 b-frames") << "clip.mp4" << 200;
    QTest::newRow("mp4 10-bit") << "tenbit.mp4" << 200;
    QTest::newRow("mp4 rotated") << "rotated.mp4" << 200;
    QTest::newRow("avi short") << "short.avi" << 15;
    QTest::newRow("mov larger than the end scan reads") << "large.mov" << 200;
}

void TestVideoGraph::seeksLandOnTheFrame()
{
    QFETCH(QString, file);
    QFETCH(int, frames);
    auto graph = openGraph(file);
    QVERIFY(graph->GraphCreated());
    QCOMPARE(graph->VideoSize(), QSize(320, 240));
    // The exact length, also where the container only estimates it.
    QCOMPARE(graph->GetDuration(), frames * kFrame);

    const qint64 last = (frames - 1) * kFrame;
    QList<qint64> targets = {0,
                             last,
                             5 * kFrame - 1,      // a hair before frame 5
                             kFrame - 1,          // 399 999: frame 1
                             (frames / 2) * kFrame - 5'000,
                             13 * kFrame,         // exactly on a frame's start
                             13 * kFrame - 20'000, // clearly inside frame 12
                             -kSecond,            // clamped to the start
                             frames * kFrame + 5 * kSecond}; // clamped to the last frame
    QRandomGenerator seeded(20240611u + quint32(frames));
    while (targets.size() < 20)
        targets << qint64(seeded.bounded(double(frames * kFrame)));

    for (const qint64 target : targets) {
        graph->SetPosition(target);
        const int expected = expectedFrame(target, frames);
        const int shown = sampleIndex(*graph);
        QVERIFY2(shown == expected, qPrintable(QString("target %1: frame %2, want %3").arg(target).arg(shown).arg(expected)));
        const qint64 position = graph->GetPosition();
        // The position lies in the frame shown (a clamped target reports the frame's start).
        QVERIFY2(position >= expected * kFrame && position < (expected + 1) * kFrame,
                 qPrintable(QString("target %1 position %2").arg(target).arg(position)));
    }
    // An exact target has no allowance before a frame's start, by a seek from a keyframe and by
    // decoding on alike; the window's seeks keep theirs.
    const struct {
        qint64 target;
        bool exact;
        int frame;
    } exactCases[] = {{5 * kFrame - 1, true, 4}, {6 * kFrame - 1, true, 5}, {6 * kFrame, true, 6},
                      {9 * kFrame - 1, false, 9}, {last - 1, true, frames - 2}, {frames * kFrame - 1, true, frames - 1}};
    for (const auto &c : exactCases) {
        if (c.exact)
            graph->SetPositionExact(c.target);
        else
            graph->SetPosition(c.target);
        QVERIFY2(sampleIndex(*graph) == c.frame, qPrintable(QString("target %1: frame %2").arg(c.target).arg(sampleIndex(*graph))));
    }
    QCOMPARE(graph->State(), VideoGraph::gsStopped);
}

void TestVideoGraph::untimedReferencePictures_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("frames");
    QTest::newRow("keyframe every 12 frames") << "untimed.mxf" << 200;
    // Seeks skip the B pictures far before their target, which the frames' times are counted from.
    QTest::newRow("a single keyframe") << "untimed-longgop.mxf" << 200;
    // Seeks by time land on a byte guessed from the bit rate: the graph seeks by bytes.
    QTest::newRow("no index") << "noindex-long.mxf" << 1000;
    // Packets timed only where a PES header starts in them, the rest told by the demuxer.
    QTest::newRow("program stream, times on some packets") << "noindex-long.vob" << 1000;
}

void TestVideoGraph::untimedReferencePictures()
{
    // Long-GOP MPEG-2 in MXF whose I and P packets carry no presentation time, as camera files
    // read (see tests/fixtures): the length and the frames found by seeks.
    QFETCH(QString, file);
    QFETCH(int, frames);
    auto graph = openGraph(file);
    QVERIFY(graph->GraphCreated());
    QCOMPARE(graph->GetDuration(), frames * kFrame);
    // Past the first groups libavformat makes up times for the I and P packets (out of display
    // order): every frame of a later group must still be found where it shows.
    QList<qint64> targets;
    for (int frame : {150, 197, 198, 199, 186, 187, 189, 190, 192, 60, 3, 0, 120, 121, 122, frames - 1, frames - 13})
        targets << frame * kFrame + kFrame / 2 << frame * kFrame;
    QRandomGenerator seeded(20261217u);
    while (targets.size() < 54)
        targets << qint64(seeded.bounded(double(frames * kFrame)));
    // Stopped, then paused as the window holds it (its seeks and its steps by seconds).
    for (int second = 0; second < frames / 25; second += 2)
        targets << second * kSecond;
    for (const bool paused : {false, true}) {
        if (paused)
            graph->Pause();
        for (const qint64 target : targets) {
            graph->SetPosition(target);
            const int expected = expectedFrame(target, frames);
            const int shown = sampleIndex(*graph);
            QVERIFY2(shown == expected, qPrintable(QString("%4 target %1: frame %2, want %3").arg(target).arg(shown).arg(expected).arg(paused ? "paused" : "stopped")));
        }
    }
}

void TestVideoGraph::steppingByATenthMovesOn_data()
{
    QTest::addColumn<QString>("file");
    QTest::newRow("vob") << "clip.vob";
    QTest::newRow("avi b-frames") << "clip.avi";
    QTest::newRow("mp4 b-frames") << "clip.mp4";
    QTest::newRow("wmv") << "clip.wmv";
    QTest::newRow("mxf untimed reference pictures") << "untimed.mxf";
}

void TestVideoGraph::steppingByATenthMovesOn()
{
    // The main window steps from the reported position through single-precision seconds, as
    // its step buttons do: forward steps decode on, backward ones seek back.
    QFETCH(QString, file);
    auto graph = openGraph(file);
    graph->Pause();
    float seconds = 0;
    int previous = -1;
    for (int i = 0; i < 40; ++i) {
        const bool back = i > 30; // 30 steps forward, then back
        const qint64 target = qint64(seconds * 10000000.0L);
        graph->SetPosition(target);
        const int index = sampleIndex(*graph);
        QVERIFY2(index == expectedFrame(target, 200),
                 qPrintable(QString("step %1 to %2: frame %3").arg(i).arg(target).arg(index)));
        QVERIFY(back ? index < previous : index > previous);
        previous = index;
        seconds = float(graph->GetPosition() * 0.0000001L);
        seconds = float(seconds + (i >= 30 ? -0.1L : 0.1L));
    }
    QVERIFY(previous >= 45);
    QCOMPARE(graph->State(), VideoGraph::gsPaused);
}

void TestVideoGraph::rotationIsApplied()
{
    auto graph = openGraph("rotated.mp4");
    QVERIFY(graph->GraphCreated());
    QCOMPARE(graph->VideoSize(), QSize(320, 240));
    graph->SetPosition(37 * kFrame);
    QImage image;
    QVERIFY(graph->GetSample(image));
    QCOMPARE(image.size(), QSize(320, 240));
    QCOMPARE(readFrameIndex(image), 37);
}

void TestVideoGraph::oddWidthsMatchFfmpeg_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QSize>("shown");
    QTest::newRow("854x480") << "width854x480.mp4" << QSize(854, 480);
    QTest::newRow("850x480") << "width850x480.mp4" << QSize(850, 480);
    QTest::newRow("1366x768") << "width1366x768.mp4" << QSize(1366, 768);
    QTest::newRow("854x480 turned a quarter") << "width854-rotated.mp4" << QSize(480, 854);
}

void TestVideoGraph::oddWidthsMatchFfmpeg()
{
    // Every column (or, turned, every row) holds picture, the same as ffmpeg's own frame.
    QFETCH(QString, file);
    QFETCH(QSize, shown);
    QTemporaryDir dir;
    const QString raw = dir.filePath("frame.rgb");
    QVERIFY(runFfmpeg({"-i", fixturePath(file), "-vf", "select=eq(n\\,3)", "-frames:v", "1", "-f", "rawvideo",
                       "-pix_fmt", "rgb24", raw}));
    const QByteArray theirs = readTestFile(raw);
    QCOMPARE(theirs.size(), qsizetype(shown.width()) * shown.height() * 3);

    auto graph = openGraph(file);
    QVERIFY(graph->GraphCreated());
    QCOMPARE(graph->VideoSize(), shown);
    graph->SetPosition(3 * kFrame);
    QImage ours;
    QVERIFY(graph->GetSample(ours));
    QCOMPARE(ours.size(), shown);
    int worst = 0;
    QPoint worstAt;
    for (int y = 0; y < shown.height(); ++y) {
        const uchar *a = ours.constScanLine(y);
        const uchar *b = reinterpret_cast<const uchar *>(theirs.constData()) + qsizetype(y) * shown.width() * 3;
        for (int i = 0; i < shown.width() * 3; ++i) {
            const int d = std::abs(int(a[i]) - int(b[i]));
            if (d > worst) {
                worst = d;
                worstAt = QPoint(i / 3, y);
            }
        }
    }
    const uchar *o = ours.constScanLine(worstAt.y()) + worstAt.x() * 3;
    const uchar *t = reinterpret_cast<const uchar *>(theirs.constData()) + (qsizetype(worstAt.y()) * shown.width() + worstAt.x()) * 3;
    // ffmpeg's own conversion (libswscale's unscaled one) is up to 3 levels off the exact matrix
    // in saturated colours (see tst_frameconverter); a column left black or a turn the wrong way
    // is far more.
    QVERIFY2(worst <= 3, qPrintable(QString("differs by %1 at %2,%3: %4 %5 %6, ffmpeg %7 %8 %9").arg(worst).arg(worstAt.x()).arg(worstAt.y()).arg(o[0]).arg(o[1]).arg(o[2]).arg(t[0]).arg(t[1]).arg(t[2])));
}

void TestVideoGraph::tenBitConvertsColoursRight()
{
    auto graph = openGraph("tenbit.mp4");
    graph->SetPosition(50 * kFrame);
    QImage image;
    QVERIFY(graph->GetSample(image));
    QCOMPARE(image.format(), QImage::Format_RGB888);
    QCOMPARE(readFrameIndex(image), 50);
    // Points of the gradient: R = 255 x/319, G = 255 (y-60)/179, B = 128.
    for (const QPoint p : {QPoint(40, 90), QPoint(160, 150), QPoint(280, 210), QPoint(300, 80), QPoint(20, 230)}) {
        const QRgb c = meanColour(image, (p.x() - 3) / 320.0, (p.y() - 3) / 240.0, (p.x() + 3) / 320.0,
                                  (p.y() + 3) / 240.0);
        const int r = 255 * p.x() / 319;
        const int g = 255 * (p.y() - 60) / 179;
        QVERIFY2(std::abs(qRed(c) - r) <= 10 && std::abs(qGreen(c) - g) <= 10 && std::abs(qBlue(c) - 128) <= 10,
                 qPrintable(QString("at %1,%2: %3 %4 %5, want %6 %7 128")
                                .arg(p.x())
                                .arg(p.y())
                                .arg(qRed(c))
                                .arg(qGreen(c))
                                .arg(qBlue(c))
                                .arg(r)
                                .arg(g)));
    }
}

void TestVideoGraph::shortClipIsUnderOneSecond()
{
    auto graph = openGraph("short.avi");
    QVERIFY(graph->GraphCreated());
    QVERIFY(graph->GetDuration() < 10'000'000);
    QCOMPARE(graph->GetDuration(), 15 * kFrame);
}

void TestVideoGraph::firstPictureIsTheFirstShown_data()
{
    QTest::addColumn<QString>("file");
    QTest::newRow("h264 mp4") << "clip.mp4";
    QTest::newRow("h264 mkv") << "vfr.mkv";
    QTest::newRow("mpeg-2 vob") << "clip.vob";
    // Its first packet is a keyframe whose leading pictures, read after it, show before it.
    QTest::newRow("leading pictures") << "leading.mp4";
}

void TestVideoGraph::firstPictureIsTheFirstShown()
{
    // The first picture of a file just opened and played is the first frame ffmpeg decodes, and
    // the video is as long as ffmpeg's frames (at 25 fps; vfr.mkv's are uneven).
    QFETCH(QString, file);
    const QString path = fixturePath(file);
    const QImage reference = ffmpegFrame(path, 0, {}, env_.path());
    QVERIFY(!reference.isNull());
    auto graph = openGraph(file);
    QVERIFY(graph->GraphCreated());
    QImage first;
    connect(graph.get(), &VideoGraph::NewFrame, this, [&] {
        if (first.isNull())
            graph->GetSample(first);
    });
    graph->Run();
    QVERIFY(waitFor([&] { return !first.isNull(); }, 5000));
    graph->Pause();
    QCOMPARE(readFrameIndex(first), readFrameIndex(reference));
    if (file != "vfr.mkv") {
        bool ok = false;
        const QByteArray frames = runTool("ffprobe", {"-v", "error", "-count_frames", "-select_streams", "v:0", "-show_entries",
                                                      "stream=nb_read_frames", "-of", "csv=p=0", path},
                                          &ok);
        QVERIFY(ok);
        QCOMPARE(graph->GetDuration(), frames.split(',').first().trimmed().toLongLong() * kFrame);
    }
}

void TestVideoGraph::lastFrameShowsUntilTheEnd_data()
{
    QTest::addColumn<QString>("file");
    QTest::newRow("flv without a frame rate") << "uneven.flv";
    QTest::newRow("asf without a frame rate") << "uneven.wmv";
}

void TestVideoGraph::lastFrameShowsUntilTheEnd()
{
    // 30 frames, frame N at 33 N + 13 (N mod 2) ms: the last one starts at 970 ms and lasts about
    // a frame at 30 fps, so the video is a little longer than a second.
    QFETCH(QString, file);
    constexpr qint64 kMs = 10'000;
    auto graph = openGraph(file);
    QVERIFY(graph->GraphCreated());
    const qint64 duration = graph->GetDuration();
    QVERIFY2(duration >= 990 * kMs && duration <= 1020 * kMs, qPrintable(QString::number(duration)));
    QVERIFY(duration >= kSecond);
    for (const qint64 target : {970 * kMs, 985 * kMs, duration - kMs, duration - 1}) {
        graph->SetPosition(target);
        QVERIFY2(sampleIndex(*graph) == 29, qPrintable(QString("at %1: frame %2").arg(target).arg(sampleIndex(*graph))));
    }
    graph->SetPosition(950 * kMs);
    QCOMPARE(sampleIndex(*graph), 28);
}

void TestVideoGraph::playsToTheEndAndReportsComplete()
{
    auto graph = openGraph("clip.mp4");
    QSignalSpy events(graph.get(), &VideoGraph::GraphEvent);
    QSignalSpy frames(graph.get(), &VideoGraph::NewFrame);
    graph->SetPosition(7 * kSecond);
    frames.clear();
    graph->Run();
    QVERIFY(events.wait(5000));
    int code = 0;
    QVERIFY(graph->GetEventCode(code));
    QCOMPARE(code, VideoGraph::EC_COMPLETE);
    QVERIFY(!graph->GetEventCode(code));
    QCOMPARE(sampleIndex(*graph), 199);
    QCOMPARE(graph->GetPosition(), 199 * kFrame);
    // About 25 frames were played in that second, each announced unless the handler was busy.
    QVERIFY2(frames.size() >= 10, qPrintable(QString::number(frames.size())));
}

void TestVideoGraph::newFrameHasAtMostOnePending()
{
    auto graph = openGraph("clip.avi");
    int calls = 0;
    int depth = 0;
    int maxDepth = 0;
    connect(graph.get(), &VideoGraph::NewFrame, this, [&] {
        ++calls;
        maxDepth = std::max(maxDepth, ++depth);
        if (calls == 1) {
            // A slow handler that lets events run, as the main window's does: about ten frames
            // are shown meanwhile, and none may be announced until it returns.
            QElapsedTimer t;
            t.start();
            while (t.elapsed() < 400)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            graph->Pause();
        }
        --depth;
    });
    graph->Run();
    QVERIFY(waitFor([&] { return calls > 0; }, 3000));
    QTest::qWait(300);
    QCOMPARE(calls, 1);
    QCOMPARE(maxDepth, 1);
    QVERIFY(graph->GetPosition() >= 5 * kFrame);
}

void TestVideoGraph::pauseHoldsAndStopRewinds()
{
    auto graph = openGraph("clip.wmv");
    // A new graph is stopped at the start and holds no frame yet: the bitmap stays as it is.
    QImage untouched(8, 8, QImage::Format_RGB888);
    untouched.fill(Qt::red);
    QVERIFY(!graph->GetSample(untouched));
    QCOMPARE(untouched.size(), QSize(8, 8));
    QCOMPARE(untouched.pixel(0, 0), qRgb(255, 0, 0));
    QCOMPARE(graph->State(), VideoGraph::gsStopped);
    QCOMPARE(graph->GetPosition(), 0);
    graph->Run();
    QCOMPARE(graph->State(), VideoGraph::gsRunning);
    QTest::qWait(600);
    graph->Pause();
    QCOMPARE(graph->State(), VideoGraph::gsPaused);
    const qint64 held = graph->GetPosition();
    const int index = sampleIndex(*graph);
    QVERIFY2(held >= 5 * kFrame, qPrintable(QString::number(held)));
    QCOMPARE(index, int(held / kFrame));
    QTest::qWait(400);
    QCOMPARE(graph->GetPosition(), held);
    QCOMPARE(sampleIndex(*graph), index);

    // Running again goes on from there.
    graph->Run();
    QTest::qWait(300);
    QVERIFY(graph->GetPosition() > held);

    graph->Stop();
    QCOMPARE(graph->State(), VideoGraph::gsStopped);
    QCOMPARE(graph->GetPosition(), 0);
    QVERIFY(waitFor([&] { return sampleIndex(*graph) == 0; }, 3000));
    QTest::qWait(200);
    QCOMPARE(graph->GetPosition(), 0);
    graph->Run();
    QTest::qWait(400);
    const qint64 after = graph->GetPosition();
    QVERIFY2(after > 0 && after < 2 * kSecond, qPrintable(QString::number(after)));
}

void TestVideoGraph::doubleRatePlaysTwiceAsFast()
{
    auto graph = openGraph("clip.mpg");
    auto advance = [&](double rate) {
        graph->SetRate(rate);
        const qint64 start = graph->GetPosition();
        QElapsedTimer timer;
        timer.start();
        QTest::qWait(1200);
        const qint64 moved = graph->GetPosition() - start;
        return double(moved) / (timer.elapsed() * 10'000.0); // media seconds per wall second
    };
    graph->Run();
    QTest::qWait(200);
    const double normal = advance(1.0);
    const double twice = advance(2.0);
    QVERIFY2(normal > 0.8 && normal < 1.2, qPrintable(QString::number(normal)));
    QVERIFY2(twice > 1.6 && twice < 2.4, qPrintable(QString::number(twice)));
}

void TestVideoGraph::badFilesNeitherCrashNorHang_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("opens");
    QTest::newRow("text file") << "notvideo.avi" << false;
    QTest::newRow("missing file") << "no-such-file.avi" << false;
    QTest::newRow("truncated avi") << "truncated.avi" << true;
    QTest::newRow("corrupt mp4") << "corrupt.mp4" << true;
}

void TestVideoGraph::badFilesNeitherCrashNorHang()
{
    QFETCH(QString, file);
    QFETCH(bool, opens);
    auto graph = openGraph(file);
    QCOMPARE(graph->GraphCreated(), opens);
    if (!opens) {
        QCOMPARE(graph->GetDuration(), 0);
        // Every call stays harmless without a graph.
        graph->SetPosition(kSecond);
        graph->Run();
        graph->SetRate(2.0);
        QImage image;
        QVERIFY(!graph->GetSample(image));
        QCOMPARE(graph->State(), VideoGraph::gsStopped);
        return;
    }
    const qint64 duration = graph->GetDuration();
    // What is left of the file, measured from its packets: over half of the 8 s.
    QVERIFY2(duration > 4 * kSecond && duration <= 8 * kSecond, qPrintable(QString::number(duration)));
    // Seeks over the whole length, then play the rest at high speed: frames that decode are
    // readable, the end is reported.
    int exact = 0;
    int seeks = 0;
    // (The very last picture of the cut file is itself cut, so it may show anything.)
    for (qint64 t = 0; t < duration - kFrame; t += duration / 9) {
        QElapsedTimer timer;
        timer.start();
        graph->SetPosition(t);
        QVERIFY(timer.elapsed() < 5000);
        // Where pictures are missing the last good one before shows; never a later one.
        const int index = sampleIndex(*graph);
        QVERIFY2(index <= expectedFrame(t, 200), qPrintable(QString("at %1: frame %2").arg(t).arg(index)));
        exact += index == expectedFrame(t, 200);
        ++seeks;
    }
    QVERIFY2(exact >= seeks / 2, qPrintable(QString("%1 of %2 seeks exact").arg(exact).arg(seeks)));
    graph->SetPosition(duration / 2);
    QSignalSpy events(graph.get(), &VideoGraph::GraphEvent);
    graph->SetRate(4.0);
    graph->Run();
    QVERIFY(events.wait(8000));
    int code = 0;
    QVERIFY(graph->GetEventCode(code));
    QCOMPARE(code, VideoGraph::EC_COMPLETE);
}

void TestVideoGraph::damagedFileKeepsPositionsInsideTheVideo()
{
    // A damaged AVI (found by fuzz_videograph) whose first decodable picture is stamped after
    // a later one: a seek to its end once reported a position 80 ms before the start.
    VideoGraph graph;
    graph.FileInput(QStringLiteral(TESSARINE_SOURCE_DIR "/tests/fuzz/corpus/videograph/damaged-early-frame.avi"));
    graph.EnableSampleGrabber(true);
    graph.Connect();
    QVERIFY(graph.GraphCreated());
    const qint64 duration = graph.GetDuration();
    QVERIFY(duration > 0);
    for (const qint64 target : {duration, duration + 1, duration / 2, qint64(0), duration - 1}) {
        graph.SetPosition(target);
        const qint64 position = graph.GetPosition();
        QVERIFY2(position >= 0 && position <= duration,
                 qPrintable(QString("target %1: position %2 of %3").arg(target).arg(position).arg(duration)));
    }
}

void TestVideoGraph::onlyRegularFilesAreOpened_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("check");
    static QTemporaryDir dir;
    const QString pipe = dir.filePath("pipe.avi");
    QVERIFY(QFile::exists(pipe) || mkfifo(QFile::encodeName(pipe).constData(), 0600) == 0);
    const QString link = dir.filePath("link.avi");
    QFile::link(fixturePath("clip.avi"), link);
    QTest::newRow("named pipe with no writer") << pipe << int(VideoFileCheck::NotAFile);
    QTest::newRow("folder") << dir.path() << int(VideoFileCheck::NotAFile);
    QTest::newRow("endless device") << "/dev/zero" << int(VideoFileCheck::NotAFile);
    QTest::newRow("missing") << dir.filePath("none.avi") << int(VideoFileCheck::NotFound);
    QTest::newRow("no name") << QString() << int(VideoFileCheck::NoName);
    QTest::newRow("link to a video") << link << int(VideoFileCheck::Ok);
}

void TestVideoGraph::onlyRegularFilesAreOpened()
{
    QFETCH(QString, path);
    QFETCH(int, check);
    QCOMPARE(int(CheckVideoFile(path)), check);
    // Connect would block for good in the open of a pipe that nobody writes to.
    QElapsedTimer timer;
    timer.start();
    VideoGraph graph;
    graph.FileInput(path);
    graph.Connect();
    QVERIFY2(timer.elapsed() < 2000, qPrintable(QString::number(timer.elapsed())));
    QCOMPARE(graph.GraphCreated(), check == int(VideoFileCheck::Ok));
}

void TestVideoGraph::namesAreFilesNotAddresses()
{
    // A relative name that reads like an address ("http:...", "concat:...") is still the file.
    QTemporaryDir dir;
    const QString before = QDir::currentPath();
    QVERIFY(QDir::setCurrent(dir.path()));
    for (const QString name : {"http:clip.avi", "concat:clip.avi"}) {
        QVERIFY(QFile::copy(fixturePath("clip.avi"), name));
        VideoGraph graph;
        graph.FileInput(name);
        graph.Connect();
        QVERIFY2(graph.GraphCreated(), qPrintable(name));
        graph.Disconnect();
    }
    QDir::setCurrent(before);
}

void TestVideoGraph::probingIsBoundedInTime()
{
    // With no time left the open gives up at once instead of reading on.
    std::atomic<bool> abort{false};
    QElapsedTimer timer;
    timer.start();
    MediaSource late(&abort);
    QVERIFY(!late.open(QFile::encodeName(fixturePath("clip.mpg")).toStdString(), false, std::chrono::milliseconds(0)));
    QVERIFY(timer.elapsed() < 1000);
    // The same file opens with the normal limit.
    MediaSource normal(&abort);
    QVERIFY(normal.open(QFile::encodeName(fixturePath("clip.mpg")).toStdString(), false));
    QCOMPARE(normal.durationRel(), 200 * kFrame);
}

void TestVideoGraph::typedPositionsLandOnTheirFrame_data()
{
    // Typed milliseconds pass through single-precision seconds (PositionSec) and truncation to
    // 100-ns units before the graph sees them; the first millisecond of every frame must still
    // name that frame.
    QTest::addColumn<double>("hours");
    QTest::addColumn<int>("rateNum");
    QTest::addColumn<int>("rateDen");
    QTest::addColumn<bool>("exact"); // else: at least never an earlier frame
    QTest::newRow("1 h, 25 fps") << 1.0 << 25 << 1 << true;
    QTest::newRow("9.5 h, 25 fps") << 9.5 << 25 << 1 << true;
    QTest::newRow("24 h, 25 fps") << 24.0 << 25 << 1 << true;
    QTest::newRow("90 h, 25 fps") << 90.0 << 25 << 1 << true;
    QTest::newRow("9.5 h, 29.97 fps") << 9.5 << 30000 << 1001 << true;
    QTest::newRow("24 h, 60 fps") << 24.0 << 60 << 1 << true;
    // Past what single precision can tell apart at this rate.
    QTest::newRow("longest 32-bit duration, 25 fps") << (2147483647.0 / 3600 - 1) << 25 << 1 << false;
}

void TestVideoGraph::typedPositionsLandOnTheirFrame()
{
    QFETCH(double, hours);
    QFETCH(int, rateNum);
    QFETCH(int, rateDen);
    QFETCH(bool, exact);
    const qint64 frameUnits = kSecond * rateDen / rateNum;
    const qint64 firstFrame = qint64(hours * 3600 * rateNum / rateDen);
    for (qint64 k = firstFrame; k < firstFrame + 200; ++k) {
        // The frame's start, in units, and the first whole millisecond inside it.
        const qint64 start = (k * kSecond * rateDen + rateNum - 1) / rateNum;
        const qint64 ms = (start + 9'999) / 10'000;
        const float positionSec = float(ms * 0.001L);
        const qint64 target = qint64(positionSec * 10000000.0L);
        const qint64 reach = target + MediaSource::HairRel(target, frameUnits);
        const qint64 landed = reach * rateNum / (kSecond * rateDen);
        if (exact)
            QVERIFY2(landed == k, qPrintable(QString("%1 ms: frame %2, want %3").arg(ms).arg(landed).arg(k)));
        else
            QVERIFY2(landed >= k, qPrintable(QString("%1 ms: frame %2, before %3").arg(ms).arg(landed).arg(k)));
    }
}

void TestVideoGraph::teardownWhilePlayingIsSafe()
{
    for (const char *name : {"clip.avi", "clip.vob", "mjpeg.avi"}) {
        auto graph = openGraph(name);
        graph->Run();
        QTest::qWait(150);
        graph->SetPosition(3 * kSecond); // seeks while running keep running
        QCOMPARE(graph->State(), VideoGraph::gsRunning);
        QTest::qWait(100);
        graph.reset(); // destroyed while playing
    }
    // Reconnecting one graph many times, also to a file it cannot open.
    VideoGraph graph;
    for (int i = 0; i < 5; ++i) {
        graph.FileInput(fixturePath(i % 2 ? "notvideo.avi" : "clip.mp4"));
        graph.Connect();
        QCOMPARE(graph.GraphCreated(), i % 2 == 0);
        graph.Run();
        QTest::qWait(50);
    }
    graph.Disconnect();
    QVERIFY(!graph.GraphCreated());
    QCOMPARE(graph.GetPosition(), 0);
}

void TestVideoGraph::soundKeepsItsPitchAtOtherRates_data()
{
    QTest::addColumn<double>("rate");
    QTest::newRow("normal") << 1.0;
    QTest::newRow("double") << 2.0;
    QTest::newRow("half") << 0.5;
    QTest::newRow("quarter, a chain of atempo") << 0.25;
}

void TestVideoGraph::soundKeepsItsPitchAtOtherRates()
{
    // The sound path without a device: the 440 Hz tone of clip.mp4 (AAC, 44.1 kHz) through the
    // pipe at another rate must last 1/rate as long and still be a 440 Hz tone.
    QFETCH(double, rate);
    AVFormatContext *fmt = nullptr;
    QVERIFY(avformat_open_input(&fmt, QFile::encodeName(fixturePath("clip.mp4")).constData(), nullptr, nullptr) == 0);
    QVERIFY(avformat_find_stream_info(fmt, nullptr) >= 0);
    const int index = av_find_best_stream(fmt, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    QVERIFY(index >= 0);

    QAudioFormat format;
    format.setSampleRate(48000); // resampled too
    format.setChannelCount(1);
    format.setSampleFormat(QAudioFormat::Int16);
    AudioPipe pipe;
    QVERIFY(pipe.open(fmt->streams[index], 0, format));
    pipe.setSuspended(false);
    pipe.setRate(rate);

    std::vector<int16_t> sound;
    std::vector<char> buffer;
    AVPacket *packet = av_packet_alloc();
    double mediaSeconds = 0;
    while (mediaSeconds < 4.0 && av_read_frame(fmt, packet) >= 0) {
        if (packet->stream_index == index) {
            mediaSeconds = packet->pts * av_q2d(fmt->streams[index]->time_base);
            pipe.decode(packet);
            const qint64 bytes = pipe.buffered();
            buffer.resize(size_t(bytes));
            pipe.read(buffer.data(), bytes);
            const auto *samples = reinterpret_cast<const int16_t *>(buffer.data());
            sound.insert(sound.end(), samples, samples + bytes / 2);
        }
        av_packet_unref(packet);
    }
    av_packet_free(&packet);
    avformat_close_input(&fmt);

    const double seconds = double(sound.size()) / 48000;
    QVERIFY2(std::abs(seconds * rate - mediaSeconds) < 0.25,
             qPrintable(QString("%1 s of sound for %2 s of media").arg(seconds).arg(mediaSeconds)));
    // Count rising zero crossings past the first half second (the encoder's start-up).
    int crossings = 0;
    const size_t from = 24000;
    for (size_t i = from + 1; i < sound.size(); ++i) {
        if (sound[i - 1] < 0 && sound[i] >= 0)
            ++crossings;
    }
    const double hertz = crossings / (double(sound.size() - from) / 48000);
    QVERIFY2(std::abs(hertz - 440) < 10, qPrintable(QString("%1 Hz").arg(hertz)));
}

QTEST_MAIN(TestVideoGraph)
#include "tst_videograph.moc"
