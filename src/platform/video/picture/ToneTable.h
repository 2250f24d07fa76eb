#pragma once
// The whole HDR to SDR conversion of a Y'CbCr pixel (matrix, transfer, primaries, tone curve,
// output gamma) as one three-dimensional table, interpolated between its grid points.
//
// ToneMapper's per-pixel path costs a dozen table lookups and some forty floating-point
// operations; a 4K frame took half a second of processor time that way, and 1080p playback at
// 30 frames a second could not keep up beside the decoder. The table is built once per tone
// curve and matrix (some 280 000 exact evaluations); a pixel then costs four table reads and a
// weighted sum (tetrahedral interpolation), on average within half a level of the exact path.

#include <cstdint>
#include <vector>

#include "platform/video/picture/ToneMapper.h"

// Y'CbCr to R'G'B' on 16-bit samples (the decoded samples shifted up to 16 bits):
// R' = (Y - black) * luma + crToR * (Cr - 32768), and so on; 0 .. 1 within the RGB cube.
struct YuvMatrix {
    float black = 0, luma = 0;
    float crToR = 0, cbToB = 0, crToG = 0, cbToG = 0;
    bool operator==(const YuvMatrix &) const = default;
};

class ToneTable {
public:
    // Builds the table for mapper (configured) and matrix unless it is built for them already.
    void build(const ToneMapper &mapper, const YuvMatrix &matrix);

    // Maps width pixels given as rows of 16-bit Y, Cb and Cr samples to 8-bit RGB (3 bytes a
    // pixel) or 16-bit RGBX (QImage::Format_RGBX64). Const: threads may map rows at once.
    void mapRow(const uint16_t *y, const uint16_t *cb, const uint16_t *cr, uint8_t *out, int width) const;
    void mapRow(const uint16_t *y, const uint16_t *cb, const uint16_t *cr, uint16_t *out, int width) const;

private:
    bool built_ = false;
    ToneMapper::Setup setup_;
    YuvMatrix matrix_;
    int32_t luma_[3] = {0, 0, 0}; // where Y samples lie along the table: black, scale, origin
    uint32_t lumaPoints_ = 0;
    // Per grid point R, G, B and an unused fourth value, as 16-bit integers that interpolation
    // can multiply without overflow: 8-bit levels with 7 bits of fraction, and 15-bit samples.
    std::vector<int16_t> eightBit_;
    std::vector<int16_t> deep_;
    std::vector<uint32_t> packed_; // the 8-bit values in one word, for processors with AVX2
};
