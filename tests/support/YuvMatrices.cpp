/*
 * Inverts the luma equation Y = kr R + kg G + kb B, scaled by the sample spans.
 */
#include "YuvMatrices.h"

YuvMatrix standardMatrix(double kr, double kb, bool fullRange)
{
    const double kg = 1 - kr - kb;
    // Studio luma spans 219 << 8 = 56064, so white less black, (235 - 16) << 8, becomes 1.
    const double luma = fullRange ? 255 << 8 : 219 << 8, chroma = fullRange ? 255 << 8 : 224 << 8;
    YuvMatrix m;
    m.black = fullRange ? 0 : 16 << 8;
    m.luma = float(1 / luma);
    m.crToR = float(2 * (1 - kr) / chroma);
    m.cbToB = float(2 * (1 - kb) / chroma);
    m.crToG = float(-2 * (1 - kr) * kr / kg / chroma);
    m.cbToG = float(-2 * (1 - kb) * kb / kg / chroma);
    return m;
}
