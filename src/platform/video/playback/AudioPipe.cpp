/*
 * Turns packets into sound for the device: decode() hands each frame to process(), which sends it
 * through a tempo graph unless the rate is 1.0; emitSound() then resamples it and write() puts it
 * in a ring that read() empties. The mutex guards the ring, its media time and the flags, while
 * the decoder, graph and resampler are used without it and so belong to the decoding thread. Media
 * time is counted from the bytes leaving the ring, and clockAt() extrapolates from the last read.
 * open() must have succeeded before decode(), flush() or read(), which rely on its decoder and
 * ring size.
 */
#include "platform/video/playback/AudioPipe.h"

extern "C" {
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

constexpr qint64 kUnits = 10'000'000;
// Sound decoded ahead of the device. Short, so a new rate is heard soon.
constexpr double kRingSeconds = 0.5;
// Beyond this, the last sound handed to the device says nothing about what is heard now.
constexpr auto kClockStale = std::chrono::milliseconds(300);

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

void defaultLayoutIfUnknown(AVChannelLayout &layout)
{
    // The filter and the resampler need real channel positions, so an unspecified layout becomes
    // the default one for its channel count. The count is saved first because uninit zeroes it.
    if (layout.order == AV_CHANNEL_ORDER_UNSPEC) {
        const int n = std::max(1, layout.nb_channels);
        av_channel_layout_uninit(&layout);
        av_channel_layout_default(&layout, n);
    }
}

} // namespace

AudioPipe::~AudioPipe()
{
    // These calls accept null, so a pipe whose open() failed part-way can be destroyed too.
    avfilter_graph_free(&graph_);
    swr_free(&swr_);
    av_frame_free(&frame_);
    av_frame_free(&filtered_);
    avcodec_free_context(&dec_);
    av_channel_layout_uninit(&outLayout_);
    av_channel_layout_uninit(&swrInLayout_);
}

qint64 AudioPipe::buffered() const
{
    std::lock_guard lock(m_);
    return qint64(size_);
}

void AudioPipe::setLatency(double seconds)
{
    std::lock_guard lock(m_);
    latencySeconds_ = seconds;
}

bool AudioPipe::open(const AVStream *st, qint64 origin, const QAudioFormat &format)
{
    const AVCodec *codec = avcodec_find_decoder(st->codecpar->codec_id);
    if (!codec)
        return false;
    dec_ = avcodec_alloc_context3(codec);
    if (!dec_ || avcodec_parameters_to_context(dec_, st->codecpar) < 0)
        return false;
    dec_->pkt_timebase = st->time_base;
    if (avcodec_open2(dec_, codec, nullptr) < 0)
        return false;
    timeBase_ = st->time_base;
    originRel_ = origin;
    outRate_ = format.sampleRate();
    outFormat_ = toAv(format.sampleFormat());
    av_channel_layout_default(&outLayout_, format.channelCount());
    bytesPerFrame_ = format.bytesPerFrame();
    bytesPerSecond_ = double(bytesPerFrame_) * outRate_;
    // Rounded down to whole sample frames so that the wrap does not split one: 11025 Hz mono Int16
    // gives 11025 bytes, cut to 11024. An empty ring makes open() fail, as its size is a divisor
    // later.
    ring_.resize(size_t(bytesPerSecond_ * kRingSeconds) / bytesPerFrame_ * bytesPerFrame_);
    frame_ = av_frame_alloc();
    filtered_ = av_frame_alloc();
    return frame_ && filtered_ && !ring_.empty();
}

void AudioPipe::decode(const AVPacket *packet)
{
    if (avcodec_send_packet(dec_, packet) < 0)
        return;
    while (avcodec_receive_frame(dec_, frame_) == 0) {
        const int64_t ts = frame_->best_effort_timestamp;
        const qint64 start = ts != AV_NOPTS_VALUE ? av_rescale_q(ts, timeBase_, AVRational{1, int(kUnits)}) - originRel_
                                                  : nextStart_;
        // 1024 samples at 48000 Hz last 213333 units. The end also serves as the start of a next
        // frame that has no timestamp. A frame is skipped only when it ends at or before
        // skipBefore_; one that straddles it is played whole.
        nextStart_ = start + qint64(frame_->nb_samples) * kUnits / std::max(1, frame_->sample_rate);
        if (nextStart_ > skipBefore_)
            process(frame_, start);
        av_frame_unref(frame_);
    }
}

void AudioPipe::flush(qint64 startRel)
{
    // Decoder, tempo graph and resampler can each hold samples from the old position. The last two
    // are rebuilt when a later frame needs them.
    avcodec_flush_buffers(dec_);
    avfilter_graph_free(&graph_);
    swr_free(&swr_);
    skipBefore_ = startRel;
    nextStart_ = startRel;
    std::lock_guard lock(m_);
    clearLocked();
    yield_ = false;
}

qint64 AudioPipe::read(char *data, qint64 maxlen)
{
    std::lock_guard lock(m_);
    qint64 n = std::min<qint64>(maxlen, qint64(size_));
    n -= n % bytesPerFrame_;
    for (qint64 done = 0; done < n;) {
        const size_t piece = std::min<size_t>(size_t(n - done), ring_.size() - head_);
        std::memcpy(data + done, ring_.data() + head_, piece);
        head_ = (head_ + piece) % ring_.size();
        size_ -= piece;
        done += qint64(piece);
    }
    if (n > 0) {
        // Device time becomes media time through the rate: 19200 bytes at 192000 bytes per second
        // are 0.1 s, which at rate 2.0 advances the media by 2,000,000 units. Silence does not
        // count, so an empty ring lets the clock go stale.
        readMedia_ += double(n) / bytesPerSecond_ * kUnits * ringRate_;
        heardMedia_ = qint64(readMedia_);
        heardWall_ = std::chrono::steady_clock::now();
        heardValid_ = true;
        space_.notify_all();
    }
    const qint64 silence = maxlen - n;
    // Unsigned 8-bit samples rest at the midpoint 0x80, the other formats at zero.
    if (silence > 0)
        std::memset(data + n, outFormat_ == AV_SAMPLE_FMT_U8 ? 0x80 : 0, size_t(silence));
    return maxlen;
}

std::optional<qint64> AudioPipe::clockAt(TimePoint now) const
{
    std::lock_guard lock(m_);
    if (!heardValid_ || suspended_ || now - heardWall_ > kClockStale)
        return std::nullopt;
    const double sinceRead = std::chrono::duration<double>(now - heardWall_).count();
    // heardMedia_ is the end of what was handed over, heard one latency later. With 0.1 s of
    // latency, 0.03 s after a read at rate 1.0, the result is 700,000 units before it.
    return heardMedia_ + qint64((sinceRead - latencySeconds_) * kUnits * ringRate_);
}

void AudioPipe::setSuspended(bool on)
{
    std::lock_guard lock(m_);
    suspended_ = on;
    // After a pause the old reading is useless; the clock returns with the next read() that
    // delivers sound.
    heardValid_ = false;
    space_.notify_all();
}

void AudioPipe::interrupt()
{
    std::lock_guard lock(m_);
    yield_ = true;
    space_.notify_all();
}

// The caller holds m_, which is not recursive. readMedia_ and ringRate_ may stay as they are,
// because write() sets both when it finds the ring empty.
void AudioPipe::clearLocked()
{
    head_ = 0;
    size_ = 0;
    heardValid_ = false;
    space_.notify_all();
}

// Links source, atempo stages and sink. On failure the half-built graph stays in graph_ for
// process() to free.
bool AudioPipe::buildTempo(const AVFrame *f, double rate)
{
    avfilter_graph_free(&graph_);
    graph_ = avfilter_graph_alloc();
    if (!graph_)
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
    if (avfilter_graph_create_filter(&source_, avfilter_get_by_name("abuffer"), "in", args, nullptr, graph_) < 0 ||
        avfilter_graph_create_filter(&sink_, avfilter_get_by_name("abuffersink"), "out", nullptr, nullptr, graph_) < 0)
        return false;
    // atempo takes 0.5 to 100; other rates are reached by a chain of them.
    AVFilterContext *previous = source_;
    // Rate 0.1 becomes 0.5, 0.5, 0.5 and 0.8: each stage divides what remains, until it is 1.
    double remaining = rate;
    for (int i = 0; i < 8; ++i) {
        double step = remaining;
        if (remaining < 0.5)
            step = 0.5;
        else if (remaining > 100.0)
            step = 100.0;
        char tempo[64];
        std::snprintf(tempo, sizeof tempo, "tempo=%.6f", step);
        AVFilterContext *atempo = nullptr;
        if (avfilter_graph_create_filter(&atempo, avfilter_get_by_name("atempo"), nullptr, tempo, nullptr, graph_) < 0 ||
            avfilter_link(previous, 0, atempo, 0) < 0)
            return false;
        previous = atempo;
        remaining /= step;
        if (std::abs(remaining - 1.0) < 1e-6)
            break;
    }
    // Configuring may insert a sample format conversion, since atempo takes packed samples only;
    // emitSound() therefore reads the format from the filtered frame.
    if (avfilter_link(previous, 0, sink_, 0) < 0 || avfilter_graph_config(graph_, nullptr) < 0)
        return false;
    graphFormat_ = f->format;
    graphSampleRate_ = f->sample_rate;
    return true;
}

void AudioPipe::process(AVFrame *f, qint64 start)
{
    const double rate = requestedRate_.load();
    if (rate != currentRate_) {
        // Sound already waiting was made for the old rate.
        currentRate_ = rate;
        avfilter_graph_free(&graph_);
        // The ring has a single ringRate_, so sound of two rates must not be mixed in it.
        std::lock_guard lock(m_);
        clearLocked();
    }
    if (rate == 1.0) {
        emitSound(f, start, 1.0);
        return;
    }
    if (!graph_ || graphFormat_ != f->format || graphSampleRate_ != f->sample_rate) {
        if (!buildTempo(f, rate)) {
            avfilter_graph_free(&graph_);
            return; // no sound at this rate rather than sound at the wrong pitch
        }
        // atempo buffers, so its output frames do not line up with its input. Their media time is
        // counted on from the first frame fed to the new graph.
        tempoMedia_ = start;
    }
    // KEEP_REF leaves the frame to decode(), which releases it. One frame in may give none or
    // several out.
    if (av_buffersrc_add_frame_flags(source_, f, AV_BUFFERSRC_FLAG_KEEP_REF) < 0)
        return;
    while (av_buffersink_get_frame(sink_, filtered_) == 0) {
        const qint64 media = tempoMedia_;
        // 1024 filtered samples at 48000 Hz and rate 2.0 cover 426,666 units of media.
        tempoMedia_ += qint64(double(filtered_->nb_samples) / std::max(1, filtered_->sample_rate) * kUnits * rate);
        emitSound(filtered_, media, rate);
        av_frame_unref(filtered_);
    }
}

void AudioPipe::emitSound(const AVFrame *f, qint64 start, double rate)
{
    AVChannelLayout layout{};
    av_channel_layout_copy(&layout, &f->ch_layout);
    defaultLayoutIfUnknown(layout);
    // The resampler is kept between calls because it carries samples over; only a new input
    // format, rate or layout, or a flush, rebuilds it.
    if (!swr_ || swrInFormat_ != f->format || swrInRate_ != f->sample_rate ||
        av_channel_layout_compare(&swrInLayout_, &layout) != 0) {
        swr_free(&swr_);
        if (swr_alloc_set_opts2(&swr_, &outLayout_, outFormat_, outRate_, &layout, AVSampleFormat(f->format),
                                f->sample_rate, 0, nullptr) < 0 ||
            swr_init(swr_) < 0) {
            swr_free(&swr_);
            av_channel_layout_uninit(&layout);
            return;
        }
        swrInFormat_ = f->format;
        swrInRate_ = f->sample_rate;
        av_channel_layout_uninit(&swrInLayout_);
        av_channel_layout_copy(&swrInLayout_, &layout);
    }
    av_channel_layout_uninit(&layout);
    // An upper bound that includes samples still held in the resampler, so swr_convert() has room
    // for all its output.
    const int capacity = swr_get_out_samples(swr_, f->nb_samples);
    if (capacity <= 0)
        return;
    chunk_.resize(size_t(capacity) * bytesPerFrame_);
    uint8_t *out[1] = {chunk_.data()};
    const int samples = swr_convert(swr_, out, capacity, const_cast<const uint8_t **>(f->extended_data), f->nb_samples);
    if (samples > 0)
        write(chunk_.data(), size_t(samples) * bytesPerFrame_, start, rate);
}

void AudioPipe::write(const uint8_t *data, size_t bytes, qint64 start, double rate)
{
    std::unique_lock lock(m_);
    // Only an empty ring takes its time from start. Otherwise the new sound queues behind older
    // bytes, and readMedia_ must keep describing the oldest.
    if (size_ == 0) {
        readMedia_ = double(start);
        ringRate_ = rate;
    }
    while (bytes > 0) {
        if (yield_)
            return; // a seek or teardown is waiting for the decoder thread; this sound is stale
        if (size_ == ring_.size()) {
            // Full: wait for the device; while it plays, not for long (a stuck device must
            // not stop the pictures), while paused until something happens.
            const bool woke = space_.wait_for(lock, std::chrono::milliseconds(100), [&] {
                return size_ < ring_.size() || yield_;
            });
            if (yield_)
                return;
            // Still full after 100 ms. While suspended nobody is expected to read, so the sound is
            // kept and the wait repeats.
            if (!woke) {
                if (suspended_)
                    continue;
                // Drop the oldest sound to make room.
                const size_t drop = std::min(bytes, ring_.size());
                head_ = (head_ + drop) % ring_.size();
                size_ -= drop;
                // Dropped bytes count as read, or the clock would lag behind the sound that
                // remains.
                readMedia_ += double(drop) / bytesPerSecond_ * kUnits * ringRate_;
            }
            continue;
        }
        // Copies up to the end of the ring, and the loop does the rest: with 96000 bytes, head_
        // 90000 and size_ 4000, tail is 94000, so 4096 bytes go in as 2000 and then 2096 at the
        // front.
        const size_t tail = (head_ + size_) % ring_.size();
        const size_t chunkBytes = std::min({bytes, ring_.size() - size_, ring_.size() - tail});
        std::memcpy(ring_.data() + tail, data, chunkBytes);
        size_ += chunkBytes;
        data += chunkBytes;
        bytes -= chunkBytes;
    }
}
