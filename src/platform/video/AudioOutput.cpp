/*
 * Decodes a sound stream with FFmpeg, stretches it to the playback rate, converts it to the
 * device's format and plays it through a QAudioSink on its own thread. Packets enter through
 * AudioOutput::decode() and pass AudioPipe's process(), emitSound() and write() into a ring
 * buffer, which the sink drains through PipeDevice and read(). A read that delivers sound also
 * ties media time to wall time, and clockAt() extrapolates from that pair. The sink is reached
 * through calls queued to AudioSinkHost on the sound thread. open() must succeed before decode(),
 * flush(), suspend(), resume(), setRate() or clockAt() is called.
 */
#include "platform/video/AudioOutput.h"

extern "C" {
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QIODevice>
#include <QMediaDevices>
#include <QThread>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <vector>

namespace {

using SteadyClock = std::chrono::steady_clock;
// Media times are counted in units of 100 ns, so one second is 10,000,000.
constexpr qint64 kUnits = 10'000'000;
// Sound decoded ahead of the device. Short, so a new rate is heard soon.
constexpr double kRingSeconds = 0.5;
// Beyond this, the last sound handed to the device says nothing about what is heard now.
constexpr auto kClockStale = std::chrono::milliseconds(300);

// Maps to packed formats only, because emitSound() hands the resampler a single output plane.
// Whatever is not listed falls back to signed 16 bit.
AVSampleFormat toAv(QAudioFormat::SampleFormat f)
{
    switch (f) {
    case QAudioFormat::UInt8:
        return AV_SAMPLE_FMT_U8;
    case QAudioFormat::Int32:
        return AV_SAMPLE_FMT_S32;
    case QAudioFormat::Float:
        return AV_SAMPLE_FMT_FLT;
    default:
        return AV_SAMPLE_FMT_S16;
    }
}

// Gives a layout that carries only a channel count the standard layout for that count. The count
// is read first because uninit clears the structure; a count of 0 is treated as mono.
void defaultLayoutIfUnknown(AVChannelLayout &layout)
{
    if (layout.order == AV_CHANNEL_ORDER_UNSPEC) {
        const int n = std::max(1, layout.nb_channels);
        av_channel_layout_uninit(&layout);
        av_channel_layout_default(&layout, n);
    }
}

} // namespace

// Decoding, tempo, conversion and the buffer the device reads from. decode()/flush() run on the
// graph's decoder thread, read() on the sink's thread, the rest anywhere; the buffer is guarded
// by m.
class AudioPipe {
public:
    // The FFmpeg free functions accept null, so this also cleans up after an open() that failed
    // halfway. The graph owns its source and sink contexts, which need no release of their own.
    ~AudioPipe()
    {
        avfilter_graph_free(&graph);
        swr_free(&swr);
        av_frame_free(&frame);
        av_frame_free(&filtered);
        avcodec_free_context(&dec);
        av_channel_layout_uninit(&outLayout);
        av_channel_layout_uninit(&swrInLayout);
    }

    // Prepares the decoder and sizes the ring for the device's format. On false the pipe is
    // unusable, and what was allocated so far is left to the destructor.
    bool open(const AVStream *st, qint64 origin, const QAudioFormat &format)
    {
        const AVCodec *codec = avcodec_find_decoder(st->codecpar->codec_id);
        if (!codec)
            return false;
        dec = avcodec_alloc_context3(codec);
        if (!dec || avcodec_parameters_to_context(dec, st->codecpar) < 0)
            return false;
        dec->pkt_timebase = st->time_base;
        if (avcodec_open2(dec, codec, nullptr) < 0)
            return false;
        timeBase = st->time_base;
        originRel = origin;
        outRate = format.sampleRate();
        outFormat = toAv(format.sampleFormat());
        av_channel_layout_default(&outLayout, format.channelCount());
        bytesPerFrame = format.bytesPerFrame();
        bytesPerSecond = double(bytesPerFrame) * outRate;
        // Rounded down to whole sample frames, so that a frame does not straddle the end of the
        // ring. For 11025 Hz mono 16-bit sound, half a second is 11025 bytes, which becomes 11024.
        ring.resize(size_t(bytesPerSecond * kRingSeconds) / bytesPerFrame * bytesPerFrame);
        frame = av_frame_alloc();
        filtered = av_frame_alloc();
        return frame && filtered && !ring.empty();
    }

    void decode(const AVPacket *packet)
    {
        if (avcodec_send_packet(dec, packet) < 0)
            return;
        while (avcodec_receive_frame(dec, frame) == 0) {
            const int64_t ts = frame->best_effort_timestamp;
            // Rescales to kUnits and makes the time relative to the origin: timestamp 90000 in a
            // 1/90000 time base is 10,000,000, less an origin of 2,000,000 gives 8,000,000. A
            // frame without a timestamp starts where the previous one ended.
            const qint64 start = ts != AV_NOPTS_VALUE ? av_rescale_q(ts, timeBase, AVRational{1, int(kUnits)}) - originRel
                                                      : nextStart;
            nextStart = start + qint64(frame->nb_samples) * kUnits / std::max(1, frame->sample_rate);
            // Frames that end at or before the seek target are decoded but not heard. One that
            // straddles the target is played whole, with its true start time.
            if (nextStart > skipBefore)
                process(frame, start);
            av_frame_unref(frame);
        }
    }

    // Drops everything that belongs to the old position: decoder state, samples held inside the
    // tempo graph and resampler, and the ring. The graph and resampler are freed without the lock
    // because only the decoder thread uses them; process() and emitSound() rebuild them on the
    // next frame.
    void flush(qint64 startRel)
    {
        avcodec_flush_buffers(dec);
        avfilter_graph_free(&graph);
        swr_free(&swr);
        skipBefore = startRel;
        nextStart = startRel;
        std::lock_guard lock(m);
        clearLocked();
    }

    // Sink thread: fills data with sound, silence where none is ready.
    qint64 read(char *data, qint64 maxlen)
    {
        std::lock_guard lock(m);
        qint64 n = std::min<qint64>(maxlen, qint64(size));
        // Only whole sample frames leave the ring, which keeps head on a frame boundary and the
        // channels in order.
        n -= n % bytesPerFrame;
        // Takes at most two passes, the second after a wrap. With a ring of 96000, head at 95000
        // and 1920 bytes to copy, it moves 1000 bytes, then 920, and head ends at 920.
        for (qint64 done = 0; done < n;) {
            const size_t chunk = std::min<size_t>(size_t(n - done), ring.size() - head);
            std::memcpy(data + done, ring.data() + head, chunk);
            head = (head + chunk) % ring.size();
            size -= chunk;
            done += qint64(chunk);
        }
        // Only real sound moves the clock; a read of pure silence leaves the old stamp to go
        // stale. At 192000 bytes per second, 1920 bytes are 10 ms of output, which is 100,000
        // units of media at rate 1 and 200,000 at rate 2.
        if (n > 0) {
            readMedia += double(n) / bytesPerSecond * kUnits * ringRate;
            heardMedia = qint64(readMedia);
            heardWall = SteadyClock::now();
            heardValid = true;
            space.notify_all();
        }
        const qint64 silence = maxlen - n;
        // Unsigned 8-bit sound has its zero level at 0x80; the other formats use 0.
        if (silence > 0)
            std::memset(data + n, outFormat == AV_SAMPLE_FMT_U8 ? 0x80 : 0, size_t(silence));
        // Reports a full read even when it is all silence, so the sink does not take a gap for the
        // end of the sound.
        return maxlen;
    }

    // Media time being heard at now, or nothing while suspended, before the first read after a
    // reset, or when the last read is too old.
    std::optional<qint64> clockAt(SteadyClock::time_point now) const
    {
        std::lock_guard lock(m);
        if (!heardValid || suspended || now - heardWall > kClockStale)
            return std::nullopt;
        const double sinceRead = std::chrono::duration<double>(now - heardWall).count();
        // heardMedia is the end of the sound handed over, which still has to pass the device's
        // buffer. With heardMedia 50,000,000, a read 20 ms ago, 100 ms of latency and rate 1, the
        // result is 49,200,000.
        return heardMedia + qint64((sinceRead - latencySeconds) * kUnits * ringRate);
    }

    // The clock stamp is dropped in both directions, since wall time that passes during a pause
    // must not count as sound played. The wake-up lets a waiting write() look at the new state.
    void setSuspended(bool on)
    {
        std::lock_guard lock(m);
        suspended = on;
        heardValid = false;
        space.notify_all();
    }
    // Makes a write() that is waiting on a full ring give up the rest of its data. Later writes
    // are unaffected, because each compares against the count it saw at its own start.
    void interrupt()
    {
        std::lock_guard lock(m);
        ++interrupts;
        space.notify_all();
    }

    // Set from any thread and picked up by process() at the next decoded frame.
    std::atomic<double> requestedRate{1.0};
    double latencySeconds = 0; // the device's own buffer

private:
    // Empties the ring and wakes a waiting writer. The caller must hold m.
    void clearLocked()
    {
        head = 0;
        size = 0;
        heardValid = false;
        space.notify_all();
    }

    // Builds source, atempo chain and sink for frames shaped like f. On false the graph may be
    // half built, and the caller has to free it.
    bool buildTempo(const AVFrame *f, double rate)
    {
        avfilter_graph_free(&graph);
        graph = avfilter_graph_alloc();
        if (!graph)
            return false;
        AVChannelLayout layout{};
        av_channel_layout_copy(&layout, &f->ch_layout);
        defaultLayoutIfUnknown(layout);
        char layoutName[128] = {};
        av_channel_layout_describe(&layout, layoutName, sizeof layoutName);
        av_channel_layout_uninit(&layout);
        char args[256];
        std::snprintf(args, sizeof args, "time_base=1/%d:sample_rate=%d:sample_fmt=%s:channel_layout=%s", f->sample_rate,
                      f->sample_rate, av_get_sample_fmt_name(AVSampleFormat(f->format)), layoutName);
        if (avfilter_graph_create_filter(&source, avfilter_get_by_name("abuffer"), "in", args, nullptr, graph) < 0 ||
            avfilter_graph_create_filter(&sink, avfilter_get_by_name("abuffersink"), "out", nullptr, nullptr, graph) < 0)
            return false;
        // atempo takes 0.5 to 100; other rates are reached by a chain of them.
        AVFilterContext *previous = source;
        double remaining = rate;
        // Each stage takes as much of the rate as atempo allows and leaves the rest to the next.
        // Rate 0.2 becomes 0.5, 0.5 and 0.8, after which remaining is 1 and the loop ends. The
        // tolerance absorbs rounding in the divisions.
        for (int i = 0; i < 8; ++i) {
            double step = remaining;
            if (remaining < 0.5)
                step = 0.5;
            else if (remaining > 100.0)
                step = 100.0;
            char tempo[64];
            std::snprintf(tempo, sizeof tempo, "tempo=%.6f", step);
            AVFilterContext *atempo = nullptr;
            if (avfilter_graph_create_filter(&atempo, avfilter_get_by_name("atempo"), nullptr, tempo, nullptr, graph) < 0 ||
                avfilter_link(previous, 0, atempo, 0) < 0)
                return false;
            previous = atempo;
            remaining /= step;
            if (std::abs(remaining - 1.0) < 1e-6)
                break;
        }
        if (avfilter_link(previous, 0, sink, 0) < 0 || avfilter_graph_config(graph, nullptr) < 0)
            return false;
        graphRate = rate;
        graphFormat = f->format;
        graphSampleRate = f->sample_rate;
        return true;
    }

    // Sends a decoded frame on, directly at rate 1 and through the tempo graph otherwise. A change
    // of rate discards both the graph and the waiting sound, so the ring holds sound of one rate
    // only and a single ringRate describes it.
    void process(AVFrame *f, qint64 start)
    {
        const double rate = requestedRate.load();
        if (rate != currentRate) {
            // Sound already waiting was made for the old rate.
            currentRate = rate;
            avfilter_graph_free(&graph);
            std::lock_guard lock(m);
            clearLocked();
        }
        if (rate == 1.0) {
            emitSound(f, start, 1.0);
            return;
        }
        if (!graph || graphFormat != f->format || graphSampleRate != f->sample_rate) {
            if (!buildTempo(f, rate)) {
                avfilter_graph_free(&graph);
                return; // no sound at this rate rather than sound at the wrong pitch
            }
            // A fresh graph holds no earlier samples, so its first output corresponds to the start
            // of this frame.
            tempoMedia = start;
        }
        // KEEP_REF leaves the frame with decode(), which unreferences it itself.
        if (av_buffersrc_add_frame_flags(source, f, AV_BUFFERSRC_FLAG_KEEP_REF) < 0)
            return;
        while (av_buffersink_get_frame(sink, filtered) == 0) {
            const qint64 media = tempoMedia;
            // The filter buffers, so its output frames do not match input frames one to one, and
            // media time is counted from the output instead. 4800 samples at 48000 Hz last 0.1 s,
            // but at rate 2 they cover 0.2 s of media, or 2,000,000 units.
            tempoMedia += qint64(double(filtered->nb_samples) / std::max(1, filtered->sample_rate) * kUnits * rate);
            emitSound(filtered, media, rate);
            av_frame_unref(filtered);
        }
    }

    // Converts a frame to the device's format and queues it. The resampler is kept between frames
    // and rebuilt only when the input's format, rate or layout changes. After a failed setup swr
    // is null, so the next frame tries again.
    void emitSound(const AVFrame *f, qint64 start, double rate)
    {
        AVChannelLayout layout{};
        av_channel_layout_copy(&layout, &f->ch_layout);
        defaultLayoutIfUnknown(layout);
        if (!swr || swrInFormat != f->format || swrInRate != f->sample_rate ||
            av_channel_layout_compare(&swrInLayout, &layout) != 0) {
            swr_free(&swr);
            if (swr_alloc_set_opts2(&swr, &outLayout, outFormat, outRate, &layout, AVSampleFormat(f->format),
                                    f->sample_rate, 0, nullptr) < 0 ||
                swr_init(swr) < 0) {
                swr_free(&swr);
                av_channel_layout_uninit(&layout);
                return;
            }
            swrInFormat = f->format;
            swrInRate = f->sample_rate;
            av_channel_layout_uninit(&swrInLayout);
            av_channel_layout_copy(&swrInLayout, &layout);
        }
        av_channel_layout_uninit(&layout);
        // An upper bound that includes samples the resampler still holds; swr_convert() returns
        // the number really written, and only that many are queued.
        const int capacity = swr_get_out_samples(swr, f->nb_samples);
        if (capacity <= 0)
            return;
        chunk.resize(size_t(capacity) * bytesPerFrame);
        uint8_t *out[1] = {chunk.data()};
        const int samples = swr_convert(swr, out, capacity, const_cast<const uint8_t **>(f->extended_data), f->nb_samples);
        if (samples > 0)
            write(chunk.data(), size_t(samples) * bytesPerFrame, start, rate);
    }

    // Copies converted sound into the ring, blocking the decoder thread while it is full. That
    // wait is what keeps decoding from running ahead of the device.
    void write(const uint8_t *data, size_t bytes, qint64 start, double rate)
    {
        std::unique_lock lock(m);
        // The media time is set only when the ring is empty. Otherwise readMedia already belongs
        // to the oldest waiting byte, and this sound simply follows it.
        if (size == 0) {
            readMedia = double(start);
            ringRate = rate;
        }
        const quint64 interruptsAtStart = interrupts;
        while (bytes > 0) {
            if (size == ring.size()) {
                // Full: wait for the device; while it plays, not for long (a stuck device must
                // not stop the pictures), while paused until something happens.
                const bool woke = space.wait_for(lock, std::chrono::milliseconds(100), [&] {
                    return size < ring.size() || interrupts != interruptsAtStart;
                });
                if (interrupts != interruptsAtStart)
                    return;
                if (!woke) {
                    if (suspended)
                        continue;
                    // Drop the oldest sound to make room.
                    const size_t drop = std::min(bytes, ring.size());
                    // A timeout means the ring is still full, so drop cannot exceed size.
                    // readMedia moves past the lost sound, which keeps the clock in line with what
                    // is read next.
                    head = (head + drop) % ring.size();
                    size -= drop;
                    readMedia += double(drop) / bytesPerSecond * kUnits * ringRate;
                }
                continue;
            }
            const size_t tail = (head + size) % ring.size();
            // Limited by the data left, the free space and the distance to the end of the ring; a
            // wrap takes another pass.
            const size_t chunkBytes = std::min({bytes, ring.size() - size, ring.size() - tail});
            std::memcpy(ring.data() + tail, data, chunkBytes);
            size += chunkBytes;
            data += chunkBytes;
            bytes -= chunkBytes;
        }
    }

    AVCodecContext *dec = nullptr;
    AVRational timeBase{1, 1};
    qint64 originRel = 0;
    AVFrame *frame = nullptr;
    AVFrame *filtered = nullptr;
    qint64 nextStart = 0;
    // The initial minimum lets every frame through until the first flush().
    qint64 skipBefore = INT64_MIN;

    AVFilterGraph *graph = nullptr;
    AVFilterContext *source = nullptr;
    AVFilterContext *sink = nullptr;
    double graphRate = 1.0;
    double currentRate = 1.0;
    int graphFormat = -1;
    int graphSampleRate = 0;
    qint64 tempoMedia = 0;

    SwrContext *swr = nullptr;
    int swrInFormat = -1;
    int swrInRate = 0;
    AVChannelLayout swrInLayout{};
    AVChannelLayout outLayout{};
    AVSampleFormat outFormat = AV_SAMPLE_FMT_S16;
    int outRate = 48000;
    int bytesPerFrame = 4;
    double bytesPerSecond = 192000;
    std::vector<uint8_t> chunk;

    // Mutable so that the const clockAt() can lock it.
    mutable std::mutex m;
    std::condition_variable space;
    std::vector<uint8_t> ring;
    // head is the index of the oldest waiting byte and size the number waiting. The write position
    // is derived from both, so a full ring and an empty one stay distinct.
    size_t head = 0;
    size_t size = 0;
    double readMedia = 0; // media time of the next byte the device reads
    double ringRate = 1.0;
    // True from the start, because the device does not read until the first resume().
    bool suspended = true;
    quint64 interrupts = 0;
    bool heardValid = false;
    qint64 heardMedia = 0;
    SteadyClock::time_point heardWall;
};

// What the device reads in pull mode.
class PipeDevice : public QIODevice {
public:
    explicit PipeDevice(AudioPipe *pipe) : pipe_(pipe) {}
    bool isSequential() const override { return true; }
    // A constant rather than the ring's fill, since read() can answer a request of any length with
    // silence.
    qint64 bytesAvailable() const override { return 1 << 20; }

protected:
    qint64 readData(char *data, qint64 maxlen) override { return pipe_->read(data, maxlen); }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    AudioPipe *pipe_;
};

// Owns the sink on the sound thread; every call reaches it through that thread's event loop.
class AudioSinkHost : public QObject {
public:
    AudioSinkHost(AudioPipe *pipe, const QAudioDevice &device, const QAudioFormat &format)
        : pipe_(pipe), device_(device), format_(format)
    {
    }
    // Runs on the sound thread after the move, so the sink and its device belong to that thread.
    bool create()
    {
        sink_ = new QAudioSink(device_, format_, this);
        io_ = new PipeDevice(pipe_);
        io_->setParent(this);
        io_->open(QIODevice::ReadOnly);
        return sink_->error() == QAudio::NoError;
    }
    // The first call starts the sink; later ones continue it. The latency is taken after the
    // start, when the buffer size is settled: 19200 bytes at 192000 bytes per second are 0.1 s.
    void resume()
    {
        if (sink_->state() == QAudio::StoppedState) {
            sink_->start(io_);
            pipe_->latencySeconds = double(sink_->bufferSize()) / std::max(1, format_.bytesForDuration(1'000'000));
        } else {
            sink_->resume();
        }
    }
    void suspend()
    {
        if (sink_->state() != QAudio::StoppedState)
            sink_->suspend();
    }
    // Ends the pulling from the pipe. No other call may follow, as the sink is gone.
    void stop()
    {
        sink_->stop();
        delete sink_;
        sink_ = nullptr;
    }

private:
    AudioPipe *pipe_;
    QAudioDevice device_;
    QAudioFormat format_;
    QAudioSink *sink_ = nullptr;
    PipeDevice *io_ = nullptr;
};

bool AudioOutput::deviceAvailable()
{
    return !QMediaDevices::audioOutputs().isEmpty();
}

AudioOutput::AudioOutput() = default;

// Order matters: a waiting write() is released first, then the sink is stopped and the host
// deleted on the sound thread, and only then does that thread end. The pipe outlives all of this,
// so the device cannot read from a destroyed one.
AudioOutput::~AudioOutput()
{
    if (pipe_)
        pipe_->interrupt();
    if (thread_) {
        if (host_) {
            QMetaObject::invokeMethod(host_, [h = host_] { h->stop(); }, Qt::BlockingQueuedConnection);
            QMetaObject::invokeMethod(host_, [h = host_] { delete h; }, Qt::BlockingQueuedConnection);
        }
        thread_->quit();
        thread_->wait();
        delete thread_;
    }
}

// Sets up pipe, thread and sink for the default device. If it fails after the thread has started,
// the destructor takes the thread and host down.
bool AudioOutput::open(const AVStream *stream, qint64 originRel)
{
    const QAudioDevice device = QMediaDevices::defaultAudioOutput();
    if (device.isNull())
        return false;
    QAudioFormat format;
    format.setSampleRate(stream->codecpar->sample_rate > 0 ? stream->codecpar->sample_rate : 48000);
    // At most two channels are requested; the resampler mixes a 5.1 stream down to stereo. If the
    // device refuses the format its preferred one is used, so the pipe must go by format and not
    // by the stream's values.
    format.setChannelCount(std::clamp(stream->codecpar->ch_layout.nb_channels, 1, 2));
    format.setSampleFormat(QAudioFormat::Int16);
    if (!device.isFormatSupported(format))
        format = device.preferredFormat();
    if (!format.isValid())
        return false;
    pipe_ = std::make_unique<AudioPipe>();
    if (!pipe_->open(stream, originRel, format))
        return false;

    thread_ = new QThread;
    thread_->setObjectName(QStringLiteral("sound"));
    thread_->start();
    host_ = new AudioSinkHost(pipe_.get(), device, format);
    // Possible only because the host has no parent. The blocking call below makes capturing ok by
    // reference valid, but it would deadlock if made from the sound thread.
    host_->moveToThread(thread_);
    bool ok = false;
    QMetaObject::invokeMethod(host_, [&] { ok = host_->create(); }, Qt::BlockingQueuedConnection);
    return ok;
}

void AudioOutput::decode(const AVPacket *packet)
{
    pipe_->decode(packet);
}

void AudioOutput::flush(qint64 startRel)
{
    pipe_->flush(startRel);
}

void AudioOutput::suspend()
{
    // The pipe is told first, so the clock stops at once rather than when the queued call reaches
    // the sink.
    pipe_->setSuspended(true);
    QMetaObject::invokeMethod(host_, [h = host_] { h->suspend(); }, Qt::QueuedConnection);
}

void AudioOutput::resume()
{
    pipe_->setSuspended(false);
    QMetaObject::invokeMethod(host_, [h = host_] { h->resume(); }, Qt::QueuedConnection);
}

void AudioOutput::setRate(double rate)
{
    pipe_->requestedRate = rate;
}

void AudioOutput::interrupt()
{
    if (pipe_)
        pipe_->interrupt();
}

std::optional<qint64> AudioOutput::clockAt(std::chrono::steady_clock::time_point now) const
{
    return pipe_->clockAt(now);
}
