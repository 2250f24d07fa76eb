#include "cli/SceneFrames.h"

#include "cli/SnapTime.h"
#include "platform/video/VideoGraph.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace SceneFrames {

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
    quint64 sum = 0;
    for (int y = 0; y < reduced.height(); ++y) {
        const uchar *a = reduced.constScanLine(y);
        const uchar *b = previous_.constScanLine(y);
        quint64 line = 0;
        for (int x = 0; x < reduced.width(); ++x)
            line += quint64(std::abs(int(a[x]) - int(b[x])));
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
