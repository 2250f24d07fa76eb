#include "platform/video/picture/Deinterlacer.h"

extern "C" {
#include <libavcodec/codec_par.h>
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavutil/pixdesc.h>
}

#include <cstdio>
#include <memory>

namespace {

// Decoders that flag every interlaced frame themselves: an unflagged frame of theirs is
// progressive, whatever the container says (soft-telecined film, or a broadcast that switches
// between progressive and interlaced pictures).
bool decoderFlagsFrames(AVCodecID codec)
{
    switch (codec) {
    case AV_CODEC_ID_MPEG1VIDEO:
    case AV_CODEC_ID_MPEG2VIDEO:
    case AV_CODEC_ID_H264:
    case AV_CODEC_ID_VC1:
    case AV_CODEC_ID_WMV3:
    case AV_CODEC_ID_MPEG4:
    case AV_CODEC_ID_DVVIDEO:
    case AV_CODEC_ID_PRORES:
        return true;
    default:
        return false;
    }
}

bool interlacedOrder(int fieldOrder)
{
    return fieldOrder == AV_FIELD_TT || fieldOrder == AV_FIELD_BB || fieldOrder == AV_FIELD_TB
        || fieldOrder == AV_FIELD_BT;
}

// The field shown first: TB is coded top first but shown bottom first, BT the other way round.
bool orderTopFirst(int fieldOrder)
{
    return fieldOrder == AV_FIELD_TT || fieldOrder == AV_FIELD_BT;
}

struct GraphDeleter {
    void operator()(AVFilterGraph *g) const { avfilter_graph_free(&g); }
};

bool sameShape(const AVFrame *a, const AVFrame *b)
{
    return a->width == b->width && a->height == b->height && a->format == b->format;
}

} // namespace

Deinterlacer::Deinterlacer() = default;
Deinterlacer::~Deinterlacer() = default;

void Deinterlacer::setStream(const AVCodecParameters *parameters)
{
    streamFieldOrder_ = parameters ? parameters->field_order : AV_FIELD_UNKNOWN;
    decoderFlagsFrames_ = parameters ? decoderFlagsFrames(parameters->codec_id) : true;
}

bool Deinterlacer::wants(const AVFrame *frame, bool *topFirst) const
{
    bool top = true;
    bool interlaced = false;
    if (frame->interlaced_frame) {
        interlaced = true;
        top = frame->top_field_first;
    } else if (!decoderFlagsFrames_ && frame->repeat_pict == 0 && interlacedOrder(streamFieldOrder_)) {
        interlaced = true;
        top = orderTopFirst(streamFieldOrder_);
    } else if (interlacedOrder(streamFieldOrder_)) {
        top = orderTopFirst(streamFieldOrder_); // what Always assumes of an unflagged frame
    }
    if (topFirst)
        *topFirst = top;
    switch (mode_) {
    case DeinterlaceMode::Never:
        return false;
    case DeinterlaceMode::Always:
        return true;
    case DeinterlaceMode::Auto:
    default:
        return interlaced;
    }
}

bool Deinterlacer::apply(const AVFrame *frame, const AVFrame *next, AVFrame *out)
{
    bool topFirst = true;
    if (!frame || frame->width < 3 || frame->height < 3 || !wants(frame, &topFirst))
        return false;
    if (next && (!next->buf[0] || !sameShape(frame, next)))
        next = nullptr;
    return run(next ? "bwdif" : "estdif", topFirst, frame, next, out);
}

bool Deinterlacer::run(const char *filter, bool topFirst, const AVFrame *frame, const AVFrame *next, AVFrame *out)
{
    // A graph of its own for every picture: the filters keep the frames they were given, and a
    // fresh one makes the result depend on this frame and its successor only.
    std::unique_ptr<AVFilterGraph, GraphDeleter> graph(avfilter_graph_alloc());
    if (!graph)
        return false;
    char source[256];
    const AVRational sar = frame->sample_aspect_ratio.num > 0 ? frame->sample_aspect_ratio : AVRational{1, 1};
    std::snprintf(source, sizeof source, "video_size=%dx%d:pix_fmt=%d:time_base=1/1:pixel_aspect=%d/%d",
                  frame->width, frame->height, frame->format, sar.num, sar.den);
    // mode 0: one picture for each frame; parity 0 top field first, 1 bottom; deint 0: every
    // frame given (whether it is deinterlaced was decided here). The same numbers for both filters.
    char options[64];
    std::snprintf(options, sizeof options, "mode=0:parity=%d:deint=0", topFirst ? 0 : 1);
    AVFilterContext *src = nullptr, *deint = nullptr, *sink = nullptr;
    if (avfilter_graph_create_filter(&src, avfilter_get_by_name("buffer"), "in", source, nullptr, graph.get()) < 0
        || avfilter_graph_create_filter(&deint, avfilter_get_by_name(filter), "deinterlace", options, nullptr,
                                        graph.get())
            < 0
        || avfilter_graph_create_filter(&sink, avfilter_get_by_name("buffersink"), "out", nullptr, nullptr,
                                        graph.get())
            < 0
        || avfilter_link(src, 0, deint, 0) < 0 || avfilter_link(deint, 0, sink, 0) < 0
        || avfilter_graph_config(graph.get(), nullptr) < 0)
        return false;

    auto feed = [&](const AVFrame *f, int64_t pts) {
        AVFrame *copy = av_frame_clone(f);
        if (!copy)
            return false;
        copy->pts = pts;
        const int ret = av_buffersrc_add_frame(src, copy); // takes the reference
        av_frame_free(&copy);
        return ret >= 0;
    };
    if (!feed(frame, 0) || (next && !feed(next, 1)))
        return false;
    AVFrame *result = av_frame_alloc();
    int ret = av_buffersink_get_frame(sink, result);
    if (ret == AVERROR(EAGAIN)) {
        // A filter that holds its first frame back gives it up at the end of the input.
        ret = av_buffersrc_add_frame(src, nullptr);
        if (ret >= 0)
            ret = av_buffersink_get_frame(sink, result);
    }
    if (ret < 0) {
        av_frame_free(&result);
        return false;
    }
    av_frame_unref(out);
    av_frame_move_ref(out, result);
    av_frame_free(&result);
    // The frame's own time and tags travel on; it is no longer interlaced.
    out->pts = frame->pts;
    out->pkt_dts = frame->pkt_dts;
    out->best_effort_timestamp = frame->best_effort_timestamp;
    out->interlaced_frame = 0;
    return true;
}
