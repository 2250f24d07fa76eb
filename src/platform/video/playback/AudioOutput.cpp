/*
 * Plays the sound of a stream through Qt's audio sink, which lives on a thread of its own. Packets
 * go from decode() into an AudioPipe, and the sink pulls the samples out through PipeDevice.
 * Commands to the sink are posted to its thread, while the pipe is called directly and also
 * supplies the clock. open() must succeed before the other calls, apart from interrupt(), and
 * sound starts only with the first resume().
 */
#include "platform/video/playback/AudioOutput.h"

#include "platform/video/playback/AudioPipe.h"


#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QIODevice>
#include <QMediaDevices>
#include <QThread>

#include <algorithm>

// What the device reads in pull mode.
class PipeDevice : public QIODevice {
public:
    explicit PipeDevice(AudioPipe *pipe) : pipe_(pipe) {}
    bool isSequential() const override { return true; }
    // A fixed figure rather than what the pipe holds, so a reader that asks first still goes on to
    // call readData.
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
    bool create()
    {
        // Made here and not in the constructor, which runs on the opening thread: the sink has to
        // belong to the thread that uses it.
        sink_ = new QAudioSink(device_, format_, this);
        io_ = new PipeDevice(pipe_);
        io_->setParent(this);
        io_->open(QIODevice::ReadOnly);
        return sink_->error() == QAudio::NoError;
    }
    void resume()
    {
        if (sink_->state() == QAudio::StoppedState) {
            sink_->start(io_);
            // Buffer size over bytes per second gives seconds: 19200 bytes at 48 kHz, stereo, 16
            // bits (192000 bytes per second) are 0.1 s. The max keeps the divisor from being zero.
            pipe_->setLatency(double(sink_->bufferSize()) / std::max(1, format_.bytesForDuration(1'000'000)));
        } else {
            sink_->resume();
        }
    }
    void suspend()
    {
        if (sink_->state() != QAudio::StoppedState)
            sink_->suspend();
    }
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

AudioOutput::~AudioOutput()
{
    if (pipe_)
        pipe_->interrupt();
    if (thread_) {
        if (host_) {
            // Both calls wait for the sound thread, so the host is gone before its event loop
            // quits, and pipe_ outlives it. Destroying this object on the sound thread itself
            // would deadlock.
            QMetaObject::invokeMethod(host_, [h = host_] { h->stop(); }, Qt::BlockingQueuedConnection);
            QMetaObject::invokeMethod(host_, [h = host_] { delete h; }, Qt::BlockingQueuedConnection);
        }
        thread_->quit();
        thread_->wait();
        delete thread_;
    }
}

bool AudioOutput::open(const AVStream *stream, qint64 originRel)
{
    const QAudioDevice device = QMediaDevices::defaultAudioOutput();
    if (device.isNull())
        return false;
    QAudioFormat format;
    format.setSampleRate(stream->codecpar->sample_rate > 0 ? stream->codecpar->sample_rate : 48000);
    // Surround sound is asked for as stereo: six channels become 2, and an unknown count of 0
    // becomes 1.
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
    // It has no parent, as QObject cannot move an object with a parent to another thread.
    host_ = new AudioSinkHost(pipe_.get(), device, format);
    host_->moveToThread(thread_);
    bool ok = false;
    // Blocking is what makes the captures by reference valid. If create() fails, the thread and
    // host stay for the destructor to take down.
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
    // The pipe changes state at once, the sink when its thread gets to the queued call.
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
    pipe_->setRate(rate);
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
