#include "platform/video/picture/YuvRows.h"

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixdesc.h>
}

#include <algorithm>
#include <cstddef>

bool YuvRows::supports(const AVFrame *frame)
{
    const AVPixFmtDescriptor *desc = av_pix_fmt_desc_get(AVPixelFormat(frame->format));
    if (!desc || desc->nb_components < 3 || !(desc->flags & AV_PIX_FMT_FLAG_PLANAR)
        || (desc->flags & (AV_PIX_FMT_FLAG_RGB | AV_PIX_FMT_FLAG_PAL | AV_PIX_FMT_FLAG_BITSTREAM | AV_PIX_FMT_FLAG_FLOAT
                           | AV_PIX_FMT_FLAG_BAYER))
        || desc->log2_chroma_w > 1 || desc->log2_chroma_h > 1)
        return false;
    const int depth = desc->comp[0].depth;
    const int bytes = depth > 8 ? 2 : 1;
    if (depth < 8 || depth > 16 || (bytes == 2 && (desc->flags & AV_PIX_FMT_FLAG_BE) != (AV_HAVE_BIGENDIAN ? AV_PIX_FMT_FLAG_BE : 0)))
        return false;
    for (int c = 0; c < 3; ++c) {
        const AVComponentDescriptor &comp = desc->comp[c];
        if (comp.plane != c || comp.step != bytes || comp.offset != 0 || comp.shift != 0 || comp.depth != depth
            || !frame->data[c])
            return false;
    }
    return true;
}

YuvRows::YuvRows(const AVFrame *frame)
    : frame_(frame), width_(frame->width), height_(frame->height)
{
    const AVPixFmtDescriptor *desc = av_pix_fmt_desc_get(AVPixelFormat(frame->format));
    halfWidth_ = desc->log2_chroma_w == 1;
    halfHeight_ = desc->log2_chroma_h == 1;
    chromaWidth_ = AV_CEIL_RSHIFT(width_, desc->log2_chroma_w);
    chromaHeight_ = AV_CEIL_RSHIFT(height_, desc->log2_chroma_h);
    shift_ = 16 - desc->comp[0].depth;
    wide_ = desc->comp[0].depth > 8;
    switch (frame->chroma_location) {
    case AVCHROMA_LOC_CENTER:
        centredColumns_ = true;
        break;
    case AVCHROMA_LOC_TOPLEFT:
        centredRows_ = false;
        break;
    case AVCHROMA_LOC_TOP:
        centredColumns_ = true;
        centredRows_ = false;
        break;
    default:
        // Left, unspecified (read as left, as decoders and players do) and the rare bottom ones
        // (taken as between the rows: half a row off at most).
        break;
    }
    if (shift_ >= 4)
        narrowBlend_.resize(size_t(chromaWidth_) + 2);
    else
        wideBlend_.resize(size_t(chromaWidth_) + 2);
}

void YuvRows::read(int y, uint16_t *luma, uint16_t *cb, uint16_t *cr)
{
    // Sums of up to 16 samples of 12 bits still fit in 16 bits: twice the lanes a vector holds.
    if (!wide_)
        readAs<uint8_t, uint16_t>(y, luma, cb, cr);
    else if (shift_ >= 4)
        readAs<uint16_t, uint16_t>(y, luma, cb, cr);
    else
        readAs<uint16_t, uint32_t>(y, luma, cb, cr);
}

template <typename Sample, typename Sum> void YuvRows::readAs(int y, uint16_t *luma, uint16_t *cb, uint16_t *cr)
{
    // Members copied to locals: the stores through the rows could alias them, which would keep
    // the compiler from vectorising the loops.
    const auto *in = reinterpret_cast<const Sample *>(frame_->data[0] + std::ptrdiff_t(y) * frame_->linesize[0]);
    const int width = width_;
    const uint16_t factor = uint16_t(1 << shift_); // a multiplication: see chromaRow
    for (int x = 0; x < width; ++x)
        luma[x] = uint16_t(in[x] * factor);
    chromaRow<Sample, Sum>(1, y, cb);
    chromaRow<Sample, Sum>(2, y, cr);
}

template <typename Sample, typename Sum> void YuvRows::chromaRow(int plane, int y, uint16_t *out)
{
    const auto row = [this, plane](int j) {
        return reinterpret_cast<const Sample *>(frame_->data[plane] + std::ptrdiff_t(std::clamp(j, 0, chromaHeight_ - 1)) * frame_->linesize[plane]);
    };
    // Vertically first, into a blend row, scaled by 4; a copy of the first and the last value on
    // either side, for the neighbours of the edge columns.
    Sum *blend = 1 + [this] {
        if constexpr (sizeof(Sum) == 2)
            return narrowBlend_.data();
        else
            return wideBlend_.data();
    }();
    const int chromaWidth = chromaWidth_, width = width_, shift = shift_;
    if (!halfHeight_) {
        const Sample *a = row(y);
        for (int i = 0; i < chromaWidth; ++i)
            blend[i] = Sum(a[i] << 2);
    } else if (centredRows_) {
        // Chroma row j lies between luma rows 2j and 2j + 1: a quarter of the way to its neighbour.
        const Sample *a = row(y >> 1);
        const Sample *b = row(y & 1 ? (y >> 1) + 1 : (y >> 1) - 1);
        for (int i = 0; i < chromaWidth; ++i)
            blend[i] = Sum(3 * Sum(a[i]) + b[i]);
    } else {
        const Sample *a = row(y >> 1);
        const Sample *b = row((y + 1) >> 1);
        for (int i = 0; i < chromaWidth; ++i)
            blend[i] = Sum((Sum(a[i]) + b[i]) << 1);
    }
    blend[-1] = blend[0];
    blend[chromaWidth] = blend[chromaWidth - 1];

    // Then across, widened to 16 bits: a sum scaled by 2^k to a sample shifted up by shift.
    // Narrow sums have shift >= k, so the division is exact.
    // (Narrow ones multiplied: a shift by a variable count would be done in 32-bit lanes.)
    const uint16_t factor[5] = {uint16_t(1 << std::max(shift, 0)), uint16_t(1 << std::max(shift - 1, 0)),
                                uint16_t(1 << std::max(shift - 2, 0)), uint16_t(1 << std::max(shift - 3, 0)),
                                uint16_t(1 << std::max(shift - 4, 0))};
    const auto widen = [shift, &factor](Sum v, int k) {
        if constexpr (sizeof(Sum) == 2)
            return uint16_t(v * factor[k]);
        else
            return uint16_t(((v << shift) + (1u << k >> 1)) >> k);
    };
    if (!halfWidth_) {
        for (int x = 0; x < width; ++x)
            out[x] = widen(blend[x], 2);
    } else if (!centredColumns_) {
        // On the left luma column of each pair: the right one lies halfway to the next.
        const int pairs = width >> 1;
        for (int i = 0; i < pairs; ++i) {
            out[2 * i] = widen(Sum(blend[i] << 1), 3);
            out[2 * i + 1] = widen(Sum(blend[i] + blend[i + 1]), 3);
        }
        if (width & 1)
            out[width - 1] = widen(Sum(blend[pairs] << 1), 3);
    } else {
        // Between the two: a quarter of the way to the neighbour on each side.
        const int pairs = width >> 1;
        for (int i = 0; i < pairs; ++i) {
            out[2 * i] = widen(Sum(3 * blend[i] + blend[i - 1]), 4);
            out[2 * i + 1] = widen(Sum(3 * blend[i] + blend[i + 1]), 4);
        }
        if (width & 1)
            out[width - 1] = widen(Sum(3 * blend[pairs] + blend[pairs - 1]), 4);
    }
}
