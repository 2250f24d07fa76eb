// The frame table of a whole video: the start of every picture a decoder gives, in display order.
// Reading packets costs a fraction of decoding them, so packets are used where they are known
// to say the same as the decoder; where they cannot, the pictures are decoded.
#include "platform/video/source/MediaSource.h"
#include "platform/video/source/Mpeg2Headers.h"

#include <algorithm>
#include <optional>

namespace {

// Follows the picture stream's packets in decoding order and gives the presentation time of
// each frame they hold, as long as the packets alone can tell; once they cannot, says so.
class PacketFrames {
public:
    explicit PacketFrames(const AVCodecParameters *par)
    {
        // H.264's parser reports for every packet whether it holds a frame, one field or no
        // picture at all (a damaged packet); field-coded video (AVCHD, broadcast) has a packet
        // per field, which a decoder gives as one frame.
        if (par->codec_id != AV_CODEC_ID_H264)
            return;
        parser_ = av_parser_init(par->codec_id);
        parserContext_ = avcodec_alloc_context3(nullptr);
        if (!parser_ || !parserContext_ || avcodec_parameters_to_context(parserContext_, par) < 0) {
            usable_ = false;
            return;
        }
        parser_->flags |= PARSER_FLAG_COMPLETE_FRAMES;
    }
    ~PacketFrames()
    {
        if (parser_)
            av_parser_close(parser_);
        avcodec_free_context(&parserContext_);
    }
    PacketFrames(const PacketFrames &) = delete;
    PacketFrames &operator=(const PacketFrames &) = delete;

    // shown: the packet's presentation time as the frame's (stream time base). False once the
    // packets cannot tell the frames.
    bool add(AVPacket *packet, int64_t shown, std::vector<int64_t> &frames)
    {
        if (!usable_ || packet->pts == AV_NOPTS_VALUE) {
            usable_ = false;
            return false;
        }
        if (firstKey_ == AV_NOPTS_VALUE) {
            // A capture cut in the middle of a group: what comes before the first picture that
            // needs no other may or may not decode.
            if (!(packet->flags & AV_PKT_FLAG_KEY))
                return usable_ = false;
            firstKey_ = shown;
        } else if (shown < firstKey_) {
            // Shown before the first keyframe but decoded after it: leading pictures of an open
            // group, which lean on a picture before the start and may not decode.
            return usable_ = false;
        }
        const int picture = structure(packet);
        switch (picture) {
        case AV_PICTURE_STRUCTURE_FRAME:
            if (pendingField_ != AV_PICTURE_STRUCTURE_UNKNOWN)
                return usable_ = false;
            frames.push_back(shown);
            return true;
        case AV_PICTURE_STRUCTURE_TOP_FIELD:
        case AV_PICTURE_STRUCTURE_BOTTOM_FIELD:
            if (pendingField_ == AV_PICTURE_STRUCTURE_UNKNOWN) {
                pendingField_ = picture;
                pendingShown_ = shown;
                return true;
            }
            if (pendingField_ == picture) // two top fields in a row: no pair the packets can name
                return usable_ = false;
            // The frame of two fields shows from the first one's time.
            frames.push_back(std::min(pendingShown_, shown));
            pendingField_ = AV_PICTURE_STRUCTURE_UNKNOWN;
            return true;
        default: // no picture in the packet: damaged
            return usable_ = false;
        }
    }

    // The stream has ended: true when the packets told every frame.
    bool finish() const { return usable_ && pendingField_ == AV_PICTURE_STRUCTURE_UNKNOWN; }

private:
    // What the packet holds, by H.264's parser; a frame for other codecs.
    int structure(const AVPacket *packet)
    {
        if (!parser_)
            return AV_PICTURE_STRUCTURE_FRAME;
        uint8_t *out = nullptr;
        int outSize = 0;
        av_parser_parse2(parser_, parserContext_, &out, &outSize, packet->data, packet->size, packet->pts, packet->dts,
                         packet->pos);
        return outSize > 0 ? parser_->picture_structure : AV_PICTURE_STRUCTURE_UNKNOWN;
    }

    AVCodecParserContext *parser_ = nullptr;
    AVCodecContext *parserContext_ = nullptr;
    bool usable_ = true;
    int64_t firstKey_ = AV_NOPTS_VALUE;
    int pendingField_ = AV_PICTURE_STRUCTURE_UNKNOWN;
    int64_t pendingShown_ = 0;
};

} // namespace

bool MediaSource::untimedMpeg2Starts(std::vector<int64_t> &starts)
{
    // FFmpeg's MPEG-1/2 decoder gives a reference picture once the next one comes (the last at
    // the end) and a B picture at once, except the B pictures before the stream's second
    // reference picture in an open group, which lean on a picture before the start: it drops
    // them. What could make it give other frames (fields, pulldown, a changed sequence, a
    // broken link, a packet whose headers do not read) leaves the table to decoding.
    if (fmt_->streams[videoIndex_]->codecpar->codec_id != AV_CODEC_ID_MPEG2VIDEO)
        return false;
    struct Picture {
        AVPictureType type;
        int64_t pts;
        int64_t duration;
    };
    std::unique_ptr<AVFrame, AVFrameDeleter> frame(av_frame_alloc());
    // Each picture is timed by the rules decoded frames are timed by, in the order the decoder
    // gives them.
    const auto give = [&](const Picture &picture) {
        av_frame_unref(frame.get());
        frame->pict_type = picture.type;
        frame->pts = picture.pts;
        frame->pkt_duration = picture.duration;
        if (!placeFrame(frame.get())) // held for a later picture's time: left to decoding
            return false;
        starts.push_back(frameRel(frame.get()));
        return true;
    };
    const auto packetsTell = [&] {
        std::optional<Picture> waiting; // the reference picture given once the next one comes
        int references = 0;
        bool closedGop = false;
        std::string sequence;
        for (;;) {
            if (stopped())
                return false;
            const int r = readPacket();
            if (r == AVERROR(EAGAIN))
                continue;
            if (r < 0)
                break;
            if (pkt_->stream_index != videoIndex_) {
                av_packet_unref(pkt_);
                continue;
            }
            const Mpeg2Headers h = ReadMpeg2Headers(pkt_->data, pkt_->size);
            const bool discarded = pkt_->flags & AV_PKT_FLAG_DISCARD;
            const Picture picture{h.type == 'I' ? AV_PICTURE_TYPE_I : h.type == 'P' ? AV_PICTURE_TYPE_P : AV_PICTURE_TYPE_B,
                                  pkt_->pts, pkt_->duration};
            av_packet_unref(pkt_);
            if (!h.type || !h.framePicture || h.repeatFirstField || h.brokenLink || h.lowDelay || discarded)
                return false;
            if (!h.sequence.empty() && !sequence.empty() && h.sequence != sequence)
                return false;
            if (sequence.empty())
                sequence = h.sequence;
            if (h.gop)
                closedGop = h.closedGop;
            if (references == 0 && (h.type != 'I' || sequence.empty()))
                return false; // a stream cut before its first intra picture
            if (h.type == 'B') {
                if (references < 2) {
                    if (closedGop) // decoded against a made-up picture: not for packets to say
                        return false;
                    continue;
                }
                if (!give(picture))
                    return false;
            } else {
                ++references;
                if (waiting && !give(*waiting))
                    return false;
                waiting = picture;
            }
        }
        return !waiting || give(*waiting);
    };
    const bool told = packetsTell();
    dropHeld();
    return told;
}

bool MediaSource::frameStarts(std::vector<int64_t> &starts, bool decodeOnly)
{
    // Some demuxers go back to their start only roughly; a pass that misses the first frame
    // (position 0) is made again from a surer start.
    bool packetsTell = !decodeOnly;
    for (int level = seekByTime_ ? 1 : 3; level <= 3; ++level) {
        starts.clear();
        if (!positionAtStart(level))
            continue;
        if (packetsTell && countFromB()) {
            packetsTell = untimedMpeg2Starts(starts);
        } else if (packetsTell) {
            PacketFrames packets(fmt_->streams[videoIndex_]->codecpar);
            std::vector<int64_t> shown;
            while (packetsTell && !stopped() && readPacket() >= 0) {
                if (pkt_->stream_index == videoIndex_ && !(pkt_->flags & AV_PKT_FLAG_DISCARD))
                    packetsTell = packets.add(pkt_, pkt_->pts + packetToFrameOffset_, shown);
                av_packet_unref(pkt_);
            }
            packetsTell = packetsTell && packets.finish();
            for (const int64_t ts : shown) {
                if (ts >= originTs_)
                    starts.push_back(tsToRel(ts));
            }
            std::sort(starts.begin(), starts.end());
            // Two pictures stamped alike: which of them a decoder gives is not for packets to say.
            packetsTell = packetsTell && std::adjacent_find(starts.begin(), starts.end()) == starts.end();
        }
        if (!packetsTell) {
            starts.clear();
            if (!positionAtStart(level))
                continue;
            std::unique_ptr<AVFrame, AVFrameDeleter> frame(av_frame_alloc());
            while (nextFrame(frame.get(), {})) {
                starts.push_back(frameRel(frame.get()));
                av_frame_unref(frame.get());
            }
        }
        if (stopped())
            return false;
        // Pictures of a damaged stretch may share a time: each is a frame all the same, as a
        // decoder counts them.
        std::sort(starts.begin(), starts.end());
        // Nothing shows past the end: packets of pictures that never come out.
        starts.erase(std::lower_bound(starts.begin(), starts.end(), std::max<int64_t>(1, durationRel_)), starts.end());
        if (!starts.empty() && starts.front() == 0)
            return true;
    }
    return !starts.empty();
}
