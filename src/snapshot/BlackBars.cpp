/*
 * Finds the part of a video that lies inside its black bars and maps it onto other image sizes.
 * Find grabs frames spread over the running time, PictureIn trims the dark edges of each, and
 * PictureArea unites the results, so an edge counts as a bar just where it is dark in each frame
 * compared. Area::in turns the outcome into a crop, empty when there is nothing to cut.
 */
#include "snapshot/BlackBars.h"

#include "platform/video/playback/VideoGraph.h"

#include <algorithm>

namespace BlackBars {

QRect Area::in(const QSize &size) const
{
    if (picture.isEmpty() || frame.isEmpty() || picture.size() == frame)
        return {};
    if (size == frame)
        return picture;
    // Edges are scaled, not lengths, each rounded to the nearest pixel. A 1920x1080 frame whose
    // picture runs from row 140 to 940 gives rows 93 to 627 at 1280x720, a height of 534.
    const auto scale = [](int value, int to, int from) { return int((qint64(value) * to + from / 2) / from); };
    const int left = scale(picture.left(), size.width(), frame.width());
    const int top = scale(picture.top(), size.height(), frame.height());
    const int right = scale(picture.left() + picture.width(), size.width(), frame.width());
    const int bottom = scale(picture.top() + picture.height(), size.height(), frame.height());
    const QRect scaled(left, top, right - left, bottom - top);
    return scaled.isEmpty() || scaled.size() == size ? QRect() : scaled;
}

QRect PictureIn(const QImage &frame)
{
    const QImage rgb = frame.format() == QImage::Format_RGB888 ? frame : frame.convertToFormat(QImage::Format_RGB888);
    const int width = rgb.width();
    const int height = rgb.height();
    if (width <= 0 || height <= 0)
        return {};
    // Brightness by the BT.601 weights, in 8-bit steps (weights sum to 256).
    std::vector<uchar> luma(size_t(width) * size_t(height));
    std::vector<quint64> rowSums(size_t(height), 0);
    for (int y = 0; y < height; ++y) {
        const uchar *p = rgb.constScanLine(y);
        uchar *l = luma.data() + size_t(y) * size_t(width);
        quint64 sum = 0;
        for (int x = 0; x < width; ++x, p += 3) {
            l[x] = uchar((77 * p[0] + 150 * p[1] + 29 * p[2]) >> 8);
            sum += l[x];
        }
        rowSums[size_t(y)] = sum;
    }
    // Compares the mean with kBlackLevel without dividing; a mean equal to the level is still
    // black.
    const auto shows = [](quint64 sum, int count) { return sum > quint64(kBlackLevel) * quint64(count); };
    int top = 0;
    while (top < height && !shows(rowSums[size_t(top)], width))
        ++top;
    if (top == height)
        return {};
    int bottom = height - 1;
    while (!shows(rowSums[size_t(bottom)], width))
        --bottom;
    // Columns are summed over the rows found above alone, since bars at top and bottom would pull
    // their means down.
    std::vector<quint64> columnSums(size_t(width), 0);
    for (int y = top; y <= bottom; ++y) {
        const uchar *l = luma.data() + size_t(y) * size_t(width);
        for (int x = 0; x < width; ++x)
            columnSums[size_t(x)] += l[x];
    }
    const int rows = bottom - top + 1;
    int left = 0;
    while (left < width && !shows(columnSums[size_t(left)], rows))
        ++left;
    if (left == width)
        return {};
    int right = width - 1;
    while (!shows(columnSums[size_t(right)], rows))
        --right;
    return QRect(QPoint(left, top), QPoint(right, bottom));
}

Area PictureArea(const std::vector<QImage> &frames)
{
    Area area;
    for (const QImage &frame : frames) {
        if (frame.isNull())
            continue;
        if (area.frame.isEmpty())
            area.frame = frame.size();
        if (frame.size() != area.frame)
            continue; // a stream that changes size: judged by its first size
        // The empty rectangle of an all-black frame adds nothing to the union.
        area.picture = area.picture.united(PictureIn(frame));
    }
    return area;
}

Area Find(VideoGraph &graph, const std::atomic<bool> *stop)
{
    const qint64 duration = graph.GetDuration();
    std::vector<QImage> frames;
    QImage frame;
    // With sixteen frames and a duration of 1600 the positions are 50, 150 and so on up to 1550. A
    // duration of zero or less takes no frames and gives an empty area.
    for (int i = 0; i < kFrames && duration > 0; ++i) {
        if (stop && stop->load())
            return {};
        // The middles of equal parts: clear of the black an opening and an ending often have.
        graph.SetPositionExact(duration * (2 * i + 1) / (2 * kFrames));
        if (graph.GetSample(frame))
            frames.push_back(frame);
        frame = QImage();
    }
    return PictureArea(frames);
}

} // namespace BlackBars
