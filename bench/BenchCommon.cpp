/*
 * Times work with a steady wall clock and the processor time of the whole process, and reduces the
 * samples to medians and percentiles. Results leave as tab-separated ROW lines of seven fields;
 * note fills the unused ones with dashes, so both kinds split alike. playToEnd takes differences
 * of both clocks around an event loop, while runTimed puts the wall clock around a child process.
 */
#include "BenchCommon.h"

#include "support/FrameIndex.h"
#include "platform/video/playback/VideoGraph.h"

#include <QEventLoop>
#include <QTimer>

#include <QElapsedTimer>
#include <QProcess>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>

namespace Bench {

QString clip(const QString &name)
{
    return qEnvironmentVariable("TESSARINE_BENCH_CACHE") + "/" + name;
}

double median(std::vector<double> values)
{
    return percentile(std::move(values), 0.5);
}

double percentile(std::vector<double> values, double fraction)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    // Nearest rank, with no interpolation: the median of 4 values is index ceil(2.0) - 1 = 1, the
    // lower middle one. A fraction of 0 skips the subtraction, as 0 - 1 would wrap around in
    // size_t.
    const size_t index = std::min(values.size() - 1, size_t(std::ceil(fraction * double(values.size()))) - (fraction > 0 ? 1 : 0));
    return values[index];
}

double nowMs()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

double cpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

void row(const QString &measure, const QString &ours, const QString &peer, double ratio, const QString &target, bool met)
{
    std::printf("ROW\t%s\t%s\t%s\t%.2f\t%s\t%s\n", qPrintable(measure), qPrintable(ours), qPrintable(peer), ratio,
                qPrintable(target), met ? "met" : "MISSED");
    std::fflush(stdout);
}

void note(const QString &measure, const QString &text)
{
    std::printf("ROW\t%s\t%s\t-\t-\t-\t-\n", qPrintable(measure), qPrintable(text));
    std::fflush(stdout);
}

double runTimed(const QString &program, const QStringList &args, QByteArray *out)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::SeparateChannels);
    const double start = nowMs();
    process.start(program, args);
    // A program that cannot be started ends up here too, as does one still running after ten
    // minutes.
    if (!process.waitForFinished(600'000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        std::fprintf(stderr, "bench: %s failed: %s\n", qPrintable(program), process.readAllStandardError().constData());
        return -1;
    }
    const double ms = nowMs() - start;
    if (out)
        *out = process.readAllStandardOutput();
    return ms;
}

int frameIndex(const QImage &picture)
{
    return readFrameIndex(picture);
}

int expectedIndex(double targetMs, double fps)
{
    // The small addition keeps a product that rounds just below a whole number from losing a
    // frame. At 25 fps, 41000 ms is frame 1025, which reads as 1.
    return int(std::floor(targetMs * fps / 1000.0 + 1e-9)) % 1024;
}

Played playToEnd(VideoGraph &graph)
{
    const double seconds = double(graph.GetDuration()) / 1e7;
    const double cpu0 = cpuSeconds();
    const double start = nowMs();
    QEventLoop loop;
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        int code = 0;
        // A graph that is not running counts as ended only after 500 ms, which leaves it time to
        // start.
        if (nowMs() - start > seconds * 1000 + 1500
            || (graph.State() != VideoGraph::gsRunning && nowMs() - start > 500)
            || (graph.GetEventCode(code) && code == VideoGraph::EC_COMPLETE))
            loop.quit();
    });
    check.start(5);
    loop.exec();
    const double wall = (nowMs() - start) / 1000.0;
    return {wall, (cpuSeconds() - cpu0) / wall * 100};
}

} // namespace Bench
