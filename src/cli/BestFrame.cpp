#include "cli/BestFrame.h"

#include "platform/video/playback/VideoGraph.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <optional>

namespace BestFrame {
namespace {

// Brightness levels (0 to 255, studio range black at 16). A frame whose brightest part stays
// below kBlackTop shows nothing; one whose levels lie within kBlankSpread of each other is a
// single colour, whatever noise it carries.
constexpr int kBlackTop = 32;
constexpr int kBlankSpread = 12;
// Spread up to which more spread counts as a better picture; beyond it only detail does.
constexpr double kFullSpread = 160;
// The share of its score a frame at the edge of the stretch gives up against one at the time
// asked: among frames about as good, the nearest wins (a still scene gives the frame asked).
constexpr double kDistancePenalty = 0.1;

// The level below which the given share of samples lies.
int percentile(const std::array<quint64, 256> &histogram, quint64 total, double share)
{
    const quint64 wanted = quint64(double(total) * share);
    quint64 seen = 0;
    for (int level = 0; level < 256; ++level) {
        seen += histogram[size_t(level)];
        if (seen > wanted)
            return level;
    }
    return 255;
}

} // namespace

Rating Rate(const QImage &reduced)
{
    const int width = reduced.width();
    const int height = reduced.height() / 3;
    if (width < 2 || height < 2)
        return {};
    std::array<quint64, 256> histogram{};
    quint64 steps = 0;
    for (int y = 0; y < height; ++y) {
        const uchar *row = reduced.constScanLine(y);
        const uchar *below = reduced.constScanLine(std::min(y + 1, height - 1));
        for (int x = 0; x < width; ++x) {
            ++histogram[row[x]];
            if (x + 1 < width)
                steps += quint64(std::abs(int(row[x + 1]) - int(row[x])));
            if (y + 1 < height)
                steps += quint64(std::abs(int(below[x]) - int(row[x])));
        }
    }
    const quint64 total = quint64(width) * quint64(height);
    // The ends of the histogram without the outermost samples: a few bright specks (a logo, a
    // subtitle) do not make a black frame a picture.
    const int low = percentile(histogram, total, 0.02);
    const int high = percentile(histogram, total, 0.98);
    if (high < kBlackTop || high - low < kBlankSpread)
        return {};
    const double detail = double(steps) / double(2 * total);
    return {true, detail * std::min(1.0, (high - low) / kFullSpread)};
}

qint64 Seek(VideoGraph &graph, qint64 time, qint64 span, qint64 low, qint64 high, bool &ok)
{
    const qint64 half = std::max<qint64>(0, span / 2);
    const qint64 first = std::clamp(time - half, low, std::max(low, high));
    const qint64 last = std::clamp(time + half, first, std::max(low, high));
    graph.SetPositionExact(first);
    ok = true;
    QImage reduced;
    const int columns = std::min(kReducedWidth, std::max(2, graph.VideoSize().width()));
    std::optional<qint64> best;
    double bestScore = 0;
    qint64 start = graph.GetFrameStart();
    for (;;) {
        if (!graph.GetReducedSample(reduced, columns)) {
            ok = best.has_value();
            break;
        }
        const Rating rating = Rate(reduced);
        if (rating.usable) {
            // A frame that started before the stretch shows at its first moment: as near as that.
            const qint64 distance = std::abs(std::max(start, first) - time);
            const double score =
                rating.score * (1 - kDistancePenalty * double(distance) / double(std::max<qint64>(1, half)));
            if (!best || score > bestScore) {
                best = start;
                bestScore = score;
            }
        }
        graph.StepFrame(true);
        const qint64 next = graph.GetFrameStart();
        // At the last frame a step stays where it is.
        if (next <= start || next > last)
            break;
        start = next;
    }
    const qint64 chosen = best.value_or(time);
    if (graph.GetFrameStart() != chosen || !best)
        graph.SetPositionExact(best ? chosen : std::clamp(time, low, std::max(low, high)));
    if (!ok)
        return 0;
    return graph.GetFrameStart();
}

} // namespace BestFrame
