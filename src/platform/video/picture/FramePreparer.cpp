/*
 * Runs a frame through deinterlacing and then a rescale to square pixels, each step handing on its
 * own frame or, when it does nothing or fails, the picture it was given. The two output frames and
 * the scaler context are kept between calls and reused. Options and stream details set beforehand
 * decide which steps apply and which aspect counts.
 */
#include "platform/video/picture/FramePreparer.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include <cmath>

// Only one side ever grows: 720x576 at 16:11 gives 720 * 16 / 11 = 1047.27, so 1047x576, while
// 720x480 at 8:9 gives 720x540.
DisplaySize DisplaySizeOf(int width, int height, AVRational sampleAspect, int maxSide)
{
    DisplaySize size{width, height};
    if (width <= 0 || height <= 0 || sampleAspect.num <= 0 || sampleAspect.den <= 0)
        return size;
    av_reduce(&sampleAspect.num, &sampleAspect.den, sampleAspect.num, sampleAspect.den, INT_MAX);
    if (sampleAspect.num == sampleAspect.den)
        return size;
    // Held in 64 bits until the limit check, as an extreme aspect can give a side beyond int.
    int64_t side = 0;
    if (sampleAspect.num > sampleAspect.den)
        side = av_rescale_rnd(width, sampleAspect.num, sampleAspect.den, AV_ROUND_NEAR_INF);
    else
        side = av_rescale_rnd(height, sampleAspect.den, sampleAspect.num, AV_ROUND_NEAR_INF);
    // A damaged header's aspect must not ask for a picture of gigabytes.
    if (side <= 0 || side > maxSide)
        return size;
    if (sampleAspect.num > sampleAspect.den)
        size.width = int(side);
    else
        size.height = int(side);
    return size;
}

FramePreparer::~FramePreparer()
{
    av_frame_free(&deinterlaced_);
    av_frame_free(&widened_);
    sws_freeContext(sws_);
}

void FramePreparer::setOptions(const PictureOptions &options)
{
    options_ = options;
    deinterlacer_.setMode(options.deinterlace);
}

void FramePreparer::setStream(const AVStream *stream)
{
    deinterlacer_.setStream(stream ? stream->codecpar : nullptr);
    // 0:1 counts as unset, so widen falls back on the aspect the frame carries.
    streamAspect_ = stream ? stream->sample_aspect_ratio : AVRational{0, 1};
}

const AVFrame *FramePreparer::prepare(const AVFrame *frame, const AVFrame *next)
{
    const AVFrame *picture = frame;
    if (!deinterlaced_)
        deinterlaced_ = av_frame_alloc();
    if (deinterlaced_ && deinterlacer_.apply(frame, next, deinterlaced_))
        picture = deinterlaced_;
    if (options_.displayAspect) {
        if (!widened_)
            widened_ = av_frame_alloc();
        if (widened_ && widen(picture, widened_))
            picture = widened_;
    }
    return picture;
}

bool FramePreparer::widen(const AVFrame *frame, AVFrame *out)
{
    const AVRational aspect = streamAspect_.num > 0 && streamAspect_.den > 0 ? streamAspect_ : frame->sample_aspect_ratio;
    const DisplaySize size = DisplaySizeOf(frame->width, frame->height, aspect);
    if (size.width == frame->width && size.height == frame->height)
        return false;
    // Frees the old context and returns another when size or format changes, so the result must
    // replace sws_.
    sws_ = sws_getCachedContext(sws_, frame->width, frame->height, AVPixelFormat(frame->format), size.width,
                                size.height, AVPixelFormat(frame->format), SWS_BICUBIC | SWS_ACCURATE_RND, nullptr,
                                nullptr, nullptr);
    if (!sws_)
        return false;
    // Drops the previous picture's buffers and fields before new ones are allocated.
    av_frame_unref(out);
    out->width = size.width;
    out->height = size.height;
    out->format = frame->format;
    if (av_frame_get_buffer(out, 0) < 0)
        return false;
    if (sws_scale(sws_, frame->data, frame->linesize, 0, frame->height, out->data, out->linesize) != size.height) {
        av_frame_unref(out);
        return false;
    }
    av_frame_copy_props(out, frame);
    // Must follow the property copy, which brings over the source's aspect; the pixels are square
    // now.
    out->sample_aspect_ratio = AVRational{1, 1};
    return true;
}
