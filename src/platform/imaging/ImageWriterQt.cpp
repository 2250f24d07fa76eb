#include "platform/imaging/ImageWriterEncoders.h"

#include <QImageWriter>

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

} // namespace

bool jpeg(const QImage &rgb, QIODevice &out, QString &reason)
{
    return jpegAt(rgb, out, reason, 90);
}

bool jpegAt(const QImage &rgb, QIODevice &out, QString &reason, int quality)
{
    return writeWithQt(rgb, out, "jpeg", reason, quality);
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

bool tiff16(const QImage &rgbx64, QIODevice &out, QString &reason)
{
    // Qt's TIFF handler writes a 64-bit RGBX picture as 16-bit RGB, three samples a pixel.
    return writeWithQt(rgbx64, out, "tiff", reason, -1, 1);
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
