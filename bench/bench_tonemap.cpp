// HDR snapshots: a 4K PQ frame tone-mapped to SDR, against ffmpeg's zscale + tonemap chain on the
// same frame. Reports the cost of taking the held frame (conversion and tone mapping, what the
// SnapShot command pays once the frame is decoded), the whole one-frame tessarine-snap run
// against the ffmpeg command, and how far the two pictures differ.
#include "BenchCommon.h"
#include "platform/video/playback/VideoGraph.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <cmath>

namespace {

constexpr qint64 kAt = 5'000'000; // 0.5 s: frame 15

const QString kChain = QStringLiteral(
    "zscale=t=linear:npl=100,format=gbrpf32le,zscale=p=bt709,tonemap=hable,zscale=t=bt709:m=bt709:r=tv,format=rgb24");

// The largest of the three channels' mean absolute differences, in 8-bit levels.
double meanDifference(const QImage &ours, const QByteArray &raw)
{
    const QImage rgb = ours.convertToFormat(QImage::Format_RGB888);
    if (raw.size() != qsizetype(rgb.width()) * rgb.height() * 3)
        return -1;
    double sum[3] = {0, 0, 0};
    const auto *peer = reinterpret_cast<const uchar *>(raw.constData());
    for (int y = 0; y < rgb.height(); ++y) {
        const uchar *p = rgb.constScanLine(y);
        const uchar *q = peer + qsizetype(y) * rgb.width() * 3;
        for (int i = 0; i < rgb.width() * 3; ++i)
            sum[i % 3] += std::abs(int(p[i]) - int(q[i]));
    }
    return std::max({sum[0], sum[1], sum[2]}) / (double(rgb.width()) * rgb.height());
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QString clip = Bench::clip("hdr2160p30.mp4");
    QTemporaryDir work;

    // The held frame taken again and again: conversion and tone mapping only. The graph decodes
    // nothing ahead, as when a paused video's decoder has long caught up: its work would be
    // counted as processor time of the takes. The first take (which builds the tone table) is
    // reported apart.
    const auto takeRepeatedly = [](const QString &clip, QImage &picture, double &firstMs, double &wallMs, double &cpuMs) {
        VideoGraph graph;
        graph.FileInput(clip);
        graph.EnableSampleGrabber(false);
        graph.RenderAudio(false);
        graph.DecodeAhead(false);
        graph.Connect();
        if (!graph.GraphCreated())
            return false;
        graph.SetPosition(kAt);
        std::vector<double> takes, cpu;
        for (int i = 0; i < 12; ++i) {
            const double start = Bench::nowMs();
            const double cpuStart = Bench::cpuSeconds();
            graph.GetSample(picture);
            (i == 0 ? firstMs : takes.emplace_back()) = Bench::nowMs() - start;
            if (i > 0)
                cpu.push_back((Bench::cpuSeconds() - cpuStart) * 1000);
        }
        wallMs = Bench::median(takes);
        cpuMs = Bench::median(cpu);
        return true;
    };
    QImage picture;
    double firstMs = 0, takeMs = 0, cpuMs = 0;
    if (!takeRepeatedly(clip, picture, firstMs, takeMs, cpuMs)) {
        Bench::note("tone-mapped 4K HDR snapshot", "the clip cannot be opened");
        return 0;
    }
    // A frame of 1080p HDR playback: what the view pays per frame beside the decoder.
    QImage hdPicture;
    double hdFirstMs = 0, hdMs = 0, hdCpuMs = 0;
    const bool hd = takeRepeatedly(Bench::clip("hdr1080p30.mp4"), hdPicture, hdFirstMs, hdMs, hdCpuMs);

    // ffmpeg's chain on the same frame (accurate seek, the frame at 0.5 s), and its run time.
    const QString raw = work.filePath("peer.rgb");
    const double peerMs = Bench::runTimed("ffmpeg", {"-v", "error", "-nostdin", "-y", "-ss", "0.5", "-i", clip, "-frames:v", "1",
                                                      "-vf", kChain, "-f", "rawvideo", raw});
    QFile peerFile(raw);
    const QByteArray peerPixels = peerFile.open(QIODevice::ReadOnly) ? peerFile.readAll() : QByteArray();
    const double difference = meanDifference(picture, peerPixels);

    // The whole command: open, seek, decode, tone-map, write a PNG; against ffmpeg's, also PNG.
    const QString snap = QStringLiteral(TESSARINE_BIN_DIR "/tessarine-snap");
    const double oursRunMs = Bench::runTimed(snap, {clip, "--at", "0.5", "-o", work.filePath("ours.png")});
    const double peerRunMs = Bench::runTimed("ffmpeg", {"-v", "error", "-nostdin", "-y", "-ss", "0.5", "-i", clip, "-frames:v", "1",
                                                        "-vf", kChain, work.filePath("peer.png")});

    Bench::row("tone-mapped 4K HDR frame taken (ms, median of 11)",
               QStringLiteral("%1 ms (%2 ms of processor time; first %3 ms), mean difference %4 levels")
                   .arg(takeMs, 0, 'f', 0).arg(cpuMs, 0, 'f', 0).arg(firstMs, 0, 'f', 0).arg(difference, 0, 'f', 2),
               QStringLiteral("ffmpeg zscale+tonemap=hable"), 250 / takeMs, "<= 250 ms, difference <= 4",
               takeMs <= 250 && difference >= 0 && difference <= 4);
    if (hd)
        Bench::row("tone-mapped 1080p HDR frame converted (processor ms, median of 11)",
                   QStringLiteral("%1 ms of processor time (%2 ms wall; first %3 ms)")
                       .arg(hdCpuMs, 0, 'f', 1).arg(hdMs, 0, 'f', 1).arg(hdFirstMs, 0, 'f', 0), "-",
                   15 / hdCpuMs, "<= 15 ms", hdCpuMs <= 15);
    Bench::row("tessarine-snap one 4K HDR frame to PNG vs ffmpeg's chain (ms)", QStringLiteral("%1 ms").arg(oursRunMs, 0, 'f', 0),
               QStringLiteral("%1 ms").arg(peerMs > 0 ? peerRunMs : -1, 0, 'f', 0), peerRunMs / oursRunMs, ">= 1.0",
               peerRunMs / oursRunMs >= 1.0);
    return 0;
}
