/*
 * Makes one small PNG that stands for a whole video. Write resets the process-wide Settings, opens
 * a graph, and has PickFrame leave it at a frame worth showing. That frame is then fetched at full
 * size, transformed, scaled, encoded in memory and written out. PickFrame judges reduced frames
 * only, and ranks them by Presence when BestFrame finds none of them usable.
 */
#include "cli/SnapThumbnail.h"

#include "cli/BestFrame.h"
#include "cli/SnapReports.h"
#include "platform/imaging/ImageWriter.h"
#include "platform/imaging/ImageWriterFile.h"
#include "platform/video/playback/VideoGraph.h"
#include "platform/video/source/VideoFile.h"
#include "settings/Settings.h"
#include "snapshot/FrameTransform.h"
#include "snapshot/PictureSettings.h"

#include <QFileInfo>
#include <QTextStream>

#include <cmath>
#include <cstring>

namespace SnapThumbnail {

namespace {

int fail(QTextStream &err, const QString &video, const QString &message)
{
    WriteText(err, "tessarine-snap: \"" + video + "\": " + message + '\n');
    return 1;
}

} // namespace

double Presence(const QImage &reduced)
{
    // Each of the three stacked planes takes a third of the height: of 90 rows, plane 1 is rows 30
    // to 59.
    const int rows = reduced.height() / 3;
    double spread = 0;
    double brightness = 0;
    for (int plane = 0; plane < 3; ++plane) {
        double sum = 0;
        double squares = 0;
        for (int y = plane * rows; y < (plane + 1) * rows; ++y) {
            const uchar *line = reduced.constScanLine(y);
            for (int x = 0; x < reduced.width(); ++x) {
                sum += line[x];
                squares += double(line[x]) * line[x];
            }
        }
        const double n = double(reduced.width()) * rows;
        // An empty image, or one under three rows, has no pixels to divide by.
        if (n <= 0)
            return 0;
        const double mean = sum / n;
        // Variance is the mean of the squares less the squared mean: half 0 and half 200 gives
        // 20000 - 10000, a deviation of 100. Rounding can push a flat plane just below zero, which
        // would make the root NaN, hence the clamp.
        spread = std::max(spread, std::sqrt(std::max(0.0, squares / n - mean * mean)));
        if (plane == 0)
            brightness = mean;
    }
    return spread + brightness / 10;
}

bool PickFrame(VideoGraph &graph)
{
    const qint64 duration = graph.GetDuration();
    std::optional<qint64> fallback;
    // Below any Presence, so the first decoded candidate becomes the fallback even when it scores
    // 0.
    double fallbackPresence = -1;
    QImage reduced;
    for (const double share : kCandidates) {
        const qint64 time = std::min(duration - 1, qint64(double(duration) * share));
        bool decoded = false;
        const qint64 start = BestFrame::Seek(graph, time, kSpan, 0, duration - 1, decoded);
        if (!decoded || !graph.GetReducedSample(reduced, BestFrame::kReducedWidth))
            continue;
        // The best frame of a stretch that is all black or blank is one of them: look further.
        if (BestFrame::Rate(reduced).usable)
            return true;
        // Strictly greater: on a tie the candidate tried earlier stays.
        if (const double presence = Presence(reduced); presence > fallbackPresence) {
            fallbackPresence = presence;
            fallback = start;
        }
    }
    if (!fallback)
        return false;
    // The graph has moved on to later candidates since the fallback was seen, so it has to go
    // back.
    graph.SetPositionExact(*fallback);
    return true;
}

QSize ScaledSize(const QSize &frameSize, int size)
{
    // For size 256, 1920x1080 gives 256x144. For size 128, 4000x10 would round to a height of 0,
    // which side raises to 1.
    const int longer = std::max(frameSize.width(), frameSize.height());
    if (longer <= 0)
        return {};
    auto side = [&](int length) { return std::max(1, int(std::lround(double(length) * size / longer))); };
    return {side(frameSize.width()), side(frameSize.height())};
}

int Write(const QString &video, const QString &output, int size, QTextStream &err)
{
    if (CheckVideoFile(video) != VideoFileCheck::Ok)
        return fail(err, video, QStringLiteral("not a readable video file"));
    // The picture as the file shows: its display shape, none of the user's reshaping or flips.
    Settings = TSettings{};
    Settings.DisplayAspect = true;

    VideoGraph graph;
    graph.FileInput(QFileInfo(video).absoluteFilePath());
    graph.EnableSampleGrabber(false);
    graph.RenderAudio(false);
    graph.DecodeAhead(false);
    // File managers start several thumbnailers at once; each needs only a frame or two.
    graph.DecoderThreads(2);
    graph.SetPictureOptions(CurrentPictureOptions());
    graph.Connect();
    // PickFrame counts on a positive duration, as it clamps its times to duration - 1.
    if (!graph.GraphCreated() || graph.GetDuration() <= 0)
        return fail(err, video, QStringLiteral("cannot be opened as a video"));
    QImage frame;
    if (!PickFrame(graph) || !graph.GetSample(frame))
        return fail(err, video, QStringLiteral("no frame could be decoded"));

    // The transform comes before scaling, so ScaledSize works from the shape as displayed, not as
    // stored.
    QImage picture = frame;
    if (FrameTransform::ChangesFrame(frame.size()))
        FrameTransform::Apply(frame, picture);
    picture = picture.scaled(ScaledSize(picture.size(), size), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);

    // PNG whatever the name ends in: file managers hand over temporary names.
    QByteArray bytes;
    // Encoding ends before the output is touched, so a failure here leaves an existing file alone.
    const ImageWriter::Result encoded = ImageWriter::EncodeToBytes(picture, QStringLiteral("png"), bytes);
    if (!encoded.ok)
        return fail(err, video, encoded.error);
    // Renamed into place only when complete: a reader never meets half a picture.
    ImageWriter::ImageWriterFile file(output);
    // The steps run in order and stop at the first failure; a short write counts as one, so an
    // incomplete file is not committed.
    if (!file.create() || file.write(bytes) != bytes.size() || !file.commit())
        return fail(err, video, QStringLiteral("the thumbnail could not be written to \"%1\": %2")
                                    .arg(output, QString::fromLocal8Bit(std::strerror(file.errorCode()))));
    return 0;
}

} // namespace SnapThumbnail
