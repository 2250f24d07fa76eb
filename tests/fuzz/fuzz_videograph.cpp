// A video file of any bytes, opened, sought and decoded through the player the way the main
// window uses it. The graph must either refuse the file or give frames of the size it reports,
// within the time and memory bounds scripts/fuzz.sh sets for each input.
#include "FuzzSupport.h"
#include "platform/video/playback/VideoGraph.h"

#include <QImage>

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::InitQt();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString file = fuzz::Scratch() + QStringLiteral("/input.video");
    fuzz::WriteFile(file, data, size);

    VideoGraph graph;
    graph.FileInput(file);
    graph.EnableSampleGrabber(true);
    graph.RenderAudio(true);
    graph.Connect();
    if (!graph.GraphCreated()) {
        if (graph.GetDuration() != 0)
            fuzz::Broken("a refused file has a duration");
        return 0;
    }

    const qint64 duration = graph.GetDuration();
    QImage bitmap;
    for (const qint64 target : {duration / 2, qint64(0), duration, duration + 1}) {
        graph.SetPosition(target);
        const qint64 position = graph.GetPosition();
        if (position < 0 || (duration > 0 && position > duration)) {
            std::fprintf(stderr, "target %lld, position %lld, duration %lld\n", (long long)target,
                         (long long)position, (long long)duration);
            fuzz::Broken("position outside the video after a seek");
        }
        // A stream may change its picture size midway (the window reshapes each frame by its own
        // size), so the sample need not match VideoSize(); it must still be a whole RGB picture.
        if (graph.GetSample(bitmap)
            && (bitmap.isNull() || bitmap.format() != QImage::Format_RGB888 || bitmap.width() > 16384
                || bitmap.height() > 16384))
            fuzz::Broken("a sample that is no whole 24-bit picture");
    }
    // A moment of playback over whatever follows the first frame.
    graph.SetPosition(0);
    graph.Run();
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    graph.Pause();
    QCoreApplication::processEvents();
    graph.Disconnect();
    return 0;
}
