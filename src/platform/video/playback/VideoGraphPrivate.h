#pragma once
// The state the video graph's threads share: the UI thread (VideoGraph's calls), the decoder
// thread (VideoGraph.cpp), the presenter and the picture maker (Presenter.cpp). Private to the
// graph: nothing outside playback/ includes it.

#include "platform/video/picture/Deinterlacer.h"
#include "platform/video/picture/FrameConverter.h"
#include "platform/video/picture/FramePreparer.h"
#include "platform/video/picture/PictureOptions.h"
#include "platform/video/picture/PictureShape.h"
#include "platform/video/picture/subtitles/SubtitleOverlay.h"
#include "platform/video/playback/BackStepCache.h"
#include "platform/video/playback/AudioOutput.h"
#include "platform/video/playback/PlaybackClock.h"
#include "platform/video/playback/VideoGraph.h"
#include "platform/video/source/MediaSource.h"

#include <QCoreApplication>
#include <QEvent>
#include <QImage>
#include <QSize>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace videograph {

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
    SubtitleOverlay subtitles; // the frame's lines, drawn for the shape shared when it was made
    quint64 subtitleSerial = 0; // serial of the subtitles it was made with; 0: none drawn
};

struct QueuedFrame {
    AVFrame *frame = nullptr;
    int64_t start = 0; // relative units
    int64_t end = 0;
    quint64 id = 0; // unique within a graph: a picture made finds its frame again by it
    ReadyPicture ready;
};

} // namespace videograph

class VideoGraphPrivate {
public:
    using SteadyClock = std::chrono::steady_clock;

    // Decoded frames waiting to be shown (a frame of 1080p is 3 MB, of 2160p 12 MB): enough to ride
    // out the decoder's uneven pace (frame threads, a slow picture now and then) at 60 frames a second
    // on two cores, where six were not.
    static constexpr size_t kQueueFrames = 10;
    // While playing, this many frames next in line are made into pictures before they are due (a
    // picture of 2160p is 25 MB), so the UI thread only takes them, however long the making takes.
    static constexpr size_t kPicturesAhead = 2;
    // Pictures kept for reuse: a new one of 2160p costs more in page faults than its conversion.
    static constexpr size_t kSparePictures = 3;
    // Pictures allocated before playback starts: those in the making, shown, held by the window and
    // spare, beyond the two made first.
    static constexpr size_t kWarmPictures = 5;
    static constexpr qsizetype kWarmBytes = qsizetype(256) << 20; // at most, so 8K video does not take 500 MB at once
    static constexpr auto kSeekTimeout = std::chrono::seconds(10);
    // How far ahead of the frames decoded a seek decodes on instead of going back to a keyframe.
    static constexpr qint64 kForwardReach = 10'000'000;
    // Decoded frames kept for stepping back: at 2160p (12 MB a frame, 24 MB at 10 bits) still
    // enough for a stretch of frames per trip back to a keyframe.
    static constexpr qsizetype kBackStepBytes = qsizetype(512) << 20;

    static inline const QEvent::Type kNewFrameEvent = QEvent::Type(QEvent::registerEventType());
    static inline const QEvent::Type kGraphEvent = QEvent::Type(QEvent::registerEventType());

    using GraphNotification = videograph::GraphNotification;
    using SeekKind = videograph::SeekKind;
    using ReadyPicture = videograph::ReadyPicture;
    using QueuedFrame = videograph::QueuedFrame;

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
    // Subtitles: the renderer of the picture maker, the shape to draw for, and a serial that
    // changes with the renderers.
    std::shared_ptr<SubtitleRenderer> subtitlesAhead;
    PictureShape subtitleShape;
    quint64 subtitleSerial = 1;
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
    // Stepping back: frames before the one shown, kept (see BackStepCache) and refilled further
    // back by the decoder thread while the graph is not playing.
    BackStepCache backSteps{kBackStepBytes};
    bool refillWanted = false;
    bool refilling = false; // the decoder thread refills
    // Set (under m) by a request the refill should give way to; it stops at its next frame.
    // Not abort: the source has to stay usable after it.
    std::atomic<bool> refillCancel{false};
    // The source no longer reads on from the last frame queued (or the one shown, with nothing
    // queued): a refill moved it, or queued frames were let go. Decoding on first finds its
    // place again.
    bool sourceAside = false;

    // UI thread only.
    std::shared_ptr<SubtitleRenderer> subtitlesShown;
    // The source's originRel: set at Connect before the workers start, read by the picture maker.
    qint64 clockOrigin = 0;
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

    // Queues the frame the source decoded while opening as the seek to the start would, the
    // source set aside until the frames after it are wanted; false (nothing changed) when the
    // source kept none or the seek has more to do (flushing sound, pairing an interlaced frame
    // with its successor). Before the threads start.
    bool queueFirstFrame();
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
    // A step back to a frame kept for it, on the caller's thread; false when the decoder thread
    // has to do it. Caller does not hold m.
    bool stepBackFromCache();
    // Shows the neighbour of the frame shown from the frames kept for stepping back, keeping the
    // queue in line after it; false when none is kept. Caller holds m; a frame is shown.
    bool showFromCache(bool forward);
    // Asks the decoder thread for frames further back when few are left before the one shown.
    // Caller holds m.
    void wantRefill();
    // Decoder thread: decodes the stretch before the frames kept, from its keyframe, and puts it
    // in front of them. Called with lock held, released meanwhile.
    void refillBackSteps(std::unique_lock<std::mutex> &lock);
    // Decoder thread: puts the source back after the last frame queued when it was moved aside.
    // False when superseded by a newer request (or quit). Called with lock held, released meanwhile.
    bool resumeSource(std::unique_lock<std::mutex> &lock, quint64 serial);
    // Pause (rewind false) or Stop (rewind true). UI thread.
    void halt(VideoGraph::GraphState newState, bool rewind);
    void teardown();
};
