#include "platform/video/playback/VideoGraph.h"

#include "platform/video/picture/subtitles/SubtitleRenderer.h"
#include "platform/files/FileNames.h"

#include "platform/video/playback/VideoGraphPrivate.h"
#include "platform/video/source/VideoFile.h"

extern "C" {
#include <libavutil/log.h>
}

#include <QFile>

void VideoGraphPrivate::requestSeek(qint64 target, bool presents, SeekKind kind, bool exact)
{
    seekTarget = target;
    seekExact = exact;
    seekPresents = presents;
    seekKind = kind;
    ++seekRequested;
    // Frames kept for stepping back are of no use elsewhere; a step forward is served from them.
    if (kind == SeekKind::AtTarget)
        backSteps.clear();
    if (refilling && kind != SeekKind::PreviousFrame)
        refillCancel = true; // the refill ends at its next frame, and the decoder thread takes this up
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
    if (reach < first)
        return false;
    if (reach > decoded + kForwardReach) {
        // Further on, decoding on still beats a seek while no keyframe lies between: the seek
        // would go back to a keyframe at or before the frames decoded already.
        const qint64 keyframe = source->keyframeBefore(reach);
        if (keyframe == AV_NOPTS_VALUE || keyframe > decoded)
            return false;
    }

    // The pictures a seek would skip on its way are skipped here too.
    if (reach > decoded)
        source->decodeTowards(reach);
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
            source->decodeTowards(-1);
            recycle(answer);
            return true;
        }
    }
    source->decodeTowards(-1);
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
    sourceAside = false;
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
    if (sourceAside)
        return resumeSource(lock, serial); // which queues the next frame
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
        if (showFromCache(false)) {
            position = currentStart;
            if (audio)
                audio->flush(currentStart);
            finishSeek(serial);
        } else {
            // The last frame starting before the one shown; at the first frame, the first frame
            // again. The two begin the frames kept for stepping back.
            AVFrame *shown = av_frame_clone(current);
            const qint64 shownStart = currentStart;
            const qint64 shownEnd = currentEnd;
            seekFully(lock, serial, currentStart - source->hairRel(currentStart) - 1, true, answer, kind);
            if (shown && seekDone == serial && current && currentStart < shownStart)
                backSteps.reset({{current, currentStart, currentEnd}, {shown, shownStart, shownEnd}});
            av_frame_free(&shown);
        }
        wantRefill();
        return;
    }
    if ((!contiguous || gapAfterCurrent || (queue.empty() && sourceAside)) && showFromCache(true)) {
        // After steps back: the frame after is kept.
        if (!decodeSuccessor(lock, serial))
            return; // superseded
        position = currentStart;
        if (audio)
            audio->flush(currentStart);
        finishSeek(serial);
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
        const auto decodesAhead = [&] {
            // Not while the source is aside and the graph paused: finding its place again costs
            // a trip back to a keyframe, which only playing or a step forward is worth.
            const bool running = state == VideoGraph::gsRunning;
            return !endOfStream && queue.size() < (decodeAhead || running ? kQueueFrames : 0) && (!sourceAside || running);
        };
        cvWorker.wait(lock, [&] {
            return quit || seekRequested != seekStarted || (refillWanted && state != VideoGraph::gsRunning)
                || decodesAhead();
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
        if (refillWanted && state != VideoGraph::gsRunning) {
            refillBackSteps(lock);
            continue;
        }
        if (sourceAside) {
            resumeSource(lock, seekStarted);
            wakePlayback();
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
    backSteps.clear();
    refillWanted = refilling = sourceAside = false;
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

void VideoGraph::SetSubtitles(std::shared_ptr<SubtitleRenderer> ahead, std::shared_ptr<SubtitleRenderer> shown)
{
    d->subtitlesShown = std::move(shown);
    std::lock_guard lock(d->m);
    d->subtitlesAhead = std::move(ahead);
    ++d->subtitleSerial;
    d->cvPicturer.notify_all();
}

void VideoGraph::SetSubtitleShape(const PictureShape &shape)
{
    std::lock_guard lock(d->m);
    d->subtitleShape = shape;
}

SubtitleOverlay VideoGraph::GetSubtitles(const QSize &picture, const QSize &natural)
{
    if (!d->created || !d->subtitlesShown)
        return {};
    qint64 start = 0;
    {
        std::lock_guard lock(d->m);
        if (!d->current)
            return {};
        const videograph::ReadyPicture &ready = d->currentReady;
        if (d->pictureMade(ready) && ready.subtitleSerial == d->subtitleSerial && ready.subtitles.canvas == picture)
            return ready.subtitles;
        start = d->currentStart;
    }
    return d->subtitlesShown->render(start + d->clockOrigin, picture, natural);
}

qint64 VideoGraph::ClockOrigin() const
{
    return d->created ? d->clockOrigin : 0;
}

void VideoGraph::Connect()
{
    d->teardown();
    if (!IsOpenableVideoFile(d->path))
        return;
    d->abort = false;
    auto source = std::make_unique<MediaSource>(&d->abort);
    source->setDecoderThreads(d->decoderThreads);
    source->setReadPlacesAhead(true);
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
        if (d->decodeAhead && !d->queueFirstFrame())
            d->requestSeek(0, false);
    }
    d->clockOrigin = d->source->originRel();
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
    // A damaged stream can stamp a picture far from its place; the position stays in the video.
    return std::clamp<qint64>(d->position, 0, d->duration);
}

void VideoGraph::SetPosition(qint64 position)
{
    if (d->created)
        d->seekAndWait(position, VideoGraphPrivate::SeekKind::AtTarget);
}

void VideoGraph::SetPositionExact(qint64 position)
{
    if (d->created)
        d->seekAndWait(position, VideoGraphPrivate::SeekKind::AtTarget, true);
}

void VideoGraph::StepFrame(bool forward)
{
    if (!d->created)
        return;
    if (forward ? d->stepFromQueue() : d->stepBackFromCache())
        return;
    d->seekAndWait(0, forward ? VideoGraphPrivate::SeekKind::NextFrame : VideoGraphPrivate::SeekKind::PreviousFrame);
}

void VideoGraph::SetBackStepBudget(qsizetype bytes)
{
    std::lock_guard lock(d->m);
    d->backSteps.setBudget(std::max<qsizetype>(0, bytes));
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
        // Playing needs the decoder, and no frames kept for stepping back.
        d->backSteps.clear();
        if (d->refilling)
            d->refillCancel = true;
        // The presenter starts the clock once the first pictures are made.
        d->prerolling = d->prerolls();
        if (!d->prerolling)
            d->clock.start(std::chrono::steady_clock::now());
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
        d->clock.setRate(rate, std::chrono::steady_clock::now());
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

VideoGraph::SampleCoding VideoGraph::GetSampleCoding() const
{
    if (!d->created)
        return {};
    std::lock_guard lock(d->m);
    if (!d->current)
        return {};
    const AVFrame *frame = d->current;
    const bool hdr = frame->color_trc == AVCOL_TRC_SMPTE2084 || frame->color_trc == AVCOL_TRC_ARIB_STD_B67;
    if (hdr && d->pictureOptions.toneMap == ToneMapMode::Auto)
        return {AVCOL_PRI_BT709, AVCOL_TRC_BT709};
    return {int(frame->color_primaries), int(frame->color_trc)};
}

qint64 VideoGraph::GetFrameStart() const
{
    if (!d->created)
        return 0;
    std::lock_guard lock(d->m);
    return d->current ? d->currentStart : 0;
}

bool VideoGraph::FrameDamaged() const
{
    if (!d->created)
        return false;
    std::lock_guard lock(d->m);
    return d->current && (d->current->decode_error_flags != 0 || (d->current->flags & AV_FRAME_FLAG_CORRUPT));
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
    if (event->type() != VideoGraphPrivate::kNewFrameEvent && event->type() != VideoGraphPrivate::kGraphEvent)
        return QObject::customEvent(event);
    if (static_cast<VideoGraphPrivate::GraphNotification *>(event)->generation != d->generation.load())
        return; // from a graph torn down since
    if (event->type() == VideoGraphPrivate::kGraphEvent) {
        emit GraphEvent();
        return;
    }
    const quint64 generation = d->generation.load();
    emit NewFrame();
    // Only now may the next frame be announced: frames shown while the handler ran are skipped.
    if (generation == d->generation.load())
        d->newFramePending = false;
}
