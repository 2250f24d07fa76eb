// Many frames from one video, the frame loaders' published workloads: 10 random, 10 uniform and
// the first 100 frames of ffmpeg's mandelbrot at 1080p60 in one GOP of 600 frames, and 300
// random frame indices of 100 s of testsrc at 1080p25. tessarine-snap (the whole run: opening,
// deciding, decoding, converting, writing BMP files into memory) against PyAV the loaders' way
// (a seek to the keyframe before each frame, decoding on to it; timed from the open file to the
// last RGB frame, so it leaves out what we count); and the engine under tessarine-snap (the
// graph's seeks in time order, to RGB, timed the same way) against a floor that decodes each
// needed stretch once, skipping what tessarine-snap skips (both in bench/manyframes.py). Every frame we
// write is read back and its index checked against the one asked (the clips carry their frame
// numbers); the peers report theirs. Three runs each in turns (PyAV, many times slower, once);
// the medians count.
#include "BenchCommon.h"
#include "platform/video/playback/VideoGraph.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

namespace {

struct Workload {
    QString label;
    QString clip;
    int fps;
    std::vector<int> indices; // in the order asked
    bool byFrame;             // --frame N (else --at the middle of each frame)
    QStringList extra;        // more options
};

struct Result {
    double seconds = -1;
    bool exact = false;
};

Result ours(const Workload &w, const QString &folder)
{
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    QStringList args{Bench::clip(w.clip), "--folder", folder, "--format", "bmp", "--json"};
    for (const int i : w.indices) {
        if (w.byFrame)
            args << "--frame" << QString::number(i);
        else
            args << "--at" << QString::number((i + 0.5) / w.fps, 'f', 5);
    }
    args << w.extra;
    QByteArray out;
    const double ms = Bench::runTimed(QStringLiteral(TESSARINE_BIN_DIR "/tessarine-snap"), args, &out);
    Result r{ms / 1000, ms >= 0};
    const QList<QByteArray> lines = out.split('\n');
    size_t k = 0;
    for (const QByteArray &line : lines) {
        if (line.isEmpty())
            continue;
        const QJsonObject o = QJsonDocument::fromJson(line).object();
        const QImage picture(o.value("path").toString());
        r.exact = r.exact && k < w.indices.size() && o.value("frame").toInt() == w.indices[k]
            && Bench::frameIndex(picture) == w.indices[k] % 1024;
        ++k;
    }
    r.exact = r.exact && k == w.indices.size();
    QDir(folder).removeRecursively();
    return r;
}

// The engine under tessarine-snap, in this process: the graph opened as tessarine-snap opens it,
// then the frames in time order to 24-bit RGB, timed from the open file to the last picture as
// the floor is (no writing, no process start).
Result engine(const Workload &w)
{
    VideoGraph graph;
    graph.FileInput(Bench::clip(w.clip));
    graph.EnableSampleGrabber(false);
    graph.RenderAudio(false);
    graph.DecodeAhead(false);
    graph.Connect();
    if (!graph.GraphCreated())
        return {};
    std::vector<int> sorted = w.indices;
    std::sort(sorted.begin(), sorted.end());
    Result r{0, true};
    QImage picture;
    const double start = Bench::nowMs();
    for (const int i : sorted) {
        graph.SetPositionExact(qint64((i + 0.5) * 10'000'000 / w.fps));
        r.exact = r.exact && graph.GetSample(picture) && Bench::frameIndex(picture) == i % 1024;
    }
    r.seconds = (Bench::nowMs() - start) / 1000;
    return r;
}

Result python(const char *mode, const Workload &w)
{
    QStringList args{QStringLiteral(TESSARINE_SOURCE_DIR "/bench/manyframes.py"), mode, Bench::clip(w.clip),
                     QString::number(w.fps)};
    for (const int i : w.indices)
        args << QString::number(i);
    QByteArray out;
    if (Bench::runTimed("/usr/bin/python3", args, &out) < 0)
        return {};
    const QList<QByteArray> lines = out.trimmed().split('\n');
    if (lines.size() < 2)
        return {};
    QStringList expected;
    for (const int i : w.indices)
        expected << QString::number(i);
    return {lines[0].toDouble(), QString::fromLatin1(lines[1]).split(' ') == expected};
}

std::vector<int> randomIndices(int count, int frames, quint32 seed)
{
    QRandomGenerator random(seed);
    std::vector<int> out;
    while (int(out.size()) < count) {
        const int i = int(random.bounded(frames));
        if (std::find(out.begin(), out.end(), i) == out.end())
            out.push_back(i);
    }
    return out;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    std::vector<Workload> workloads;
    workloads.push_back({"10 random frames, mandelbrot 1080p60, GOP 600", "mandelbrot1080p60.mp4", 60,
                         randomIndices(10, 600, 1), false, {}});
    std::vector<int> uniform;
    for (int i = 0; i < 10; ++i)
        uniform.push_back(i * 60);
    workloads.push_back({"10 uniform frames, mandelbrot 1080p60, GOP 600", "mandelbrot1080p60.mp4", 60, uniform, false, {}});
    std::vector<int> first;
    for (int i = 0; i < 100; ++i)
        first.push_back(i);
    workloads.push_back({"first 100 frames, mandelbrot 1080p60, GOP 600", "mandelbrot1080p60.mp4", 60, first, false, {}});
    // Written at 640 wide, so 300 pictures stay small in memory (the scaling is counted).
    workloads.push_back({"300 random --frame, testsrc 100 s 1080p25", "testsrc100s1080p.mp4", 25,
                         randomIndices(300, 2500, 2), true, {"--width", "640"}});

    const bool havePyav = QProcess::execute("/usr/bin/python3", {"-c", "import av"}) == 0;
    const QString folder = QDir("/dev/shm").exists() ? QString("/dev/shm/tessarine-bench-%1").arg(QCoreApplication::applicationPid())
                                                    : QDir::tempPath() + "/tessarine-bench-manyframes";
    for (const Workload &w : workloads) {
        if (!QFile::exists(Bench::clip(w.clip))) {
            Bench::note(w.label, "clip missing");
            continue;
        }
        std::vector<double> a, b, c, e;
        bool exact = true, peersExact = true;
        for (int round = 0; round < 3; ++round) {
            const Result r = ours(w, folder);
            a.push_back(r.seconds);
            const Result g = engine(w);
            e.push_back(g.seconds);
            exact = exact && r.exact && g.exact;
            if (!havePyav)
                continue;
            // PyAV, many times slower, once (in the middle round): noise does not decide its row.
            if (round == 1) {
                const Result p = python("pyav", w);
                b.push_back(p.seconds);
                peersExact = peersExact && p.exact;
            }
            const Result f = python("floor", w);
            c.push_back(f.seconds);
            peersExact = peersExact && f.exact;
        }
        const double mine = Bench::median(a);
        const QString ourText = QString("%1 s%2").arg(mine, 0, 'f', 2).arg(exact ? "" : " NOT EXACT");
        if (!havePyav) {
            Bench::note(w.label, ourText + "; PyAV not installed (bench/setup.sh)");
            continue;
        }
        const double pyav = Bench::median(b);
        const double floor = Bench::median(c);
        const QString mark = peersExact ? "" : " (frames differ)";
        Bench::row(w.label + " (vs PyAV)", ourText, QString("PyAV %1 s%2").arg(pyav, 0, 'f', 2).arg(mark), pyav / mine,
                   ">= 2.00x", exact && pyav >= 2 * mine);
        const double decoding = Bench::median(e);
        Bench::row(w.label + " (decoding, vs floor)", QString("%1 s").arg(decoding, 0, 'f', 2),
                   QString("floor %1 s%2; whole run %3 s").arg(floor, 0, 'f', 2).arg(mark).arg(mine, 0, 'f', 2),
                   decoding / floor, "<= 1.20x", exact && decoding <= 1.2 * floor);
    }
    return 0;
}
