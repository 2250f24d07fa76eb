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
    quint64 useClock = 0;
    bool waiting = false;
    Job wanted;
    PictureOptions options;

    void run();
    const Cached *lookup(qint64 position, qint64 &frame);
    void store(qint64 position, qint64 frame, const QImage &picture);
    void deliver(const Job &done, qint64 frame, const QImage &picture);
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

void PreviewDecoderPrivate::store(qint64 position, qint64 frame, const QImage &picture)
{
    Cached &entry = cache[frame];
    entry.reach = std::max({entry.reach, frame, position});
    entry.picture = picture;
    entry.used = ++useClock;
    if (cache.size() <= kCachedPictures)
        return;
    auto oldest = cache.begin();
    for (auto it = cache.begin(); it != cache.end(); ++it) {
        if (it->second.used < oldest->second.used)
            oldest = it;
    }
    cache.erase(oldest);
}

void PreviewDecoderPrivate::deliver(const Job &done, qint64 frame, const QImage &picture)
{
    if (done.path != cachePath || !(done.options == options))
        return; // of a file no longer asked about, or made before the options changed
    store(done.position, frame, picture);
    if (!waiting || wanted.path != done.path)
        return;
    if (wanted.position == done.position) {
        // Also when the keyframe found lies after the time (containers without an index).
        waiting = false;
        emit q->Ready(done.path, done.position, frame, picture);
        return;
    }
    // The newest request may lie in the span just learnt even when it was not the one decoded.
    qint64 shown = 0;
    if (const Cached *hit = lookup(wanted.position, shown)) {
        waiting = false;
        emit q->Ready(wanted.path, wanted.position, shown, hit->picture);
    }
}

void PreviewDecoderPrivate::run()
{
    setpriority(PRIO_PROCESS, gettid(), kNiceness);
    std::unique_ptr<AVFrame, AVFrameDeleter> frame(av_frame_alloc());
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
        QImage picture;
        qint64 at = 0;
        if (source && source->keyframeNear(current.position, frame.get())) {
            at = source->frameRel(frame.get());
            QImage full;
            // Only the keyframe is decoded: an interlaced one is filled in from the field it keeps.
            converter.setToneMap(current.options.toneMap);
            if (converter.convert(preparer.prepare(frame.get(), nullptr), source->rotation(), full))
                picture = full.width() > width ? full.scaledToWidth(width, Qt::SmoothTransformation) : full;
            av_frame_unref(frame.get());
            ++decoded;
        }

        lock.lock();
        if (!picture.isNull() && !quit) {
            QMetaObject::invokeMethod(
                q, [this, current, at, picture] { deliver(current, at, picture); }, Qt::QueuedConnection);
        }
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
        d->cachePath = path;
    }
    d->wanted = {path, position, d->options};
    qint64 frame = 0;
    if (const auto *hit = d->lookup(position, frame)) {
        d->waiting = false;
        emit Ready(path, position, frame, hit->picture);
        return;
    }
    d->waiting = true;
    std::lock_guard lock(d->m);
    d->job = d->wanted;
    d->hasJob = true;
    d->cv.notify_one();
}

void PreviewDecoder::SetPictureOptions(const PictureOptions &options)
{
    if (options == d->options)
        return;
    d->options = options;
    d->cache.clear();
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
