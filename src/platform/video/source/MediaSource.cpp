#include "platform/video/source/MediaSource.h"

extern "C" {
#include <libavutil/cpu.h>
#include <libavutil/display.h>
}

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <vector>

namespace {

constexpr AVRational kRelBase{1, int(MediaSource::kUnitsPerSecond)};
// A target this close before a frame's start means that frame: positions pass through
// single-precision seconds and truncation on their way here.
constexpr int64_t kHairRel = 10'000;
// How far the end-of-file scan reads before giving up (a wildly wrong duration estimate).
constexpr int64_t kEndScanMaxBytes = 64 << 20;
constexpr int64_t kFirstFrameMaxBytes = 32 << 20;
// How many video packets a seek reads ahead for a keyframe before it decodes them all the same.
constexpr int kLookAheadPackets = 300;

int64_t bytePos(const AVFormatContext *fmt)
{
    return fmt->pb ? avio_tell(fmt->pb) : 0;
}

int64_t packetTime(const AVPacket *p)
{
    return p->pts != AV_NOPTS_VALUE ? p->pts : p->dts;
}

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

bool MediaSource::openInput()
{
    fmt_ = avformat_alloc_context();
    if (!fmt_)
        return false;
    fmt_->interrupt_callback.callback = interruptCallback;
    fmt_->interrupt_callback.opaque = this;
    // The name is a file on disk, never a URL: a name such as "http:x" or "concat:a|b" must not pick
    // another protocol, and a playlist inside a file must not reach out to the network.
    const std::string url = "file:" + path_;
    AVDictionary *options = nullptr;
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    const int opened = avformat_open_input(&fmt_, url.c_str(), nullptr, &options);
    av_dict_free(&options);
    if (opened < 0)
        return false; // fmt_ is freed and nulled on failure
    if (avformat_find_stream_info(fmt_, nullptr) < 0)
        return false;

    const int wanted = videoIndex_;
    videoIndex_ = -1;
    if (wanted >= 0) {
        // Reopening: the same stream again.
        if (wanted < int(fmt_->nb_streams) && fmt_->streams[wanted]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO)
            videoIndex_ = wanted;
    } else {
        int best = av_find_best_stream(fmt_, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
        if (best >= 0 && (fmt_->streams[best]->disposition & AV_DISPOSITION_ATTACHED_PIC))
            best = -1;
        for (unsigned i = 0; best < 0 && i < fmt_->nb_streams; ++i) {
            const AVStream *st = fmt_->streams[i];
            if (st->codecpar->codec_type == AVMEDIA_TYPE_VIDEO && !(st->disposition & AV_DISPOSITION_ATTACHED_PIC))
                best = int(i);
        }
        videoIndex_ = best;
        if (wantAudio_)
            audioIndex_ = av_find_best_stream(fmt_, AVMEDIA_TYPE_AUDIO, -1, best, nullptr, 0);
        if (audioIndex_ < 0)
            audioIndex_ = -1;
    }
    if (videoIndex_ < 0)
        return false;
    for (unsigned i = 0; i < fmt_->nb_streams; ++i) {
        if (int(i) != videoIndex_ && int(i) != audioIndex_)
            fmt_->streams[i]->discard = AVDISCARD_ALL;
    }
    return true;
}

bool MediaSource::openVideoDecoder()
{
    AVStream *st = fmt_->streams[videoIndex_];
    const AVCodec *codec = avcodec_find_decoder(st->codecpar->codec_id);
    if (!codec)
        return false;
    vdec_ = avcodec_alloc_context3(codec);
    if (!vdec_ || avcodec_parameters_to_context(vdec_, st->codecpar) < 0)
        return false;
    vdec_->pkt_timebase = st->time_base;
    // One per core, where libavcodec's own choice is one more: the spare frame thread only adds a
    // frame of delay to every seek and step and competes with the threads that convert and show
    // the frames (on two cores, stepping through every frame ran 2 % slower with it, and seeks in
    // MPEG-4 Part 2 a fifth slower). Capped as libavcodec caps its own choice.
    vdec_->thread_count = decoderThreads_ > 0 ? decoderThreads_ : std::clamp(av_cpu_count(), 1, 16);
    vdec_->thread_type = FF_THREAD_FRAME | FF_THREAD_SLICE;
    if (avcodec_open2(vdec_, codec, nullptr) < 0)
        return false;

    timeBase_ = st->time_base;
    frameRate_ = av_guess_frame_rate(fmt_, st, nullptr);
    if (frameRate_.num <= 0 || frameRate_.den <= 0 || av_q2d(frameRate_) > 1000)
        frameRate_ = AVRational{25, 1};
    frameDurationTs_ = std::max<int64_t>(1, av_rescale_q(1, av_inv_q(frameRate_), timeBase_));
    // A rate that is only the time base's tick (FLV and ASF with uneven frame times: "1k tbr")
    // says nothing; the end scan then takes it from the frames' spacing.
    const bool tickRate = int64_t(st->r_frame_rate.num) * timeBase_.num == int64_t(st->r_frame_rate.den) * timeBase_.den;
    rateKnown_ = !(tickRate && st->avg_frame_rate.num <= 0);
    return true;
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

bool MediaSource::probeStart()
{
    // The first frame fixes position 0. Packets read on the way give the offset between packet
    // and frame timestamps (AVI with B-frames stamps the first picture one frame late).
    int64_t firstPacketTs = AV_NOPTS_VALUE;
    std::unique_ptr<AVFrame, AVFrameDeleter> frame(av_frame_alloc());
    const int64_t startPos = bytePos(fmt_);
    for (;;) {
        // A video stream that yields no picture in its first megabytes is taken as none.
        if (stopped() || bytePos(fmt_) - startPos > kFirstFrameMaxBytes)
            return false;
        int r = avcodec_receive_frame(vdec_, frame.get());
        if (r == 0)
            break;
        if (r == AVERROR_EOF || draining_)
            return false;
        r = av_read_frame(fmt_, pkt_);
        if (r == AVERROR(EAGAIN))
            continue;
        if (r < 0) {
            draining_ = true;
            avcodec_send_packet(vdec_, nullptr);
            continue;
        }
        if (pkt_->stream_index == videoIndex_) {
            const int64_t t = packetTime(pkt_);
            if (t != AV_NOPTS_VALUE && (firstPacketTs == AV_NOPTS_VALUE || t < firstPacketTs))
                firstPacketTs = t;
            avcodec_send_packet(vdec_, pkt_);
        }
        av_packet_unref(pkt_);
    }
    originTs_ = 0;
    nextGuessTs_ = AV_NOPTS_VALUE;
    if (frame->pict_type != AV_PICTURE_TYPE_B && frame->pts == AV_NOPTS_VALUE) {
        // A reference picture without a time: whether B pictures carry theirs decides how every
        // frame is timed, seeks included, so look at the next few now (the end scan repositions).
        sawUntimedRef_ = true;
        std::unique_ptr<AVFrame, AVFrameDeleter> more(av_frame_alloc());
        for (int i = 0; i < 16 && !sawTimedB_ && nextFrame(more.get(), {}); ++i)
            av_frame_unref(more.get());
    }
    timingSettled_ = true;
    int64_t ts = frame->best_effort_timestamp != AV_NOPTS_VALUE ? frame->best_effort_timestamp : frame->pts;
    if (ts == AV_NOPTS_VALUE) {
        const AVStream *st = fmt_->streams[videoIndex_];
        ts = st->start_time != AV_NOPTS_VALUE ? st->start_time : (firstPacketTs != AV_NOPTS_VALUE ? firstPacketTs : 0);
    }
    originTs_ = ts;
    packetToFrameOffset_ = firstPacketTs != AV_NOPTS_VALUE ? ts - firstPacketTs : 0;
    width_ = frame->width;
    height_ = frame->height;
    keepFirstFrame(std::move(frame));
    return width_ > 0 && height_ > 0;
}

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
    bool lastHasPts = true;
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
            if (av_read_frame(fmt_, pkt_) < 0)
                break;
            if (startPos < 0)
                startPos = bytePos(fmt_);
            if (pkt_->stream_index == videoIndex_) {
                const int64_t t = packetTime(pkt_);
                lastHasPts = pkt_->pts != AV_NOPTS_VALUE;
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
    bool fromStart = false;
    if (estimate != AV_NOPTS_VALUE && seekByTime_) {
        for (int64_t back : {2 * second, 10 * second, 60 * second}) {
            const int64_t ts = estimate - back;
            fromStart = ts <= originTs_;
            if (!positionAt(fromStart ? originTs_ : ts, fromStart ? 1 : 0))
                continue;
            scan();
            if (end != AV_NOPTS_VALUE || fromStart)
                break;
        }
    }
    for (int level = 1; end == AV_NOPTS_VALUE && level <= 3; ++level) {
        if (positionAt(originTs_, level))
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

    if (!statedEnd && (!lastHasPts || ptsEnd == AV_NOPTS_VALUE || ptsEnd + packetToFrameOffset_ < end || !seekByTime_)) {
        // The last packets carry decoding times only (MPEG program streams, AVI with B-frames),
        // which say little about when the last picture shows: decode the end to know.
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

void MediaSource::readRotation()
{
    const AVStream *st = fmt_->streams[videoIndex_];
    double theta = 0;
    size_t size = 0;
    if (const uint8_t *matrix = av_stream_get_side_data(st, AV_PKT_DATA_DISPLAYMATRIX, &size);
        matrix && size >= 9 * sizeof(int32_t)) {
        const double r = av_display_rotation_get(reinterpret_cast<const int32_t *>(matrix));
        if (!std::isnan(r))
            theta = -r;
    } else if (const AVDictionaryEntry *tag = av_dict_get(st->metadata, "rotate", nullptr, 0)) {
        theta = std::atof(tag->value);
    }
    const int quarters = int(std::lround(theta / 90.0)) % 4;
    rotation_ = (quarters + 4) % 4;
}

bool MediaSource::open(const std::string &path, bool wantAudio, std::chrono::milliseconds probeLimit)
{
    path_ = path;
    wantAudio_ = wantAudio;
    probe_ = ProbeBudget(probeLimit);
    const bool opened = openInput() && openVideoDecoder() && probeStart();
    if (opened) {
        if (countFromB())
            seekByTime_ = seeksLandAsLabelled();
        readRotation();
        probeEnd();
        reachFileEnd();
    }
    // Playback reads at its own pace; only probing is bounded.
    probe_ = ProbeBudget();
    return opened;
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
