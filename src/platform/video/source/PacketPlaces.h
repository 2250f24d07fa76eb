#pragma once
// Where the packets of a file lie and the times they carried when read from its start, for
// demuxers whose seeks by time cannot be believed (an MXF without an index seeks to a byte
// guessed from the bit rate). After a seek by bytes to a keyframe found here, the packets read
// carry times counted from wherever the demuxer stood; this table puts them right. Built in file
// order by one reader (the source itself, as far as a seek needs, or a thread of its own reading
// the whole file); read by the source's thread. Thread-safe.

extern "C" {
#include <libavcodec/packet.h>
#include <libavutil/avutil.h>
}

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

class PacketPlaces {
public:
    struct Packet {
        int64_t pos = -1; // byte offset in the file
        int64_t pts = AV_NOPTS_VALUE;
        int64_t dts = AV_NOPTS_VALUE;
        int stream = -1;
        bool key = false;
        // A keyframe's: the end of the pictures read right after it that carry their times (the
        // leading pictures of an open group, shown before it), else its decoding time. It does
        // not show before then.
        int64_t shownAfter = AV_NOPTS_VALUE;
    };

    bool empty() const;
    // Every packet of the file is here (the end was read).
    bool complete() const;
    // The reader is done: at the end of the file (complete) or not.
    void finish(bool atEnd);
    bool finished() const;

    // Takes a packet read after the last one taken (others, and packets without a place, are
    // left out). videoStream: the stream whose keyframes seeks start from.
    void add(const AVPacket *packet, int videoStream);

    // Whether every keyframe of the video stream decoded at or before dts is known.
    bool reaches(int64_t dts) const;
    // Waits up to timeout (or until the reader finishes) for reaches(dts); its answer.
    bool waitFor(int64_t dts, std::chrono::milliseconds timeout) const;
    // The video keyframe at or before dts (by decoding time), or the back-th one before it.
    std::optional<Packet> keyframeBefore(int64_t dts, int back = 0) const;
    // The last video keyframe taken.
    std::optional<Packet> lastKeyframe() const;

    // Puts right the times of a packet read after a seek by bytes: its own from the table, else
    // those of its stream counted on from the last packet of that stream found in the table;
    // none where its stream has not been met since the seek. forget() starts afresh (a new seek).
    // The source's thread only.
    void restamp(AVPacket *packet);
    void forget() { shifts_.clear(); }

private:
    bool reachesLocked(int64_t dts) const;
    const Packet *findLocked(int64_t pos, int stream) const;

    mutable std::mutex mutex_;
    mutable std::condition_variable grown_;
    std::vector<Packet> packets_; // in file order
    std::vector<size_t> keys_;    // the video keyframes among them, in decoding order
    bool complete_ = false;
    bool finished_ = false;
    bool leading_ = false; // the video packets taken since the last keyframe all carry their times
    struct Shift {
        int stream;
        int64_t by;
    };
    std::vector<Shift> shifts_; // per stream: true time minus the time read, since the seek
};
