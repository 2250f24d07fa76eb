// The end of the video, found while opening: read from the last packets' times (decoding the
// end where they say too little), and lengthened to the end of sound that runs on past it.
#include "platform/video/source/MediaSourceParts.h"

#include <algorithm>
#include <iterator>
#include <vector>

using namespace mediasource;

namespace {

// The mean distance between the last frames' start times (up to 16 of them), 0 when unknown.
int64_t frameSpacing(std::vector<int64_t> starts)
{
    std::sort(starts.begin(), starts.end());
    starts.erase(std::unique(starts.begin(), starts.end()), starts.end());
    const size_t n = std::min<size_t>(starts.size(), 16);
    if (n < 2)
        return 0;
    return (starts.back() - starts[starts.size() - n]) / int64_t(n - 1);
}

} // namespace

void MediaSource::probeEnd()
{
    // Containers without an index (MPEG program streams) only estimate their duration, so the
    // end is read from the timestamps of the last packets.
    const AVStream *st = fmt_->streams[videoIndex_];
    int64_t estimate = AV_NOPTS_VALUE;
    if (st->duration != AV_NOPTS_VALUE && st->duration > 0)
        estimate = (st->start_time != AV_NOPTS_VALUE ? st->start_time : originTs_) + st->duration;
    else if (fmt_->duration != AV_NOPTS_VALUE && fmt_->duration > 0)
        estimate = av_rescale_q(fmt_->duration + (fmt_->start_time != AV_NOPTS_VALUE ? fmt_->start_time : 0),
                                AV_TIME_BASE_Q, timeBase_);

    // The ends of the packets read, counting only the durations packets state; the latest start
    // (of all packets, and of those with a presentation time) and its packet's stated duration.
    int64_t lastStart = AV_NOPTS_VALUE;
    int64_t lastDuration = 0;
    int64_t end = AV_NOPTS_VALUE;
    int64_t lastPtsStart = AV_NOPTS_VALUE;
    int64_t lastPtsDuration = 0;
    int64_t ptsEnd = AV_NOPTS_VALUE; // the same, from packets that carry a presentation time
    // A picture read without a presentation time may show after every timed one read later: a
    // reference picture shows after the B pictures that follow it, and the last one last.
    bool untimedRead = false;
    std::vector<int64_t> starts; // of the video packets read, for their spacing
    bool capped = false;         // the scan stopped before the end of the file
    const auto later = [](int64_t &latest, int64_t &latestDuration, int64_t t, int64_t duration) {
        if (latest == AV_NOPTS_VALUE || t >= latest) {
            latestDuration = t == latest ? std::max(latestDuration, duration) : duration;
            latest = t;
        }
    };
    auto scan = [&] {
        // Counted from the first packet read: after a seek some demuxers (MP4) have not moved
        // the file position yet, and the distance to the packet would pass for bytes read.
        int64_t startPos = -1;
        while (!stopped()) {
            if (readPacket() < 0)
                break;
            if (startPos < 0)
                startPos = bytePos(fmt_);
            if (pkt_->stream_index == videoIndex_) {
                const int64_t t = packetTime(pkt_);
                untimedRead = untimedRead || pkt_->pts == AV_NOPTS_VALUE;
                if (t != AV_NOPTS_VALUE) {
                    const int64_t dur = std::max<int64_t>(0, pkt_->duration);
                    later(lastStart, lastDuration, t, dur);
                    end = end == AV_NOPTS_VALUE ? t + dur : std::max(end, t + dur);
                    if (pkt_->pts != AV_NOPTS_VALUE) {
                        later(lastPtsStart, lastPtsDuration, t, dur);
                        ptsEnd = ptsEnd == AV_NOPTS_VALUE ? t + dur : std::max(ptsEnd, t + dur);
                    }
                    starts.push_back(t);
                }
            }
            av_packet_unref(pkt_);
            if (bytePos(fmt_) - startPos > kEndScanMaxBytes) {
                capped = true;
                break;
            }
        }
    };
    const int64_t second = av_rescale_q(1, AVRational{1, 1}, timeBase_);
    if (estimate != AV_NOPTS_VALUE && seekByTime_) {
        // From a little before the stated end, further back where nothing timed was read there.
        // At bit rates that put more than the scan's bytes into those seconds (intra-only or raw
        // 4K), the scan stops short of the end: read again from nearer to it, down to a couple
        // of frames, rather than take a frame part way as the last.
        const int64_t farther[] = {10 * second, 60 * second};
        size_t grown = 0;
        int64_t back = 2 * second;
        for (int tries = 0; tries < 8; ++tries) {
            const int64_t ts = estimate - back;
            if (ts <= originTs_)
                break; // read from the start below
            capped = false;
            if (positionAt(ts, 0))
                scan();
            if (end != AV_NOPTS_VALUE && !capped)
                break;
            if (end == AV_NOPTS_VALUE) {
                if (grown == std::size(farther))
                    break;
                back = farther[grown++];
            } else if (back > 2 * frameDurationTs_) {
                back = std::max(back / 4, 2 * frameDurationTs_);
            } else {
                break;
            }
        }
    }
    for (int level = 1; end == AV_NOPTS_VALUE && level <= 3; ++level) {
        if (positionAtStart(level))
            scan();
    }
    if (end != AV_NOPTS_VALUE) {
        // The last frame lasts its own duration: its packet's, else a frame at the stream's rate.
        const int64_t spacing = frameSpacing(starts);
        if (!rateKnown_ && spacing > 0) {
            frameDurationTs_ = spacing;
            av_reduce(&frameRate_.num, &frameRate_.den, timeBase_.den, int64_t(timeBase_.num) * spacing, 1 << 30);
        }
        const auto lasting = [&](int64_t stated) {
            const int64_t d = stated > 0 ? stated : frameDurationTs_;
            // Far shorter than the frames before it: a container's slip (a packet duration of a
            // millisecond on 30 fps video), not the frame's.
            return spacing > 0 && d < spacing / 2 ? spacing : d;
        };
        end = std::max(end, lastStart + lasting(lastDuration));
        if (lastPtsStart != AV_NOPTS_VALUE)
            ptsEnd = std::max(ptsEnd, lastPtsStart + lasting(lastPtsDuration));
    }
    // A long file whose end cannot be reached by a seek by time: the length its container states
    // (not one guessed from the bit rate) rather than a read through the whole file.
    const bool statedEnd = capped && !seekByTime_ && estimate != AV_NOPTS_VALUE
                           && fmt_->duration_estimation_method != AVFMT_DURATION_FROM_BITRATE;
    if (statedEnd && st->duration != AV_NOPTS_VALUE && st->duration > 0)
        estimate = originTs_ + st->duration; // the stated length runs from the first frame shown
    if (estimate != AV_NOPTS_VALUE && ((end == AV_NOPTS_VALUE && stopped()) || statedEnd)) {
        // Out of time before the end was read: the container's word will do.
        lastStart = std::max(originTs_, estimate - frameDurationTs_);
        end = std::max(estimate, lastStart + frameDurationTs_);
    } else if (end == AV_NOPTS_VALUE) {
        lastStart = originTs_;
        end = originTs_ + frameDurationTs_;
    } else {
        lastStart += packetToFrameOffset_;
        end += packetToFrameOffset_;
    }
    lastFrameRel_ = std::max<int64_t>(0, tsToRel(lastStart));
    durationRel_ = std::max<int64_t>(lastFrameRel_ + 1, tsToRel(end));

    if (!statedEnd && (untimedRead || ptsEnd == AV_NOPTS_VALUE || ptsEnd + packetToFrameOffset_ < end || !seekByTime_)) {
        // Packets with decoding times only (MPEG program streams, AVI with B-frames) say little
        // about when the last picture shows: decode the end to know.
        std::unique_ptr<AVFrame, AVFrameDeleter> answer(av_frame_alloc());
        std::unique_ptr<AVFrame, AVFrameDeleter> next(av_frame_alloc());
        const int64_t estimateRel = durationRel_;
        durationRel_ = INT64_MAX / 4;
        // Nothing is skipped: the last pictures a decoder gives at the end often carry no time
        // and are counted on from the ones before (AVI with B-frames), and counting on from the
        // B pictures needs one decoded after those skipped, which a target past the end may not
        // have. Either way a skipped picture would leave the last frame uncounted.
        skipEarlyFrames_ = false;
        const bool found = seek(estimateRel + kUnitsPerSecond, answer.get(), next.get());
        skipEarlyFrames_ = true;
        if (found) {
            lastFrameRel_ = std::max<int64_t>(0, tsToRel(answer->pts));
            durationRel_ = lastFrameRel_ + frameDurationRel(answer.get());
        } else {
            durationRel_ = estimateRel;
        }
    }
}

void MediaSource::reachFileEnd()
{
    // Sound that runs on past the last picture (a still with a spoken comment): the last picture
    // shows until the file ends, as players show it. Ends guessed from the bit rate say nothing,
    // and sound ending within a quarter of a second of the picture changes nothing: encoders pad
    // the last audio frames (MP3 and AAC by up to some 50 ms, more in AVI). The other streams'
    // own ends only: a container's whole length can be its guess of the video's (MXF).
    if (fmt_->duration_estimation_method == AVFMT_DURATION_FROM_BITRATE)
        return;
    const int64_t videoEnd = rescaleToRel(originTs_) + durationRel_;
    int64_t end = videoEnd;
    for (unsigned i = 0; i < fmt_->nb_streams; ++i) {
        const AVStream *st = fmt_->streams[i];
        if (int(i) == videoIndex_ || st->duration == AV_NOPTS_VALUE || st->duration <= 0
            || st->codecpar->codec_type != AVMEDIA_TYPE_AUDIO)
            continue;
        const int64_t start = st->start_time != AV_NOPTS_VALUE ? st->start_time : 0;
        end = std::max(end, av_rescale_q(start + st->duration, st->time_base, kRelBase));
    }
    if (end > videoEnd + std::max<int64_t>(frameDurationRel(), kUnitsPerSecond / 4))
        durationRel_ = end - rescaleToRel(originTs_);
}
