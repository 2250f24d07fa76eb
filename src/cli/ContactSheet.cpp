#include "cli/ContactSheet.h"

#include "cli/BestFrame.h"
#include "cli/SnapTime.h"
#include "platform/video/playback/VideoGraph.h"
#include "snapshot/FrameTransform.h"

#include <QRegularExpression>

#include <algorithm>
#include <cstring>
#include <future>

namespace ContactSheet {
namespace {

constexpr int kMaxHeight = 32767;
constexpr int kMinTileWidth = 16;
// The sheet is dark and the times light, on strips of their own under the pictures: readable
// whatever the pictures hold.
constexpr uchar kBackground = 0x1c;
constexpr uchar kText = 0xf0;

// Digits drawn from a 5 x 7 dot font of their own: the tool runs without a display or any
// installed font. One byte a row, bit 4 the leftmost dot.
constexpr int kGlyphWidth = 5;
constexpr int kGlyphHeight = 7;
constexpr int kGlyphAdvance = kGlyphWidth + 1;
constexpr uchar kDigits[10][kGlyphHeight] = {
    {0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E}, {0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E},
    {0x0E, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1F}, {0x1F, 0x02, 0x04, 0x02, 0x01, 0x11, 0x0E},
    {0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02}, {0x1F, 0x10, 0x1E, 0x01, 0x01, 0x11, 0x0E},
    {0x06, 0x08, 0x10, 0x1E, 0x11, 0x11, 0x0E}, {0x1F, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08},
    {0x0E, 0x11, 0x11, 0x0E, 0x11, 0x11, 0x0E}, {0x0E, 0x11, 0x11, 0x0F, 0x01, 0x02, 0x0C}};
constexpr uchar kColon[kGlyphHeight] = {0x00, 0x0C, 0x0C, 0x00, 0x0C, 0x0C, 0x00};
constexpr uchar kPoint[kGlyphHeight] = {0x00, 0x00, 0x00, 0x00, 0x00, 0x0C, 0x0C};
// "0:00:00.000": the width a time takes.
constexpr int kLabelGlyphs = 11;

const uchar *glyph(QChar c)
{
    if (c.isDigit())
        return kDigits[c.digitValue()];
    return c == ':' ? kColon : c == '.' ? kPoint : nullptr;
}

int textWidth(const QString &text, int scale)
{
    return text.isEmpty() ? 0 : (int(text.size()) * kGlyphAdvance - 1) * scale;
}

void fill(QImage &image, const QRect &rect, uchar level)
{
    const QRect r = rect.intersected(image.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
        std::memset(image.scanLine(y) + r.left() * 3, level, size_t(r.width()) * 3);
}

// Writes text centred in box; dots that fall outside the box are left out.
void drawText(QImage &image, const QRect &box, const QString &text, int scale)
{
    const int x0 = box.left() + (box.width() - textWidth(text, scale)) / 2;
    const int y0 = box.top() + (box.height() - kGlyphHeight * scale) / 2;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const uchar *rows = glyph(text.at(i));
        if (!rows)
            continue;
        for (int gy = 0; gy < kGlyphHeight; ++gy) {
            for (int gx = 0; gx < kGlyphWidth; ++gx) {
                if (rows[gy] & (0x10 >> gx))
                    fill(image, QRect(x0 + (int(i) * kGlyphAdvance + gx) * scale, y0 + gy * scale, scale, scale).intersected(box),
                         kText);
            }
        }
    }
}

// The picture as it goes into a tile: shrunk with area averaging to fit, shape kept.
QImage fitted(const QImage &picture, QSize tile)
{
    // The tile has the frames' shape up to rounding: filled exactly, unless a frame's shape is
    // really another.
    const QSize kept = picture.size().scaled(tile, Qt::KeepAspectRatio);
    const bool sameShape = tile.width() - kept.width() <= 1 && tile.height() - kept.height() <= 1;
    QImage rgb = picture.size() == tile
        ? picture
        : picture.scaled(sameShape ? tile : kept, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return rgb.format() == QImage::Format_RGB888 ? rgb : rgb.convertToFormat(QImage::Format_RGB888);
}

} // namespace

std::optional<Grid> ParseGrid(const QString &text)
{
    static const QRegularExpression form(QStringLiteral("^(\\d{1,3})[xX](\\d{1,3})$"));
    const QRegularExpressionMatch m = form.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    const Grid grid{m.captured(1).toInt(), m.captured(2).toInt()};
    if (grid.columns < 1 || grid.rows < 1 || grid.columns > kMaxTiles || grid.rows > kMaxTiles)
        return std::nullopt;
    return grid;
}

namespace {
int gapFor(int width)
{
    return std::max(2, width / 240);
}
int tileWidthFor(int columns, int width)
{
    return (width - (columns + 1) * gapFor(width)) / columns;
}
} // namespace

bool FitsColumns(int columns, int width)
{
    return columns >= 1 && tileWidthFor(columns, width) >= kMinTileWidth;
}

std::vector<qint64> TileTimes(qint64 from, qint64 end, int count)
{
    std::vector<qint64> times;
    const qint64 span = std::max<qint64>(0, end - from);
    for (int i = 0; i < count; ++i)
        times.push_back(from + (span * (2 * i + 1)) / (2 * qint64(count)));
    return times;
}

Layout LayOut(int columns, int tileCount, int width, QSize frameSize)
{
    Layout layout;
    if (tileCount < 1 || frameSize.isEmpty() || !FitsColumns(columns, width))
        return layout;
    const int gap = gapFor(width);
    const int tileWidth = tileWidthFor(columns, width);
    const int tileHeight = std::max(1, int((qint64(tileWidth) * frameSize.height() + frameSize.width() / 2) / frameSize.width()));
    int scale = std::clamp(tileWidth / 120, 1, 4);
    while (scale > 1 && (kLabelGlyphs * kGlyphAdvance - 1) * scale > tileWidth)
        --scale;
    const int captionHeight = (kGlyphHeight + 4) * scale + 2;
    const int rows = (tileCount + columns - 1) / columns;
    const qint64 height = gap + qint64(rows) * (tileHeight + captionHeight + gap);
    if (height > kMaxHeight)
        return layout;

    layout.sheet = QSize(width, int(height));
    layout.tile = QSize(tileWidth, tileHeight);
    layout.textScale = scale;
    // Whatever the division leaves over goes to the two outer margins alike.
    const int left = (width - columns * tileWidth - (columns - 1) * gap) / 2;
    for (int i = 0; i < tileCount; ++i) {
        const int x = left + (i % columns) * (tileWidth + gap);
        const int y = gap + (i / columns) * (tileHeight + captionHeight + gap);
        layout.tiles.emplace_back(x, y, tileWidth, tileHeight);
        layout.captions.emplace_back(x, y + tileHeight, tileWidth, captionHeight);
    }
    return layout;
}

QImage Compose(const std::vector<Tile> &tiles, const Layout &layout)
{
    if (layout.sheet.isEmpty() || tiles.size() > layout.tiles.size())
        return {};
    QImage sheet(layout.sheet, QImage::Format_RGB888);
    if (sheet.isNull())
        return {};
    fill(sheet, sheet.rect(), kBackground);
    for (size_t i = 0; i < tiles.size(); ++i) {
        const QRect cell = layout.tiles[i];
        const QImage picture = fitted(tiles[i].picture, layout.tile);
        // A frame of another shape than the first (a stream that changes size) sits centred.
        const int x = cell.left() + (cell.width() - picture.width()) / 2;
        const int y = cell.top() + (cell.height() - picture.height()) / 2;
        for (int row = 0; row < picture.height(); ++row)
            std::memcpy(sheet.scanLine(y + row) + x * 3, picture.constScanLine(row), size_t(picture.width()) * 3);
        drawText(sheet, layout.captions[i], QString::fromStdString(SnapTime::FormatSnapTime(tiles[i].time)),
                 layout.textScale);
    }
    return sheet;
}

bool Make(VideoGraph &graph, Grid grid, qint64 from, qint64 end, int width, QImage &sheet, QString &error,
          qint64 best, const QRect &area, const Progress &progress)
{
    const int count = grid.columns * grid.rows;
    // Each tile looks no further than halfway to its neighbours.
    const qint64 span = std::min(best, std::max<qint64>(0, end - from) / count);
    std::vector<Tile> tiles;
    std::optional<Layout> layout;
    QSize shape; // of the first frame, reshaped
    // Each frame is reshaped and shrunk on a second thread while the next one is sought.
    std::future<QImage> pending;
    auto collect = [&] {
        if (pending.valid())
            tiles.back().picture = pending.get();
    };
    QImage frame;
    int taken = 0;
    for (const qint64 time : TileTimes(from, end, count)) {
        if (progress && !progress(taken++, count)) {
            collect();
            return false;
        }
        bool found = true;
        if (span > 0)
            BestFrame::Seek(graph, time, span, from, std::max(from, end - 1), found);
        else
            graph.SetPositionExact(time);
        if (!found || !graph.GetSample(frame)) {
            collect();
            error = QStringLiteral("the frame at %1 could not be decoded")
                        .arg(QString::fromStdString(SnapTime::FormatSnapTime(time)));
            return false;
        }
        const qint64 start = graph.GetFrameStart();
        if (!tiles.empty() && tiles.back().time == start)
            continue; // fewer frames than tiles: each frame once
        if (!layout) {
            QImage shaped = frame;
            if (FrameTransform::ChangesFrame(frame.size(), area))
                FrameTransform::Apply(frame, shaped, area);
            shape = shaped.size();
            layout = LayOut(grid.columns, count, width, shape);
            if (layout->sheet.isEmpty()) {
                error = QStringLiteral("a sheet %1 pixels wide has no room for %2 x %3 pictures of %4 x %5")
                            .arg(width).arg(grid.columns).arg(grid.rows).arg(shaped.width()).arg(shaped.height());
                return false;
            }
        }
        collect();
        tiles.push_back({QImage(), start});
        pending = std::async(std::launch::async, [frame, area, tile = layout->tile] {
            QImage shaped = frame;
            if (FrameTransform::ChangesFrame(frame.size(), area))
                FrameTransform::Apply(frame, shaped, area);
            return fitted(shaped, tile);
        });
        frame = QImage(); // the copy belongs to the thread now
    }
    collect();
    sheet = Compose(tiles, LayOut(grid.columns, int(tiles.size()), width, shape));
    if (sheet.isNull()) {
        error = QStringLiteral("the sheet could not be made (out of memory?)");
        return false;
    }
    return true;
}

} // namespace ContactSheet
