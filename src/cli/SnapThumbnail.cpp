#include "cli/SnapThumbnail.h"

#include "platform/imaging/ImageWriter.h"
#include "platform/imaging/ImageWriterFile.h"
#include "platform/video/VideoFile.h"
#include "platform/video/VideoGraph.h"
#include "settings/Settings.h"
#include "snapshot/FrameTransform.h"
#include "snapshot/PictureSettings.h"

#include <QFileInfo>
#include <QTextStream>

#include <cmath>
#include <cstring>

namespace SnapThumbnail {

namespace {

// Enough columns to see a small figure on a dark ground; cheap at any frame size.
constexpr int kReducedWidth = 96;

double planeSpread(const QImage &reduced, int firstRow, int rows)
{
    double sum = 0;
    double squares = 0;
    const int width = reduced.width();
    for (int y = firstRow; y < firstRow + rows; ++y) {
        const uchar *line = reduced.constScanLine(y);
        for (int x = 0; x < width; ++x) {
            sum += line[x];
            squares += double(line[x]) * line[x];
        }
    }
    const double n = double(width) * rows;
    if (n <= 0)
        return 0;
    const double mean = sum / n;
    return std::sqrt(std::max(0.0, squares / n - mean * mean));
}

int fail(QTextStream &err, const QString &video, const QString &message)
{
    err << "tessarine-snap: \"" << video << "\": " << message << Qt::endl;
    return 1;
}

} // namespace

double Spread(const QImage &reduced)
{
    const int rows = reduced.height() / 3;
    double spread = 0;
    for (int plane = 0; plane < 3; ++plane)
        spread = std::max(spread, planeSpread(reduced, plane * rows, rows));
    return spread;
}

bool PickFrame(VideoGraph &graph)
{
    const qint64 duration = graph.GetDuration();
    std::optional<qint64> best;
    double bestSpread = -1;
    QImage reduced;
    for (const double share : kCandidates) {
        const qint64 position = std::min(duration - 1, qint64(double(duration) * share));
        graph.SetPosition(position);
        if (!graph.GetReducedSample(reduced, kReducedWidth))
            continue;
        const double spread = Spread(reduced);
        if (spread >= kBlankSpread)
            return true;
        if (spread > bestSpread) {
            bestSpread = spread;
            best = position;
        }
    }
    if (!best)
        return false;
    graph.SetPosition(*best);
    return true;
}

QSize ScaledSize(const QSize &frameSize, int size)
{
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
    if (!graph.GraphCreated() || graph.GetDuration() <= 0)
        return fail(err, video, QStringLiteral("cannot be opened as a video"));
    QImage frame;
    if (!PickFrame(graph) || !graph.GetSample(frame))
        return fail(err, video, QStringLiteral("no frame could be decoded"));

    QImage picture = frame;
    if (FrameTransform::ChangesFrame(frame.size()))
        FrameTransform::Apply(frame, picture);
    picture = picture.scaled(ScaledSize(picture.size(), size), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);

    // PNG whatever the name ends in: file managers hand over temporary names.
    QByteArray bytes;
    const ImageWriter::Result encoded = ImageWriter::EncodeToBytes(picture, QStringLiteral("png"), bytes);
    if (!encoded.ok)
        return fail(err, video, encoded.error);
    // Renamed into place only when complete: a reader never meets half a picture.
    ImageWriter::ImageWriterFile file(output);
    if (!file.create() || file.write(bytes) != bytes.size() || !file.commit())
        return fail(err, video, QStringLiteral("the thumbnail could not be written to \"%1\": %2")
                                    .arg(output, QString::fromLocal8Bit(std::strerror(file.errorCode()))));
    return 0;
}

} // namespace SnapThumbnail
