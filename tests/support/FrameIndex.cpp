/*
 * Averages patches of a picture to read a number drawn into it as blocks. A white and black
 * reference band is measured first and sets the threshold for the ten blocks, so a change in
 * brightness or contrast moves both together.
 */
#include "FrameIndex.h"

#include <algorithm>
#include <cmath>

QRgb meanColour(const QImage &source, double x0, double y0, double x1, double y1)
{
    const QImage image = source.format() == QImage::Format_RGB888 ? source : source.convertToFormat(QImage::Format_RGB888);
    const int w = image.width();
    const int h = image.height();
    // The clamps keep the rectangle inside the picture and at least one pixel wide and high, so n
    // is never 0. The image must not be empty.
    const int left = std::clamp(int(x0 * w), 0, w - 1);
    const int top = std::clamp(int(y0 * h), 0, h - 1);
    const int right = std::clamp(int(std::ceil(x1 * w)), left + 1, w);
    const int bottom = std::clamp(int(std::ceil(y1 * h)), top + 1, h);
    qint64 r = 0, g = 0, b = 0, n = 0;
    for (int y = top; y < bottom; ++y) {
        const uchar *line = image.constScanLine(y);
        for (int x = left; x < right; ++x) {
            r += line[3 * x];
            g += line[3 * x + 1];
            b += line[3 * x + 2];
            ++n;
        }
    }
    return qRgb(int(r / n), int(g / n), int(b / n));
}

namespace {

// Grey level of a patch, or -1 when the patch is coloured (the gradient, not a block).
int greyLevel(QRgb c)
{
    const int r = qRed(c), g = qGreen(c), b = qBlue(c);
    if (std::max({r, g, b}) - std::min({r, g, b}) > 48)
        return -1;
    return (r + g + b) / 3;
}

} // namespace

int readFrameIndex(const QImage &image)
{
    if (image.isNull() || image.width() < 20 || image.height() < 24)
        return -1;
    // The band under the blocks: white on the left half, black on the right.
    const int white = greyLevel(meanColour(image, 0.10, 0.19, 0.40, 0.23));
    const int black = greyLevel(meanColour(image, 0.60, 0.19, 0.90, 0.23));
    if (white < 0 || black < 0 || white - black < 100)
        return -1;
    // With white 235 and black 15 the threshold is 125 and the margin 55, so levels from 71 to 179
    // count as unreadable.
    const int threshold = (white + black) / 2;
    const int margin = (white - black) / 4;
    int index = 0;
    for (int i = 0; i < 10; ++i) {
        // Only the middle half of a block is averaged, away from blurred edges: block 3 is read
        // from 0.325 to 0.375 of the width.
        const int level = greyLevel(meanColour(image, (i + 0.25) / 10.0, 0.04, (i + 0.75) / 10.0, 0.12));
        if (level < 0 || std::abs(level - threshold) < margin)
            return -1;
        if (level > threshold)
            index |= 1 << i;
    }
    return index;
}
