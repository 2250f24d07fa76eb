#pragma once
#include "platform/video/picture/PictureShape.h"

#include <QImage>

// The reshaping and flips every frame gets before it is shown (and so before it is saved).
namespace FrameTransform {

// Height a frame of the given width is stretched to for a geometry choice (0 As Is, 1 4:3,
// 2 16:9, 3 47:20, 4 geomX:geomY); 0 means the frame keeps its height. A ratio with a term of
// zero or below, or a height outside 1 .. 16384 rows, also keeps the height.
int ReshapedHeight(int width, int geometry, int geomX, int geomY);
// The width-to-height ratio of a geometry choice; 0 for none.
double Ratio(int geometry, int geomX, int geomY);

// The shape Apply gives frames with the current settings, cutting them to area.
PictureShape CurrentShape(const QRect &area = {});

// Writes frame, cut to area (the picture inside black bars, in the frame's pixels; an empty
// area or one not inside the frame keeps the whole frame), then reshaped for the current
// settings and flipped as configured, into picture (reusing picture's buffer when the size is
// unchanged).
void Apply(const QImage &frame, QImage &picture, const QRect &area = {});

// Whether the current settings, or cutting to area, change a frame of this size at all.
bool ChangesFrame(const QSize &frameSize, const QRect &area = {});

} // namespace FrameTransform
