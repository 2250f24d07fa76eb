#include "platform/imaging/ImageWriterEncoders.h"
#include "platform/imaging/ImageWriterMetadata.h"

#include <QBuffer>
#include <QImageWriter>

#include <algorithm>

namespace ImageWriter::Encoders {

namespace {

// Qt's writers stream straight into the target device: no encoded copy in memory.
bool writeWithQt(const QImage &rgb, QIODevice &out, const char *format, QString &reason,
                 int quality = -1, int compression = -1)
{
    QImageWriter writer(&out, format);
    if (quality >= 0)
        writer.setQuality(quality);
    if (compression >= 0)
        writer.setCompression(compression);
    if (writer.write(rgb))
        return true;
    reason = QStringLiteral("the %1 encoder failed (%2)")
                 .arg(QString::fromLatin1(format).toUpper(), writer.errorString());
    return false;
}

// Qt's file in memory, so that the profile and the source record can go where the format wants
// them. (Added here, not by giving the picture a colour space for Qt to embed: tagging a shared
// picture copies it.)
bool writeTagged(const QImage &picture, QIODevice &out, const char *format, QString &reason, const Extras &extras,
                 int quality, int compression, bool (*addTags)(QByteArray &, const QByteArray &icc, const Extras &))
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!writeWithQt(picture, buffer, format, reason, quality, compression))
        return false;
    buffer.close();
    // Only where the samples are sRGB: any other profile would have to be made, and none is
    // better than a wrong one.
    const QByteArray icc = extras.colour.isSrgb() ? Metadata::SrgbProfile() : QByteArray();
    if (!addTags(bytes, icc, extras)) {
        reason = QStringLiteral("the %1 file could not take its tags").arg(QString::fromLatin1(format).toUpper());
        return false;
    }
    return writeAll(out, bytes.constData(), bytes.size(), reason);
}

} // namespace

bool jpeg(const QImage &rgb, QIODevice &out, QString &reason)
{
    return writeWithQt(rgb, out, "jpeg", reason, 90);
}

bool jpegTagged(const QImage &rgb, QIODevice &out, QString &reason, const Extras &extras)
{
    const int quality = extras.quality > 0 ? std::min(extras.quality, 100) : 90;
    return writeTagged(rgb, out, "jpeg", reason, extras, quality, -1,
                       [](QByteArray &bytes, const QByteArray &icc, const Extras &e) {
                           return Metadata::InsertJpegSegments(bytes, icc, e.xmp);
                       });
}

bool tiffTagged(const QImage &picture, QIODevice &out, QString &reason, const Extras &extras)
{
    // Qt's TIFF handler: compression 1 is LZW; a 64-bit RGBX picture becomes 16-bit RGB.
    return writeTagged(picture, out, "tiff", reason, extras, -1, 1,
                       [](QByteArray &bytes, const QByteArray &icc, const Extras &e) {
                           return Metadata::AddTiffTags(bytes, e.xmp, e.software, icc);
                       });
}

bool bmp(const QImage &rgb, QIODevice &out, QString &reason)
{
    return writeWithQt(rgb, out, "bmp", reason);
}

bool tiff(const QImage &rgb, QIODevice &out, QString &reason)
{
    // Qt's TIFF handler: compression 1 is LZW.
    return writeWithQt(rgb, out, "tiff", reason, -1, 1);
}

bool netpbm(const QImage &rgb, QIODevice &out, QString &reason)
{
    // Forced to "ppm" whatever the extension: for an RGB888 picture Qt writes raw P6, maxval 255,
    // where a .pgm or .pbm name would make it (or GraphicsMagick) write P5 or P4.
    return writeWithQt(rgb, out, "ppm", reason);
}

bool webp(const QImage &rgb, QIODevice &out, QString &reason)
{
    return writeWithQt(rgb, out, "webp", reason);
}

bool writeAll(QIODevice &out, const char *bytes, qint64 size, QString &reason)
{
    while (size > 0) {
        const qint64 written = out.write(bytes, size);
        if (written <= 0) {
            reason = out.errorString().isEmpty() ? QStringLiteral("the file could not be written")
                                                 : out.errorString();
            return false;
        }
        bytes += written;
        size -= written;
    }
    return true;
}

} // namespace ImageWriter::Encoders
