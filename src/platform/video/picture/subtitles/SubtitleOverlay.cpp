/*
 * Blends prepared subtitle pieces onto a picture in place, in list order, so later pieces cover
 * earlier ones. RGB888 pictures are blended directly on their scan lines; other formats go through
 * QPainter.
 */
#include "platform/video/picture/subtitles/SubtitleOverlay.h"

#include <QPainter>

namespace {

// Premultiplied source over an opaque RGB888 destination: d = s + d (255 - a) / 255, rounded.
void BlendRgb888(QImage &picture, const SubtitleOverlay::Piece &piece)
{
    // A piece at x = -5 starts at its sixth column, by way of area.left() - piece.at.x().
    const QRect area = QRect(piece.at, piece.image.size()) & picture.rect();
    for (int y = area.top(); y <= area.bottom(); ++y) {
        const auto *src = reinterpret_cast<const QRgb *>(piece.image.constScanLine(y - piece.at.y())) +
                          (area.left() - piece.at.x());
        uchar *dst = picture.scanLine(y) + area.left() * 3;
        for (int x = 0; x < area.width(); ++x, dst += 3) {
            const QRgb s = src[x];
            const unsigned a = qAlpha(s);
            if (a == 0)
                continue;
            const unsigned keep = 255 - a;
            // The source is already multiplied by its alpha, so only the destination is scaled: s
            // = 128, a = 128 over 100 gives 128 + 50 = 178.
            dst[0] = uchar(qRed(s) + (dst[0] * keep + 127) / 255);
            dst[1] = uchar(qGreen(s) + (dst[1] * keep + 127) / 255);
            dst[2] = uchar(qBlue(s) + (dst[2] * keep + 127) / 255);
        }
    }
}

} // namespace

void SubtitleOverlay::drawOnto(QImage &picture) const
{
    if (pieces.empty() || picture.size() != canvas)
        return;
    if (picture.format() == QImage::Format_RGB888) {
        for (const Piece &piece : pieces)
            BlendRgb888(picture, piece);
        return;
    }
    QPainter painter(&picture);
    for (const Piece &piece : pieces)
        painter.drawImage(piece.at, piece.image);
}
