/*
 * Cuts frames to their picture area, stretches them to the chosen ratio and flips them, reading
 * the settings anew at each call. ChangesFrame repeats the decisions of Apply without touching
 * pixels, so a step added to one belongs in the other.
 */
#include "snapshot/FrameTransform.h"

#include "platform/editing/ImageProc.h"
#include "settings/Settings.h"

namespace FrameTransform {
namespace {

bool cuts(const QSize &frameSize, const QRect &area)
{
    return PictureShape{area, 0}.cuts(frameSize);
}

} // namespace

double Ratio(int geometry, int geomX, int geomY)
{
    switch (geometry) {
    case 1: return 4.0 / 3.0;
    case 2: return 16.0 / 9.0;
    case 3: return 2.35;
    case 4: return geomX > 0 && geomY > 0 ? double(geomX) / double(geomY) : 0;
    default: return 0;
    }
}

int ReshapedHeight(int width, int geometry, int geomX, int geomY)
{
    return PictureShape::ReshapedHeight(width, Ratio(geometry, geomX, geomY));
}

PictureShape CurrentShape(const QRect &area)
{
    return {area, Ratio(Settings.Geometry, Settings.GeomX, Settings.GeomY)};
}

bool ChangesFrame(const QSize &frameSize, const QRect &area)
{
    if (cuts(frameSize, area))
        return true;
    // No cut applies here, so the full frame counts: 720 by 576 at 4:3 becomes 540 rows and
    // changes, 720 by 540 does not.
    const int height = ReshapedHeight(frameSize.width(), Settings.Geometry, Settings.GeomX, Settings.GeomY);
    return Settings.FlipVert || Settings.FlipHor || (height > 0 && height != frameSize.height());
}

// The cut image borrows the frame's memory and row stride. With 32 bits per pixel and a left edge
// of 10, each row starts 40 bytes in.
void Apply(const QImage &frame, QImage &picture, const QRect &area)
{
    // The area is read in place, without a copy: the reshaping copies it anyway.
    const QImage cut = cuts(frame.size(), area)
        ? QImage(frame.constScanLine(area.top()) + qsizetype(area.left()) * (frame.depth() / 8), area.width(),
                 area.height(), frame.bytesPerLine(), frame.format())
        : frame;
    // The height follows from the width after cutting.
    const int height = ReshapedHeight(cut.width(), Settings.Geometry, Settings.GeomX, Settings.GeomY);
    ImageProc::ReshapeAndFlip(cut, picture, height, Settings.FlipVert, Settings.FlipHor);
}

} // namespace FrameTransform
