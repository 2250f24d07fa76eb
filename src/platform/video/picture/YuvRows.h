#pragma once
// Rows of a planar Y'CbCr frame at full resolution, as 16-bit samples: the chroma upsampled
// (bilinear, placed as the frame's chroma location says) and every sample shifted up to 16 bits.
// What libswscale does for YUV444P16 output, without its single thread and its generic filters:
// each row on its own, so rows can be read by several threads at once.

#include <cstdint>
#include <vector>

struct AVFrame;

class YuvRows {
public:
    // Planar Y'CbCr of 8 to 16 bits in native byte order, chroma at full or half width and full
    // or half height (4:4:4, 4:2:2, 4:2:0, 4:4:0).
    static bool supports(const AVFrame *frame);

    // frame must be supported and outlive the reader. One reader per thread.
    explicit YuvRows(const AVFrame *frame);

    // Row y as frame->width samples of Y, Cb and Cr.
    void read(int y, uint16_t *luma, uint16_t *cb, uint16_t *cr);

private:
    template <typename Sample, typename Sum> void readAs(int y, uint16_t *luma, uint16_t *cb, uint16_t *cr);
    template <typename Sample, typename Sum> void chromaRow(int plane, int y, uint16_t *out);

    const AVFrame *frame_;
    int width_ = 0;
    int height_ = 0;
    int chromaWidth_ = 0;
    int chromaHeight_ = 0;
    bool halfWidth_ = false;
    bool halfHeight_ = false;
    bool centredColumns_ = false; // chroma between two luma columns, not on the left one
    bool centredRows_ = true;     // chroma between two luma rows, not on the upper one
    int shift_ = 0;               // up to 16 bits
    bool wide_ = false;           // two bytes a sample
    // A row of chroma at luma height before widening, with an edge value on either side: sums
    // of samples of up to 12 bits, or of more.
    std::vector<uint16_t> narrowBlend_;
    std::vector<uint32_t> wideBlend_;
};
