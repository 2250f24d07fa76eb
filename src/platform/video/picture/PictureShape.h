#pragma once
#include <QRect>
#include <QSize>

// What a frame's picture becomes once it is made: cut to an area (the picture inside black
// bars), then stretched or squeezed to a width-to-height ratio, its width kept. The reshaping
// itself is the program's (snapshot/FrameTransform); the graph needs the sizes only, to draw
// subtitle lines ahead of time at the size they are shown at.
struct PictureShape {
    static constexpr int kMaxHeight = 16384;

    QRect area;       // in the frame's pixels; empty, or not inside the frame: the whole frame
    double ratio = 0; // width / height; 0 or below: the height is kept

    bool operator==(const PictureShape &) const = default;

    // Whether area cuts anything off a frame of this size.
    bool cuts(const QSize &frame) const
    {
        return !area.isEmpty() && QRect(QPoint(0, 0), frame).contains(area) && area.size() != frame;
    }
    QSize cutSize(const QSize &frame) const { return cuts(frame) ? area.size() : frame; }
    QSize shapedSize(const QSize &frame) const
    {
        const QSize cut = cutSize(frame);
        const int height = ReshapedHeight(cut.width(), ratio);
        return height > 0 ? QSize(cut.width(), height) : cut;
    }

    // The height a picture of this width is given, truncated; 0 when it keeps its own (no ratio,
    // or a height outside 1 .. kMaxHeight rows).
    static int ReshapedHeight(int width, double ratio)
    {
        if (!(ratio > 0))
            return 0;
        const double height = width / ratio;
        if (height < 1 || height > kMaxHeight)
            return 0;
        return int(height);
    }
};
