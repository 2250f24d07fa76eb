// Frame-accurate seek latency per container: our graph (SetPosition, then GetSample) next to two
// floors measured by a minimal libav loop (seek to a keyframe at or before the target, backing
// off when the demuxer lands after it, and decode every frame up to the one showing at the
// target; the same skipping non-reference frames well before the target, as our seek does; both
// converting that frame to 24-bit RGB) and to one
// ffmpeg -ss T -i CLIP -frames:v 1 call per target; with how many of each landed on the frame
// showing at T. 40 targets per container; the 2160p HEVC clip has a keyframe every 250 frames.
// And seeks in a three-minute 1080i MPEG-2 MXF without an index (seeks by bytes to keyframes
// whose places are learnt from the start) against the same file with its index, the floor.
#include "BenchCommon.h"
#include "platform/video/playback/VideoGraph.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include <QCoreApplication>
#include <QFile>
#include <QRandomGenerator>
#include <QThread>

#include <cmath>
#include <memory>

namespace {

constexpr double kFps = 25;
constexpr int kTargets = 40;

// The floor: what any frame-exact seek has to do at least, without our graph around it.
class MinimalSeeker {
public:
    explicit MinimalSeeker(const QString &path)
    {
        if (avformat_open_input(&fmt_, QFile::encodeName(path).constData(), nullptr, nullptr) < 0
            || avformat_find_stream_info(fmt_, nullptr) < 0)
            return;
        stream_ = av_find_best_stream(fmt_, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
        if (stream_ < 0)
            return;
        AVStream *st = fmt_->streams[stream_];
        const AVCodec *codec = avcodec_find_decoder(st->codecpar->codec_id);
        dec_ = avcodec_alloc_context3(codec);
        avcodec_parameters_to_context(dec_, st->codecpar);
        dec_->pkt_timebase = st->time_base;
        dec_->thread_count = QThread::idealThreadCount();
        dec_->thread_type = FF_THREAD_FRAME | FF_THREAD_SLICE;
        if (avcodec_open2(dec_, codec, nullptr) < 0)
            return;
        // Position 0 is the first frame, as in our graph.
        frame_ = av_frame_alloc();
        pkt_ = av_packet_alloc();
        // Position 0 is the first picture's own time, as in our graph (with B-frames it can
        // differ from the stream's start time).
        origin_ = st->start_time != AV_NOPTS_VALUE ? st->start_time : 0;
        while (av_read_frame(fmt_, pkt_) >= 0) {
            const bool video = pkt_->stream_index == stream_;
            if (video)
                avcodec_send_packet(dec_, pkt_);
            av_packet_unref(pkt_);
            if (video && avcodec_receive_frame(dec_, frame_) == 0) {
                if (frame_->best_effort_timestamp != AV_NOPTS_VALUE)
                    origin_ = frame_->best_effort_timestamp;
                av_frame_unref(frame_);
                break;
            }
        }
        ok_ = true;
    }
    ~MinimalSeeker()
    {
        sws_freeContext(sws_);
        av_frame_free(&frame_);
        av_packet_free(&pkt_);
        avcodec_free_context(&dec_);
        avformat_close_input(&fmt_);
    }
    bool ok() const { return ok_; }

    // The frame showing at targetMs into picture. Exact as ours is: decoding starts at a
    // keyframe at or before the target, backing off a second, two, four... from it when the
    // demuxer's seek lands after it (as it does on containers without an index), and from the
    // start of the stream at last.
    bool seek(double targetMs, bool skipNonReference, QImage &picture)
    {
        const AVRational tb = fmt_->streams[stream_]->time_base;
        // Rounded down, as the frame showing at a time starts at or before it: where a tick is a
        // whole frame (AVI's time base is the frame rate), a target in the second half of a
        // frame would otherwise be taken for the next frame's start.
        const int64_t target =
            origin_ + av_rescale_q_rnd(int64_t(targetMs * 1000), AVRational{1, 1'000'000}, tb, AV_ROUND_DOWN);
        const int64_t second = std::max<int64_t>(1, av_rescale_q(1, AVRational{1, 1}, tb));
        for (int64_t back = 0;; back = back ? back * 2 : second) {
            const bool nearStart = target - back <= origin_;
            if (av_seek_frame(fmt_, stream_, nearStart ? origin_ : target - back, AVSEEK_FLAG_BACKWARD) >= 0) {
                const int landed = decodeTo(target, skipNonReference, false);
                if (landed == 1)
                    break;
                if (landed < 0)
                    return false;
            }
            if (nearStart) {
                // A seek by time to the very start can still land at a later keyframe (MPEG
                // transport streams have no index and search by the times they read), so the
                // file is read from its first byte where the demuxer allows it.
                if ((fmt_->iformat->flags & AVFMT_NO_BYTE_SEEK) || av_seek_frame(fmt_, -1, 0, AVSEEK_FLAG_BYTE) < 0
                    || decodeTo(target, skipNonReference, true) != 1)
                    return false;
                break;
            }
        }
        sws_ = sws_getCachedContext(sws_, frame_->width, frame_->height, AVPixelFormat(frame_->format), frame_->width,
                                    frame_->height, AV_PIX_FMT_RGB24, SWS_BILINEAR, nullptr, nullptr, nullptr);
        if (picture.size() != QSize(frame_->width, frame_->height))
            picture = QImage(frame_->width, frame_->height, QImage::Format_RGB888);
        uint8_t *dst[4] = {picture.bits(), nullptr, nullptr, nullptr};
        int stride[4] = {int(picture.bytesPerLine()), 0, 0, 0};
        sws_scale(sws_, frame_->data, frame_->linesize, 0, frame_->height, dst, stride);
        av_frame_unref(frame_);
        return true;
    }

private:
    // Decodes from where the demuxer was put to the frame showing at target, into frame_: 1 when
    // it is there, 0 when the first keyframe came after the target or none came before the end
    // (an MPEG program stream's seek near its end can land at the very end), -1 when the
    // stream ended after the start.
    int decodeTo(int64_t target, bool skipNonReference, bool fromStart)
    {
        const AVRational tb = fmt_->streams[stream_]->time_base;
        const int64_t skipBefore = target - av_rescale_q(1, AVRational{1, 2}, tb);
        // The frame showing at the target is the one whose start plus a frame's length passes
        // it: exact on these constant-rate clips and one frame quicker than reading the next
        // frame's start, which ours does as variable rates need.
        const AVRational rate = av_guess_frame_rate(fmt_, fmt_->streams[stream_], nullptr);
        const int64_t frameTicks = std::max<int64_t>(1, av_rescale_q(1, av_inv_q(rate.num > 0 ? rate : AVRational{25, 1}), tb));
        avcodec_flush_buffers(dec_);
        bool started = false;
        int64_t startPts = 0;
        for (;;) {
            const int r = avcodec_receive_frame(dec_, frame_);
            if (r == 0) {
                const int64_t pts = frame_->best_effort_timestamp;
                if (!started) {
                    if (!fromStart && !frame_->key_frame && frame_->pict_type != AV_PICTURE_TYPE_I) {
                        av_frame_unref(frame_);
                        continue;
                    }
                    if (!fromStart && (pts == AV_NOPTS_VALUE || pts > target)) {
                        av_frame_unref(frame_);
                        return 0;
                    }
                    started = true;
                    startPts = pts;
                } else if (pts != AV_NOPTS_VALUE && pts < startPts) {
                    av_frame_unref(frame_); // leading pictures of an open GOP
                    continue;
                }
                if (pts != AV_NOPTS_VALUE && pts + frameTicks > target)
                    return 1;
                av_frame_unref(frame_);
                continue;
            }
            if (r == AVERROR_EOF)
                return started ? -1 : 0;
            if (av_read_frame(fmt_, pkt_) < 0) {
                avcodec_send_packet(dec_, nullptr);
                continue;
            }
            if (pkt_->stream_index == stream_) {
                const int64_t t = pkt_->pts != AV_NOPTS_VALUE ? pkt_->pts : pkt_->dts;
                dec_->skip_frame = skipNonReference && t != AV_NOPTS_VALUE && t < skipBefore ? AVDISCARD_NONREF
                                                                                             : AVDISCARD_DEFAULT;
                avcodec_send_packet(dec_, pkt_);
            }
            av_packet_unref(pkt_);
        }
    }

    AVFormatContext *fmt_ = nullptr;
    AVCodecContext *dec_ = nullptr;
    AVFrame *frame_ = nullptr;
    AVPacket *pkt_ = nullptr;
    SwsContext *sws_ = nullptr;
    int stream_ = -1;
    int64_t origin_ = 0;
    bool ok_ = false;
};

struct Series {
    std::vector<double> ms;
    int exact = 0;
    void add(double took, bool hit)
    {
        ms.push_back(took);
        exact += hit ? 1 : 0;
    }
    QString text() const
    {
        return QStringLiteral("%1 / %2 ms, %3/%4 exact")
            .arg(Bench::median(ms), 0, 'f', 1)
            .arg(Bench::percentile(ms, 0.95), 0, 'f', 1)
            .arg(exact)
            .arg(ms.size());
    }
};

// Our graph opened on a clip, without a picture shown or sound.
std::unique_ptr<VideoGraph> openQuiet(const QString &path)
{
    auto graph = std::make_unique<VideoGraph>();
    graph->FileInput(path);
    graph->EnableSampleGrabber(false);
    graph->RenderAudio(false);
    graph->Connect();
    return graph;
}

void benchClip(const QString &name)
{
    const QString path = Bench::clip(name);
    const auto opened = openQuiet(path);
    VideoGraph &graph = *opened;
    MinimalSeeker full(path);
    MinimalSeeker skipping(path);
    if (!graph.GraphCreated() || !full.ok() || !skipping.ok()) {
        Bench::note("seek " + name, "cannot be opened");
        return;
    }
    // Targets inside a frame's interval, clear of its edges (no rounding question).
    QRandomGenerator random(11);
    const int frames = int(double(graph.GetDuration()) / 1e7 * kFps);
    Series ours, floorFull, floorSkip, ffmpeg;
    QImage picture;
    for (int i = 0; i < kTargets; ++i) {
        const int frame = int(random.bounded(frames));
        const double targetMs = frame * 40.0 + 5 + random.bounded(30);
        const int expected = Bench::expectedIndex(targetMs, kFps);

        double t0 = Bench::nowMs();
        graph.SetPosition(qint64(targetMs * 10'000));
        graph.GetSample(picture);
        ours.add(Bench::nowMs() - t0, Bench::frameIndex(picture) == expected);

        t0 = Bench::nowMs();
        bool ok = full.seek(targetMs, false, picture);
        floorFull.add(Bench::nowMs() - t0, ok && Bench::frameIndex(picture) == expected);

        t0 = Bench::nowMs();
        ok = skipping.seek(targetMs, true, picture);
        floorSkip.add(Bench::nowMs() - t0, ok && Bench::frameIndex(picture) == expected);

        QByteArray raw;
        const double ms = Bench::runTimed("ffmpeg", {"-v", "error", "-nostdin", "-ss", QString::number(targetMs / 1000, 'f', 3),
                                                     "-i", path, "-frames:v", "1", "-f", "rawvideo", "-pix_fmt", "rgb24", "-"},
                                          &raw);
        const QSize size = graph.VideoSize();
        const bool whole = raw.size() >= size.width() * size.height() * 3;
        const QImage shot = whole ? QImage(reinterpret_cast<const uchar *>(raw.constData()), size.width(), size.height(),
                                           size.width() * 3, QImage::Format_RGB888)
                                  : QImage();
        ffmpeg.add(ms, whole && Bench::frameIndex(shot) == expected);
    }
    const double medianRatio = Bench::median(ours.ms) / Bench::median(floorSkip.ms);
    const double p95Ratio = Bench::percentile(ours.ms, 0.95) / Bench::percentile(floorSkip.ms, 0.95);
    Bench::row("seek " + name + " median, p95", ours.text(),
               QStringLiteral("floor skipping %1; floor full %2; ffmpeg -ss %3").arg(floorSkip.text(), floorFull.text(), ffmpeg.text()),
               medianRatio, QStringLiteral("median <= 1.25, p95 <= 1.4 (p95 %1)").arg(p95Ratio, 0, 'f', 2),
               medianRatio <= 1.25 && p95Ratio <= 1.4 && ours.exact == kTargets && floorSkip.exact == kTargets);
}

void benchIndexless(const QString &name, const QString &indexedName)
{
    const auto graph = openQuiet(Bench::clip(name));
    const auto indexed = openQuiet(Bench::clip(indexedName));
    if (!graph->GraphCreated() || !indexed->GraphCreated()) {
        Bench::note("seek " + name, "cannot be opened");
        return;
    }
    QRandomGenerator random(12);
    const int frames = int(double(graph->GetDuration()) / 1e7 * kFps);
    Series ours, floor;
    double first = 0;
    QImage picture;
    for (int i = 0; i < kTargets; ++i) {
        const int frame = int(random.bounded(frames));
        const double targetMs = frame * 40.0 + 5 + random.bounded(30);
        const int expected = Bench::expectedIndex(targetMs, kFps);
        double t0 = Bench::nowMs();
        graph->SetPosition(qint64(targetMs * 10'000));
        graph->GetSample(picture);
        const double took = Bench::nowMs() - t0;
        // The first seek may wait for the places of the packets up to its target to be read.
        if (i == 0)
            first = took;
        else
            ours.add(took, Bench::frameIndex(picture) == expected);
        t0 = Bench::nowMs();
        indexed->SetPosition(qint64(targetMs * 10'000));
        indexed->GetSample(picture);
        if (i > 0)
            floor.add(Bench::nowMs() - t0, Bench::frameIndex(picture) == expected);
    }
    const double ratio = Bench::median(ours.ms) / Bench::median(floor.ms);
    Bench::row("seek " + name + " median, p95", ours.text() + QStringLiteral(" (first %1 ms)").arg(first, 0, 'f', 0),
               QStringLiteral("indexed %1").arg(floor.text()), ratio, QStringLiteral("median <= 1.5"),
               ratio <= 1.5 && ours.exact == int(ours.ms.size()) && floor.exact == int(floor.ms.size())
                   && graph->GetDuration() == indexed->GetDuration());
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    av_log_set_level(AV_LOG_FATAL);
    const QStringList clips = argc > 1 ? QCoreApplication::arguments().mid(1)
                                       : QStringList{"seek.mp4", "seek-longgop.mkv", "seek.mov", "seek.ts", "seek.avi",
                                                     "seek.mpg", "seek.vob", "seek.wmv", "back2160p-hevc.mp4",
                                                     "seek1080i-noindex.mxf"};
    for (const QString &name : clips) {
        if (name == "seek1080i-noindex.mxf")
            benchIndexless(name, "seek1080i-indexed.mxf");
        else
            benchClip(name);
    }
    return 0;
}
