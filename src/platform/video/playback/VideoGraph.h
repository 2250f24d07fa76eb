#pragma once
#include <QImage>
#include <QObject>
#include <QString>
#include <memory>

#include "platform/video/picture/PictureOptions.h"
#include "platform/video/picture/PictureShape.h"
#include "platform/video/picture/subtitles/SubtitleOverlay.h"

class SubtitleRenderer;
class VideoGraphPrivate;

// A video player with a sample grabber: demuxes and decodes a file on worker threads, plays its
// sound (silently, on its own clock, when no audio device exists) and keeps the newest decoded
// frame for GetSample. While it plays with the grabber on, a worker makes the pictures of the
// next frames ahead of their time, so GetSample hands the picture of a frame just shown over
// without converting it.
//
// Every public call is made from the UI thread; notifications arrive there too. Times are 64-bit
// counts of 100-nanosecond units, measured from the start of the video (the first video frame is
// at position 0, whatever timestamp the container gives it).
class VideoGraph : public QObject {
    Q_OBJECT
public:
    enum GraphState { gsStopped = 0, gsPaused = 1, gsRunning = 2 };
    static constexpr int EC_COMPLETE = 1; // event code: the stream has been played to its end

    explicit VideoGraph(QObject *parent = nullptr);
    ~VideoGraph() override;

    // Settings for the next Connect.
    void FileInput(const QString &path);
    void EnableSampleGrabber(bool on);
    void RenderAudio(bool on);
    // Whether frames are decoded ahead of the one shown while the graph is not playing (default
    // on, so that playing and stepping start at once). Off for a graph that only seeks: no
    // decoding then competes with converting and writing the frames taken. For the next Connect,
    // like the two above.
    void DecodeAhead(bool on);
    // Threads the video decoder runs on, for the next Connect; 0 (the default) one per core. A
    // graph that decodes a frame or two (a thumbnail) starts quicker and takes less memory with
    // one or two, and leaves the other cores to the processes beside it.
    void DecoderThreads(int count);
    // How frames are prepared (deinterlacing, tone mapping); takes effect for the next
    // GetSample, also while a graph is open (pictures made ahead are made again).
    void SetPictureOptions(const PictureOptions &options);

    // Subtitle lines for the frames: ahead draws them for the pictures made ahead while the video
    // plays (on the picture maker's thread), shown for the frame shown when its lines were not
    // drawn ahead (on the caller's thread); two renderers, so neither thread waits for the other.
    // Null for none. Kept across Connect (a stopped video plays on with them); takes effect for
    // the pictures made from now on.
    void SetSubtitles(std::shared_ptr<SubtitleRenderer> ahead, std::shared_ptr<SubtitleRenderer> shown);
    // The shape the pictures are given after GetSample (see PictureShape), so the lines drawn
    // ahead are drawn at the size they are shown at. A wrong guess costs only time: GetSubtitles
    // then draws them anew.
    void SetSubtitleShape(const PictureShape &shape);
    // The lines on the frame held for GetSample (those whose interval holds its start), drawn for
    // its picture after the reshaping, of size picture; natural is the size before the reshaping
    // (after any cut). Empty without subtitles, lines or a frame. Hands over the lines drawn ahead
    // when they fit, else draws them (milliseconds, once per change of lines).
    SubtitleOverlay GetSubtitles(const QSize &picture, const QSize &natural);
    // The video's own timestamp of position 0 (its first frame), 100-nanosecond units: subtitle
    // lines are timed on that clock. 0 without a graph.
    qint64 ClockOrigin() const;

    // Builds the graph for FileInput in the stopped state, showing nothing yet. A file that
    // cannot be opened or has no video stream leaves no graph (GraphCreated false,
    // GetDuration 0); nothing is reported. Blocks until the file is probed, which is bounded to
    // a few seconds; what is not a regular file (CheckVideoFile) is refused without being read.
    void Connect();
    bool GraphCreated() const;

    // 0 without a graph or when the duration cannot be determined.
    qint64 GetDuration() const;
    // Position of the frame last presented (or sought to); 0 without a graph.
    qint64 GetPosition() const;

    // Absolute seek. Targets before 0 or past the end are clamped. Returns once the frame at the
    // target (the last frame whose presentation time is <= target, a target a hair before a
    // frame's start counting as that frame) is decoded and held for GetSample, or after about 10
    // seconds. The state is kept: a running graph plays on from there. No-op without a graph.
    void SetPosition(qint64 position);
    // The same for a target that is exact as given (a time typed on a command line): the frame
    // whose start is <= target, with no allowance before the next frame's start.
    void SetPositionExact(qint64 position);

    // Shows the next (forward) or the previous frame in presentation order, found by the frames'
    // own timestamps (so variable and odd frame rates step one frame each time), and makes that
    // frame's start the position. At the first or the last frame it stays there. Blocks and keeps
    // the state like SetPosition. No-op without a graph.
    void StepFrame(bool forward);
    // The memory decoded frames kept for stepping back may take, in bytes (default 512 MiB):
    // after the first step back, the frames before it are decoded once in the background and
    // each further step shows one of them. Takes effect for the next step back.
    void SetBackStepBudget(qsizetype bytes);

    // State changes; harmless without a graph. Stop rewinds to the start.
    void Run();
    void Pause();
    void Stop();
    GraphState State() const;

    // Playback rate, 1.0 = normal. Values <= 0 are ignored. Sound keeps its pitch where it can.
    void SetRate(double rate);

    // Takes the next pending graph event; false when none is pending.
    bool GetEventCode(int &code);

    // Stops and releases everything; GraphCreated is false afterwards. Blocks until the worker
    // threads have ended.
    void Disconnect();

    // Copies the newest frame into bitmap as 24-bit RGB (QImage::Format_RGB888), reallocating
    // it to the frame's size (or sharing a picture made ahead, which is never written to
    // again). Returns false, leaving bitmap untouched, when no frame is held.
    bool GetSample(QImage &bitmap, bool = true);
    // Samples of the held frame on a grid of width columns (h rows in proportion, at least 1),
    // not turned, as three planes stacked in a QImage::Format_Grayscale8 of 3 h rows: brightness
    // (Y), then the blue and the red colour difference (Cb, Cr); each sample the pixel nearest
    // its grid point. Cheap enough to compare every frame of a video with the one before. False
    // when no frame is held.
    bool GetReducedSample(QImage &planes, int width);
    // Start of the frame held for GetSample (its own time, not the position asked for); 0
    // without a graph or a frame.
    qint64 GetFrameStart() const;
    // Whether the decoder flagged the frame held for GetSample as damaged: errors concealed,
    // references missing, slices lost. False without a graph or a frame.
    bool FrameDamaged() const;

    // As GetSample, but at 16 bits per channel (QImage::Format_RGBX64) taken from the decoded
    // samples, for videos whose samples have more than 8 bits. Returns false, leaving bitmap
    // untouched, when no frame is held or the frame has 8 bits per sample or fewer.
    bool GetDeepSample(QImage &bitmap);

    // How the samples of the pictures GetSample and GetDeepSample make of the held frame are to be
    // read: its ITU-T H.273 colour primaries and transfer (2 where the frame says nothing, and
    // without a frame); BT.709 (1, 1) for a PQ or HLG frame that the tone mapping of the picture
    // options brings to SDR. Same thread as GetSample.
    struct SampleCoding {
        int primaries = 2;
        int transfer = 2;
    };
    SampleCoding GetSampleCoding() const;

    // Frame size and rate of the open video (0 without a graph).
    QSize VideoSize() const;
    // Nominal start of the frame with this 0-based display-order index, from the stream's frame
    // rate: exact for videos of constant frame rate. 0 without a graph.
    qint64 FrameStart(qint64 index) const;

    // Frames shown and frames dropped as late since Connect; for benchmarks and diagnostics.
    struct FrameCounts {
        quint64 presented = 0;
        quint64 dropped = 0;
    };
    FrameCounts FrameStatistics() const;

signals:
    // A new frame was grabbed. Delivered through the event queue; while one is pending or being
    // handled no further one is posted, so frames that arrive meanwhile are skipped.
    void NewFrame();
    // One or more graph events are pending (see GetEventCode).
    void GraphEvent();

protected:
    void customEvent(QEvent *event) override;

private:
    std::unique_ptr<VideoGraphPrivate> d;
};
