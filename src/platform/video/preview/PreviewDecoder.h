#pragma once
#include <QImage>
#include <QObject>
#include <QString>
#include <memory>

#include "platform/video/picture/PictureOptions.h"

class PreviewDecoderPrivate;

// Small pictures of a video for a preview, decoded by a second decoder of its own on one worker
// thread of the lowest priority, from the keyframe nearest a time (quick rather than exact). It
// never shares anything with the video graph that plays the file, so it cannot hold playback or a
// seek up. Recent pictures are cached.
//
// Every public call is made from the UI thread; Ready arrives there too. Times are 100-nanosecond
// units from the first video frame, as in VideoGraph.
class PreviewDecoder : public QObject {
    Q_OBJECT
public:
    // Pictures are scaled to width pixels (keeping their proportions, never enlarged).
    explicit PreviewDecoder(int width = 160, QObject *parent = nullptr);
    ~PreviewDecoder() override;

    // Asks for a picture of path near position. Answered with Ready: at once (before this returns)
    // when the cache has it, otherwise once decoded. Only the newest request waits: one not yet
    // started is replaced. Never blocks on decoding or on opening the file.
    // With exact frames on, a keyframe answer is followed by a second Ready with the frame showing
    // at position, once decoded (from the keyframe on; a newer request cuts that decoding short).
    // A frame decoded so is cached too and then answers alone.
    void Request(const QString &path, qint64 position);
    // Whether keyframe answers are followed by the exact frame (default off: keyframes only).
    void SetExactFrames(bool on);
    // How pictures are prepared (deinterlacing, display shape, tone mapping), as in the view. A change drops the
    // pictures cached so far.
    void SetPictureOptions(const PictureOptions &options);

    // Forgets a request not yet answered (the pointer has left).
    void Cancel();

    // Pictures decoded (not taken from the cache) since construction; for tests and benchmarks.
    int Decoded() const;

signals:
    // The picture for a request: position is the requested one, frame the start of the frame
    // shown (the keyframe's, or the exact frame's). Not emitted for a request that failed (a file
    // without a decodable picture there).
    void Ready(const QString &path, qint64 position, qint64 frame, const QImage &picture);

private:
    std::unique_ptr<PreviewDecoderPrivate> d;
};
