#include "snapshot/SnapshotSource.h"

#include "Version.h"

#include <QFileInfo>

namespace SnapshotSource {

QString ProgramText()
{
    return QStringLiteral("Tessarine " TESSARINE_FILE_VERSION);
}

ImageWriter::WriteOptions Options(int quality, int primaries, int transfer, bool embed, const QString &videoPath,
                                  qint64 frameTime, qint64 frameIndex)
{
    ImageWriter::WriteOptions options;
    options.quality = quality >= 1 && quality <= 100 ? quality : -1;
    options.colour = {primaries, transfer};
    // What a frame leaves unsaid is filled in as players do: PQ and HLG come with BT.2020, and
    // wide primaries without a transfer with the SDR curve BT.709 and BT.2020 share.
    if (options.colour.isHdr() && primaries == 2)
        options.colour.primaries = 9;
    if (!options.colour.isSrgb() && transfer == 2)
        options.colour.transfer = 1;
    if (embed && !videoPath.isEmpty())
        options.source = ImageWriter::PictureSource{QFileInfo(videoPath).fileName(), frameTime, frameIndex, ProgramText()};
    return options;
}

bool WantsDeepPicture(const QString &extension, bool sixteenBits, const ImageWriter::ColourCoding &colour)
{
    if (!ImageWriter::WritesSixteenBits(extension))
        return false;
    const QString lower = extension.toLower();
    return sixteenBits || (colour.isHdr() && ImageWriter::ModernExtensions().contains(lower));
}

} // namespace SnapshotSource
