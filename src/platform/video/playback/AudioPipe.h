#pragma once
// Sound on its way to the device: decodes an audio stream, keeps its pitch at other rates with
// libavfilter's atempo, converts it to the device's format with libswresample and holds a short
// buffer that the device reads from. decode() and flush() run on one thread (the graph's
// decoder), read() on the device's thread; the other calls on any thread.

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
}

#include <QAudioFormat>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <vector>

struct AVFilterGraph;
struct AVFilterContext;
struct SwrContext;

class AudioPipe {
public:
    using TimePoint = std::chrono::steady_clock::time_point;

    AudioPipe() = default;
    ~AudioPipe();
    AudioPipe(const AudioPipe &) = delete;
    AudioPipe &operator=(const AudioPipe &) = delete;

    // Opens the decoder for stream, to produce format (Int16, Int32, Float or UInt8, interleaved).
    // originRel: the stream time of media position 0, in 100-nanosecond units.
    bool open(const AVStream *stream, qint64 originRel, const QAudioFormat &format);

    // Decodes one packet into the buffer. While the buffer is full it waits for the device:
    // briefly while playing (then the oldest sound is dropped), until interrupt() while suspended.
    void decode(const AVPacket *packet);
    // Drops all buffered sound; sound before startRel is skipped from now on.
    void flush(qint64 startRel);

    // Fills data with buffered sound and, where none is ready, silence. Returns maxlen.
    qint64 read(char *data, qint64 maxlen);
    // Bytes of sound waiting in the buffer.
    qint64 buffered() const;

    // Media time (100-nanosecond units) being heard at now; none unless sound flows.
    std::optional<qint64> clockAt(TimePoint now) const;
    void setSuspended(bool on);
    // Makes decode() return at once, dropping its sound, until the next flush(): for a seek or
    // teardown that waits for the decoding thread.
    void interrupt();
    // Takes effect with the next decoded sound; sound already buffered for another rate is dropped.
    void setRate(double rate) { requestedRate_ = rate; }
    // Length of the device's own buffer, in seconds (what is handed over is heard that much later).
    void setLatency(double seconds);

private:
    void clearLocked();
    bool buildTempo(const AVFrame *f, double rate);
    void process(AVFrame *f, qint64 start);
    void emitSound(const AVFrame *f, qint64 start, double rate);
    void write(const uint8_t *data, size_t bytes, qint64 start, double rate);

    std::atomic<double> requestedRate_{1.0};

    AVCodecContext *dec_ = nullptr;
    AVRational timeBase_{1, 1};
    qint64 originRel_ = 0;
    AVFrame *frame_ = nullptr;
    AVFrame *filtered_ = nullptr;
    qint64 nextStart_ = 0;
    qint64 skipBefore_ = INT64_MIN;

    AVFilterGraph *graph_ = nullptr;
    AVFilterContext *source_ = nullptr;
    AVFilterContext *sink_ = nullptr;
    double currentRate_ = 1.0;
    int graphFormat_ = -1;
    int graphSampleRate_ = 0;
    qint64 tempoMedia_ = 0;

    SwrContext *swr_ = nullptr;
    int swrInFormat_ = -1;
    int swrInRate_ = 0;
    AVChannelLayout swrInLayout_{};
    AVChannelLayout outLayout_{};
    AVSampleFormat outFormat_ = AV_SAMPLE_FMT_S16;
    int outRate_ = 48000;
    int bytesPerFrame_ = 4;
    double bytesPerSecond_ = 192000;
    std::vector<uint8_t> chunk_;

    mutable std::mutex m_;
    std::condition_variable space_;
    std::vector<uint8_t> ring_;
    size_t head_ = 0;
    size_t size_ = 0;
    double readMedia_ = 0; // media time of the next byte the device reads
    double ringRate_ = 1.0;
    double latencySeconds_ = 0;
    bool suspended_ = true;
    bool yield_ = false; // set by interrupt(), cleared by flush()
    bool heardValid_ = false;
    qint64 heardMedia_ = 0;
    TimePoint heardWall_;
};
