#include "platform/video/source/MediaSourceParts.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <vector>

using namespace mediasource;

namespace {

// A target this close before a frame's start means that frame: positions pass through
// single-precision seconds and truncation on their way here.
constexpr int64_t kHairRel = 10'000;
// How many video packets a seek reads ahead for a keyframe before it decodes them all the same.
constexpr int kLookAheadPackets = 300;

} // namespace

int MediaSource::interruptCallback(void *opaque)
{
    return static_cast<const MediaSource *>(opaque)->stopped() ? 1 : 0;
}

bool MediaSource::stopped() const
{
    if (abort_ && abort_->load(std::memory_order_relaxed))
        return true;
    return probe_.spent();
}

MediaSource::MediaSource(const std::atomic<bool> *abort) : abort_(abort), pkt_(av_packet_alloc()) {}

MediaSource::~MediaSource()
{
    stopReadingPlaces();
    avcodec_free_context(&vdec_);
    avformat_close_input(&fmt_);
    av_packet_free(&pkt_);
}

int64_t MediaSource::rescaleToRel(int64_t ts) const
{
    return av_rescale_q(ts, timeBase_, kRelBase);
}

int64_t MediaSource::tsToRel(int64_t ts) const
{
    return rescaleToRel(ts - originTs_);
}

int64_t MediaSource::frameRel(const AVFrame *frame)
{
    // The first frame decoded fixes position 0; in a damaged file a later one may be stamped
    // before it. It shows at the start rather than at a time before the video.
    return std::max<int64_t>(0, tsToRel(frame->pts));
}

int64_t MediaSource::frameDurationRel(const AVFrame *frame) const
{
    return rescaleToRel(frame->pkt_duration > 0 ? frame->pkt_duration : frameDurationTs_);
}

bool MediaSource::nextFrame(AVFrame *out, const AudioPacketFn &onAudio)
{
    if (takeReady(out, drained_))
        return true;
    if (drained_)
        return false;
    for (;;) {
        if (stopped())
            return false;
        const int r = avcodec_receive_frame(vdec_, out);
        if (r == 0) {
            ++framesDecoded_;
            if (placeFrame(out))
                return true;
            continue;
        }
        if (r == AVERROR_EOF || draining_) {
            drained_ = true;
            return takeReady(out, true);
        }
        const int rr = readPacket();
        if (rr == AVERROR(EAGAIN))
            continue;
        if (rr < 0) {
            // The end, or a read error that ends the stream all the same: drain the decoder.
            draining_ = true;
            avcodec_send_packet(vdec_, nullptr);
            continue;
        }
        if (pkt_->stream_index == videoIndex_) {
            const int64_t t = packetTime(pkt_);
            if (!sentSinceSeek_) {
                firstPacketTs_ = t;
                sentSinceSeek_ = true;
            }
            bool skip = t != AV_NOPTS_VALUE && t < skipNonRefBefore_;
            if (seekTargetTs_ != AV_NOPTS_VALUE && pkt_->pts != AV_NOPTS_VALUE && !countFromB()) {
                // A picture shown before another one read already that is still at or before the
                // target can be neither the frame sought nor one it is made from, unless others
                // refer to it: pictures come in decoding order, so a B picture follows the later
                // reference picture it leans on. Decoding times only (pts == dts in decoding
                // order) never come out of order and skip nothing here.
                const int64_t shown = pkt_->pts + packetToFrameOffset_;
                if (shown <= seekTargetTs_) {
                    skip = skip || (latestUpToTarget_ != AV_NOPTS_VALUE && shown < latestUpToTarget_);
                    latestUpToTarget_ = latestUpToTarget_ == AV_NOPTS_VALUE ? shown : std::max(latestUpToTarget_, shown);
                }
            }
            // A B picture may be left out here, so counting on is broken: the frames after it wait
            // for the next B picture decoded to tell their times.
            if (skip && countFromB())
                nextGuessTs_ = AV_NOPTS_VALUE;
            vdec_->skip_frame = skip ? AVDISCARD_NONREF : AVDISCARD_DEFAULT;
            avcodec_send_packet(vdec_, pkt_); // a damaged packet is skipped
        } else if (pkt_->stream_index == audioIndex_ && onAudio) {
            onAudio(pkt_);
        }
        av_packet_unref(pkt_);
    }
}

int MediaSource::readPacket()
{
    if (lookedAhead_.empty())
        return readDemuxed(pkt_);
    av_packet_move_ref(pkt_, lookedAhead_.front().get());
    lookedAhead_.pop_front();
    return 0;
}

bool MediaSource::keyPacketAfter(int64_t tgt)
{
    // Reading on to the first keyframe costs a fraction of decoding there. The packets read are
    // kept for decoding, in order. Only the keyframe's own presentation time is believed.
    int videoPackets = 0;
    int64_t bytes = 0;
    while (!stopped() && videoPackets < kLookAheadPackets && bytes <= kFirstFrameMaxBytes) {
        std::unique_ptr<AVPacket, AVPacketDeleter> p(av_packet_alloc());
        if (!p || readDemuxed(p.get()) < 0)
            return false;
        const bool video = p->stream_index == videoIndex_;
        const bool key = video && (p->flags & AV_PKT_FLAG_KEY);
        const int64_t pts = p->pts;
        bytes += p->size;
        videoPackets += video ? 1 : 0;
        lookedAhead_.push_back(std::move(p));
        if (key)
            return pts != AV_NOPTS_VALUE && pts > tgt;
    }
    return false;
}

bool MediaSource::positionAt(int64_t ts, int level)
{
    draining_ = false;
    drained_ = false;
    sentSinceSeek_ = false;
    firstPacketTs_ = AV_NOPTS_VALUE;
    int r = -1;
    switch (level) {
    case 0:
        r = av_seek_frame(fmt_, videoIndex_, ts, AVSEEK_FLAG_BACKWARD);
        break;
    case 1: {
        const AVStream *st = fmt_->streams[videoIndex_];
        const int64_t start = st->start_time != AV_NOPTS_VALUE ? std::min(st->start_time, originTs_) : originTs_;
        r = av_seek_frame(fmt_, videoIndex_, start, AVSEEK_FLAG_BACKWARD);
        break;
    }
    case 2:
    case kByPlace:
        if (!(fmt_->iformat->flags & AVFMT_NO_BYTE_SEEK))
            r = av_seek_frame(fmt_, -1, level == 2 ? 0 : ts, AVSEEK_FLAG_BYTE);
        break;
    default: {
        // Some demuxers cannot go back to their very start by seeking: open the file again. Should
        // that fail (stopped meanwhile, the file gone), the source keeps the input it had, so that
        // no later call meets a closed one.
        AVFormatContext *previous = fmt_;
        const int previousVideo = videoIndex_;
        fmt_ = nullptr;
        if (openInput()) {
            avformat_close_input(&previous);
            r = 0;
        } else {
            avformat_close_input(&fmt_);
            fmt_ = previous;
            videoIndex_ = previousVideo;
        }
        break;
    }
    }
    if (vdec_)
        avcodec_flush_buffers(vdec_);
    lookedAhead_.clear();
    dropHeld();
    nextGuessTs_ = level > 0 && level != kByPlace ? originTs_ : AV_NOPTS_VALUE;
    restamping_ = level == kByPlace;
    places_.forget();
    return r >= 0 && fmt_;
}

bool MediaSource::positionAtStart(int level)
{
    if (!positionAt(originTs_, level))
        return false;
    if (level >= 3 || startDts_ == AV_NOPTS_VALUE)
        return true;
    // Some demuxers' seeks to their first time land past the first pictures (an MPEG program
    // stream whose first ones carry no presentation time), or stamp the packets otherwise than
    // reading from the start does (an MXF whose index misstates the pictures' order): the first
    // video packet, decoded first, tells.
    int64_t bytes = 0;
    while (!stopped() && bytes <= kFirstFrameMaxBytes) {
        std::unique_ptr<AVPacket, AVPacketDeleter> p(av_packet_alloc());
        if (!p || readDemuxed(p.get()) < 0)
            return false;
        bytes += p->size;
        const bool video = p->stream_index == videoIndex_;
        const int64_t dts = p->dts;
        lookedAhead_.push_back(std::move(p));
        if (video)
            return dts == AV_NOPTS_VALUE || dts <= startDts_;
    }
    return false;
}

int MediaSource::seekTry(int64_t tgt, bool fromStart, bool acceptAny, AVFrame *answer, AVFrame *next)
{
    ++seekAttempts_;
    // Frames well before the target only have to be decoded when others refer to them. Where
    // frames are timed by counting on from the B pictures, skipping leaves uncertain only the
    // times of frames shown before the last B picture skipped, all of them well before the target.
    skipNonRefBefore_ = skipEarlyFrames_
                            ? tgt - std::max(av_rescale_q(1, AVRational{1, 2}, timeBase_), 8 * frameDurationTs_)
                            : INT64_MIN;
    seekTargetTs_ = tgt;
    latestUpToTarget_ = AV_NOPTS_VALUE;
    const bool intraOnly = vdec_->codec_descriptor && (vdec_->codec_descriptor->props & AV_CODEC_PROP_INTRA_ONLY);
    bool haveStart = false;
    bool haveAnswer = false;
    int64_t startTs = 0;
    int discarded = 0;
    av_frame_unref(answer);
    av_frame_unref(next);
    // A seek that lands after the target (demuxers without an index search by the times they
    // read) is told by the first keyframe's packet, before anything is decoded. Not where
    // reference pictures carry made-up times.
    if (!fromStart && !acceptAny && !countFromB() && keyPacketAfter(tgt)) {
        skipNonRefBefore_ = INT64_MIN;
        return 0;
    }
    AVFrame *cur = next;
    int result = -1;
    while (nextFrame(cur, nullptr)) {
        const int64_t ts = cur->pts;
        if (!haveStart) {
            const bool key = cur->key_frame || cur->pict_type == AV_PICTURE_TYPE_I || intraOnly || fromStart;
            if (!key && ++discarded < 300) {
                av_frame_unref(cur);
                continue;
            }
            if (ts > tgt && !acceptAny) {
                // Landed after the target: the caller starts earlier.
                av_frame_unref(cur);
                result = 0;
                break;
            }
            haveStart = true;
            startTs = ts;
        } else if (ts < startTs) {
            // Leading pictures of an open GOP, predicted from a frame before the seek point.
            av_frame_unref(cur);
            continue;
        }
        if (ts <= tgt || !haveAnswer) {
            av_frame_unref(answer);
            av_frame_move_ref(answer, cur);
            haveAnswer = true;
            continue;
        }
        result = 1; // cur (== next) holds the frame after the answer
        break;
    }
    skipNonRefBefore_ = INT64_MIN;
    seekTargetTs_ = AV_NOPTS_VALUE;
    vdec_->skip_frame = AVDISCARD_DEFAULT;
    if (result < 0 && haveAnswer)
        result = 1; // the end of the stream: the answer is the last frame, nothing follows
    if (result != 1)
        av_frame_unref(answer);
    return result;
}

int64_t MediaSource::clampTarget(int64_t targetRel) const
{
    return std::clamp<int64_t>(targetRel, 0, std::max<int64_t>(0, durationRel_ - 1));
}

int64_t MediaSource::HairRel(int64_t targetRel, int64_t frameDurationRel)
{
    const int64_t hair = std::min<int64_t>(kHairRel, std::max<int64_t>(1, frameDurationRel / 4));
    // A position held in single precision is off by up to half its step, and the truncation to
    // whole units costs one more unit. The step grows with the position: past about 2.3 hours it
    // exceeds a millisecond.
    const float seconds = float(double(std::max<int64_t>(0, targetRel)) / kUnitsPerSecond);
    const double step = (double(std::nextafter(seconds, INFINITY)) - double(seconds)) * kUnitsPerSecond;
    return std::max<int64_t>(hair, int64_t(std::ceil(step / 2)) + 1);
}

bool MediaSource::seek(int64_t targetRel, AVFrame *answer, AVFrame *next, bool exact)
{
    seekAttempts_ = 0;
    firstFrame_.reset();
    const int64_t clamped = clampTarget(targetRel);
    const int64_t tgt =
        originTs_ + av_rescale_q_rnd(clamped + (exact ? 0 : hairRel(clamped)), kRelBase, timeBase_, AV_ROUND_DOWN);

    const int64_t second = std::max<int64_t>(1, av_rescale_q(1, AVRational{1, 1}, timeBase_));
    for (int64_t back = 0; seekByTime_; back = back ? back * 2 : second) {
        const int64_t ts = tgt - back;
        if (ts <= originTs_)
            break;
        if (!positionAt(ts, 0))
            continue;
        const int r = seekTry(tgt, false, false, answer, next);
        if (r == 1)
            return true;
        if (stopped())
            return false;
    }
    if (!seekByTime_ && seekByPlace(tgt, answer, next))
        return true;
    for (int level = 1; level <= 3; ++level) {
        // Where reference pictures carry made-up times the demuxer's index holds them too: a seek
        // to the first time (or byte) can land in a later group, so the file is opened again.
        if (level < 3 && countFromB())
            continue;
        if (!positionAt(originTs_, level))
            continue;
        if (seekTry(tgt, true, level == 3, answer, next) == 1)
            return true;
        if (stopped())
            return false;
    }
    return false;
}

bool MediaSource::keyframeNear(int64_t targetRel, AVFrame *out)
{
    av_frame_unref(out);
    const int64_t tgt = originTs_ + av_rescale_q_rnd(clampTarget(targetRel), kRelBase, timeBase_, AV_ROUND_DOWN);
    // Near the end a seek can land past the last keyframe: start earlier, at last from the start.
    const int64_t second = std::max<int64_t>(1, av_rescale_q(1, AVRational{1, 1}, timeBase_));
    for (const int64_t back : {int64_t(0), 2 * second, 10 * second}) {
        const int64_t from = tgt - back;
        if (from <= originTs_ || !seekByTime_)
            break;
        if (keyframeFrom(from, tgt, out))
            return true;
        if (abort_ && abort_->load(std::memory_order_relaxed))
            return false;
    }
    if (!seekByTime_ && keyframeByPlace(tgt, out))
        return true;
    return keyframeFrom(AV_NOPTS_VALUE, tgt, out);
}

bool MediaSource::keyframeFrom(int64_t from, int64_t tgt, AVFrame *out, const PacketPlaces::Packet *place)
{
    auto position = [&] {
        if (place)
            return positionAt(place->pos, kByPlace);
        return from == AV_NOPTS_VALUE ? positionAt(originTs_, 1) : positionAt(from, 0);
    };
    if (!position())
        return false;
    // Presentation time of a packet; AVI gives decoding times only, which lag by a fixed offset.
    auto shownAt = [&](const AVPacket *p) {
        if (p->pts != AV_NOPTS_VALUE)
            return p->pts;
        return p->dts != AV_NOPTS_VALUE ? p->dts + packetToFrameOffset_ : AV_NOPTS_VALUE;
    };
    // Demuxers seek coarsely (ASF to the second): the last keyframe up to the target is found by
    // reading on, and only it is decoded. Past the target the first keyframe will do.
    std::unique_ptr<AVPacket, AVPacketDeleter> key(av_packet_alloc());
    bool timedPackets = false;
    int keysPassed = 0; // read before the one kept
    const int64_t startPos = bytePos(fmt_);
    while (!(abort_ && abort_->load(std::memory_order_relaxed)) && bytePos(fmt_) - startPos <= kFirstFrameMaxBytes) {
        if (readDemuxed(pkt_) < 0)
            break;
        if (pkt_->stream_index == videoIndex_) {
            const int64_t t = shownAt(pkt_);
            const bool past = t != AV_NOPTS_VALUE && t > tgt;
            if (past && key->data)
                break;
            timedPackets = timedPackets || pkt_->pts != AV_NOPTS_VALUE;
            if (pkt_->flags & AV_PKT_FLAG_KEY) {
                keysPassed += key->data ? 1 : 0;
                av_packet_unref(key.get());
                av_packet_move_ref(key.get(), pkt_);
                if (past)
                    break;
            }
        }
        av_packet_unref(pkt_);
    }
    av_packet_unref(pkt_);
    // A keyframe without a presentation time among packets that carry theirs (MPEG program
    // streams stamp only some pictures): its decoding time was made up by the demuxer, counted on
    // from the packets read since the seek, and is no presentation time, not even offset by a
    // fixed lag. Decoded from the seek point it is timed as every other frame is.
    const bool timeUnknown = timedPackets && key->pts == AV_NOPTS_VALUE;
    if (key->data && !timeUnknown && avcodec_send_packet(vdec_, key.get()) >= 0) {
        // Drained at once: the decoder would otherwise hold the picture back for reordering.
        avcodec_send_packet(vdec_, nullptr);
        const bool got = avcodec_receive_frame(vdec_, out) == 0;
        avcodec_flush_buffers(vdec_);
        if (got) {
            const int64_t t = shownAt(key.get());
            out->pts = t != AV_NOPTS_VALUE ? t : out->best_effort_timestamp;
            if (out->pts == AV_NOPTS_VALUE)
                out->pts = originTs_;
            return true;
        }
        av_frame_unref(out);
    }
    // Keyframe flags that do not sit on the picture (MPEG program streams): decode from the seek
    // point up to the first keyframe that comes out; a keyframe found above but not timed, up to
    // that one.
    int keysToPass = timeUnknown ? keysPassed : 0;
    if (!position())
        return false;
    // Only pictures others refer to are needed on the way, unless the B pictures are what tells
    // the keyframe's time.
    skipNonRefBefore_ = countFromB() ? INT64_MIN : INT64_MAX;
    const int64_t startAgain = bytePos(fmt_);
    bool found = false;
    while (!found && bytePos(fmt_) - startAgain <= kFirstFrameMaxBytes && nextFrame(out, {})) {
        found = (out->key_frame || out->pict_type == AV_PICTURE_TYPE_I) && keysToPass-- == 0;
        if (!found)
            av_frame_unref(out);
    }
    skipNonRefBefore_ = INT64_MIN;
    vdec_->skip_frame = AVDISCARD_DEFAULT;
    return found;
}
