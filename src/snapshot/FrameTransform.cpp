#include "snapshot/FrameTransform.h"

#include "platform/editing/ImageProc.h"
#include "settings/Settings.h"

namespace FrameTransform {
namespace {
constexpr int kMaxHeight = 16384;

// Whether area cuts anything off a frame of this size.
bool cuts(const QSize &frameSize, const QRect &area)
{
    return !area.isEmpty() && QRect(QPoint(0, 0), frameSize).contains(area) && area.size() != frameSize;
}
} // namespace

int ReshapedHeight(int width, int geometry, int geomX, int geomY)
{
    double ratio = 0;
    switch (geometry) {
    case 1: ratio = 4.0 / 3.0; break;
    case 2: ratio = 16.0 / 9.0; break;
    case 3: ratio = 2.35; break;
    case 4:
        if (geomX <= 0 || geomY <= 0)
            return 0;
        ratio = double(geomX) / double(geomY);
        break;
    default: return 0;
    }
    const double height = width / ratio;
    if (height < 1 || height > kMaxHeight)
        return 0;
    return int(height);
}

bool ChangesFrame(const QSize &frameSize, const QRect &area)
{
    if (cuts(frameSize, area))
        return true;
    const int height = ReshapedHeight(frameSize.width(), Settings.Geometry, Settings.GeomX, Settings.GeomY);
    return Settings.FlipVert || Settings.FlipHor || (height > 0 && height != frameSize.height());
}

void Apply(const QImage &frame, QImage &picture, const QRect &area)
{
    // The area is read in place, without a copy: the reshaping copies it anyway.
    const QImage cut = cuts(frame.size(), area)
        ? QImage(frame.constScanLine(area.top()) + qsizetype(area.left()) * (frame.depth() / 8), area.width(),
                 area.height(), frame.bytesPerLine(), frame.format())
        : frame;
    const int height = ReshapedHeight(cut.width(), Settings.Geometry, Settings.GeomX, Settings.GeomY);
    ImageProc::ReshapeAndFlip(cut, picture, height, Settings.FlipVert, Settings.FlipHor);
}

} // namespace FrameTransform
