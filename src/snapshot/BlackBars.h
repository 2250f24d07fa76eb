#pragma once
#include <QImage>
#include <QRect>
#include <QSize>

#include <atomic>
#include <vector>

class VideoGraph;

// Black bars: the letterbox (above and below) and pillarbox (left and right) bands a picture
// was framed in. Found once per video from frames spread over it, so that one dark scene does
// not count: the picture's area is everything any of those frames shows, and every frame of the
// video is cut to that same area.
namespace BlackBars {

// Frames looked at per video.
constexpr int kFrames = 16;
// A row or column is black when its mean brightness (0 to 255) is at most this: libavfilter's
// cropdetect limit of 24 on studio-range brightness, with room for the faint ringing an encoder
// leaves along a bar's edge.
constexpr int kBlackLevel = 12;

// The picture's area in frames of a size: frame is the size it was found in.
struct Area {
    QRect picture; // empty when nothing was found (no frames, or all of them black)
    QSize frame;
    // The area in a frame of another size (a smaller preview of the same video), scaled; empty
    // when there is none or it covers the whole frame.
    QRect in(const QSize &size) const;
};

// What one frame shows inside its black rows and columns (in any QImage format); empty when it
// is black all over. Columns are judged over the rows found, so a letterbox does not dim them.
QRect PictureIn(const QImage &frame);

// The area any of the frames shows: the union of PictureIn over frames of the first frame's size.
Area PictureArea(const std::vector<QImage> &frames);

// Takes kFrames frames spread over an open graph (its position moves; it is left at the last of
// them) and finds their area, in the pixels of GetSample. Blocks; the graph's thread. Gives up
// with an empty area once stop (when given) is set, checked between frames.
Area Find(VideoGraph &graph, const std::atomic<bool> *stop = nullptr);

} // namespace BlackBars
