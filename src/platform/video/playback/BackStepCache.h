#pragma once
// Decoded frames kept so that stepping back is as quick as stepping forward: one run of frames
// consecutive in display order (each the exact successor of the one before, as decoded), held as
// references to the decoder's planes, not as pictures, within a budget in bytes. The graph shows
// a frame of the run without decoding and refills the run further back in the background.
// Not thread-safe: the graph guards it with its mutex.

extern "C" {
#include <libavutil/frame.h>
}

#include <QtGlobal>

#include <deque>
#include <vector>

class BackStepCache {
public:
    struct Entry {
        AVFrame *frame = nullptr; // owned by the cache
        qint64 start = 0;         // the graph's relative units
        qint64 end = 0;
    };

    explicit BackStepCache(qsizetype budgetBytes);
    // Frames beyond a new budget go at the next change of the run.
    void setBudget(qsizetype budgetBytes) { budget_ = budgetBytes; }
    ~BackStepCache();
    BackStepCache(const BackStepCache &) = delete;
    BackStepCache &operator=(const BackStepCache &) = delete;

    void clear();
    bool empty() const { return run_.empty(); }
    qsizetype bytes() const { return bytes_; }
    qsizetype budget() const { return budget_; }
    // The memory one frame's planes take.
    static qsizetype FrameBytes(const AVFrame *frame);

    // The frame just before (forward false) or just after the one starting at start, when the run
    // holds both; null otherwise.
    const Entry *neighbour(qint64 start, bool forward) const;
    // How many frames of the run lie before the one starting at start (-1: not in the run).
    int framesBefore(qint64 start) const;
    // The start of the run's first frame; only when not empty.
    qint64 firstStart() const { return run_.front().start; }

    // Starts the run afresh with frames known to be consecutive (references taken).
    void reset(const std::vector<Entry> &frames);
    // Puts a stretch before the run: its last frame must be the run's first frame's predecessor.
    // Takes the frames over (the vector is left empty). Frames furthest from keep are dropped
    // first when the budget would be exceeded, but never keep itself.
    void prepend(std::vector<Entry> &frames, qint64 keep);
    // Adds frames after the run's last one.
    void append(const Entry &frame, qint64 keep);

    // How many frames of this size fit in the budget besides the ones before keep and a few
    // after it that the run holds; the room a refill may fill.
    int room(qint64 keep, qsizetype frameBytes) const;

private:
    void trim(qint64 keep);
    int indexOf(qint64 start) const;

    qsizetype budget_;
    qsizetype bytes_ = 0;
    std::deque<Entry> run_;
};
