#pragma once
// Deinterlacing of single decoded frames, one picture out for each frame in (never one per
// field), so the frame chosen for a time stays that frame. One instance per thread.

extern "C" {
#include <libavutil/frame.h>
}

#include "platform/video/picture/PictureOptions.h"

struct AVCodecParameters;
struct AVFilterGraph;

class Deinterlacer {
public:
    Deinterlacer();
    ~Deinterlacer();
    Deinterlacer(const Deinterlacer &) = delete;
    Deinterlacer &operator=(const Deinterlacer &) = delete;

    void setMode(DeinterlaceMode mode) { mode_ = mode; }
    // What the stream says of its fields (null: nothing). Its field order counts for frames
    // that carry no flag of their own, in formats whose decoder cannot tell.
    void setStream(const AVCodecParameters *parameters);

    // Whether frame is deinterlaced under the mode; topFirst then tells its first field.
    bool wants(const AVFrame *frame, bool *topFirst = nullptr) const;

    // Writes frame deinterlaced into out (unreferenced first) and returns true, or returns false
    // and leaves out alone when the frame is shown as it is. next is the frame after it in the
    // video, or null: with it, motion is told apart from detail (bwdif, fed the frame and its
    // successor, so the result depends on those two frames only, however the frame was
    // reached); without it (the last frame, a lone keyframe), the missing lines are traced
    // from the field kept (estdif).
    bool apply(const AVFrame *frame, const AVFrame *next, AVFrame *out);

private:
    bool run(const char *filter, bool topFirst, const AVFrame *frame, const AVFrame *next, AVFrame *out);

    DeinterlaceMode mode_ = DeinterlaceMode::Auto;
    int streamFieldOrder_ = 0; // AVFieldOrder of the stream
    bool decoderFlagsFrames_ = true;
};
