#pragma once
// The sound of a video graph: decodes the audio stream, keeps its pitch at other rates (libavfilter's
// atempo), converts it for the device (libswresample) and plays it through a QAudioSink that lives
// on a thread of its own. It also tells the graph the media time of what is being heard.

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <QtGlobal>
#include <atomic>
#include <chrono>
#include <memory>
#include <optional>

class AudioPipe;
class AudioSinkHost;
class QThread;

class AudioOutput {
public:
    // True when the machine has a sound device. UI thread.
    static bool deviceAvailable();

    AudioOutput();
    ~AudioOutput(); // stops the sound and joins its thread
    AudioOutput(const AudioOutput &) = delete;
    AudioOutput &operator=(const AudioOutput &) = delete;

    // Opens the decoder for stream and the device, suspended. originRel: the stream time of
    // media position 0, in 100-nanosecond units. False when either fails. UI thread.
    bool open(const AVStream *stream, qint64 originRel);

    // Decoder thread: feeds one packet; blocks briefly while the device's buffer is full.
    void decode(const AVPacket *packet);
    // Decoder thread: drops everything buffered; sound before startRel is skipped.
    void flush(qint64 startRel);

    // Any thread: makes decode() return at once (dropping sound) until the next flush().
    void interrupt();

    // UI thread.
    void suspend();
    void resume();
    void setRate(double rate);

    // Media time being heard at now (100-nanosecond units), when sound is flowing. Any thread.
    std::optional<qint64> clockAt(std::chrono::steady_clock::time_point now) const;

private:
    std::unique_ptr<AudioPipe> pipe_;
    QThread *thread_ = nullptr;
    AudioSinkHost *host_ = nullptr;
};
