#pragma once
// Where the packets of a file lie and the times they carried when read from its start, for
// demuxers whose seeks by time cannot be believed (an MXF without an index seeks to a byte
// guessed from the bit rate). After a seek by bytes to a keyframe found here, the packets read
// carry times counted from wherever the demuxer stood; this table puts them right. Built in file
// order, as far as it is needed. Not thread-safe: owned by one MediaSource.

extern "C" {
#include <libavcodec/packet.h>
#include <libavutil/avutil.h>
}

#include <cstdint>
#include <vector>

class PacketPlaces {
public:
    struct Packet {
        int64_t pos = -1; // byte offset in the file
        int64_t pts = AV_NOPTS_VALUE;
        int64_t dts = AV_NOPTS_VALUE;
        int stream = -1;
        bool key = false;
    };

    bool empty() const { return packets_.empty(); }
    // Every packet of the file is here (the end was read).
    bool complete() const { return complete_; }
    void setComplete() { complete_ = true; }
    // The byte offset of the last packet taken; -1 when none.
    int64_t lastPos() const { return packets_.empty() ? -1 : packets_.back().pos; }

    // Takes a packet read after the last one taken (others, and packets without a place, are
    // left out). videoStream: the stream whose keyframes seeks start from.
    void add(const AVPacket *packet, int videoStream);

    // Whether every keyframe of the video stream decoded at or before dts is known.
    bool reaches(int64_t dts) const;
    // The video keyframe at or before dts (by decoding time), or the back-th one before it; null
    // when there is none.
    const Packet *keyframeBefore(int64_t dts, int back = 0) const;
    // The last video keyframe taken; null when none.
    const Packet *lastKeyframe() const;
    // The packet of stream at pos; null when it is not here.
    const Packet *find(int64_t pos, int stream) const;

    // Puts right the times of a packet read after a seek by bytes: its own from the table, else
    // those of its stream counted on from the last packet of that stream found in the table;
    // none where its stream has not been met since the seek. forget() starts afresh (a new seek).
    void restamp(AVPacket *packet);
    void forget() { shifts_.clear(); }

private:
    std::vector<Packet> packets_; // in file order
    std::vector<size_t> keys_;    // the video keyframes among them, in decoding order
    bool complete_ = false;
    struct Shift {
        int stream;
        int64_t by;
    };
    std::vector<Shift> shifts_; // per stream: true time minus the time read, since the seek
};
