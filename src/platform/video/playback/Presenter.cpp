// The graph's presenter thread, which shows queued frames when their time comes (and drops the
// late ones), and its picture maker, which makes the pictures of the next frames before they are
// due, so that playing never waits for a conversion on the UI thread.
#include "platform/video/playback/VideoGraphPrivate.h"

#include "platform/video/picture/subtitles/SubtitleRenderer.h"

void VideoGraphPrivate::runPresenter()
{
    std::unique_lock lock(m);
    const auto present = [this] {
        showFront();
        // What is queued follows on from the frame just shown, as decoded.
        contiguous = true;
        cvWorker.notify_one();
        cvPicturer.notify_one();
    };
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
                // The frame due on the stopped clock (the first of a file just opened) is shown as
                // soon as its picture is made: only the frames after it wait for the clock.
                if (!queue.empty() && queue.front().start <= clock.at(SteadyClock::now())
                    && (!makesPicturesAhead() || pictureMade(queue.front().ready))) {
                    present();
                    continue;
                }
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
                // The last frame shows until the video's end, which sound running on past the
                // picture puts later than the frame's own.
                const qint64 end = std::max(currentEnd, duration);
                if (media >= end) {
                    completeSent = true;
                    events.push_back(VideoGraph::EC_COMPLETE);
                    post(kGraphEvent);
                } else {
                    cvPresenter.wait_until(lock, clock.wallAt(end));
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
        present();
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
        // The lines are drawn with the picture, for the frame's start on the video's clock.
        const std::shared_ptr<SubtitleRenderer> subtitles = subtitlesAhead;
        made.subtitleSerial = subtitles ? subtitleSerial : 0;
        const PictureShape shape = subtitleShape;
        const qint64 clockTime = queued.start + clockOrigin;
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
        if (subtitles && !made.image.isNull())
            made.subtitles = subtitles->render(clockTime, shape.shapedSize(made.image.size()), shape.cutSize(made.image.size()));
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
