// What deinterlacing costs a snapshot: the picture of one frame fetched from the graph (prepared
// and converted to RGB) with interlaced frames deinterlaced (Auto) and left woven (Never), on
// 576i and 1080i, per frame, median over frames spread through each clip.
#include "BenchCommon.h"

#include "platform/video/playback/VideoGraph.h"

#include <QCoreApplication>

namespace {

constexpr int kFrames = 24;
constexpr int kRepeats = 5;
constexpr qint64 kFrame = 400'000; // 25 frames a second

// Median milliseconds of a GetSample after a seek to frames spread over the first seconds.
double sampleMs(const QString &clip, DeinterlaceMode mode)
{
    VideoGraph graph;
    graph.FileInput(clip);
    graph.EnableSampleGrabber(false);
    graph.RenderAudio(false);
    PictureOptions options;
    options.deinterlace = mode;
    graph.SetPictureOptions(options);
    graph.Connect();
    if (!graph.GraphCreated())
        return -1;
    std::vector<double> times;
    QImage picture;
    for (int i = 0; i < kFrames; ++i) {
        graph.SetPosition((7 * i + 3) * kFrame + kFrame / 2);
        for (int r = 0; r < kRepeats; ++r) {
            const double start = Bench::nowMs();
            if (!graph.GetSample(picture))
                return -1;
            times.push_back(Bench::nowMs() - start);
        }
    }
    return Bench::median(times);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    for (const auto &[name, label] : {std::pair{"interlaced576i.vob", "576i"}, std::pair{"interlaced1080i.ts", "1080i"}}) {
        const QString clip = Bench::clip(name);
        const double plain = sampleMs(clip, DeinterlaceMode::Never);
        const double deinterlaced = sampleMs(clip, DeinterlaceMode::Auto);
        if (plain < 0 || deinterlaced < 0) {
            Bench::note(QStringLiteral("deinterlaced snapshot vs plain, %1").arg(label), "clip could not be read");
            continue;
        }
        Bench::note(QStringLiteral("deinterlaced snapshot vs plain, %1 (ms a frame)").arg(label),
                    QStringLiteral("bwdif %1 ms, plain %2 ms: +%3 ms a frame (x%4)")
                        .arg(deinterlaced, 0, 'f', 1)
                        .arg(plain, 0, 'f', 1)
                        .arg(deinterlaced - plain, 0, 'f', 1)
                        .arg(deinterlaced / plain, 0, 'f', 2));
    }
    return 0;
}
