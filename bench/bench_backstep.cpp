// Stepping back: 60 steps back from the end of a GOP (250 frames) on 1080p H.264 and 2160p HEVC,
// each step followed by taking its picture, as the main window does. Ours against mpv's
// frame-back-step driven through its JSON IPC (--vo=null, each step waited for until mpv reports
// the playback restarted) and against one exact seek per step; every picture of ours checked to be
// the frame before the last one. The peers take 12 steps (each one a trip back to the keyframe).
// The three run in turns, three times each, and the medians count. And ours far into a
// three-minute 1080i MPEG-2 MXF without an index (seeks by bytes) against the same file with it.
#include "BenchCommon.h"
#include "MpvIpc.h"
#include "platform/video/playback/VideoGraph.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonObject>
#include <QStandardPaths>
#include <QThread>

#include <cstdio>

namespace {

constexpr int kSteps = 60;
// Each step of the peers is a whole trip back to the keyframe: a few tell their rate.
constexpr int kPeerSteps = 12;
constexpr int kFps = 25;
constexpr int kFrom = 249; // the last frame of the first GOP
constexpr int kFarFrom = 4400; // near the end of the three-minute MXF (frame numbers read mod 1024)
constexpr qint64 kFrame = 10'000'000 / kFps;

struct Run {
    double stepsPerSecond = 0;
    bool exact = true;
};

// Our graph: StepFrame(false) and GetSample per step. perStepSeek: SetPositionExact to the frame
// before instead, one frame-exact seek per step (what stepping back cost before frames were kept).
Run ours(const QString &path, bool perStepSeek, int from = kFrom)
{
    const int steps = perStepSeek ? kPeerSteps : kSteps;
    VideoGraph graph;
    graph.FileInput(path);
    graph.Connect();
    Run run;
    if (!graph.GraphCreated())
        return {0, false};
    graph.Pause();
    graph.SetPositionExact(from * kFrame);
    QImage picture;
    graph.GetSample(picture);
    int index = Bench::frameIndex(picture);
    run.exact = index == from % 1024;
    const double start = Bench::nowMs();
    for (int i = 0; i < steps; ++i) {
        if (perStepSeek)
            graph.SetPositionExact((from - i - 1) * kFrame);
        else
            graph.StepFrame(false);
        graph.GetSample(picture);
        const int shown = Bench::frameIndex(picture);
        run.exact = run.exact && shown == index - 1;
        index = shown;
        if (qEnvironmentVariableIsSet("BENCH_BACKSTEP_TRACE"))
            std::fprintf(stderr, "step %d: frame %d at %.0f ms\n", i + 1, shown, Bench::nowMs() - start);
    }
    run.stepsPerSecond = steps / ((Bench::nowMs() - start) / 1000.0);
    return run;
}

// mpv, paused at the same frame, stepped back over its IPC socket.
class Mpv {
public:
    explicit Mpv(const QString &path)
        : ipc_({"--vo=null", "--no-audio", "--pause", "--hr-seek=yes", "--really-quiet", path})
    {
        // An exact seek, waited for: stepping back while mpv still settles on its first frame
        // lands elsewhere.
        ok_ = ipc_.connected() && waitForTime(0);
        if (ok_) {
            ipc_.send({"seek", QString::number(double(kFrom) / kFps + 0.001, 'f', 3), "absolute+exact"});
            ok_ = waitForTime(double(kFrom) / kFps);
            QThread::msleep(300);
            while (!read().empty()) {
            }
            // Where mpv stands, by its own clock (an HEVC stream's times may start a little late).
            start_ = timePos();
            ok_ = ok_ && start_ >= 0;
        }
    }
    bool ok() const { return ok_; }
    double start() const { return start_; }

    // One step back, waited for until mpv shows the frame starting at seconds (an event left
    // over from opening the file does not count).
    bool stepBack(double seconds)
    {
        int seen = restarts_;
        ipc_.send({"frame-back-step"});
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 20000) {
            read();
            if (restarts_ == seen)
                continue;
            seen = restarts_;
            const double pos = timePos();
            if (qEnvironmentVariableIsSet("BENCH_BACKSTEP_TRACE"))
                std::fprintf(stderr, "mpv at %.3f s, want %.3f s\n", pos, seconds);
            if (std::abs(pos - seconds) < 0.5 / kFps)
                return true;
        }
        return false;
    }
    double timePos()
    {
        const int id = ++request_;
        ipc_.send({"get_property", "time-pos"}, id);
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 10000)
            for (const QJsonObject &o : read())
                if (o.value("request_id").toInt() == id)
                    return o.value("data").toDouble(-1);
        return -1;
    }

private:
    // The messages that have come, one at a time (the rest wait for the next call); counts the
    // restarts of playback (a seek or step done) among them.
    std::vector<QJsonObject> read()
    {
        const auto o = ipc_.next(50);
        if (!o)
            return {};
        if (o->value("event").toString() == "playback-restart")
            ++restarts_;
        return {*o};
    }
    bool waitForTime(double seconds)
    {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 20000) {
            const double pos = timePos();
            if (pos >= 0 && std::abs(pos - seconds) < 1.5 / kFps)
                return true;
            QThread::msleep(20);
        }
        return false;
    }

    MpvIpc ipc_;
    double start_ = -1;
    int request_ = 0;
    int restarts_ = 0;
    bool ok_ = false;
};

Run mpv(const QString &path)
{
    Mpv player(path);
    if (!player.ok())
        return {0, false};
    const double start = Bench::nowMs();
    bool ok = true;
    for (int i = 0; i < kPeerSteps && ok; ++i)
        ok = player.stepBack(player.start() - double(i + 1) / kFps);
    Run run{kPeerSteps / ((Bench::nowMs() - start) / 1000.0), ok};
    run.exact = ok && std::abs(player.timePos() - (player.start() - double(kPeerSteps) / kFps)) < 0.5 / kFps;
    return run;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // bench_backstep [ours]: only our stepping, once, with the time of each step (for profiling).
    const bool oursOnly = argc > 1 && QByteArray(argv[1]) == "ours";
    const bool haveMpv = !QStandardPaths::findExecutable("mpv").isEmpty();
    struct Clip {
        const char *file;
        const char *label;
        double target; // steps a second
    };
    for (const Clip &clip : {Clip{"back1080p.mp4", "1080p H.264", 20}, Clip{"back2160p-hevc.mp4", "2160p HEVC", 8}}) {
        const QString path = Bench::clip(clip.file);
        if (!QFile::exists(path)) {
            Bench::note(QString("steps back, %1").arg(clip.label), "clip missing");
            continue;
        }
        if (argc > 1 && QByteArray(argv[1]) == "mpv") {
            const Run c = mpv(path);
            std::printf("%s: mpv %.1f steps/s%s\n", clip.file, c.stepsPerSecond, c.exact ? "" : " (landed elsewhere)");
            continue;
        }
        if (oursOnly) {
            const Run a = ours(path, false);
            std::printf("%s: %.1f steps/s%s\n", clip.file, a.stepsPerSecond, a.exact ? "" : " NOT EXACT");
            continue;
        }
        std::vector<double> kept, seek, peer;
        bool exact = true, peerExact = true;
        for (int round = 0; round < 3; ++round) {
            const Run a = ours(path, false);
            const Run b = ours(path, true);
            kept.push_back(a.stepsPerSecond);
            seek.push_back(b.stepsPerSecond);
            exact = exact && a.exact && b.exact;
            if (haveMpv) {
                const Run c = mpv(path);
                peer.push_back(c.stepsPerSecond);
                peerExact = peerExact && c.exact;
            }
        }
        const double ourRate = Bench::median(kept);
        const double seekRate = Bench::median(seek);
        const QString ours = QString("%1/s%2").arg(ourRate, 0, 'f', 1).arg(exact ? "" : " NOT EXACT");
        Bench::row(QString("steps back, %1, GOP 250 (vs one seek per step)").arg(clip.label), ours,
                   QString("%1/s").arg(seekRate, 0, 'f', 1), ourRate / seekRate, QString(">= %1/s").arg(clip.target),
                   exact && ourRate >= clip.target);
        if (haveMpv) {
            const double mpvRate = Bench::median(peer);
            Bench::row(QString("steps back, %1, GOP 250 (vs mpv frame-back-step)").arg(clip.label), ours,
                       QString("mpv %1/s%2").arg(mpvRate, 0, 'f', 1).arg(peerExact ? "" : " (landed elsewhere)"),
                       ourRate / mpvRate, ">= 7.00x", exact && ourRate >= 7 * mpvRate);
        } else {
            Bench::note(QString("steps back, %1 (vs mpv)").arg(clip.label), "mpv not installed (bench/setup.sh)");
        }
    }
    const QString noIndex = Bench::clip("seek1080i-noindex.mxf");
    const QString indexed = Bench::clip("seek1080i-indexed.mxf");
    if (!oursOnly && QFile::exists(noIndex) && QFile::exists(indexed)) {
        std::vector<double> without, with;
        bool exact = true;
        for (int round = 0; round < 3; ++round) {
            const Run a = ours(noIndex, false, kFarFrom);
            const Run b = ours(indexed, false, kFarFrom);
            without.push_back(a.stepsPerSecond);
            with.push_back(b.stepsPerSecond);
            exact = exact && a.exact && b.exact;
        }
        const double rate = Bench::median(without);
        const double floor = Bench::median(with);
        Bench::row("steps back, 1080i MPEG-2 MXF without an index, GOP 12 (vs with its index)",
                   QString("%1/s%2").arg(rate, 0, 'f', 1).arg(exact ? "" : " NOT EXACT"),
                   QString("indexed %1/s").arg(floor, 0, 'f', 1), rate / floor, ">= 0.67x", exact && rate >= 0.67 * floor);
    }
    return 0;
}
