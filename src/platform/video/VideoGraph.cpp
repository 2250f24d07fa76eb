#include "platform/video/VideoGraph.h"
#include "platform/files/FileNames.h"

#include "platform/video/AudioOutput.h"
#include "platform/video/Deinterlacer.h"
#include "platform/video/FrameConverter.h"
#include "platform/video/FramePreparer.h"
#include "platform/video/MediaSource.h"
#include "platform/video/PlaybackClock.h"
#include "platform/video/VideoFile.h"

extern "C" {
#include <libavutil/log.h>
}

#include <QCoreApplication>
#include <QEvent>
#include <QFile>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using SteadyClock = std::chrono::steady_clock;

// Decoded frames waiting to be shown (a frame of 1080p is 3 MB, of 2160p 12 MB): enough to ride
// out the decoder's uneven pace (frame threads, a slow picture now and then) at 60 frames a second
// on two cores, where six were not.
constexpr size_t kQueueFrames = 10;
// While playing, this many frames next in line are made into pictures before they are due (a
// picture of 2160p is 25 MB), so the UI thread only takes them, however long the making takes.
constexpr size_t kPicturesAhead = 2;
// Pictures kept for reuse: a new one of 2160p costs more in page faults than its conversion.
constexpr size_t kSparePictures = 3;
// Pictures allocated before playback starts: those in the making, shown, held by the window and
// spare, beyond the two made first.
constexpr size_t kWarmPictures = 5;
constexpr qsizetype kWarmBytes = qsizetype(256) << 20; // at most, so 8K video does not take 500 MB at once
constexpr auto kSeekTimeout = std::chrono::seconds(10);
// How far ahead of the frames decoded a seek decodes on instead of going back to a keyframe.
constexpr qint64 kForwardReach = 10'000'000;

const QEvent::Type kNewFrameEvent = QEvent::Type(QEvent::registerEventType());
const QEvent::Type kGraphEvent = QEvent::Type(QEvent::registerEventType());

// Carries the graph's generation so that notifications of a graph already torn down are dropped.
class GraphNotification : public QEvent {
public:
    GraphNotification(QEvent::Type type, quint64 generation) : QEvent(type), generation(generation) {}
    const quint64 generation;
};

// What a seek is after: the frame at its target, or the neighbour of the frame shown.
enum class SeekKind { AtTarget, NextFrame, PreviousFrame };

// A frame made into its 24-bit picture ahead of being shown. Made with the frame after it as
// decoded (what is queued is always one run of the decoder), as a seek to the frame makes it.
struct ReadyPicture {
    QImage image;          // null when the conversion failed
    quint64 options = 0;   // serial of the picture options it was made with; 0: not made
};

struct QueuedFrame {
    AVFrame *frame = nullptr;
    int64_t start = 0; // relative units
    int64_t end = 0;
    quint64 id = 0; // unique within a graph: a picture made finds its frame again by it
    ReadyPicture ready;
};

} // namespace

class VideoGraphPrivate {
public:
    explicit VideoGraphPrivate(VideoGraph *q) : q(q), sampleRef(av_frame_alloc()), successorRef(av_frame_alloc()) {}
    ~VideoGraphPrivate()
    {
        av_frame_free(&sampleRef);
        av_frame_free(&successorRef);
    }

    VideoGraph *const q;

    // Settings for the next Connect (UI thread).
    QString path;
    bool grabber = true;
    bool renderAudio = true;
    bool decodeAhead = true;
    int decoderThreads = 0;
    PictureOptions pictureOptions;

    // The graph; created and torn down on the UI thread while no worker runs.
    std::atomic<bool> abort{false};
    bool announceFrames = true; // EnableSampleGrabber as it was at Connect
    std::unique_ptr<MediaSource> source;
    std::unique_ptr<AudioOutput> audio;
    bool created = false;
    qint64 duration = 0;
    QSize size;
    int turns = 0;
    std::thread worker;
    std::thread presenter;
    std::thread picturer;
    std::atomic<quint64> generation{0};
    std::atomic<bool> newFramePending{false};

    // Shared with the workers, guarded by m.
    std::mutex m;
    std::condition_variable cvWorker;    // the decoder thread: room in the queue, a seek, quit
    std::condition_variable cvPresenter; // the presenter: frames, state, time
    std::condition_variable cvUi;        // SetPosition: its seek is done
    std::condition_variable cvPicturer;  // the picture maker: frames to make, options, state, quit
    bool quit = false;
    VideoGraph::GraphState state = VideoGraph::gsStopped;
    quint64 seekRequested = 0;
    quint64 seekStarted = 0;
    quint64 seekDone = 0;
    qint64 seekTarget = 0;
    bool seekPresents = true;
    bool seekExact = false; // no allowance before a frame's start
    SeekKind seekKind = SeekKind::AtTarget;
    std::deque<QueuedFrame> queue;
    std::vector<AVFrame *> spare;
    bool endOfStream = false; // every frame up to the end is queued or shown
    AVFrame *current = nullptr;
    qint64 currentStart = 0;
    ReadyPicture currentReady; // the picture made of current ahead of time, if any
    quint64 lastFrameId = 0;
    // What pictures are made with; the serial changes with every change of the options.
    PictureOptions sharedOptions;
    quint64 optionsSerial = 1;
    // Tells, under the options shared, which frames are deinterlaced and so made with the
    // frame after them.
    Deinterlacer interlaceJudge;
    std::vector<QImage> sparePictures;
    SteadyClock::duration pictureCost{}; // what making a picture took lately, wall time
    quint64 pictureInMaking = 0;          // id of the frame whose picture is being made
    // The frames queued follow on from the one shown, as decoded, except that frames dropped
    // as late may lie between (gapAfterCurrent).
    bool contiguous = false;
    bool gapAfterCurrent = false;
    qint64 position = 0;
    qint64 currentEnd = 0;
    bool completeSent = false;
    PlaybackClock clock;
    // Playback started (or sought while playing) and the clock waits for the picture of the
    // first frame to come: making the first pictures costs more (buffers, tables), and a clock
    // running meanwhile would drop the frames it passed.
    bool prerolling = false;
    // The pictures playback will cycle through are allocated (and their pages touched) while
    // the first one prerolls: new ones made later cost more than a frame's time at 2160p.
    bool picturesWarmed = false;
    std::deque<int> events;
    quint64 framesPresented = 0;
    quint64 framesDropped = 0;

    // UI thread only.
    AVFrame *sampleRef = nullptr;
    AVFrame *successorRef = nullptr; // the frame after the one shown, when it is decoded
    FramePreparer preparer;
    FrameConverter converter;
    // The picture maker's own: the UI thread may make the picture asked for at the same time.
    // Set up while no worker runs.
    FramePreparer picturePreparer;
    FrameConverter pictureConverter;

    // The frame shown, prepared and converted to 24-bit RGB (or, deep, 16 bits per channel; only
    // for frames of more than 8 bits). UI thread.
    bool convertSample(bool deep, QImage &bitmap);

    AVFrame *takeSpare()
    {
        if (spare.empty())
            return av_frame_alloc();
        AVFrame *f = spare.back();
        spare.pop_back();
        return f;
    }
    void recycle(AVFrame *f)
    {
        if (!f)
            return;
        av_frame_unref(f);
        spare.push_back(f);
    }
    void recyclePicture(ReadyPicture &ready)
    {
        if (!ready.image.isNull() && sparePictures.size() < kSparePictures)
            sparePictures.push_back(std::move(ready.image));
        ready = ReadyPicture();
    }
    void recycle(QueuedFrame &qf)
    {
        recycle(qf.frame);
        qf.frame = nullptr;
        recyclePicture(qf.ready);
    }
    void clearQueue()
    {
        for (QueuedFrame &qf : queue)
            recycle(qf);
        queue.clear();
    }
    QueuedFrame describe(AVFrame *f)
    {
        const int64_t start = source->frameRel(f);
        return {f, start, start + source->frameDurationRel(f), ++lastFrameId, {}};
    }
    // Pictures are made ahead only while the video plays and frames are announced: a paused
    // graph (stepping, seeking, tessarine-snap) makes the one picture asked for. Caller holds m.
    bool makesPicturesAhead() const { return announceFrames && state == VideoGraph::gsRunning && seekDone == seekRequested; }
    bool pictureMade(const ReadyPicture &ready) const { return ready.options == optionsSerial; }
    // Tells the presenter and the picture maker of new frames and of seeks begun or done. Only
    // while playing: paused, neither does anything with them, and a scene scan, stepping through
    // hundreds of frames a second, would wake both for nothing at every frame. Run wakes them.
    // Caller holds m.
    void wakePlayback()
    {
        if (state != VideoGraph::gsRunning)
            return;
        cvPresenter.notify_all();
        cvPicturer.notify_all();
    }
    // The queued frame whose picture is to be made next, or -1. Caller holds m.
    int nextPictureToMake() const
    {
        if (!makesPicturesAhead())
            return -1;
        // When the machine cannot keep up, a frame whose successor falls due before its picture
        // could be made is passed over: it would be dropped anyway. Failing any such frame, the
        // furthest one is made; a frame whose picture is (being) made is never dropped, so
        // some are always shown.
        const qint64 madeBy = clock.at(SteadyClock::now() + pictureCost);
        size_t made = 0;
        int furthest = -1;
        for (size_t i = 0; i < queue.size() && made < kPicturesAhead; ++i) {
            if (pictureMade(queue[i].ready)) {
                ++made;
                continue;
            }
            // A frame to deinterlace waits for the frame after it, unless there is none.
            const bool last = i + 1 == queue.size();
            if (last && !endOfStream && interlaceJudge.wants(queue[i].frame))
                break;
            if (last || queue[i + 1].start > madeBy)
                return int(i);
            furthest = int(i);
        }
        return furthest;
    }
    // Whether playing (or a seek while playing) waits for its first pictures before the clock
    // runs. Not with sound: the sound's clock leads, and its buffer, full while suspended, would
    // hold up the decoder the wait waits for.
    bool prerolls() const { return announceFrames && !audio; }
    // The first pictures to show are made. Caller holds m.
    bool prerolled() const
    {
        const size_t wanted = std::min(kPicturesAhead, queue.size());
        for (size_t i = 0; i < wanted; ++i)
            if (!pictureMade(queue[i].ready))
                return false;
        return true;
    }
    // The frame's picture is made, or being made. Caller holds m.
    bool pictureHeld(const QueuedFrame &qf) const { return pictureMade(qf.ready) || qf.id == pictureInMaking; }

    void post(QEvent::Type type) { QCoreApplication::postEvent(q, new GraphNotification(type, generation.load())); }
    void notifyNewFrame()
    {
        if (announceFrames && !newFramePending.exchange(true))
            post(kNewFrameEvent);
    }
    // Caller holds m.
    void show(AVFrame *f, qint64 start, qint64 end, ReadyPicture ready = {})
    {
        recycle(current);
        recyclePicture(currentReady);
        currentReady = std::move(ready);
        current = f;
        currentStart = start;
        gapAfterCurrent = false;
        position = start;
        currentEnd = end;
        ++framesPresented;
        notifyNewFrame();
    }
    // Shows the first queued frame, taking it from the queue. Caller holds m; the queue is not empty.
    void showFront()
    {
        QueuedFrame front = std::move(queue.front());
        queue.pop_front();
        show(front.frame, front.start, front.end, std::move(front.ready));
    }

    void runDecoder();
    void runPresenter();
    void runPicturer();
    // Picture maker: adds spare pictures like the first made. Called with lock held, released meanwhile.
    void warmPictures(std::unique_lock<std::mutex> &lock);
    void seekFully(std::unique_lock<std::mutex> &lock, quint64 serial, qint64 target, bool presents, AVFrame *answer,
                   SeekKind kind = SeekKind::AtTarget);
    bool seekForward(std::unique_lock<std::mutex> &lock, quint64 serial, qint64 target);
    void stepFrame(std::unique_lock<std::mutex> &lock, quint64 serial, SeekKind kind, AVFrame *answer);
    bool decodeOneMore(std::unique_lock<std::mutex> &lock, quint64 serial);
    bool decodeSuccessor(std::unique_lock<std::mutex> &lock, quint64 serial);
    void finishSeek(quint64 serial);
    qint64 reportedPosition(qint64 target, qint64 frameStart) const;
    void requestSeek(qint64 target, bool presents, SeekKind kind = SeekKind::AtTarget, bool exact = false);
    // A seek that shows its frame, waited for (at most kSeekTimeout). exact: no allowance before a
    // frame's start (a target that never went through single precision). UI thread.
    void seekAndWait(qint64 target, SeekKind kind, bool exact = false);
    // A step forward to a frame queued already, on the caller's thread; false when the decoder
    // thread has to do it. Caller does not hold m.
    bool stepFromQueue();
    // Pause (rewind false) or Stop (rewind true). UI thread.
    void halt(VideoGraph::GraphState newState, bool rewind);
    void teardown();
};

void VideoGraphPrivate::requestSeek(qint64 target, bool presents, SeekKind kind, bool exact)
{
    seekTarget = target;
    seekExact = exact;
    seekPresents = presents;
    seekKind = kind;
    ++seekRequested;
    if (audio)
        audio->interrupt();
    cvWorker.notify_all();
    wakePlayback();
}

void VideoGraphPrivate::seekAndWait(qint64 target, SeekKind kind, bool exact)
{
    std::unique_lock lock(m);
    requestSeek(target, true, kind, exact);
    const quint64 serial = seekRequested;
    cvUi.wait_for(lock, kSeekTimeout, [&] { return seekDone >= serial || quit; });
}

void VideoGraphPrivate::halt(VideoGraph::GraphState newState, bool rewind)
{
    {
        std::lock_guard lock(m);
        state = newState;
        clock.stop(SteadyClock::now());
        if (rewind) {
            position = 0;
            clock.reset(0);
            // The rewind runs on the decoder thread; a Disconnect right after need not wait for it.
            requestSeek(0, true);
        }
        cvPresenter.notify_all();
        cvPicturer.notify_all();
    }
    if (audio)
        audio->suspend();
}

void VideoGraphPrivate::finishSeek(quint64 serial)
{
    clock.reset(position);
    if (state == VideoGraph::gsRunning && prerolls()) {
        clock.stop(SteadyClock::now());
        prerolling = true;
    }
    completeSent = false;
    seekDone = serial;
    cvUi.notify_all();
    wakePlayback();
}

qint64 VideoGraphPrivate::reportedPosition(qint64 target, qint64 frameStart) const
{
    // Where the target lies inside the frame shown, it is the position: stepping on from it by
    // less than a frame must not land on the same frame again. A target past the end reports
    // the last frame's start.
    if (target >= duration)
        return frameStart;
    return std::max<qint64>(frameStart, std::max<qint64>(0, target));
}

bool VideoGraphPrivate::seekForward(std::unique_lock<std::mutex> &lock, quint64 serial, qint64 target)
{
    // A target a little ahead of the frames decoded already is reached by decoding on, without
    // going back to a keyframe: what makes stepping through long GOPs quick.
    const qint64 clamped = source->clampTarget(target);
    const qint64 reach = clamped + (seekExact ? 0 : source->hairRel(clamped));
    if (!contiguous || (current == nullptr && queue.empty()))
        return false;
    const qint64 first = gapAfterCurrent || !current ? (queue.empty() ? INT64_MAX : queue.front().start) : currentStart;
    const qint64 decoded = queue.empty() ? currentStart : queue.back().start;
    if (reach < first || reach > decoded + kForwardReach)
        return false;

    QueuedFrame answer{};
    for (;;) {
        while (!queue.empty() && queue.front().start <= reach) {
            recycle(answer);
            answer = std::move(queue.front());
            queue.pop_front();
        }
        if (!queue.empty() || endOfStream)
            break;
        if (!decodeOneMore(lock, serial)) {
            // Superseded halfway: what is held no longer follows on from what is shown.
            recycle(answer);
            return true;
        }
    }
    if (answer.frame)
        show(answer.frame, answer.start, answer.end, std::move(answer.ready));
    position = reportedPosition(target, currentStart);
    if (audio)
        audio->flush(currentStart);
    finishSeek(serial);
    return true;
}

void VideoGraphPrivate::seekFully(std::unique_lock<std::mutex> &lock, quint64 serial, qint64 target, bool presents,
                                  AVFrame *answer, SeekKind kind)
{
    clearQueue();
    endOfStream = false;
    contiguous = false;
    AVFrame *next = takeSpare();
    const bool exact = kind == SeekKind::AtTarget && seekExact; // read under the lock
    lock.unlock();
    const bool found = source->seek(target, answer, next, exact);
    // A step forward shows the frame after the one at its target, unless that one is the last.
    const bool takeNext = found && kind == SeekKind::NextFrame && next->buf[0];
    if (audio)
        audio->flush(found ? source->frameRel(takeNext ? next : answer) : target);
    lock.lock();
    if (seekRequested != serial || quit) {
        av_frame_unref(answer);
        recycle(next);
        return;
    }
    if (found) {
        if (takeNext) {
            av_frame_unref(answer);
            av_frame_move_ref(answer, next);
        }
        QueuedFrame shown = describe(answer);
        AVFrame *f = takeSpare();
        av_frame_move_ref(f, answer);
        shown.frame = f;
        if (presents) {
            show(f, shown.start, shown.end);
        } else {
            queue.push_back(shown);
            currentEnd = shown.start;
        }
        position = kind == SeekKind::AtTarget ? reportedPosition(target, shown.start) : shown.start;
        if (takeNext) {
            recycle(next); // the decoder goes on after the frame shown
        } else if (next->buf[0]) {
            queue.push_back(describe(next));
        } else {
            recycle(next);
            endOfStream = true;
        }
        contiguous = presents;
        if (!decodeSuccessor(lock, serial))
            return; // superseded
    } else {
        recycle(next);
        endOfStream = true;
    }
    finishSeek(serial);
}

bool VideoGraphPrivate::decodeOneMore(std::unique_lock<std::mutex> &lock, quint64 serial)
{
    AVFrame *f = takeSpare();
    lock.unlock();
    const bool got = source->nextFrame(f, {});
    lock.lock();
    if (quit || seekRequested != serial) {
        recycle(f);
        contiguous = false;
        return false;
    }
    if (got)
        queue.push_back(describe(f));
    else {
        recycle(f);
        endOfStream = true;
    }
    return true;
}

bool VideoGraphPrivate::stepFromQueue()
{
    // The next frame is decoded already: shown from here, without a round trip to the decoder
    // thread, which may be busy decoding further ahead. What the decoder thread's step would
    // do besides is not needed: nothing to preroll (paused), no sound to flush.
    std::lock_guard lock(m);
    if (audio || state == VideoGraph::gsRunning || seekDone != seekRequested || !current || !contiguous
        || gapAfterCurrent || queue.empty())
        return false;
    // An interlaced frame wants its successor decoded too (see decodeSuccessor).
    if (queue.size() == 1 && !endOfStream && interlaceJudge.wants(queue.front().frame))
        return false;
    showFront();
    position = currentStart;
    clock.reset(position);
    completeSent = false;
    cvWorker.notify_one();
    return true;
}

bool VideoGraphPrivate::decodeSuccessor(std::unique_lock<std::mutex> &lock, quint64 serial)
{
    // The picture of an interlaced frame is made with the frame after it (deinterlacing tells
    // motion from it), so a frame stepped to must look as it does when played or sought to.
    // Other frames do without: a seek then stops at its frame.
    if (contiguous && queue.empty() && !endOfStream && current && interlaceJudge.wants(current))
        return decodeOneMore(lock, serial);
    return true;
}

void VideoGraphPrivate::stepFrame(std::unique_lock<std::mutex> &lock, quint64 serial, SeekKind kind, AVFrame *answer)
{
    if (!current) {
        // Nothing shown yet (a graph just built): show the frame at the position.
        seekFully(lock, serial, position, true, answer);
        return;
    }
    if (kind == SeekKind::PreviousFrame) {
        // The last frame starting before the one shown; at the first frame, the first frame again.
        seekFully(lock, serial, currentStart - source->hairRel(currentStart) - 1, true, answer, kind);
        return;
    }
    if (!contiguous || gapAfterCurrent) {
        // What is queued may not follow on from the frame shown: find its successor from a keyframe.
        seekFully(lock, serial, currentStart, true, answer, kind);
        return;
    }
    if (queue.empty() && !endOfStream && !decodeOneMore(lock, serial))
        return; // superseded
    if (!queue.empty())
        showFront(); // else the last frame is shown already and stays
    if (!decodeSuccessor(lock, serial))
        return; // superseded
    position = currentStart;
    if (audio)
        audio->flush(currentStart);
    finishSeek(serial);
}

void VideoGraphPrivate::runDecoder()
{
    AVFrame *answer = av_frame_alloc();
    const MediaSource::AudioPacketFn onAudio = audio ? MediaSource::AudioPacketFn([this](AVPacket *p) {
        audio->decode(p);
    })
                                                     : MediaSource::AudioPacketFn();
    std::unique_lock lock(m);
    for (;;) {
        cvWorker.wait(lock, [&] {
            return quit || seekRequested != seekStarted
                || (!endOfStream && queue.size() < (decodeAhead || state == VideoGraph::gsRunning ? kQueueFrames : 0));
        });
        if (quit)
            break;
        if (seekRequested != seekStarted) {
            const quint64 serial = seekRequested;
            const qint64 target = seekTarget;
            const bool presents = seekPresents;
            const SeekKind kind = seekKind;
            seekStarted = serial;
            if (kind != SeekKind::AtTarget)
                stepFrame(lock, serial, kind, answer);
            else if (!presents || !seekForward(lock, serial, target))
                seekFully(lock, serial, target, presents, answer);
            continue;
        }

        AVFrame *f = takeSpare();
        lock.unlock();
        const bool got = source->nextFrame(f, onAudio);
        lock.lock();
        // Queued even when a seek came meanwhile: it may be reached by decoding on.
        if (!got) {
            recycle(f);
            endOfStream = true;
        } else {
            queue.push_back(describe(f));
        }
        wakePlayback();
    }
    av_frame_free(&answer);
}

void VideoGraphPrivate::runPresenter()
{
    std::unique_lock lock(m);
    while (!quit) {
        if (state != VideoGraph::gsRunning || seekDone != seekRequested) {
            cvPresenter.wait(lock);
            continue;
        }
        if (prerolling) {
            // Until the decoder has filled the queue and the first pictures are made: both run
            // slowest at the start, and would fall behind a running clock together.
            const bool queueFull = endOfStream || queue.size() >= kQueueFrames;
            if (!queueFull || (makesPicturesAhead() && (!prerolled() || !picturesWarmed))) {
                cvPresenter.wait(lock);
                continue;
            }
            prerolling = false;
            clock.start(SteadyClock::now());
        }
        const auto now = SteadyClock::now();
        if (audio)
            clock.follow(audio->clockAt(now), now);
        const qint64 media = clock.at(now);
        if (queue.empty()) {
            if (endOfStream && !completeSent) {
                if (media >= currentEnd) {
                    completeSent = true;
                    events.push_back(VideoGraph::EC_COMPLETE);
                    post(kGraphEvent);
                } else {
                    cvPresenter.wait_until(lock, clock.wallAt(currentEnd));
                }
                continue;
            }
            cvPresenter.wait(lock);
            continue;
        }
        QueuedFrame &head = queue.front();
        const bool ahead = makesPicturesAhead();
        // Late: its successor is due already. While pictures are made ahead, a frame whose
        // picture is (being) made is shown all the same: the making passes over frames that
        // would be late, so the pictures catch up, and none is made in vain.
        if (queue.size() > 1 && media >= queue[1].start && !(ahead && pictureHeld(head))) {
            recycle(head);
            queue.pop_front();
            gapAfterCurrent = true;
            ++framesDropped;
            cvWorker.notify_one();
            cvPicturer.notify_one();
            continue;
        }
        if (media < head.start) {
            cvPresenter.wait_until(lock, clock.wallAt(head.start));
            continue;
        }
        if (ahead && !pictureMade(head.ready)) {
            // Shown with its picture, or the UI thread would have to make it: a little late
            // rather than in the way of the next frames.
            if (queue.size() > 1 && head.id != pictureInMaking)
                cvPresenter.wait_until(lock, clock.wallAt(queue[1].start));
            else
                cvPresenter.wait(lock);
            continue;
        }
        showFront();
        // What is queued follows on from the frame just shown, as decoded.
        contiguous = true;
        cvWorker.notify_one();
        cvPicturer.notify_one();
    }
}

void VideoGraphPrivate::runPicturer()
{
    AVFrame *frame = av_frame_alloc();
    AVFrame *next = av_frame_alloc();
    std::unique_lock lock(m);
    quint64 optionsSet = 0;
    while (frame && next && !quit) {
        if (optionsSet != optionsSerial) {
            // Before choosing: whether a frame is deinterlaced depends on them.
            picturePreparer.setOptions(sharedOptions);
            pictureConverter.setToneMap(sharedOptions.toneMap);
            optionsSet = optionsSerial;
        }
        const int index = nextPictureToMake();
        if (index < 0 && prerolling && !picturesWarmed && makesPicturesAhead() && prerolled()) {
            warmPictures(lock);
            continue;
        }
        if (index < 0) {
            cvPicturer.wait(lock);
            continue;
        }
        const QueuedFrame &queued = queue[size_t(index)];
        const quint64 id = queued.id;
        pictureInMaking = id;
        const quint64 options = optionsSerial;
        // Failing, the picture is made empty: GetSample then converts the frame itself.
        const bool held = av_frame_ref(frame, queued.frame) >= 0
                          && (size_t(index) + 1 == queue.size() || av_frame_ref(next, queue[size_t(index) + 1].frame) >= 0);
        ReadyPicture made;
        made.options = options;
        // A spare picture no one looks at any more is written over in place.
        for (auto it = sparePictures.begin(); it != sparePictures.end(); ++it) {
            if (it->isDetached()) {
                made.image = std::move(*it);
                sparePictures.erase(it);
                break;
            }
        }
        lock.unlock();
        const auto started = SteadyClock::now();
        if (!held || !pictureConverter.convert(picturePreparer.prepare(frame, next->buf[0] ? next : nullptr), turns, made.image))
            made.image = QImage();
        av_frame_unref(frame);
        av_frame_unref(next);
        const auto took = SteadyClock::now() - started;
        lock.lock();
        pictureInMaking = 0;
        pictureCost = pictureCost == SteadyClock::duration{} ? took : (3 * pictureCost + took) / 4;
        // The frame may have been shown, dropped or sought away from meanwhile.
        const auto slot = std::find_if(queue.begin(), queue.end(), [id](const QueuedFrame &qf) { return qf.id == id; });
        if (slot != queue.end() && options == optionsSerial) {
            recyclePicture(slot->ready);
            slot->ready = std::move(made);
            cvPresenter.notify_all();
        } else {
            recyclePicture(made);
        }
    }
    av_frame_free(&frame);
    av_frame_free(&next);
}

void VideoGraphPrivate::warmPictures(std::unique_lock<std::mutex> &lock)
{
    if (queue.empty() || queue.front().ready.image.isNull()) {
        picturesWarmed = true;
        return;
    }
    const QImage &first = queue.front().ready.image; // read before the lock is let go
    const QSize size = first.size();
    const QImage::Format format = first.format();
    const qsizetype bytes = first.sizeInBytes();
    const size_t count = std::min<size_t>(kWarmPictures, size_t(kWarmBytes / std::max<qsizetype>(bytes, 1)));
    std::vector<QImage> warm;
    lock.unlock();
    for (size_t i = 0; i < count; ++i) {
        QImage picture(size, format);
        if (picture.isNull())
            break;
        picture.fill(0);
        warm.push_back(std::move(picture));
    }
    lock.lock();
    for (QImage &picture : warm)
        sparePictures.push_back(std::move(picture));
    // The first pictures were slow (new buffers, the decoder filling its queue): the cost of the
    // next ones, into warm pictures, is measured afresh, or frames would be passed over as late.
    pictureCost = {};
    // Only now: the clock waits for this, and allocating a quarter of a gigabyte takes longer
    // than several frames at 2160p.
    picturesWarmed = true;
    cvPresenter.notify_all();
}

void VideoGraphPrivate::teardown()
{
    if (!created)
        return;
    {
        std::lock_guard lock(m);
        quit = true;
    }
    abort = true;
    if (audio)
        audio->interrupt();
    cvWorker.notify_all();
    cvPresenter.notify_all();
    cvPicturer.notify_all();
    cvUi.notify_all();
    if (worker.joinable())
        worker.join();
    if (presenter.joinable())
        presenter.join();
    if (picturer.joinable())
        picturer.join();
    audio.reset();
    source.reset();

    std::lock_guard lock(m);
    clearQueue();
    recycle(current);
    current = nullptr;
    recyclePicture(currentReady);
    sparePictures.clear();
    picturesWarmed = false;
    contiguous = false;
    for (AVFrame *f : spare)
        av_frame_free(&f);
    spare.clear();
    events.clear();
    state = VideoGraph::gsStopped;
    position = 0;
    created = false;
    duration = 0;
    size = QSize();
    ++generation;
}

VideoGraph::VideoGraph(QObject *parent) : QObject(parent), d(std::make_unique<VideoGraphPrivate>(this))
{
    // Damaged files make libav talk a lot; the graph reports what matters through its calls.
    if (qEnvironmentVariableIsEmpty("TESSARINE_AV_LOG"))
        av_log_set_level(AV_LOG_FATAL);
}

VideoGraph::~VideoGraph()
{
    d->teardown();
}

void VideoGraph::FileInput(const QString &path)
{
    d->path = path;
}

void VideoGraph::EnableSampleGrabber(bool on)
{
    d->grabber = on;
}

void VideoGraph::RenderAudio(bool on)
{
    d->renderAudio = on;
}

void VideoGraph::DecodeAhead(bool on)
{
    d->decodeAhead = on;
}

void VideoGraph::DecoderThreads(int count)
{
    d->decoderThreads = std::max(0, count);
}

void VideoGraph::SetPictureOptions(const PictureOptions &options)
{
    d->pictureOptions = options;
    d->converter.setToneMap(options.toneMap);
    d->preparer.setOptions(options);
    std::lock_guard lock(d->m);
    if (options == d->sharedOptions)
        return;
    // Pictures made with the old options are made again; the one shown is made afresh when asked for.
    d->sharedOptions = options;
    d->interlaceJudge.setMode(options.deinterlace);
    ++d->optionsSerial;
    d->cvPicturer.notify_all();
}

void VideoGraph::Connect()
{
    d->teardown();
    if (!IsOpenableVideoFile(d->path))
        return;
    d->abort = false;
    auto source = std::make_unique<MediaSource>(&d->abort);
    source->setDecoderThreads(d->decoderThreads);
    const bool wantAudio = d->renderAudio && AudioOutput::deviceAvailable();
    if (!source->open(EncodeFileName(d->path).toStdString(), wantAudio))
        return;
    d->source = std::move(source);
    if (AVStream *st = d->source->audioStream()) {
        auto audio = std::make_unique<AudioOutput>();
        if (audio->open(st, d->source->originRel()))
            d->audio = std::move(audio);
    }
    // Read now: the decoder thread may open the file anew to seek.
    d->preparer.setStream(d->source->videoStream());
    d->picturePreparer.setStream(d->source->videoStream());
    d->interlaceJudge.setStream(d->source->videoStream() ? d->source->videoStream()->codecpar : nullptr);
    d->announceFrames = d->grabber;
    d->duration = d->source->durationRel();
    d->turns = d->source->rotation();
    d->size = d->turns % 2 ? QSize(d->source->height(), d->source->width())
                           : QSize(d->source->width(), d->source->height());
    ++d->generation;
    d->newFramePending = false;
    {
        std::lock_guard lock(d->m);
        d->quit = false;
        d->state = gsStopped;
        d->events.clear();
        d->position = 0;
        d->currentEnd = 0;
        d->completeSent = false;
        d->framesPresented = 0;
        d->framesDropped = 0;
        d->clock = PlaybackClock();
        d->seekRequested = d->seekStarted = d->seekDone = 0;
        // Start at the first frame, queued rather than shown: a new graph shows nothing yet.
        if (d->decodeAhead)
            d->requestSeek(0, false);
    }
    d->created = true;
    d->worker = std::thread([this] { d->runDecoder(); });
    d->presenter = std::thread([this] { d->runPresenter(); });
    d->picturer = std::thread([this] { d->runPicturer(); });
}

bool VideoGraph::GraphCreated() const
{
    return d->created;
}

qint64 VideoGraph::GetDuration() const
{
    return d->created ? d->duration : 0;
}

qint64 VideoGraph::GetPosition() const
{
    if (!d->created)
        return 0;
    std::lock_guard lock(d->m);
    return d->position;
}

void VideoGraph::SetPosition(qint64 position)
{
    if (d->created)
        d->seekAndWait(position, SeekKind::AtTarget);
}

void VideoGraph::SetPositionExact(qint64 position)
{
    if (d->created)
        d->seekAndWait(position, SeekKind::AtTarget, true);
}

void VideoGraph::StepFrame(bool forward)
{
    if (!d->created)
        return;
    if (forward && d->stepFromQueue())
        return;
    d->seekAndWait(0, forward ? SeekKind::NextFrame : SeekKind::PreviousFrame);
}

void VideoGraph::Run()
{
    if (!d->created)
        return;
    {
        std::lock_guard lock(d->m);
        if (d->state == gsRunning)
            return;
        d->state = gsRunning;
        // The presenter starts the clock once the first pictures are made.
        d->prerolling = d->prerolls();
        if (!d->prerolling)
            d->clock.start(SteadyClock::now());
        d->cvPresenter.notify_all();
        d->cvWorker.notify_all(); // it may have been waiting for playback to decode ahead
        d->cvPicturer.notify_all();
    }
    if (d->audio)
        d->audio->resume();
}

void VideoGraph::Pause()
{
    if (d->created)
        d->halt(gsPaused, false);
}

void VideoGraph::Stop()
{
    if (d->created)
        d->halt(gsStopped, true);
}

VideoGraph::GraphState VideoGraph::State() const
{
    if (!d->created)
        return gsStopped;
    std::lock_guard lock(d->m);
    return d->state;
}

void VideoGraph::SetRate(double rate)
{
    if (!d->created || !(rate > 0) || !std::isfinite(rate))
        return;
    {
        std::lock_guard lock(d->m);
        d->clock.setRate(rate, SteadyClock::now());
        d->cvPresenter.notify_all();
        d->cvPicturer.notify_all();
    }
    if (d->audio)
        d->audio->setRate(rate);
}

bool VideoGraph::GetEventCode(int &code)
{
    if (!d->created)
        return false;
    std::lock_guard lock(d->m);
    if (d->events.empty())
        return false;
    code = d->events.front();
    d->events.pop_front();
    return true;
}

void VideoGraph::Disconnect()
{
    d->teardown();
}

bool VideoGraphPrivate::convertSample(bool deep, QImage &bitmap)
{
    if (!created)
        return false;
    {
        std::lock_guard lock(m);
        if (!current || (deep && !FrameConverter::isDeep(current)))
            return false;
        // Made ahead of time with the options in force: handed over without a copy.
        if (!deep && pictureMade(currentReady) && !currentReady.image.isNull()) {
            bitmap = currentReady.image;
            return true;
        }
        if (av_frame_ref(sampleRef, current) < 0)
            return false;
        // The queue's head follows the frame shown unless a seek broke the run or frames were
        // dropped in between.
        if (contiguous && !gapAfterCurrent && !queue.empty() && queue.front().start >= currentStart)
            av_frame_ref(successorRef, queue.front().frame);
    }
    // Prepared and converted outside the lock: the presenter never waits for the UI thread.
    const AVFrame *picture = preparer.prepare(sampleRef, successorRef->buf[0] ? successorRef : nullptr);
    const bool ok = deep ? converter.convertDeep(picture, turns, bitmap) : converter.convert(picture, turns, bitmap);
    av_frame_unref(sampleRef);
    av_frame_unref(successorRef);
    return ok;
}

bool VideoGraph::GetSample(QImage &bitmap, bool)
{
    return d->convertSample(false, bitmap);
}

bool VideoGraph::GetDeepSample(QImage &bitmap)
{
    // Deinterlaced and widened like the 8-bit picture, so both show the same.
    return d->convertSample(true, bitmap);
}

bool VideoGraph::GetReducedSample(QImage &planes, int width)
{
    if (!d->created)
        return false;
    {
        std::lock_guard lock(d->m);
        if (!d->current || av_frame_ref(d->sampleRef, d->current) < 0)
            return false;
    }
    const bool ok = d->converter.reduce(d->sampleRef, width, planes);
    av_frame_unref(d->sampleRef);
    return ok;
}

qint64 VideoGraph::GetFrameStart() const
{
    if (!d->created)
        return 0;
    std::lock_guard lock(d->m);
    return d->current ? d->currentStart : 0;
}

QSize VideoGraph::VideoSize() const
{
    return d->created ? d->size : QSize();
}

qint64 VideoGraph::FrameStart(qint64 index) const
{
    if (!d->created || index <= 0)
        return 0;
    // Beyond any real video (a million hours at 1000 fps), and safe from overflow below.
    constexpr qint64 kMaxIndex = qint64(1) << 42;
    const AVRational rate = d->source->frameRate();
    return av_rescale_q(std::min(index, kMaxIndex), av_inv_q(rate), AVRational{1, int(MediaSource::kUnitsPerSecond)});
}

VideoGraph::FrameCounts VideoGraph::FrameStatistics() const
{
    std::lock_guard lock(d->m);
    return {d->framesPresented, d->framesDropped};
}

void VideoGraph::customEvent(QEvent *event)
{
    if (event->type() != kNewFrameEvent && event->type() != kGraphEvent)
        return QObject::customEvent(event);
    if (static_cast<GraphNotification *>(event)->generation != d->generation.load())
        return; // from a graph torn down since
    if (event->type() == kGraphEvent) {
        emit GraphEvent();
        return;
    }
    const quint64 generation = d->generation.load();
    emit NewFrame();
    // Only now may the next frame be announced: frames shown while the handler ran are skipped.
    if (generation == d->generation.load())
        d->newFramePending = false;
}
