/*
 * Turns decoded frames into packed RGB24 images and into small stacked Y, Cb, Cr sample planes.
 * The RGB path picks matrix and range from the frame's tags, scales through a cached swscale
 * context, and goes through upright_ only when the picture must be rotated. The reduced path reads
 * 8-bit planar YUV directly and falls back to swscale for other layouts. Contexts and the buffer
 * are kept between calls without locking, so calls on one converter must not overlap.
 */
#include "platform/video/FrameConverter.h"

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <vector>

// sws_freeContext accepts null, so a converter that was never used is destroyed the same way.
FrameConverter::~FrameConverter()
{
    sws_freeContext(sws_);
    sws_freeContext(reduceSws_);
}

namespace {

// The YUVJ formats imply full range even when the range tag is unset; untagged YUV420P counts as
// limited.
bool isFullRange(const AVFrame *frame)
{
    if (frame->color_range == AVCOL_RANGE_JPEG)
        return true;
    switch (frame->format) {
    case AV_PIX_FMT_YUVJ420P:
    case AV_PIX_FMT_YUVJ422P:
    case AV_PIX_FMT_YUVJ444P:
    case AV_PIX_FMT_YUVJ440P:
    case AV_PIX_FMT_YUVJ411P:
        return true;
    default:
        return false;
    }
}

int swsColorspace(const AVFrame *frame)
{
    switch (frame->colorspace) {
    case AVCOL_SPC_BT709:
        return SWS_CS_ITU709;
    case AVCOL_SPC_FCC:
        return SWS_CS_FCC;
    case AVCOL_SPC_SMPTE240M:
        return SWS_CS_SMPTE240M;
    case AVCOL_SPC_BT2020_NCL:
    case AVCOL_SPC_BT2020_CL:
        return SWS_CS_BT2020;
    case AVCOL_SPC_BT470BG:
    case AVCOL_SPC_SMPTE170M:
        return SWS_CS_ITU601;
    default:
        // Untagged: what players assume, BT.709 for HD and BT.601 below.
        return frame->height >= 720 ? SWS_CS_ITU709 : SWS_CS_ITU601;
    }
}

// Copies a w x h RGB24 picture turned clockwise by quarterTurns into dst.
void turn(const uint8_t *src, int w, int h, int quarterTurns, QImage &dst)
{
    // Source rows are packed without padding, as convert lays out upright_; QImage may pad its
    // rows, hence scanLine for dst.
    const qsizetype srcStride = qsizetype(w) * 3;
    for (int y = 0; y < dst.height(); ++y) {
        uint8_t *out = dst.scanLine(y);
        for (int x = 0; x < dst.width(); ++x) {
            int sx = 0, sy = 0;
            // With w = 4, h = 2 and one turn, dst is 2 x 4 and its pixel (0, 0) reads source (0,
            // 1), the bottom left. A value of 0 would land in the default case, so convert handles
            // it beforehand.
            switch (quarterTurns) {
            case 1: // clockwise: the left column becomes the top row
                sx = y;
                sy = h - 1 - x;
                break;
            case 2:
                sx = w - 1 - x;
                sy = h - 1 - y;
                break;
            default: // counter-clockwise
                sx = w - 1 - y;
                sy = x;
                break;
            }
            const uint8_t *p = src + sy * srcStride + sx * 3;
            out[3 * x] = p[0];
            out[3 * x + 1] = p[1];
            out[3 * x + 2] = p[2];
        }
    }
}

} // namespace

bool FrameConverter::convert(const AVFrame *frame, int quarterTurns, QImage &image)
{
    const int w = frame->width;
    const int h = frame->height;
    if (w <= 0 || h <= 0 || frame->format < 0)
        return false;
    // Wraps any count into 0..3: 5 becomes 1 and -1 becomes 3.
    quarterTurns &= 3;
    const int fullRange = isFullRange(frame) ? 1 : 0;
    const int colorspace = swsColorspace(frame);
    SwsContext *ctx = sws_getCachedContext(sws_, w, h, AVPixelFormat(frame->format), w, h, AV_PIX_FMT_RGB24,
                                           SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (!ctx)
        return false;
    if (ctx != sws_ || lastFormat_ != frame->format || lastColorspace_ != colorspace || lastFullRange_ != fullRange) {
        sws_ = ctx;
        const int *coefficients = sws_getCoefficients(colorspace);
        // Output is full range (1); brightness 0 and contrast and saturation 1 << 16, which is 1.0
        // in 16.16 fixed point, leave the picture unadjusted.
        sws_setColorspaceDetails(sws_, coefficients, fullRange, sws_getCoefficients(SWS_CS_DEFAULT), 1, 0, 1 << 16,
                                 1 << 16);
        lastFormat_ = frame->format;
        lastColorspace_ = colorspace;
        lastFullRange_ = fullRange;
    }

    const QSize size = quarterTurns % 2 ? QSize(h, w) : QSize(w, h);
    if (image.size() != size || image.format() != QImage::Format_RGB888 || image.isDetached() == false)
        image = QImage(size, QImage::Format_RGB888);
    if (image.isNull())
        return false;

    if (quarterTurns == 0) {
        uint8_t *dst[4] = {image.bits(), nullptr, nullptr, nullptr};
        int dstStride[4] = {int(image.bytesPerLine()), 0, 0, 0};
        return sws_scale(sws_, frame->data, frame->linesize, 0, h, dst, dstStride) == h;
    }
    // resize keeps the capacity, so frames of a steady size reuse the buffer.
    upright_.resize(size_t(w) * h * 3);
    uint8_t *dst[4] = {upright_.data(), nullptr, nullptr, nullptr};
    int dstStride[4] = {w * 3, 0, 0, 0};
    if (sws_scale(sws_, frame->data, frame->linesize, 0, h, dst, dstStride) != h)
        return false;
    turn(upright_.data(), w, h, quarterTurns, image);
    return true;
}

namespace {

// Picks the samples of 8-bit planar YUV straight from the planes; false for any other layout.
bool sampleYuvPlanes(const AVFrame *frame, int outW, int outH, QImage &planes)
{
    const AVPixFmtDescriptor *desc = av_pix_fmt_desc_get(AVPixelFormat(frame->format));
    if (!desc || desc->nb_components < 3 || (desc->flags & (AV_PIX_FMT_FLAG_RGB | AV_PIX_FMT_FLAG_PAL))
        || !(desc->flags & AV_PIX_FMT_FLAG_PLANAR))
        return false;
    for (int c = 0; c < 3; ++c) {
        // Rejects interleaved chroma such as NV12, whose Cb and Cr share a plane, and deeper
        // samples; the loops below read one byte per sample.
        if (desc->comp[c].plane != c || desc->comp[c].depth != 8 || desc->comp[c].step != 1 || desc->comp[c].offset != 0)
            return false;
    }
    const int w = frame->width;
    const int h = frame->height;
    // Source columns at the cell centres, worked out once for all rows: 1920 to 160 gives 6, 18,
    // up to 1914, always below w.
    std::vector<int> columns(static_cast<size_t>(outW));
    for (int x = 0; x < outW; ++x)
        columns[size_t(x)] = int((qint64(2 * x + 1) * w) / (2 * outW));
    for (int c = 0; c < 3; ++c) {
        const int xShift = c ? desc->log2_chroma_w : 0;
        const int yShift = c ? desc->log2_chroma_h : 0;
        for (int y = 0; y < outH; ++y) {
            // The luma row is found first, then shifted to the chroma row: 1080 to 90 rows gives
            // row 6, and chroma row 3 in 4:2:0.
            const int sy = int((qint64(2 * y + 1) * h) / (2 * outH)) >> yShift;
            const uint8_t *in = frame->data[c] + qint64(sy) * frame->linesize[c];
            uchar *out = planes.scanLine(c * outH + y);
            for (int x = 0; x < outW; ++x)
                out[x] = in[columns[size_t(x)] >> xShift];
        }
    }
    return true;
}

} // namespace

bool FrameConverter::reduce(const AVFrame *frame, int width, QImage &planes)
{
    const int w = frame->width;
    const int h = frame->height;
    if (w <= 0 || h <= 0 || frame->format < 0 || width <= 0)
        return false;
    const int outW = std::min(width, w);
    // 1920 x 1080 at width 160 gives 90 rows, so planes is 160 x 270. The floor of 1 keeps very
    // wide frames from ending up with no rows.
    const int outH = std::max(1, int(qint64(h) * outW / w));
    if (planes.size() != QSize(outW, 3 * outH) || planes.format() != QImage::Format_Grayscale8 || !planes.isDetached())
        planes = QImage(outW, 3 * outH, QImage::Format_Grayscale8);
    if (planes.isNull())
        return false;
    if (sampleYuvPlanes(frame, outW, outH, planes))
        return true;
    // A context of its own, so alternating convert and reduce does not rebuild one each time.
    reduceSws_ = sws_getCachedContext(reduceSws_, w, h, AVPixelFormat(frame->format), outW, outH, AV_PIX_FMT_YUV444P,
                                      SWS_POINT, nullptr, nullptr, nullptr);
    if (!reduceSws_)
        return false;
    const int stride = int(planes.bytesPerLine());
    uint8_t *dst[4] = {planes.scanLine(0), planes.scanLine(outH), planes.scanLine(2 * outH), nullptr};
    int dstStride[4] = {stride, stride, stride, 0};
    // sws_scale returns the rows written, so success is outH here, not h.
    return sws_scale(reduceSws_, frame->data, frame->linesize, 0, h, dst, dstStride) == outH;
}
