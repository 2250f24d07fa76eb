// Opening a file: the input and its streams, the video decoder and the first frame (which fixes
// position 0). The end of the video is found in VideoEnd.cpp.
#include "platform/video/source/MediaSourceParts.h"

extern "C" {
#include <libavutil/cpu.h>
#include <libavutil/display.h>
}

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <thread>
#include <vector>

using namespace mediasource;

AVFormatContext *MediaSource::openFile(const AVIOInterruptCB &interrupt) const
{
    AVFormatContext *fmt = avformat_alloc_context();
    if (!fmt)
        return nullptr;
    fmt->interrupt_callback = interrupt;
    // The name is a file on disk, never a URL: a name such as "http:x" or "concat:a|b" must not pick
    // another protocol, and a playlist inside a file must not reach out to the network.
    const std::string url = "file:" + path_;
    AVDictionary *options = nullptr;
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    const int opened = avformat_open_input(&fmt, url.c_str(), nullptr, &options);
    av_dict_free(&options);
    return opened < 0 ? nullptr : fmt; // fmt is freed on failure
}

bool MediaSource::openInput()
{
    fmt_ = openFile({interruptCallback, this});
    if (!fmt_)
        return false;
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

AVCodecContext *MediaSource::newVideoDecoder(const AVStream *st, int threadType) const
{
    const AVCodec *codec = avcodec_find_decoder(st->codecpar->codec_id);
    if (!codec)
        return nullptr;
    AVCodecContext *dec = avcodec_alloc_context3(codec);
    if (!dec || avcodec_parameters_to_context(dec, st->codecpar) < 0) {
        avcodec_free_context(&dec);
        return nullptr;
    }
    dec->pkt_timebase = st->time_base;
    // One per core, where libavcodec's own choice is one more: the spare frame thread only adds a
    // frame of delay to every seek and step and competes with the threads that convert and show
    // the frames (on two cores, stepping through every frame ran 2 % slower with it, and seeks in
    // MPEG-4 Part 2 a fifth slower). Capped as libavcodec caps its own choice.
    dec->thread_count = decoderThreads_ > 0 ? decoderThreads_ : std::clamp(av_cpu_count(), 1, 16);
    dec->thread_type = threadType;
    if (avcodec_open2(dec, codec, nullptr) < 0)
        avcodec_free_context(&dec);
    return dec;
}

bool MediaSource::openVideoDecoder()
{
    AVStream *st = fmt_->streams[videoIndex_];
    vdec_ = newVideoDecoder(st, FF_THREAD_FRAME | FF_THREAD_SLICE);
    if (!vdec_)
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

bool MediaSource::firstFrameAtOnce(AVFormatContext *fmt, int video, PacketQueue *keep, FramePtr &out,
                                   const std::function<bool()> &halted) const
{
    // Read ahead: the first video packet, a keyframe, and as many after it as a decoder may hold
    // back for reordering, none of them shown before it. No packet further on can then show
    // before it, so it is the first frame.
    constexpr int kReorderDepth = 16; // the most H.264 and HEVC allow
    std::unique_ptr<AVPacket, AVPacketDeleter> first;
    int following = 0;
    bool clean = true;
    const int64_t startPos = bytePos(fmt);
    while (clean && following < kReorderDepth && !halted() && bytePos(fmt) - startPos <= kFirstFrameMaxBytes) {
        std::unique_ptr<AVPacket, AVPacketDeleter> p(av_packet_alloc());
        if (!p || av_read_frame(fmt, p.get()) < 0)
            break;
        if (p->stream_index == video) {
            const bool timed = p->pts != AV_NOPTS_VALUE && !(p->flags & AV_PKT_FLAG_DISCARD);
            if (!first) {
                clean = timed && (p->flags & AV_PKT_FLAG_KEY);
                first.reset(av_packet_clone(p.get()));
            } else {
                clean = timed && p->pts > first->pts;
                ++following;
            }
        }
        if (keep)
            keep->push_back(std::move(p));
    }
    if (!clean || !first || halted())
        return false;
    std::unique_ptr<AVCodecContext, void (*)(AVCodecContext *)> dec(newVideoDecoder(fmt->streams[video], FF_THREAD_SLICE),
                                                                    [](AVCodecContext *c) { avcodec_free_context(&c); });
    FramePtr frame(av_frame_alloc());
    // Drained at once: the decoder would otherwise wait for the pictures it reorders.
    if (!dec || !frame || avcodec_send_packet(dec.get(), first.get()) < 0 || avcodec_send_packet(dec.get(), nullptr) < 0
        || avcodec_receive_frame(dec.get(), frame.get()) < 0)
        return false;
    if (frame->decode_error_flags || (frame->flags & AV_FRAME_FLAG_CORRUPT) || frame->best_effort_timestamp != first->pts)
        return false;
    out = std::move(frame);
    return true;
}

void MediaSource::FirstFrameAhead::start(const MediaSource &source, std::chrono::milliseconds limit)
{
    // MP4 and QuickTime only: their demuxer gives the same packets whether the streams were
    // probed or not (the sample tables hold every packet's times), and picks no stream by what
    // probing found as long as there is one video stream.
    thread_ = std::thread([this, &source, limit] {
        // Stopped with the source, and bounded by its own work too: the opening thread waits
        // for it idle, its time not running.
        struct Stop {
            const MediaSource &source;
            ProbeBudget own;
            bool operator()() const { return source.stopped() || own.spent(); }
            static int callback(void *opaque) { return (*static_cast<const Stop *>(opaque))() ? 1 : 0; }
        } stop{source, ProbeBudget(limit)};
        AVFormatContext *fmt = source.openFile({Stop::callback, &stop});
        if (!fmt)
            return;
        int video = -1;
        int videos = 0;
        for (unsigned i = 0; i < fmt->nb_streams; ++i) {
            AVStream *st = fmt->streams[i];
            if (st->codecpar->codec_type == AVMEDIA_TYPE_VIDEO && !(st->disposition & AV_DISPOSITION_ATTACHED_PIC)) {
                video = int(i);
                ++videos;
            } else {
                st->discard = AVDISCARD_ALL;
            }
        }
        if (videos == 1 && std::strcmp(fmt->iformat->name, "mov,mp4,m4a,3gp,3g2,mj2") == 0) {
            tried_ = true;
            if (source.firstFrameAtOnce(fmt, video, nullptr, frame_, stop))
                stream_ = video;
        }
        avformat_close_input(&fmt);
    });
}

MediaSource::FirstFrameAhead::~FirstFrameAhead()
{
    if (thread_.joinable())
        thread_.join();
}

bool MediaSource::FirstFrameAhead::take(int video, FramePtr &out, bool &tried)
{
    if (thread_.joinable())
        thread_.join();
    tried = tried_;
    if (stream_ != video || !frame_)
        return false;
    out = std::move(frame_);
    return true;
}

bool MediaSource::decodeFirstFrame(AVFrame *frame, int64_t &firstPacketTs)
{
    // The packets read ahead first, in their order.
    const int64_t startPos = bytePos(fmt_);
    bool videoRead = false;
    // A stream cut in the middle of a group: the pictures before its first keyframe never
    // decode, and their times tell nothing of how packet times map onto the frames'.
    bool cutBeforeKey = false;
    int64_t keyTs = AV_NOPTS_VALUE;
    for (;;) {
        // A video stream that yields no picture in its first megabytes is taken as none.
        if (stopped() || bytePos(fmt_) - startPos > kFirstFrameMaxBytes)
            return false;
        int r = avcodec_receive_frame(vdec_, frame);
        if (r == 0) {
            // The keyframe's own picture first: its packet is where the frames' times begin.
            if (cutBeforeKey && keyTs != AV_NOPTS_VALUE && frame->key_frame && frame->best_effort_timestamp == keyTs)
                firstPacketTs = keyTs;
            return true;
        }
        if (r == AVERROR_EOF || draining_)
            return false;
        r = readPacket();
        if (r == AVERROR(EAGAIN))
            continue;
        if (r < 0) {
            draining_ = true;
            avcodec_send_packet(vdec_, nullptr);
            continue;
        }
        if (pkt_->stream_index == videoIndex_) {
            const int64_t t = packetTime(pkt_);
            if (!videoRead)
                startDts_ = pkt_->dts;
            if (!(pkt_->flags & AV_PKT_FLAG_KEY) && keyTs == AV_NOPTS_VALUE)
                cutBeforeKey = true;
            else if (cutBeforeKey && keyTs == AV_NOPTS_VALUE)
                keyTs = t;
            videoRead = true;
            if (t != AV_NOPTS_VALUE && (firstPacketTs == AV_NOPTS_VALUE || t < firstPacketTs))
                firstPacketTs = t;
            avcodec_send_packet(vdec_, pkt_);
        }
        av_packet_unref(pkt_);
    }
}

bool MediaSource::probeStart(FirstFrameAhead &ahead)
{
    // The first frame fixes position 0. Packets read on the way give the offset between packet
    // and frame timestamps (AVI with B-frames stamps the first picture one frame late).
    int64_t firstPacketTs = AV_NOPTS_VALUE;
    FramePtr frame;
    bool tried = false;
    const auto halted = [this] { return stopped(); };
    if (ahead.take(videoIndex_, frame, tried) || (!tried && firstFrameAtOnce(fmt_, videoIndex_, &lookedAhead_, frame, halted))) {
        const auto video = std::find_if(lookedAhead_.begin(), lookedAhead_.end(),
                                        [this](const auto &p) { return p->stream_index == videoIndex_; });
        if (video != lookedAhead_.end())
            startDts_ = (*video)->dts;
        lookedAhead_.clear(); // the end scan repositions
        firstPacketTs = frame->best_effort_timestamp;
    } else {
        frame.reset(av_frame_alloc());
        if (!frame || !decodeFirstFrame(frame.get(), firstPacketTs))
            return false;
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
    bool opened = false;
    {
        // The first frame is decoded while the streams are probed, where it can be. Not on one
        // core: there the second reading of the header (of a two-hour MP4: 7 ms) comes on top.
        FirstFrameAhead ahead;
        if (av_cpu_count() > 1)
            ahead.start(*this, probeLimit);
        opened = openInput() && openVideoDecoder() && probeStart(ahead);
    }
    if (opened) {
        if (countFromB())
            seekByTime_ = seeksLandAsLabelled();
        readRotation();
        probeEnd();
        reachFileEnd();
        // Only once probing is done (which maps a file whose end it reads): what probing reads
        // counts against its budget, which waiting for another thread's reading would not.
        if (!seekByTime_ && readPlacesAhead_ && !placesReader_.joinable() && !places_.complete())
            startReadingPlaces();
    }
    // Playback reads at its own pace; only probing is bounded.
    probe_ = ProbeBudget();
    return opened;
}

