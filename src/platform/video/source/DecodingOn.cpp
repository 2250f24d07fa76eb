// Decoding on towards a later frame instead of seeking to it: worth it while no keyframe lies
// between (a seek would decode from a keyframe at or before the frames decoded already), and as
// cheap as a seek when the same pictures are skipped on the way.
#include "platform/video/source/MediaSourceParts.h"

#include <algorithm>

using mediasource::kRelBase;

int64_t MediaSource::keyframeBefore(int64_t targetRel) const
{
    if (!fmt_ || videoIndex_ < 0)
        return AV_NOPTS_VALUE;
    AVStream *st = fmt_->streams[videoIndex_];
    const int64_t tgt = originTs_ + av_rescale_q_rnd(clampTarget(targetRel), kRelBase, timeBase_, AV_ROUND_DOWN);
    if (!seekByTime_) {
        // Seeks go by bytes to the keyframes read from the start, known by their decoding times.
        const std::optional<PacketPlaces::Packet> key =
            places_.reaches(tgt) ? places_.keyframeBefore(tgt) : std::nullopt;
        return key ? tsToRel(key->dts + packetToFrameOffset_) : AV_NOPTS_VALUE;
    }
    const AVIndexEntry *entry = avformat_index_get_entry_from_timestamp(st, tgt, AVSEEK_FLAG_BACKWARD);
    if (!entry || entry->timestamp == AV_NOPTS_VALUE)
        return AV_NOPTS_VALUE;
    return tsToRel(entry->timestamp);
}

void MediaSource::decodeTowards(int64_t targetRel)
{
    latestUpToTarget_ = AV_NOPTS_VALUE;
    if (targetRel < 0 || !skipEarlyFrames_) {
        skipNonRefBefore_ = INT64_MIN;
        seekTargetTs_ = AV_NOPTS_VALUE;
        if (vdec_)
            vdec_->skip_frame = AVDISCARD_DEFAULT;
        return;
    }
    // As seekTry does: pictures shown half a second (or eight frames) before the target and
    // later are all decoded.
    const int64_t tgt = originTs_ + av_rescale_q_rnd(clampTarget(targetRel), kRelBase, timeBase_, AV_ROUND_DOWN);
    skipNonRefBefore_ = tgt - std::max(av_rescale_q(1, AVRational{1, 2}, timeBase_), 8 * frameDurationTs_);
    seekTargetTs_ = tgt;
}
