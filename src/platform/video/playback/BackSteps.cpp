// Stepping back as quickly as forward. A step back on a long GOP has to decode from the keyframe
// before the frame; done for every step, holding the key down shows next to nothing. So the
// frames before the one shown are kept (BackStepCache) and handed out one per step, and while
// they last the decoder thread decodes the stretch before them, from its keyframe, once.
#include "platform/video/playback/VideoGraphPrivate.h"

bool VideoGraphPrivate::stepBackFromCache()
{
    // As stepFromQueue: only while paused and without sound, whose flush belongs to the decoder
    // thread (which then serves the step from the frames kept all the same).
    std::lock_guard lock(m);
    if (audio || state == VideoGraph::gsRunning || seekDone != seekRequested || !current || !showFromCache(false))
        return false;
    position = currentStart;
    clock.reset(position);
    completeSent = false;
    wantRefill();
    return true;
}

bool VideoGraphPrivate::showFromCache(bool forward)
{
    const BackStepCache::Entry *kept = backSteps.neighbour(currentStart, forward);
    if (!kept)
        return false;
    AVFrame *f = takeSpare();
    if (av_frame_ref(f, kept->frame) < 0) {
        recycle(f);
        return false;
    }
    const qint64 start = kept->start;
    const qint64 end = kept->end;
    if (forward || !contiguous || gapAfterCurrent) {
        // What is queued does not follow on from the frame shown next (forward: or nothing is):
        // it goes, and the queue starts again after that frame.
        clearQueue();
        contiguous = true;
        gapAfterCurrent = false;
        endOfStream = false;
        sourceAside = true;
    }
    if (!forward) {
        // The frame shown is the successor of the one before it: it heads the queue, so that a
        // step forward again is as quick, and deinterlacing has the frame after.
        queue.push_front({current, currentStart, currentEnd, ++lastFrameId, std::move(currentReady)});
        current = nullptr;
        currentReady = ReadyPicture();
        while (queue.size() > kQueueFrames) {
            recycle(queue.back());
            queue.pop_back();
            endOfStream = false;
            sourceAside = true;
        }
    }
    show(f, start, end);
    if (forward && queue.empty()) {
        if (const BackStepCache::Entry *after = backSteps.neighbour(start, true)) {
            AVFrame *g = takeSpare();
            if (av_frame_ref(g, after->frame) >= 0)
                queue.push_back({g, after->start, after->end, ++lastFrameId, {}});
            else
                recycle(g);
        }
    }
    return true;
}

void VideoGraphPrivate::wantRefill()
{
    if (state == VideoGraph::gsRunning || !current || backSteps.empty() || backSteps.firstStart() <= 0)
        return;
    const int before = backSteps.framesBefore(currentStart);
    const qsizetype frameBytes = BackStepCache::FrameBytes(current);
    const int room = backSteps.room(currentStart, frameBytes);
    if (before < 0 || room <= 0 || frameBytes <= 0)
        return;
    // A trip back to a keyframe costs about the same for a few frames as for many: refill once
    // half the budget is free, or when the frames kept are about to run out.
    const int capacity = int(backSteps.budget() / frameBytes);
    if (room >= capacity / 2 || before < 2) {
        refillWanted = true;
        cvWorker.notify_one();
    }
}

void VideoGraphPrivate::refillBackSteps(std::unique_lock<std::mutex> &lock)
{
    refillWanted = false;
    if (state == VideoGraph::gsRunning || !current || backSteps.empty())
        return;
    const qint64 first = backSteps.firstStart();
    const int room = backSteps.room(currentStart, BackStepCache::FrameBytes(current));
    if (first <= 0 || room <= 0)
        return;
    const qint64 from = std::max<qint64>(0, first - qint64(room) * source->frameDurationRel());
    refilling = true;
    refillCancel = false;
    lock.unlock();

    // The frames from the one at from up to the first kept, at most room of them (the latest).
    std::vector<BackStepCache::Entry> stretch;
    bool joins = false; // the stretch ends with the predecessor of the first frame kept
    AVFrame *frame = av_frame_alloc();
    AVFrame *next = av_frame_alloc();
    const auto take = [&](const AVFrame *f) {
        const qint64 start = source->frameRel(f);
        if (start >= first) {
            joins = start == first;
            return false;
        }
        AVFrame *copy = av_frame_clone(f);
        if (!copy)
            return false;
        stretch.push_back({copy, start, start + source->frameDurationRel(f)});
        if (int(stretch.size()) > room) {
            av_frame_free(&stretch.front().frame);
            stretch.erase(stretch.begin());
        }
        return true;
    };
    if (frame && next && source->seek(from, frame, next, true) && take(frame) && next->buf[0] && take(next)) {
        for (;;) {
            av_frame_unref(next);
            if (refillCancel.load() || !source->nextFrame(next, {}) || !take(next))
                break;
        }
    }
    av_frame_free(&frame);
    av_frame_free(&next);

    lock.lock();
    refilling = false;
    refillCancel = false;
    sourceAside = true;
    const bool wanted = joins && !quit && !backSteps.empty() && backSteps.firstStart() == first;
    if (wanted)
        backSteps.prepend(stretch, currentStart);
    for (BackStepCache::Entry &e : stretch)
        av_frame_free(&e.frame);
    if (wanted)
        wantRefill();
}

bool VideoGraphPrivate::queueFirstFrame()
{
    if (audio)
        return false; // its sound is flushed to the frame by the seek
    AVFrame *first = takeSpare();
    if (!source->takeFirstFrame(first) || interlaceJudge.wants(first)) {
        recycle(first);
        return false;
    }
    queue.push_back(describe(first));
    currentEnd = queue.back().start;
    endOfStream = false;
    contiguous = false;
    // Like the source after stepping back: what it reads next does not follow on from the queue.
    sourceAside = true;
    return true;
}

bool VideoGraphPrivate::resumeSource(std::unique_lock<std::mutex> &lock, quint64 serial)
{
    if (!sourceAside)
        return true;
    if (queue.empty() && !current) {
        sourceAside = false;
        return true;
    }
    const qint64 last = queue.empty() ? currentStart : queue.back().start;
    AVFrame *frame = takeSpare();
    AVFrame *next = takeSpare();
    lock.unlock();
    const bool found = source->seek(last, frame, next, true);
    lock.lock();
    recycle(frame);
    if (quit || seekRequested != serial) {
        recycle(next);
        contiguous = false;
        return false;
    }
    sourceAside = false;
    // The source reads on after the frame that follows the last one queued; that frame is queued.
    if (found && next->buf[0] && source->frameRel(next) > last) {
        queue.push_back(describe(next));
    } else {
        recycle(next);
        endOfStream = true;
    }
    return true;
}
