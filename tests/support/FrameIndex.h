#pragma once
#include <QImage>

// Reads the frame number a test video carries in its picture (see tests/fixtures/README.md):
// ten black or white blocks across the top sixth, bit i in block i. Works at any picture size and
// after lossy compression. Returns -1 when the picture holds no readable index, for example when
// it is upside down, mirrored or not one of the test videos at all.
int readFrameIndex(const QImage &image);

// Mean colour of the rectangle given in fractions of the picture's width and height.
QRgb meanColour(const QImage &image, double x0, double y0, double x1, double y1);
