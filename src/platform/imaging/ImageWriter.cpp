#include "platform/imaging/ImageWriter.h"

#include <QImageWriter>

// Placeholder until every encoder is in: Qt's writer for what it knows.
namespace ImageWriter {

Result SaveToFile(const QImage &picture, const QString &fileName)
{
    QImageWriter writer(fileName);
    if (!writer.write(picture))
        return {false, writer.errorString()};
    return {true, {}};
}

QStringList SnapshotExtensions()
{
    return {"jpg", "tif", "gif", "pcx", "png", "bmp", "tga", "pxm", "ppm", "pgm",
            "pbm", "jp2", "j2k", "wmf", "emf", "pdf", "ps", "wbmp", "dcx"};
}

} // namespace ImageWriter
