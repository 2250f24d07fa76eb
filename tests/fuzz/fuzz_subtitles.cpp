// A subtitle file of any bytes, named .srt, .ass or .vtt by the first byte: read as the window and
// tessarine-snap read one (encoding guessed, demuxed and decoded by libavformat and libavcodec),
// then drawn once. Reading ends with a track or a message; the lines come in order of their
// start; a drawing is made for the size asked.
#include "FuzzSupport.h"
#include "platform/video/picture/subtitles/SubtitleRenderer.h"
#include "platform/video/picture/subtitles/SubtitleTrack.h"

extern "C" {
#include <libavutil/log.h>
}

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::InitQt();
    av_log_set_level(AV_LOG_QUIET);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    static const char *const kSuffixes[] = {"srt", "ass", "vtt"};
    const QString file = fuzz::Scratch() + QStringLiteral("/fuzz.") + QLatin1String(kSuffixes[data[0] % 3]);
    fuzz::WriteFile(file, data + 1, size - 1);
    SubtitleCatalog catalog; // no video: nothing else is read
    QString error, detail;
    const auto track = SubtitleTrack::Load(catalog, {SubtitleChoice::Kind::File, -1, file}, error, detail);
    if (!track) {
        if (error.isEmpty())
            fuzz::Broken("no track and no message");
        return 0;
    }
    const auto &lines = track->lines();
    for (size_t i = 1; i < lines.size(); ++i)
        if (lines[i].start < lines[i - 1].start)
            fuzz::Broken("lines out of order");
    if (lines.empty())
        fuzz::Broken("a track without lines");
    SubtitleRenderer renderer(track);
    const QSize canvas(160, 90);
    const SubtitleOverlay overlay = renderer.render(lines.front().start, canvas);
    if (!overlay.isEmpty() && overlay.canvas != canvas)
        fuzz::Broken("drawn for another size");
    QImage picture(canvas, QImage::Format_RGB888);
    picture.fill(Qt::black);
    overlay.drawOnto(picture);
    return 0;
}
