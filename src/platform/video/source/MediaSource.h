#pragma once
// Demuxing and video decoding of one file, with frame-accurate seeking. Used by one thread at a
// time (the UI thread while probing in open(), the graph's decoder thread afterwards).
// Opening (streams, decoder, first frame) lives in Opening.cpp, finding the video's end in
// VideoEnd.cpp, how decoded frames are timed in FrameTiming.cpp; seeks by bytes, for files whose
// demuxer cannot seek by time, in PlaceSeeks.cpp.

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include "platform/video/source/PacketPlaces.h"
#include "platform/video/source/ProbeBudget.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

struct AVFrameDeleter {
    void operator()(AVFrame *f) const { av_frame_free(&f); }
};
struct AVPacketDeleter {
    void operator()(AVPacket *p) const { av_packet_free(&p); }
};

class MediaSource {
public:
    // Units: "rel" times are 100-nanosecond units counted from the first video frame; stream
    // timestamps ("ts") are in the video stream's time base.
    static constexpr int64_t kUnitsPerSecond = 10'000'000;

    // abort is polled inside blocking libav calls and loops; setting it makes them end soon.
    explicit MediaSource(const std::atomic<bool> *abort);
    ~MediaSource();
    MediaSource(const MediaSource &) = delete;
    MediaSource &operator=(const MediaSource &) = delete;

    // Opens the file, its best video stream (and, when wanted, its best audio stream), decodes
    // the first frame and finds the exact end of the video. False when there is no decodable
    // video. Blocks; may read a few megabytes. Gives up after about probeLimit of the calling
    // thread's own work (its CPU time: waiting for the disk or for a loaded machine does not
    // count): a file that cannot be opened within it counts as none, and an end not found by
    // then is taken from the container's estimate.
    static constexpr std::chrono::milliseconds kProbeLimit{5000};
    bool open(const std::string &path, bool wantAudio, std::chrono::milliseconds probeLimit = kProbeLimit);

    int width() const { return width_; }   // as stored, before rotation
    int height() const { return height_; }
    int rotation() const { return rotation_; } // clockwise quarter turns needed to show it upright: 0..3
    // The end of the last frame, or of the file's longest stream where that runs on further.
    int64_t durationRel() const { return durationRel_; }
    int64_t lastFrameRel() const { return lastFrameRel_; }
    int64_t frameDurationRel() const { return rescaleToRel(frameDurationTs_); }
    AVRational frameRate() const { return frameRate_; }

    AVStream *audioStream() const { return audioIndex_ >= 0 ? fmt_->streams[audioIndex_] : nullptr; }
    // The open video stream (null before open succeeds): its field order, codec, sample aspect.
    const AVStream *videoStream() const { return videoIndex_ >= 0 ? fmt_->streams[videoIndex_] : nullptr; }
    AVRational videoTimeBase() const { return timeBase_; }

    int64_t tsToRel(int64_t ts) const;
    // Stream time of position 0 in 100-nanosecond units (for the other streams' timestamps).
    int64_t originRel() const { return rescaleToRel(originTs_); }
    // Start time of a decoded frame, relative (frames without a timestamp get one by counting).
    int64_t frameRel(const AVFrame *frame);
    // Duration of a decoded frame in relative units (the nominal one when the frame has none).
    int64_t frameDurationRel(const AVFrame *frame) const;

    // Called for every audio packet read while playing; null to drop them.
    using AudioPacketFn = std::function<void(AVPacket *)>;

    // Decodes the next video frame in presentation order into out. False at the end of the
    // stream (or on a read error, treated as the end) and when aborted.
    bool nextFrame(AVFrame *out, const AudioPacketFn &onAudio);

    // Decodes the frame shown at target (the last one starting at or before it, a target up to a
    // millisecond before a frame's start counting as that frame) into answer and the one after it
    // into next (next is left empty at the end of the stream). target is clamped to the video.
    // False only when nothing at all can be decoded or when aborted.
    // exact: no allowance before a frame's start, for a target that never went through
    // single-precision seconds (a time typed on a command line).
    bool seek(int64_t targetRel, AVFrame *answer, AVFrame *next, bool exact = false);

    // The first frame, as seek(0) gives it, when open() decoded it on the way and it is a clean
    // keyframe timed by its own timestamp (so that a seek to the start lands on it too); once,
    // and only before the next seek. The source's read position is elsewhere: seek before
    // reading on. Spares a 2160p decoder's first frame being decoded twice.
    bool takeFirstFrame(AVFrame *out);

    // The start of every frame in display order, relative, read once through the file from its
    // start: from the packets' presentation times when every video packet carries one, else by
    // decoding. Leaves the source positioned nowhere in particular (seek before reading on).
    // False when aborted or when nothing can be read. decodeOnly (for tests): decode even where
    // the packets tell.
    bool frameStarts(std::vector<int64_t> &starts, bool decodeOnly = false);

    // What seek() makes of a target: clamped to the video, and how far before a frame's start
    // a target still means that frame.
    int64_t clampTarget(int64_t targetRel) const;
    int64_t hairRel(int64_t targetRel) const { return HairRel(targetRel, frameDurationRel()); }
    // The tolerance for a target: a millisecond (at most a quarter of a frame), and at least what
    // the target's trip through single-precision seconds and truncation can lose, so a typed
    // position never lands a frame early, whatever the length.
    static int64_t HairRel(int64_t targetRel, int64_t frameDurationRel);

    // Decodes the keyframe at or before target (or the nearest one the demuxer finds, which on
    // containers without an index may lie a little after it) into out, whose pts is then that
    // frame's stream time. Quick: only the keyframe is decoded. False when none is found.
    bool keyframeNear(int64_t targetRel, AVFrame *out);

    // Decoding on from where the source stands instead of seeking (DecodingOn.cpp). The start of
    // the keyframe a seek to target would decode from, as the demuxer's index knows it (roughly:
    // some containers index decoding times); AV_NOPTS_VALUE when the index says nothing.
    int64_t keyframeBefore(int64_t targetRel) const;
    // While nextFrame decodes on towards target, frames well before it that no other frame
    // refers to are skipped, as a seek skips them; frames from a little before it on are all
    // decoded. A negative target ends the skipping.
    void decodeTowards(int64_t targetRel);

    // Decoder threads for the next open(); 0 (the default) means one per core.
    void setDecoderThreads(int count) { decoderThreads_ = count; }
    // Before open(): where seeks cannot go by time, a thread of the source's own reads where
    // every packet lies through the whole file (demuxing only) from the open on, so that seeks
    // far into the file need not wait for that read. Otherwise each seek reads as far as it
    // needs. For a source that is used for a while (playback).
    void setReadPlacesAhead(bool on) { readPlacesAhead_ = on; }

    // Statistics of the last seek, for benchmarks.
    int lastSeekAttempts() const { return seekAttempts_; }
    // How many pictures the decoder has given since the source was made, for tests and benchmarks.
    int64_t framesDecoded() const { return framesDecoded_; }

private:
    // The caller asked to abort, or probing has used up its budget.
    bool stopped() const;
    static int interruptCallback(void *opaque);
    using FramePtr = std::unique_ptr<AVFrame, AVFrameDeleter>;
    using PacketQueue = std::deque<std::unique_ptr<AVPacket, AVPacketDeleter>>;
    // The first frame of the file, read on a thread of its own from an input of its own while
    // open() probes the streams (probing MP4's H.264 decodes a frame on one core), within limit
    // of its own work. Reads only path_, decoderThreads_ and stopped() of the source.
    class FirstFrameAhead {
    public:
        FirstFrameAhead() = default;
        FirstFrameAhead(const FirstFrameAhead &) = delete;
        FirstFrameAhead &operator=(const FirstFrameAhead &) = delete;
        ~FirstFrameAhead();
        void start(const MediaSource &source, std::chrono::milliseconds limit);
        // Waits for it; true with the frame when it is of stream video. tried: the file was
        // one it reads, so the input's own packets would tell the same.
        bool take(int video, FramePtr &out, bool &tried);

    private:
        std::thread thread_;
        FramePtr frame_;
        int stream_ = -1;
        bool tried_ = false;
    };
    // The file opened as an input, not probed yet, interrupted as given; null on failure.
    AVFormatContext *openFile(const AVIOInterruptCB &interrupt) const;
    bool openInput();
    bool openVideoDecoder();
    // A decoder of st with the given libavcodec thread types, opened; null on failure.
    AVCodecContext *newVideoDecoder(const AVStream *st, int threadType) const;
    bool probeStart(FirstFrameAhead &ahead);
    void probeEnd();
    // Whether a seek by time lands on packets stamped with their own times (tried once, at the
    // start of the file); where it does not, seeks go by bytes to keyframes whose places and
    // times were read from the start (PlaceSeeks.cpp), else decode from the start.
    bool seeksLandAsLabelled();
    // Reads the places of the packets on from the start until every keyframe decoded at or
    // before tgt (stream time) is known; demuxing only. False when that cannot be done.
    bool mapPlacesTo(int64_t tgt);
    // seek() by bytes from the keyframes before tgt; false when that found nothing.
    bool seekByPlace(int64_t tgt, AVFrame *answer, AVFrame *next);
    // keyframeNear by bytes; false when the places cannot tell.
    bool keyframeByPlace(int64_t tgt, AVFrame *out);
    // av_read_frame, with the times put right after a seek by bytes.
    int readDemuxed(AVPacket *packet);
    void startReadingPlaces();
    void stopReadingPlaces();
    // Lengthens the video to the end of the file's longest stream.
    void reachFileEnd();
    void readRotation();
    // Positions the demuxer: level 0 seeks by time to ts, 1 to the stream's start, 2 to byte 0, 3
    // opens the file again, kByPlace seeks to byte ts (a packet's place, whose times the packet
    // places then put right).
    static constexpr int kByPlace = 4;
    bool positionAt(int64_t ts, int level);
    // positionAt(originTs_, level), false also where reading would not go on from the video's
    // first packet (level 3 always does). The packets read to tell stay queued for readPacket.
    bool positionAtStart(int level);
    // The next packet into pkt_: one read ahead, else from the demuxer (av_read_frame's result).
    int readPacket();
    // Reads ahead (keeping the packets) to the first video keyframe; true when it shows after tgt.
    bool keyPacketAfter(int64_t tgt);
    // keyframeNear from one seek point (AV_NOPTS_VALUE: the very start); tgt in stream time.
    // place: a packet to start from by bytes instead (from is then ignored).
    bool keyframeFrom(int64_t from, int64_t tgt, AVFrame *out, const PacketPlaces::Packet *place = nullptr);
    int seekTry(int64_t tgt, bool fromStart, bool acceptAny, AVFrame *answer, AVFrame *next);
    int64_t rescaleToRel(int64_t ts) const;
    int64_t frameTs(const AVFrame *frame);
    int64_t shownFor(const AVFrame *frame) const;
    // Times a decoded frame into out->pts; false when it is held back until a later frame tells
    // its time (it is then moved out of out).
    bool placeFrame(AVFrame *out);
    // The frame table of an untimed long-GOP MPEG-2 stream (see countFromB) from its packets'
    // headers, read from where the source stands to the end, timed as decoded frames are; false
    // where the decoder might give other frames (starts is then to be discarded).
    bool untimedMpeg2Starts(std::vector<int64_t> &starts);
    // Hands out the next frame already timed, if any; at the end of the stream also the held ones.
    bool takeReady(AVFrame *out, bool atEnd);
    void dropHeld();
    // Reference pictures (I, P) come without presentation times while B pictures have theirs, as
    // long-GOP camera files read: libavformat then makes up times for the reference pictures (out
    // of order past the first groups), so none is believed; each is timed by counting on in
    // display order from the B pictures before it (as is a B picture that lacks one).
    bool countFromB() const { return sawTimedB_ && sawUntimedRef_; }

    const std::atomic<bool> *abort_;
    ProbeBudget probe_; // bounded only while open() probes
    std::string path_;
    bool wantAudio_ = false;
    AVFormatContext *fmt_ = nullptr;
    AVCodecContext *vdec_ = nullptr;
    int videoIndex_ = -1;
    int audioIndex_ = -1;
    AVRational timeBase_{1, 1};
    AVRational frameRate_{25, 1};
    bool rateKnown_ = true; // else frameRate_ is a guess until the end scan has seen frames
    int64_t frameDurationTs_ = 1;
    int64_t originTs_ = 0;
    int64_t packetToFrameOffset_ = 0;
    int64_t durationRel_ = 0;
    int64_t lastFrameRel_ = 0;
    int64_t nextGuessTs_ = AV_NOPTS_VALUE;
    int64_t firstPacketTs_ = AV_NOPTS_VALUE; // of the first video packet read since the last seek
    int64_t startDts_ = AV_NOPTS_VALUE;      // decoding time of the file's first video packet, when known
    bool sentSinceSeek_ = false;
    int width_ = 0;
    int height_ = 0;
    int rotation_ = 0;
    int64_t skipNonRefBefore_ = INT64_MIN;
    bool skipEarlyFrames_ = true; // a seek skips what frames it can well before its target
    // While a seek decodes towards its target (stream time; AV_NOPTS_VALUE otherwise): the latest
    // presentation time up to the target among the packets read since the seek point.
    int64_t seekTargetTs_ = AV_NOPTS_VALUE;
    int64_t latestUpToTarget_ = AV_NOPTS_VALUE;
    bool draining_ = false;
    bool drained_ = false;
    int seekAttempts_ = 0;
    int decoderThreads_ = 0;
    AVPacket *pkt_ = nullptr;
    bool sawTimedB_ = false;
    bool sawUntimedRef_ = false;
    bool seekByTime_ = true; // the demuxer's seeks by time can be believed
    PacketPlaces places_;    // where they cannot: the packets' places, read as far as needed
    bool restamping_ = false; // since a seek by bytes: times read are put right by places_
    bool readPlacesAhead_ = false;
    std::atomic<bool> placesStop_{false};
    std::thread placesReader_; // fills places_ from the open on, when reading ahead
    int64_t framesDecoded_ = 0;
    bool timingSettled_ = false; // the two above are decided (by the first pictures)
    std::deque<FramePtr> held_;  // decoded, waiting for a frame with a time
    std::deque<FramePtr> ready_; // timed, not handed out yet
    FramePtr firstFrame_;        // decoded while opening, for takeFirstFrame
    void keepFirstFrame(FramePtr frame);
    // The first frame of stream video of fmt by a decoder of its own that spreads one picture
    // over all threads (slices, wavefronts) and gives it at once, when the packets read ahead
    // show it is the first; false otherwise or once halted. The packets read go to keep, when given.
    bool firstFrameAtOnce(AVFormatContext *fmt, int video, PacketQueue *keep, FramePtr &out,
                          const std::function<bool()> &halted) const;
    // The first frame as the playback decoder gives it; firstPacketTs: the earliest time among
    // the video packets it took. False when none comes.
    bool decodeFirstFrame(AVFrame *frame, int64_t &firstPacketTs);
    PacketQueue lookedAhead_; // read, not decoded yet
};
