// Time to the first picture: from opening a file to its first frame decoded and made into the
// picture the window shows, on 1080p H.264 and 2160p HEVC. Ours is the main window's path without
// the widgets: FileInput, the grabber on, Connect, Run, and GetSample on the first NewFrame. The
// peer is mpv kept running idle (--vo=null, no audio) and told to load the file over its JSON IPC,
// timed to its first "playback-restart" (its first frame decoded and ready). Neither pays for
// starting a process; ours pays for the picture's conversion, which mpv's null output skips
// (2-10 ms at 2160p). The two run in turns, nine times each, and the medians count.
// bench_start trace: only our opens, four of each clip, each timed (for profiling);
// BENCH_START_TRACE=1 prints every round's pair of figures.
#include "BenchCommon.h"
#include "MpvIpc.h"
#include "platform/video/playback/VideoGraph.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QStandardPaths>

#include <cstdio>

namespace {

constexpr int kRounds = 9;

// Milliseconds from Connect to the first picture in hand; -1 when none came within 10 s.
double ours(const QString &path)
{
    VideoGraph graph;
    graph.FileInput(path);
    graph.EnableSampleGrabber(true);
    graph.RenderAudio(true);
    QImage picture;
    bool shown = false;
    QObject::connect(&graph, &VideoGraph::NewFrame, [&] { shown = shown || graph.GetSample(picture); });
    const double start = Bench::nowMs();
    graph.Connect();
    if (!graph.GraphCreated())
        return -1;
    graph.Run();
    while (!shown && Bench::nowMs() - start < 10000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    const double ms = Bench::nowMs() - start;
    return shown && Bench::frameIndex(picture) == 0 ? ms : -1;
}

// mpv, idle, loading files on request.
class Mpv {
public:
    Mpv() : ipc_({"--idle=yes", "--vo=null", "--no-audio", "--pause", "--really-quiet"}) {}
    bool ok() const { return ipc_.connected(); }

    // Milliseconds from asking mpv to load the file to its first frame ready; -1 on failure.
    double open(const QString &path)
    {
        ipc_.discard();
        const double start = Bench::nowMs();
        ipc_.send({"loadfile", path});
        const bool restarted = waitFor("playback-restart");
        const double ms = Bench::nowMs() - start;
        ipc_.send({"stop"});
        waitFor("idle");
        return restarted ? ms : -1;
    }

private:
    bool waitFor(const QString &event)
    {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 10000) {
            const auto o = ipc_.next(20);
            if (!o)
                continue;
            if (o->value("event").toString() == event)
                return true;
            if (o->value("event").toString() == "end-file" && o->value("reason").toString() == "error")
                return false;
        }
        return false;
    }

    MpvIpc ipc_;
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const bool trace = argc > 1 && QByteArray(argv[1]) == "trace";
    const bool haveMpv = !QStandardPaths::findExecutable("mpv").isEmpty();
    struct Clip {
        const char *file;
        const char *label;
    };
    for (const Clip &clip : {Clip{"back1080p.mp4", "1080p H.264"}, Clip{"back2160p-hevc.mp4", "2160p HEVC"}}) {
        const QString path = Bench::clip(clip.file);
        const QString measure = QString("first picture, %1 (vs mpv --vo=null)").arg(clip.label);
        if (!QFile::exists(path)) {
            Bench::note(measure, "clip missing");
            continue;
        }
        if (trace) {
            for (int round = 0; round < 4; ++round)
                std::printf("%s: first picture in %.1f ms\n", clip.file, ours(path));
            continue;
        }
        if (!haveMpv) {
            Bench::note(measure, "mpv not installed (bench/setup.sh)");
            continue;
        }
        Mpv mpv;
        std::vector<double> mine, peer;
        bool exact = true;
        for (int round = 0; round < kRounds && mpv.ok(); ++round) {
            const double a = ours(path);
            exact = exact && a >= 0;
            mine.push_back(a);
            peer.push_back(mpv.open(path));
            if (qEnvironmentVariableIsSet("BENCH_START_TRACE"))
                std::fprintf(stderr, "%s: ours %.1f ms, mpv %.1f ms\n", clip.file, a, peer.back());
        }
        const double ourMs = Bench::median(mine);
        const double peerMs = Bench::median(peer);
        Bench::row(measure, QString("%1 ms%2").arg(ourMs, 0, 'f', 0).arg(exact ? "" : " NOT FRAME 0"),
                   QString("mpv %1 ms").arg(peerMs, 0, 'f', 0), ourMs / peerMs, "<= 1.00x",
                   exact && peerMs > 0 && ourMs <= peerMs);
    }
    return 0;
}
