// How MediaSource times the frames it decodes, the rules for untidy containers included: frames
// without a timestamp counted on from the one before (or from their packet's time after a seek),
// and reference pictures without times (long-GOP camera files) held back until the B pictures
// around them tell their times.
#include "platform/video/source/MediaSource.h"

int64_t MediaSource::frameTs(const AVFrame *frame)
{
    int64_t ts = frame->best_effort_timestamp;
    if (ts == AV_NOPTS_VALUE)
        ts = frame->pts;
    if (ts == AV_NOPTS_VALUE && nextGuessTs_ != AV_NOPTS_VALUE)
        ts = nextGuessTs_;
    if (ts == AV_NOPTS_VALUE && firstPacketTs_ != AV_NOPTS_VALUE)
        ts = firstPacketTs_ + packetToFrameOffset_; // the first picture after a seek: its packet's time
    if (ts == AV_NOPTS_VALUE)
        ts = originTs_;
    nextGuessTs_ = ts + (frame->pkt_duration > 0 ? frame->pkt_duration : frameDurationTs_);
    return ts;
}

int64_t MediaSource::shownFor(const AVFrame *frame) const
{
    return frame->pkt_duration > 0 ? frame->pkt_duration : frameDurationTs_;
}

bool MediaSource::placeFrame(AVFrame *out)
{
    const int64_t own = out->pts; // the presentation time its packet carried
    const bool bPicture = out->pict_type == AV_PICTURE_TYPE_B;
    // Decided by the first pictures: a stray reference picture without a time later on (MPEG
    // program streams have a few) must not change how frames are timed halfway through.
    if (!timingSettled_ && bPicture && own != AV_NOPTS_VALUE)
        sawTimedB_ = true;
    else if (!timingSettled_ && !bPicture && own == AV_NOPTS_VALUE)
        sawUntimedRef_ = true;
    if (!countFromB()) {
        out->pts = frameTs(out);
        return true;
    }
    const int64_t trusted = bPicture ? own : AV_NOPTS_VALUE;
    if (trusted == AV_NOPTS_VALUE && nextGuessTs_ == AV_NOPTS_VALUE) {
        // The first picture after a seek, before any B picture: the ones after it tell its time.
        // A stretch without B pictures is not waited out for long.
        held_.emplace_back(av_frame_alloc());
        av_frame_move_ref(held_.back().get(), out);
        return held_.size() >= 32 && takeReady(out, true);
    }
    if (trusted == AV_NOPTS_VALUE) {
        out->pts = nextGuessTs_;
    } else {
        out->pts = trusted;
        int64_t t = trusted;
        for (auto it = held_.rbegin(); it != held_.rend(); ++it) {
            t -= shownFor(it->get());
            (*it)->pts = t;
        }
    }
    nextGuessTs_ = out->pts + shownFor(out);
    if (held_.empty())
        return true;
    while (!held_.empty()) {
        ready_.push_back(std::move(held_.front()));
        held_.pop_front();
    }
    ready_.emplace_back(av_frame_alloc());
    av_frame_move_ref(ready_.back().get(), out);
    return takeReady(out, false);
}

bool MediaSource::takeReady(AVFrame *out, bool atEnd)
{
    if (ready_.empty() && atEnd && !held_.empty()) {
        // No B picture came: the first held one keeps the decoder's guess, the rest count on.
        int64_t t = frameTs(held_.front().get());
        for (auto &f : held_) {
            f->pts = t;
            t += shownFor(f.get());
        }
        nextGuessTs_ = t;
        ready_.swap(held_);
    }
    if (ready_.empty())
        return false;
    av_frame_unref(out);
    av_frame_move_ref(out, ready_.front().get());
    ready_.pop_front();
    return true;
}

void MediaSource::dropHeld()
{
    held_.clear();
    ready_.clear();
}

void MediaSource::keepFirstFrame(FramePtr frame)
{
    // A stream that starts on pictures that are not keyframes, or damaged ones, or whose times
    // are made up or shifted, gives its first frame otherwise after a seek to the start.
    if (frame->key_frame && frame->pict_type == AV_PICTURE_TYPE_I && !frame->decode_error_flags
        && !(frame->flags & AV_FRAME_FLAG_CORRUPT) && !countFromB() && packetToFrameOffset_ == 0
        && frame->best_effort_timestamp == originTs_) {
        frame->pts = originTs_;
        firstFrame_ = std::move(frame);
    }
}

bool MediaSource::takeFirstFrame(AVFrame *out)
{
    if (!firstFrame_)
        return false;
    av_frame_move_ref(out, firstFrame_.get());
    firstFrame_.reset();
    return true;
}
