#pragma once
#include <QImage>

// Picture processing on 24-bit RGB pictures (QImage::Format_RGB888), in place.
namespace ImageProc {

// Stretches to exactly width x height taking the nearest pixel (no filtering, aspect ratio not
// kept). Does nothing when the size is already equal or the target is empty.
void Resample(QImage &bitmap, int width, int height);

enum FlipDirection { fdHorizontal, fdVertical };
void Flip(QImage &bitmap, FlipDirection direction);

// Resample to height (width kept) and flip, in one pass over the pixels, into dst (which keeps
// its buffer when it already has the right size, so a steady stream of frames allocates
// nothing). height <= 0 means no resampling. dst is QImage::Format_RGBX64 when src is (16 bits
// per channel kept), else QImage::Format_RGB888.
void ReshapeAndFlip(const QImage &src, QImage &dst, int height, bool flipVert, bool flipHor);

} // namespace ImageProc
