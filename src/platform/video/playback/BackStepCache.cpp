/*
 * Holds a run of frames in ascending start order and finds them by exact start time with a binary
 * search. bytes_ is adjusted with every frame added or removed, and append() and prepend() finish
 * with trim(), which drops frames from either end until the budget is met. reset() and append()
 * take references of their own, whereas prepend() takes over the caller's.
 */
#include "platform/video/playback/BackStepCache.h"

#include <algorithm>

namespace {

// Frames after the one kept that survive a trim: a step or two forward after stepping back is
// served from here (the graph's queue holds the ones after them).
constexpr int kKeepAfter = 8;

} // namespace

BackStepCache::BackStepCache(qsizetype budgetBytes) : budget_(budgetBytes) {}

BackStepCache::~BackStepCache()
{
    clear();
}

void BackStepCache::clear()
{
    for (Entry &e : run_)
        av_frame_free(&e.frame);
    run_.clear();
    bytes_ = 0;
}

// Sums whole buffers, padding included, rather than visible pixels.
qsizetype BackStepCache::FrameBytes(const AVFrame *frame)
{
    qsizetype bytes = 0;
    for (const AVBufferRef *buf : frame->buf)
        if (buf)
            bytes += qsizetype(buf->size);
    return bytes;
}

int BackStepCache::indexOf(qint64 start) const
{
    const auto it = std::lower_bound(run_.begin(), run_.end(), start,
                                     [](const Entry &e, qint64 s) { return e.start < s; });
    return it != run_.end() && it->start == start ? int(it - run_.begin()) : -1;
}

const BackStepCache::Entry *BackStepCache::neighbour(qint64 start, bool forward) const
{
    const int i = indexOf(start);
    if (i < 0)
        return nullptr;
    const int j = forward ? i + 1 : i - 1;
    return j >= 0 && j < int(run_.size()) ? &run_[size_t(j)] : nullptr;
}

int BackStepCache::framesBefore(qint64 start) const
{
    return indexOf(start);
}

void BackStepCache::reset(const std::vector<Entry> &frames)
{
    clear();
    for (const Entry &e : frames) {
        AVFrame *f = av_frame_clone(e.frame);
        // A missing frame would break the succession, so the run is given up entirely.
        if (!f) {
            clear();
            return;
        }
        run_.push_back({f, e.start, e.end});
        bytes_ += FrameBytes(f);
    }
}

void BackStepCache::prepend(std::vector<Entry> &frames, qint64 keep)
{
    // Walked backwards, as each push_front() goes before the last: B, then A, gives A, B, run.
    for (auto it = frames.rbegin(); it != frames.rend(); ++it) {
        run_.push_front(*it);
        bytes_ += FrameBytes(it->frame);
    }
    frames.clear();
    trim(keep);
}

void BackStepCache::append(const Entry &frame, qint64 keep)
{
    AVFrame *f = av_frame_clone(frame.frame);
    if (!f)
        return;
    run_.push_back({f, frame.start, frame.end});
    bytes_ += FrameBytes(f);
    trim(keep);
}

int BackStepCache::room(qint64 keep, qsizetype frameBytes) const
{
    const int i = indexOf(keep);
    if (i < 0 || frameBytes <= 0)
        return 0;
    // With a budget of 30 frames and keep at index 5 of 20, 8 of the 14 later frames count,
    // leaving 30 - 5 - 1 - 8 = 16.
    const int after = std::min(kKeepAfter, int(run_.size()) - 1 - i);
    return std::max(0, int(budget_ / frameBytes) - i - 1 - after);
}

void BackStepCache::trim(qint64 keep)
{
    while (bytes_ > budget_ && run_.size() > 1) {
        // Looked up anew each pass, since removing the front shifts it. With 12 frames and keep at
        // index 2, 9 follow: the last goes first, then the front ones until keep leads, then the
        // last again.
        const int i = indexOf(keep);
        const int after = i < 0 ? 0 : int(run_.size()) - 1 - i;
        // The frames the user has stepped back over go first, beyond the few kept; then the
        // earliest ones, which are the furthest away.
        Entry &e = (i < 0 || after > kKeepAfter || i == 0) && run_.back().start != keep ? run_.back() : run_.front();
        // Must come before the free, which empties the frame being measured.
        bytes_ -= FrameBytes(e.frame);
        av_frame_free(&e.frame);
        if (&e == &run_.back())
            run_.pop_back();
        else
            run_.pop_front();
    }
}
