// Seek times on every test video, and decode/present throughput on a 1080p60 H.264 clip this
// program makes once (with the ffmpeg command line) beside the fixtures.
// Run by hand: bench_videograph [seconds of 1080p playback, default 10]
#include "BenchClip.h"
#include "platform/video/playback/VideoGraph.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QRandomGenerator>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// Positions and durations count units of 100 ns: 10'000'000 make a second, so the 0.1 s step below
// is 1'000'000.
constexpr qint64 kSecond = 10'000'000;

// Sorts its own copy, so the caller's list keeps its order. An even count gives the upper of the
// two middle values: for 40 times, index 20, the 21st smallest. An empty list gives 0.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// Keeps the event loop turning while the time passes; one long sleep would leave queued events
// waiting. The last pass can run past ms, so benchPlayback divides by the time it measured itself.
void waitMs(int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    }
}

void benchSeeks()
{
    std::printf("%-14s %9s %10s %10s %10s\n", "file", "open ms", "seek med", "seek max", "seek mean");
    for (const char *name : {"clip.avi", "mjpeg.avi", "clip.mpg", "clip.vob", "clip.wmv", "clip.mp4", "tenbit.mp4",
                             "rotated.mp4", "bench1080p60.mp4"}) {
        // Skipped without a row. The last name is the clip main makes, so main must make it before
        // calling this.
        if (!QFile::exists(benchFixture(name)))
            continue;
        VideoGraph graph;
        graph.FileInput(benchFixture(name));
        QElapsedTimer timer;
        timer.start();
        graph.Connect();
        const double openMs = timer.nsecsElapsed() / 1e6;
        if (!graph.GraphCreated()) {
            std::printf("%-14s cannot be opened\n", name);
            continue;
        }
        // The fixed seed restarts for each file, so every run seeks to the same targets and its
        // figures can be compared with earlier ones.
        QRandomGenerator random(7);
        std::vector<double> times;
        QImage image;
        for (int i = 0; i < 40; ++i) {
            // The upper bound is excluded: a 10 s file gives targets from 0 to 99'999'999, never
            // the end itself.
            const qint64 target = qint64(random.bounded(double(graph.GetDuration())));
            timer.restart();
            graph.SetPosition(target);
            graph.GetSample(image);
            times.push_back(timer.nsecsElapsed() / 1e6);
        }
        double sum = 0;
        for (double t : times)
            sum += t;
        std::printf("%-14s %9.1f %10.1f %10.1f %10.1f\n", name, openMs, median(times),
                    *std::max_element(times.begin(), times.end()), sum / times.size());
    }
}

// Steps of +0.1 s from a paused position, the way the step button moves.
void benchSteps(const QString &path)
{
    VideoGraph graph;
    graph.FileInput(path);
    graph.Connect();
    if (!graph.GraphCreated())
        return;
    graph.Pause();
    // Thirty steps cover about 3 s, so starting a third of the way in keeps them inside a clip of
    // 4.5 s or longer.
    graph.SetPosition(graph.GetDuration() / 3);
    std::vector<double> times;
    QImage image;
    for (int i = 0; i < 30; ++i) {
        QElapsedTimer timer;
        timer.start();
        // Steps from the position the graph reports, not from a sum kept here.
        graph.SetPosition(graph.GetPosition() + kSecond / 10);
        graph.GetSample(image);
        times.push_back(timer.nsecsElapsed() / 1e6);
    }
    std::printf("30 steps of +0.1 s: median %.1f ms, max %.1f ms\n", median(times),
                *std::max_element(times.begin(), times.end()));
}

// Plays from the start for seconds at rate, handling every NewFrame like the main window does
// (fetching the frame as RGB).
void benchPlayback(const QString &path, double rate, int seconds)
{
    VideoGraph graph;
    graph.FileInput(path);
    graph.Connect();
    if (!graph.GraphCreated()) {
        std::printf("cannot open %s\n", qPrintable(path));
        return;
    }
    QImage bitmap;
    int fetched = 0;
    double fetchNs = 0;
    QObject::connect(&graph, &VideoGraph::NewFrame, [&] {
        QElapsedTimer t;
        t.start();
        if (graph.GetSample(bitmap))
            ++fetched;
        fetchNs += t.nsecsElapsed();
    });
    graph.SetRate(rate);
    QElapsedTimer wall;
    wall.start();
    graph.Run();
    waitMs(seconds * 1000);
    const double elapsed = wall.nsecsElapsed() / 1e9;
    // Read straight after the clock, so that position, counts and elapsed time describe the same
    // span.
    const qint64 position = graph.GetPosition();
    const VideoGraph::FrameCounts counts = graph.FrameStatistics();
    graph.Disconnect();
    const double media = double(position) / kSecond;
    // Decoded frames are those shown plus those dropped: 580 and 20 in 10 s make 60.0 frames/s.
    std::printf("rate %.1f: %.2f s of video in %.2f s wall; %llu frames shown (%.1f/s), %llu dropped, "
                "%d fetched as RGB (%.2f ms each), decoded %.1f frames/s\n",
                rate, media, elapsed, (unsigned long long)counts.presented, counts.presented / elapsed,
                (unsigned long long)counts.dropped, fetched, fetched ? fetchNs / fetched / 1e6 : 0.0,
                (counts.presented + counts.dropped) / elapsed);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // atoi gives 0 for text that is no number; max raises that, and negative values, to 1 s.
    const int seconds = argc > 1 ? std::max(1, atoi(argv[1])) : 10;
    const QString big = benchFixture("bench1080p60.mp4");
    if (!makeBench1080p(big))
        std::printf("could not make the 1080p clip\n");
    std::printf("== seek (SetPosition + GetSample), 40 random targets per file\n");
    benchSeeks();
    std::printf("== 1080p60 H.264 (GOP 2 s, 3 B-frames), paused\n");
    benchSteps(big);
    std::printf("== 1080p60 H.264 playback (%d s)\n", seconds);
    benchPlayback(big, 1.0, seconds);
    std::printf("== 1080p60 H.264 as fast as it decodes (rate 8)\n");
    // Rate 8 asks for 480 frames/s of a 60 fps clip, so a slower decoder sets the pace.
    benchPlayback(big, 8.0, 2);
    return 0;
}
