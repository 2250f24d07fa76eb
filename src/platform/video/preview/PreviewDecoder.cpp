#include "platform/video/preview/PreviewDecoder.h"
#include "platform/files/FileNames.h"

#include "platform/video/picture/FrameConverter.h"
#include "platform/video/picture/FramePreparer.h"
#include "platform/video/source/MediaSource.h"

#include <QFile>

#include <sys/resource.h>
#include <unistd.h>

#include <condition_variable>
#include <iterator>
#include <map>
#include <mutex>
#include <thread>

namespace {

// About a minute of pointer travel to and fro: a 160-pixel picture is some 60 KB.
constexpr size_t kCachedPictures = 64;
// The lowest share of the processor: playback's threads always come first.
constexpr int kNiceness = 19;

} // namespace

class PreviewDecoderPrivate {
public:
    PreviewDecoderPrivate(PreviewDecoder *q, int width) : q(q), width(width) {}

    PreviewDecoder *const q;
    const int width;

    // The worker's mailbox, guarded by m.
    struct Job {
        QString path;
        qint64 position = 0;
        PictureOptions options;
    };
    std::mutex m;
    std::condition_variable cv;
    bool quit = false;
    bool hasJob = false;
    Job job;
    std::atomic<bool> abort{false};
    std::atomic<int> decoded{0};
    std::atomic<bool> exactFrames{false};
    bool exacting = false; // the worker decodes towards an exact frame (guarded by m)
    std::thread worker;

    // UI thread only. A keyframe shows for every time from its own up to the next keyframe; what
    // is known of that span is [frame, reach].
    struct Cached {
        qint64 reach = 0;
        QImage picture;
        quint64 used = 0;
    };
    QString cachePath;
    std::map<qint64, Cached> cache;
    // Exact frames by their start; reach is where the next frame starts (the span they show for).
    std::map<qint64, Cached> exactCache;
    quint64 useClock = 0;
    bool waiting = false;
    Job wanted;
    PictureOptions options;

    void run();
    // A picture of the video made small, or a null one.
    QImage picture(const AVFrame *frame, FramePreparer &preparer, FrameConverter &converter, int rotation) const;
    const Cached *lookup(qint64 position, qint64 &frame);
    const Cached *lookupExact(qint64 position, qint64 &frame);
    void store(std::map<qint64, Cached> &into, qint64 reach, qint64 frame, const QImage &picture);
    // end: where the exact frame's span ends; 0 for a keyframe.
    void deliver(const Job &done, qint64 frame, qint64 end, const QImage &picture);
};

const PreviewDecoderPrivate::Cached *PreviewDecoderPrivate::lookup(qint64 position, qint64 &frame)
{
    auto it = cache.upper_bound(position);
    if (it == cache.begin())
        return nullptr;
    --it;
    if (position > it->second.reach)
        return nullptr;
    it->second.used = ++useClock;
    frame = it->first;
    return &it->second;
}

const PreviewDecoderPrivate::Cached *PreviewDecoderPrivate::lookupExact(qint64 position, qint64 &frame)
{
    auto it = exactCache.upper_bound(position);
    if (it == exactCache.begin())
        return nullptr;
    --it;
    if (position >= it->second.reach)
        return nullptr;
    it->second.used = ++useClock;
    frame = it->first;
    return &it->second;
}

void PreviewDecoderPrivate::store(std::map<qint64, Cached> &into, qint64 reach, qint64 frame, const QImage &picture)
{
    Cached &entry = into[frame];
    entry.reach = std::max({entry.reach, frame, reach});
    entry.picture = picture;
    entry.used = ++useClock;
    if (into.size() <= kCachedPictures)
        return;
    auto oldest = into.begin();
    for (auto it = into.begin(); it != into.end(); ++it) {
        if (it->second.used < oldest->second.used)
            oldest = it;
    }
    into.erase(oldest);
}

void PreviewDecoderPrivate::deliver(const Job &done, qint64 frame, qint64 end, const QImage &picture)
{
    if (done.path != cachePath || !(done.options == options))
        return; // of a file no longer asked about, or made before the options changed
    const bool exact = end > 0;
    if (exact)
        store(exactCache, end, frame, picture);
    else
        store(cache, done.position, frame, picture);
    if (!waiting || wanted.path != done.path)
        return;
    if (wanted.position == done.position) {
        // Also when the keyframe found lies after the time (containers without an index). The
        // exact frame, when one is to follow, is still awaited.
        waiting = !exact && exactFrames;
        emit q->Ready(done.path, done.position, frame, picture);
        return;
    }
    // The newest request may lie in the span just learnt even when it was not the one decoded.
    qint64 shown = 0;
    const Cached *hit = exact ? lookupExact(wanted.position, shown) : lookup(wanted.position, shown);
    if (hit) {
        waiting = !exact && exactFrames;
        emit q->Ready(wanted.path, wanted.position, shown, hit->picture);
    }
}

QImage PreviewDecoderPrivate::picture(const AVFrame *frame, FramePreparer &preparer, FrameConverter &converter,
                                      int rotation) const
{
    QImage full;
    if (!converter.convert(preparer.prepare(frame, nullptr), rotation, full))
        return {};
    return full.width() > width ? full.scaledToWidth(width, Qt::SmoothTransformation) : full;
}

void PreviewDecoderPrivate::run()
{
    setpriority(PRIO_PROCESS, gettid(), kNiceness);
    std::unique_ptr<AVFrame, AVFrameDeleter> frame(av_frame_alloc());
    std::unique_ptr<AVFrame, AVFrameDeleter> next(av_frame_alloc());
    std::unique_ptr<MediaSource> source;
    QString openPath;
    FramePreparer preparer;
    FrameConverter converter;
    std::unique_lock lock(m);
    for (;;) {
        cv.wait(lock, [&] { return quit || hasJob; });
        if (quit)
            break;
        const Job current = job;
        hasJob = false;
        lock.unlock();

        if (current.path != openPath || !source) {
            openPath = current.path;
            source = std::make_unique<MediaSource>(&abort);
            source->setDecoderThreads(1);
            if (!source->open(EncodeFileName(current.path).toStdString(), false))
                source.reset();
            preparer.setStream(source ? source->videoStream() : nullptr);
        }
        preparer.setOptions(current.options);
        converter.setToneMap(current.options.toneMap);
        auto send = [this, &current](qint64 at, qint64 end, const QImage &made) {
            QMetaObject::invokeMethod(
                q, [this, current, at, end, made] { deliver(current, at, end, made); }, Qt::QueuedConnection);
        };
        QImage made;
        qint64 at = 0;
        qint64 keyEnd = 0;
        if (source && source->keyframeNear(current.position, frame.get())) {
            at = source->frameRel(frame.get());
            keyEnd = at + source->frameDurationRel(frame.get());
            // Only the keyframe is decoded: an interlaced one is filled in from the field it keeps.
            made = picture(frame.get(), preparer, converter, source->rotation());
            av_frame_unref(frame.get());
            ++decoded;
        }
        // A keyframe that is itself the frame at the time needs nothing more.
        const bool keyIsExact = at <= current.position && current.position < keyEnd;
        const bool followUp = exactFrames && !made.isNull() && !keyIsExact;

        lock.lock();
        if (made.isNull() || quit)
            continue;
        // Without exact frames a keyframe stands for its whole span, as far as it is known.
        send(at, followUp || !exactFrames ? 0 : keyEnd, made);
        if (!followUp || hasJob)
            continue;
        exacting = true;
        lock.unlock();
        made = QImage();
        if (source->seek(current.position, frame.get(), next.get())) {
            at = source->frameRel(frame.get());
            const qint64 end = next->data[0] ? source->frameRel(next.get()) : at + source->frameDurationRel(frame.get());
            made = picture(frame.get(), preparer, converter, source->rotation());
            ++decoded;
            if (!made.isNull())
                send(at, std::max(end, at + 1), made);
        }
        av_frame_unref(frame.get());
        av_frame_unref(next.get());
        lock.lock();
        exacting = false;
        // A newer request cut the decoding short; the next one starts afresh.
        if (!quit)
            abort = false;
    }
}

PreviewDecoder::PreviewDecoder(int width, QObject *parent)
    : QObject(parent), d(std::make_unique<PreviewDecoderPrivate>(this, std::max(1, width)))
{
    d->worker = std::thread([this] { d->run(); });
}

PreviewDecoder::~PreviewDecoder()
{
    {
        std::lock_guard lock(d->m);
        d->quit = true;
    }
    d->abort = true;
    d->cv.notify_all();
    d->worker.join();
}

void PreviewDecoder::Request(const QString &path, qint64 position)
{
    if (path != d->cachePath) {
        d->cache.clear();
        d->exactCache.clear();
        d->cachePath = path;
    }
    d->wanted = {path, position, d->options};
    qint64 frame = 0;
    if (const auto *hit = d->exactFrames ? d->lookupExact(position, frame) : nullptr) {
        d->waiting = false;
        emit Ready(path, position, frame, hit->picture);
        return;
    }
    d->waiting = true;
    if (const auto *hit = d->lookup(position, frame)) {
        d->waiting = d->exactFrames;
        emit Ready(path, position, frame, hit->picture);
        if (!d->waiting)
            return;
    }
    std::lock_guard lock(d->m);
    d->job = d->wanted;
    d->hasJob = true;
    if (d->exacting)
        d->abort = true;
    d->cv.notify_one();
}

void PreviewDecoder::SetExactFrames(bool on)
{
    d->exactFrames = on;
}

void PreviewDecoder::SetPictureOptions(const PictureOptions &options)
{
    if (options == d->options)
        return;
    d->options = options;
    d->cache.clear();
    d->exactCache.clear();
}

void PreviewDecoder::Cancel()
{
    d->waiting = false;
    std::lock_guard lock(d->m);
    d->hasJob = false;
}

int PreviewDecoder::Decoded() const
{
    return d->decoded.load();
}
