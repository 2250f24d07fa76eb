#pragma once
// What MediaSource's parts share: time units, and how far probing reads.
#include "platform/video/source/MediaSource.h"

namespace mediasource {

constexpr AVRational kRelBase{1, int(MediaSource::kUnitsPerSecond)};
// How far the end-of-file scan reads before giving up (a wildly wrong duration estimate).
constexpr int64_t kEndScanMaxBytes = 64 << 20;
// How far probing and keyframe searches read for a first picture before giving up.
constexpr int64_t kFirstFrameMaxBytes = 32 << 20;

inline int64_t bytePos(const AVFormatContext *fmt)
{
    return fmt->pb ? avio_tell(fmt->pb) : 0;
}

inline int64_t packetTime(const AVPacket *p)
{
    return p->pts != AV_NOPTS_VALUE ? p->pts : p->dts;
}

} // namespace mediasource
