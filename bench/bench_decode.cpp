// Decoding and conversion to 24-bit RGB of a 1920x1080 H.264 clip through VideoGraph, every
// frame in turn (as tessarine-snap steps through a video), against the ffmpeg command line
// decoding and converting the same clip with the same number of decoder threads.
#include "BenchCommon.h"
#include "platform/video/playback/VideoGraph.h"

#include <QCoreApplication>
#include <QThread>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QString clip = Bench::clip(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("play1080p60.mp4"));
    const int threads = QThread::idealThreadCount(); // what the graph's decoder uses

    VideoGraph graph;
    graph.FileInput(clip);
    graph.EnableSampleGrabber(false);
    graph.RenderAudio(false);
    graph.Connect();
    if (!graph.GraphCreated())
        return 1;
    QImage picture;
    int frames = 0;
    bool exact = true;
    const double start = Bench::nowMs();
    for (qint64 k = 0;; ++k) {
        const qint64 begin = graph.FrameStart(k);
        if (begin >= graph.GetDuration())
            break;
        graph.SetPosition(begin + (graph.FrameStart(k + 1) - begin) / 2);
        if (!graph.GetSample(picture))
            break;
        exact = exact && Bench::frameIndex(picture) == int(k % 1024);
        ++frames;
    }
    const double oursFps = frames / ((Bench::nowMs() - start) / 1000.0);

    const double peerMs = Bench::runTimed("ffmpeg", {"-v", "error", "-nostdin", "-threads", QString::number(threads), "-i",
                                                     clip, "-pix_fmt", "rgb24", "-f", "null", "-"});
    const double peerFps = frames / (peerMs / 1000.0);
    Bench::row(QStringLiteral("decode+RGB 1080p H.264, %1 threads (fps)").arg(threads),
               QStringLiteral("%1 fps%2").arg(oursFps, 0, 'f', 1).arg(exact ? "" : " (WRONG FRAMES)"),
               QStringLiteral("%1 fps").arg(peerFps, 0, 'f', 1), oursFps / peerFps, ">= 0.95",
               exact && oursFps / peerFps >= 0.95);
    return 0;
}
