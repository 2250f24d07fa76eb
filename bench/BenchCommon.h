#pragma once
// Helpers shared by the harnesses that bench/run drives: where the generated clips are, timing,
// statistics, and the one line format the suite's table is built from.
#include <QImage>
#include <QString>
#include <QStringList>

#include <vector>

class VideoGraph;

namespace Bench {

// A clip made by bench/clips.sh in the cache folder ($TESSARINE_BENCH_CACHE).
QString clip(const QString &name);
double median(std::vector<double> values);
double percentile(std::vector<double> values, double fraction);
double nowMs();
// Processor time of this process so far (all threads), in seconds.
double cpuSeconds();

// One row of the table: what is measured, our figure, the peer's, the ratio against the target
// and whether it is met. Printed as a tab-separated line starting with "ROW".
void row(const QString &measure, const QString &ours, const QString &peer, double ratio, const QString &target,
         bool met);
// A row that only reports (no peer, no target).
void note(const QString &measure, const QString &text);

// Runs a program to its end; its wall time in ms, or -1 when it failed. Standard output is
// returned in out when given.
double runTimed(const QString &program, const QStringList &args, QByteArray *out = nullptr);

// Lets a playing graph run to its end (or its length and 1.5 s more) in a real event loop, which
// sleeps until something happens as the program's own does: a loop of processEvents() calls
// would spin on a core the decoder needs. Gives the wall time in seconds and the processor time
// of this process over it, as a percentage of one core.
struct Played {
    double wallSeconds = 0;
    double cpuPercent = 0;
};
Played playToEnd(VideoGraph &graph);

// Frame number a bench clip carries (mod 1024), -1 when unreadable.
int frameIndex(const QImage &picture);
// Frame number showing at targetMs in a clip of fps frames a second starting at 0, mod 1024.
int expectedIndex(double targetMs, double fps);

} // namespace Bench
