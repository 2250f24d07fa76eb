#pragma once
// Rows of 8-bit planar Y'CbCr (4:2:0 and 4:2:2, the layouts decoders give) as 24-bit RGB.
//
// What libswscale's unscaled conversion does for these layouts (each chroma sample stands for the
// pixels it covers, integer arithmetic), at a fraction of its cost: 4K playback at 60 frames a
// second spent a third of its processor time in libswscale beside the decoder. Sixteen pixels at
// a time where the processor has AVX2; the plain path computes the very same values.

#include <cstdint>

#include "platform/video/picture/ToneTable.h" // YuvMatrix

struct AVFrame;

class RgbRows {
public:
    // 8-bit planar Y'CbCr, chroma at half width and full or half height.
    static bool supports(const AVFrame *frame);

    // frame must be supported and outlive the rows; matrix as for 16-bit samples (FrameConverter).
    RgbRows(const AVFrame *frame, const YuvMatrix &matrix);

    // Row y as frame->width pixels of R, G, B into out. Const: threads may convert rows at once.
    void convert(int y, uint8_t *out) const;

    // The coefficients, in units the arithmetic uses (see RgbRows.cpp).
    struct Coefficients {
        int16_t black = 0;
        int16_t luma = 0, crToR = 0, cbToB = 0, crToG = 0, cbToG = 0;
    };

private:
    const AVFrame *frame_;
    int chromaRowShift_ = 1;
    Coefficients k_;
};
