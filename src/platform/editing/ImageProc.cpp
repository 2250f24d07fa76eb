/*
 * Stretches and mirrors pictures by copying whole pixels, so no colour is ever blended. Resample
 * and Flip replace the picture they are given with a 24-bit one, while ReshapeAndFlip writes row
 * by row into a picture that the caller keeps between calls. Rows are matched between heights by
 * nearestRow in both stretching functions.
 */
#include "platform/editing/ImageProc.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace ImageProc {
namespace {

// Row of the source that row y of a picture stretched from srcHeight to dstHeight rows shows:
// the nearest one, sampled at the row's centre.
inline int nearestRow(int y, int srcHeight, int dstHeight)
{
    // Doubling both sides keeps the half-pixel centre in whole numbers: from 4 rows to 2, row 0
    // gives 1 * 4 / 4 = 1 and row 1 gives 3 * 4 / 4 = 3. The 64-bit product cannot overflow for
    // int sizes met in pictures.
    const int row = int((2LL * y + 1) * srcHeight / (2LL * dstHeight));
    return std::min(row, srcHeight - 1);
}

void copyRow(const uchar *src, uchar *dst, int width, bool mirror, int pixelBytes = 3)
{
    if (!mirror) {
        std::memcpy(dst, src, size_t(width) * pixelBytes);
        return;
    }
    // Mirroring steps back a whole pixel at a time, so the channels inside a pixel keep their
    // order. Needs width of at least 1.
    const uchar *s = src + size_t(width - 1) * pixelBytes;
    for (int x = 0; x < width; ++x, s -= pixelBytes, dst += pixelBytes)
        std::memcpy(dst, s, size_t(pixelBytes));
}

} // namespace

void ReshapeAndFlip(const QImage &src, QImage &dst, int height, bool flipVert, bool flipHor)
{
    // A 16-bit picture stays 16-bit: its samples are copied, never rounded.
    const QImage::Format format = src.format() == QImage::Format_RGBX64 ? QImage::Format_RGBX64 : QImage::Format_RGB888;
    const int pixelBytes = format == QImage::Format_RGBX64 ? 8 : 3;
    const QImage rgb = src.format() == format ? src : src.convertToFormat(format);
    const int width = rgb.width();
    const int srcHeight = rgb.height();
    const int dstHeight = height > 0 ? height : srcHeight;
    if (rgb.isNull() || dstHeight <= 0) {
        dst = rgb;
        return;
    }
    // A buffer that fits is reused. If the caller still holds a copy of dst, scanLine below
    // detaches it first, so that copy keeps its pixels.
    if (dst.width() != width || dst.height() != dstHeight || dst.format() != format)
        dst = QImage(width, dstHeight, format);
    for (int y = 0; y < dstHeight; ++y) {
        // The flip is applied to the target row before scaling: 4 rows flipped into 2 give row 0
        // the shown row 1, which is source row 3.
        const int shownRow = flipVert ? dstHeight - 1 - y : y;
        const int srcRow = dstHeight == srcHeight ? shownRow : nearestRow(shownRow, srcHeight, dstHeight);
        copyRow(rgb.constScanLine(srcRow), dst.scanLine(y), width, flipHor, pixelBytes);
    }
}

void Resample(QImage &bitmap, int width, int height)
{
    // A picture that already has the size keeps its format too; the conversion to 24 bits happens
    // only when stretching.
    if (width <= 0 || height <= 0 || bitmap.isNull() || (bitmap.width() == width && bitmap.height() == height))
        return;
    const QImage src = bitmap.convertToFormat(QImage::Format_RGB888);
    QImage dst(width, height, QImage::Format_RGB888);
    // The source column of each target column is the same in every row, so it is worked out once.
    std::vector<int> columns(static_cast<size_t>(width));
    for (int x = 0; x < width; ++x)
        columns[size_t(x)] = std::min(int((2LL * x + 1) * src.width() / (2LL * width)), src.width() - 1);
    for (int y = 0; y < height; ++y) {
        const uchar *s = src.constScanLine(nearestRow(y, src.height(), height));
        uchar *d = dst.scanLine(y);
        for (int x = 0; x < width; ++x, d += 3)
            std::memcpy(d, s + size_t(columns[size_t(x)]) * 3, 3);
    }
    bitmap = dst;
}

// fdHorizontal swaps left and right, fdVertical swaps top and bottom. The result is 24-bit
// whatever came in.
void Flip(QImage &bitmap, FlipDirection direction)
{
    if (bitmap.isNull())
        return;
    if (bitmap.format() != QImage::Format_RGB888)
        bitmap = bitmap.convertToFormat(QImage::Format_RGB888);
    bitmap = bitmap.mirrored(direction == fdHorizontal, direction == fdVertical);
}

} // namespace ImageProc
