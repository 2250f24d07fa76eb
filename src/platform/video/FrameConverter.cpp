#include "platform/video/FrameConverter.h"

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixdesc.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <QThread>

#include <algorithm>

FrameConverter::~FrameConverter()
{
    sws_freeContext(sws_);
    av_frame_free(&target_);
}

namespace {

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
    const qsizetype srcStride = qsizetype(w) * 3;
    for (int y = 0; y < dst.height(); ++y) {
        uint8_t *out = dst.scanLine(y);
        for (int x = 0; x < dst.width(); ++x) {
            int sx = 0, sy = 0;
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

namespace {

// Pictures smaller than this are converted on one thread: more would cost more than they save.
constexpr qint64 kThreadedFromPixels = 1280 * 720;
constexpr int kMaxThreads = 4;

void keepPixels(void *, uint8_t *)
{
    // The pixels belong to the QImage.
}

} // namespace

bool FrameConverter::prepare(const AVFrame *frame)
{
    const int w = frame->width;
    const int h = frame->height;
    const int fullRange = isFullRange(frame) ? 1 : 0;
    const int colorspace = swsColorspace(frame);
    if (sws_ && w == lastWidth_ && h == lastHeight_ && frame->format == lastFormat_ && colorspace == lastColorspace_
        && fullRange == lastFullRange_)
        return true;
    sws_freeContext(sws_);
    lastFormat_ = -1;
    sws_ = sws_alloc_context();
    if (!sws_)
        return false;
    const int threads = qint64(w) * h >= kThreadedFromPixels ? std::clamp(QThread::idealThreadCount(), 1, kMaxThreads) : 1;
    av_opt_set_int(sws_, "srcw", w, 0);
    av_opt_set_int(sws_, "srch", h, 0);
    av_opt_set_int(sws_, "src_format", frame->format, 0);
    av_opt_set_int(sws_, "dstw", w, 0);
    av_opt_set_int(sws_, "dsth", h, 0);
    av_opt_set_int(sws_, "dst_format", AV_PIX_FMT_RGB24, 0);
    av_opt_set_int(sws_, "sws_flags", SWS_BILINEAR, 0);
    av_opt_set_int(sws_, "threads", threads, 0);
    if (sws_init_context(sws_, nullptr, nullptr) < 0) {
        sws_freeContext(sws_);
        sws_ = nullptr;
        return false;
    }
    const int *coefficients = sws_getCoefficients(colorspace);
    sws_setColorspaceDetails(sws_, coefficients, fullRange, sws_getCoefficients(SWS_CS_DEFAULT), 1, 0, 1 << 16, 1 << 16);
    lastWidth_ = w;
    lastHeight_ = h;
    lastFormat_ = frame->format;
    lastColorspace_ = colorspace;
    lastFullRange_ = fullRange;
    return true;
}

bool FrameConverter::convert(const AVFrame *frame, int quarterTurns, QImage &image)
{
    const int w = frame->width;
    const int h = frame->height;
    if (w <= 0 || h <= 0 || frame->format < 0)
        return false;
    quarterTurns &= 3;
    if (!prepare(frame))
        return false;

    const QSize size = quarterTurns % 2 ? QSize(h, w) : QSize(w, h);
    if (image.size() != size || image.format() != QImage::Format_RGB888 || image.isDetached() == false)
        image = QImage(size, QImage::Format_RGB888);
    if (image.isNull())
        return false;

    uint8_t *pixels = image.bits();
    int stride = int(image.bytesPerLine());
    qsizetype bytes = image.sizeInBytes();
    if (quarterTurns != 0) {
        upright_.resize(size_t(w) * h * 3);
        pixels = upright_.data();
        stride = w * 3;
        bytes = qsizetype(upright_.size());
    }
    // sws_scale_frame is the call that spreads the work over the context's threads; it writes
    // into a frame, so the frame is made to point at our pixels.
    if (!target_ && !(target_ = av_frame_alloc()))
        return false;
    target_->format = AV_PIX_FMT_RGB24;
    target_->width = w;
    target_->height = h;
    target_->data[0] = pixels;
    target_->linesize[0] = stride;
    target_->buf[0] = av_buffer_create(pixels, size_t(bytes), keepPixels, nullptr, 0);
    if (!target_->buf[0])
        return false;
    const int result = sws_scale_frame(sws_, target_, frame);
    av_frame_unref(target_);
    if (result < 0)
        return false;
    if (quarterTurns != 0)
        turn(upright_.data(), w, h, quarterTurns, image);
    return true;
}
