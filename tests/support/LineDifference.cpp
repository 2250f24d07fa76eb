/*
 * Draws a reference frame with ffmpeg, then scores another picture against it, counting only the
 * pixels where the reference departs from the clean frame.
 */
#include "LineDifference.h"

#include "TestFiles.h"

#include <cstdlib>

QImage ffmpegFrame(const QString &video, int n, const QString &filters, const QString &dir)
{
    const QString out = dir + QString("/ffmpeg-%1-%2.png").arg(n).arg(qHash(filters + video));
    QString graph = "format=rgb24";
    if (!filters.isEmpty())
        graph += "," + filters;
    // The escaped comma keeps eq(n,5) inside one filter. With select last, the given filters also
    // see the frames before n.
    graph += QString(",select=eq(n\\,%1)").arg(n);
    if (!runFfmpeg({"-i", video, "-vf", graph, "-frames:v", "1", "-fps_mode", "passthrough", out}))
        return {};
    return QImage(out).convertToFormat(QImage::Format_RGB888);
}

LineDifference differenceOnLines(const QImage &ours, const QImage &reference, const QImage &clean)
{
    LineDifference d;
    if (ours.size() != reference.size() || clean.size() != reference.size())
        return {255, 0};
    // Only ours is converted: reference and clean must already be RGB888, as the loop reads three
    // bytes a pixel.
    const QImage o = ours.convertToFormat(QImage::Format_RGB888);
    double sum = 0;
    for (int y = 0; y < reference.height(); ++y) {
        const uchar *a = o.constScanLine(y);
        const uchar *r = reference.constScanLine(y);
        const uchar *c = clean.constScanLine(y);
        for (int x = 0; x < reference.width() * 3; x += 3) {
            // Summed over the channels: 8 in each makes 24 and counts, 7 in each makes 21 and is
            // skipped.
            const int moved = std::abs(r[x] - c[x]) + std::abs(r[x + 1] - c[x + 1]) + std::abs(r[x + 2] - c[x + 2]);
            if (moved < 24)
                continue;
            ++d.pixels;
            sum += (std::abs(a[x] - r[x]) + std::abs(a[x + 1] - r[x + 1]) + std::abs(a[x + 2] - r[x + 2])) / 3.0;
        }
    }
    // No line pixels also gives mean 0, so check the count too.
    d.mean = d.pixels ? sum / d.pixels : 0;
    return d;
}
