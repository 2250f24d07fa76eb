#pragma once
// The steps a decoded frame goes through before it is converted to RGB: deinterlacing, then
// the display shape. Both work on the stored picture, so a turn for the rotation metadata comes
// after them. One instance per thread.

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/rational.h>
}

#include "platform/video/picture/Deinterlacer.h"
#include "platform/video/picture/PictureOptions.h"

struct AVStream;
struct SwsContext;

// The size a picture of width x height stored pixels is shown at, for its sample aspect: wider
// when the samples are wide, taller when they are narrow (so no stored pixel is lost), rounded to
// the nearest pixel. An unknown or 1:1 aspect, or a side that would exceed maxSide, keeps the
// stored size.
struct DisplaySize {
    int width = 0;
    int height = 0;
};
DisplaySize DisplaySizeOf(int width, int height, AVRational sampleAspect, int maxSide = 16384);

class FramePreparer {
public:
    FramePreparer() = default;
    ~FramePreparer();
    FramePreparer(const FramePreparer &) = delete;
    FramePreparer &operator=(const FramePreparer &) = delete;

    void setOptions(const PictureOptions &options);
    // The stream the frames come from (null: nothing known of it); its sample aspect wins over
    // the frames' own, as the container usually knows better.
    void setStream(const AVStream *stream);

    // The frame to convert: frame itself when nothing applies, else a picture of the preparer's
    // own, valid until the next call. next is the frame after it in the video, or null.
    const AVFrame *prepare(const AVFrame *frame, const AVFrame *next);

private:
    bool widen(const AVFrame *frame, AVFrame *out);

    PictureOptions options_;
    AVRational streamAspect_{0, 1};
    Deinterlacer deinterlacer_;
    AVFrame *deinterlaced_ = nullptr;
    AVFrame *widened_ = nullptr;
    SwsContext *sws_ = nullptr;
};
