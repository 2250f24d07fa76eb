#pragma once
#include <QImage>

// An 8-bit RGB test picture of the given size: smooth gradients in all three channels, then hard
// edges (an 8x8 black and white checkerboard, one-pixel lines, colour bars and a distinct colour
// in each corner), which shows any flip, shift, channel swap or row-padding fault.
QImage testPattern(int width, int height);
