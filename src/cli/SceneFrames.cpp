#include "cli/SceneFrames.h"

#include "cli/SnapTime.h"
#include "platform/video/playback/VideoGraph.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace SceneFrames {

namespace {

// The sum of |a[i] - b[i]| over n bytes; sixteen at a time (SAD) where SSE2 is there. Every frame
// of a video goes through here.
quint64 sumOfDifferences(const uchar *a, const uchar *b, int n)
{
    quint64 sum = 0;
    int x = 0;
#if defined(__SSE2__)
    __m128i acc = _mm_setzero_si128();
    for (; x + 16 <= n; x += 16) {
        const __m128i va = _mm_loadu_si128(reinterpret_cast<const __m128i *>(a + x));
        const __m128i vb = _mm_loadu_si128(reinterpret_cast<const __m128i *>(b + x));
        acc = _mm_add_epi64(acc, _mm_sad_epu8(va, vb));
    }
    alignas(16) quint64 lanes[2];
    _mm_store_si128(reinterpret_cast<__m128i *>(lanes), acc);
    sum = lanes[0] + lanes[1];
#endif
    for (; x < n; ++x)
        sum += quint64(std::abs(int(a[x]) - int(b[x])));
    return sum;
}

} // namespace

std::optional<double> ParseThreshold(const QString &text)
{
    static const QRegularExpression number(QStringLiteral("^(\\d{1,3}(\\.\\d{0,9})?|\\.\\d{1,9})$"));
    if (!number.match(text).hasMatch())
        return std::nullopt;
    bool ok = false;
    const double value = text.toDouble(&ok);
    if (!ok || value < 0 || value > 1)
        return std::nullopt;
    return value;
}

double ChangeScore::next(const QImage &reduced)
{
    if (previous_.isNull()) {
        previous_ = reduced;
        previousDifference_ = 0;
        return 0;
    }
    if (previous_.size() != reduced.size() || previous_.format() != reduced.format()) {
        previous_ = reduced;
        previousDifference_ = 0;
        return 1;
    }
    // Weighed as in 4:2:0 video, where every colour sample stands for four brightness samples.
    const int h = reduced.height() / 3;
    const int width = reduced.width();
    quint64 sum = 0;
    for (int y = 0; y < reduced.height(); ++y) {
        const quint64 line = sumOfDifferences(reduced.constScanLine(y), previous_.constScanLine(y), width);
        sum += y < h ? 4 * line : line;
    }
    // The mean difference in levels of 0 to 255, a hundred levels counting as 1: the scale of
    // libavfilter's scene score, so that thresholds known from it carry over.
    const double samples = double(reduced.width()) * double(4 * h + (reduced.height() - h));
    const double difference = double(sum) / (100.0 * samples);
    const double score = std::min(difference, std::fabs(difference - previousDifference_));
    previousDifference_ = difference;
    previous_ = reduced;
    return std::min(score, 1.0);
}

bool Find(VideoGraph &graph, double threshold, qint64 from, std::optional<qint64> to, const ShotFn &onShot,
          QString &error)
{
    graph.SetPositionExact(from);
    ChangeScore score;
    QImage reduced;
    QImage frame;
    qint64 start = graph.GetFrameStart();
    for (bool first = true;; first = false) {
        if (to && start > *to)
            return true;
        if (!graph.GetReducedSample(reduced, kReducedWidth)) {
            error = QStringLiteral("the frame at %1 could not be decoded")
                        .arg(QString::fromStdString(SnapTime::FormatSnapTime(start)));
            return false;
        }
        const double change = score.next(reduced);
        if (first || change > threshold) {
            if (!graph.GetSample(frame)) {
                error = QStringLiteral("the frame at %1 could not be decoded")
                            .arg(QString::fromStdString(SnapTime::FormatSnapTime(start)));
                return false;
            }
            if (!onShot(frame, start))
                return false;
        }
        // At the last frame a step stays where it is.
        graph.StepFrame(true);
        const qint64 next = graph.GetFrameStart();
        if (next <= start)
            return true;
        start = next;
    }
}

} // namespace SceneFrames
