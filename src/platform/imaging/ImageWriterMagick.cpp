#include "platform/imaging/ImageWriterEncoders.h"

#include <Magick++.h>

#include <cstring>
#include <mutex>
#include <vector>

namespace ImageWriter::Encoders {

namespace {

void initializeMagick()
{
    static std::once_flag once;
    std::call_once(once, [] {
        // Without the library's signal handlers: they would make an interrupt exit 2 (our usage
        // error) and a quit abort, but only once one of its formats had been written. A signal
        // ends the program the same way whatever was written; the files being written are
        // unnamed until complete, so none is left partial.
        MagickLib::ExceptionInfo exception;
        MagickLib::GetExceptionInfo(&exception);
        MagickLib::InitializeMagickEx(nullptr, MAGICK_OPT_NO_SIGNAL_HANDER, &exception);
        MagickLib::DestroyExceptionInfo(&exception);
    });
}

Magick::Image toMagick(const QImage &rgb)
{
    const int width = rgb.width();
    const int height = rgb.height();
    const qsizetype row = qsizetype(width) * 3;
    if (rgb.bytesPerLine() == row)
        return Magick::Image(width, height, "RGB", Magick::CharPixel, rgb.constBits());
    // QImage pads rows to 4 bytes; GraphicsMagick wants them packed.
    std::vector<uchar> packed(size_t(row) * size_t(height));
    for (int y = 0; y < height; ++y)
        std::memcpy(packed.data() + row * y, rgb.constScanLine(y), size_t(row));
    return Magick::Image(width, height, "RGB", Magick::CharPixel, packed.data());
}

using Prepare = void (*)(Magick::Image &image);

// GraphicsMagick encodes into memory; the caller writes the finished file.
bool encodeWithMagick(const QImage &rgb, const char *magick, Prepare prepare, Magick::Blob &blob,
                      QString &reason)
{
    initializeMagick();
    try {
        Magick::Image image = toMagick(rgb);
        if (prepare)
            prepare(image);
        image.magick(magick);
        try {
            image.write(&blob);
        } catch (const Magick::Warning &) {
            // A warning is thrown after the blob is complete; the file is good.
        }
    } catch (const std::exception &error) {
        reason = QStringLiteral("the %1 encoder failed (%2)")
                     .arg(QLatin1String(magick), QString::fromLocal8Bit(error.what()));
        return false;
    }
    if (blob.length() == 0) {
        reason = QStringLiteral("the %1 encoder wrote nothing").arg(QLatin1String(magick));
        return false;
    }
    return true;
}

bool writeWithMagick(const QImage &rgb, const char *magick, Prepare prepare, QIODevice &out,
                     QString &reason)
{
    Magick::Blob blob;
    return encodeWithMagick(rgb, magick, prepare, blob, reason)
        && writeAll(out, static_cast<const char *>(blob.data()), qint64(blob.length()), reason);
}

// One page exactly the size of the picture at 72 dpi, so one pixel is one point; without it the
// page is fitted to Letter.
void onePage(Magick::Image &image)
{
    image.density(Magick::Geometry(72, 72));
    image.resolutionUnits(Magick::PixelsPerInchResolution);
    image.page(Magick::Geometry(image.columns(), image.rows(), 0, 0));
}

} // namespace

bool gif(const QImage &rgb, QIODevice &out, QString &reason)
{
    return writeWithMagick(rgb, "GIF",
                           [](Magick::Image &image) {
                               // Undithered: flat areas and sharp edges stay clean. The colour
                               // tree is cut at depth 4 (4096 cells): the automatic depth costs
                               // 15 to 50 s on a noisy or photographic 1920x1080 frame, depth 4
                               // under a second, for a palette within 0.1 dB of it.
                               image.quantizeColors(256);
                               image.quantizeDither(false);
                               image.quantizeTreeDepth(4);
                               image.quantize();
                           },
                           out, reason);
}

bool pcx(const QImage &rgb, QIODevice &out, QString &reason)
{
    return writeWithMagick(rgb, "PCX", nullptr, out, reason);
}

bool dcx(const QImage &rgb, QIODevice &out, QString &reason)
{
    return writeWithMagick(rgb, "DCX", nullptr, out, reason);
}

bool tga(const QImage &rgb, QIODevice &out, QString &reason)
{
    return writeWithMagick(rgb, "TGA", nullptr, out, reason);
}

bool wbmp(const QImage &rgb, QIODevice &out, QString &reason)
{
    return writeWithMagick(rgb, "WBMP",
                           [](Magick::Image &image) {
                               // Error diffusion onto pure black and white keeps gradients
                               // readable at one bit per pixel, where a threshold flattens them.
                               Magick::Image blackAndWhite(Magick::Geometry(2, 1),
                                                           Magick::Color("black"));
                               blackAndWhite.pixelColor(1, 0, Magick::Color("white"));
                               image.map(blackAndWhite, true);
                           },
                           out, reason);
}

bool pdf(const QImage &rgb, QIODevice &out, QString &reason)
{
    return writeWithMagick(rgb, "PDF",
                           [](Magick::Image &image) {
                               onePage(image);
                               image.compressType(Magick::ZipCompression);
                           },
                           out, reason);
}

bool postScript(const QImage &rgb, QIODevice &out, QString &reason)
{
    // "PS2", not "PS": the latter is Level 1.
    Magick::Blob blob;
    if (!encodeWithMagick(rgb, "PS2", onePage, blob, reason))
        return false;
    // GraphicsMagick states the page only in comments (%%BoundingBox), so an interpreter draws
    // the picture in a corner of its default paper. A document setup that asks for a page the
    // size of the picture (a Level 2 operator) makes the page itself fit.
    const QByteArrayView document(static_cast<const char *>(blob.data()), qsizetype(blob.length()));
    const QByteArrayView endProlog("%%EndProlog\n");
    const qsizetype split = document.indexOf(endProlog);
    if (split < 0)
        return writeAll(out, document.data(), document.size(), reason);
    const qsizetype head = split + endProlog.size();
    const QByteArray setup = QByteArrayLiteral("%%BeginSetup\n<< /PageSize [")
        + QByteArray::number(rgb.width()) + ' ' + QByteArray::number(rgb.height())
        + "] >> setpagedevice\n%%EndSetup\n";
    return writeAll(out, document.data(), head, reason)
        && writeAll(out, setup.constData(), setup.size(), reason)
        && writeAll(out, document.data() + head, document.size() - head, reason);
}

} // namespace ImageWriter::Encoders
