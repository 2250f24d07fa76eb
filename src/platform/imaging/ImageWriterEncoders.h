#pragma once
#include "platform/imaging/ImageWriter.h"

#include <QByteArray>
#include <QImage>
#include <QIODevice>
#include <QString>

// The encoders behind ImageWriter's extension table. Each takes a picture in
// QImage::Format_RGB888 (not null) and writes one whole file into `out`, an open, seekable,
// write-only device positioned at 0. On failure it returns false and puts a short lower-case
// reason in `reason` ("the JPEG encoder failed: ..."); what it wrote is then discarded by the
// caller. Blocking; safe to call from several threads at once.
namespace ImageWriter::Encoders {

using Encode = bool (*)(const QImage &rgb, QIODevice &out, QString &reason);

// What the encoders of formats with colour tags and a place for metadata get beside the picture.
struct Extras {
    int quality = -1;    // 1..100, -1 the format's default
    ColourCoding colour; // of the picture's samples
    QByteArray xmp;      // an XMP packet to embed, empty for none
    QString software;    // the program's name and version for the format's own field, empty for none
};
// As Encode, for a picture in QImage::Format_RGB888 or (where the format keeps more than 8
// bits) QImage::Format_RGBX64.
using TaggedEncode = bool (*)(const QImage &picture, QIODevice &out, QString &reason, const Extras &extras);

// Qt's own writers (ImageWriterQt.cpp).
bool jpeg(const QImage &rgb, QIODevice &out, QString &reason); // quality 90
bool jpegAt(const QImage &rgb, QIODevice &out, QString &reason, int quality); // 1..100
bool bmp(const QImage &rgb, QIODevice &out, QString &reason);
bool tiff(const QImage &rgb, QIODevice &out, QString &reason); // LZW
bool netpbm(const QImage &rgb, QIODevice &out, QString &reason); // always raw P6, maxval 255
bool webp(const QImage &rgb, QIODevice &out, QString &reason);

// zlib, rows filtered one by one and deflated in bands on every core (ImageWriterPng.cpp).
bool png(const QImage &rgb, QIODevice &out, QString &reason);

// GraphicsMagick (ImageWriterMagick.cpp).
bool gif(const QImage &rgb, QIODevice &out, QString &reason); // adaptive palette, no dither
bool pcx(const QImage &rgb, QIODevice &out, QString &reason);
bool dcx(const QImage &rgb, QIODevice &out, QString &reason); // one page
bool tga(const QImage &rgb, QIODevice &out, QString &reason);
bool wbmp(const QImage &rgb, QIODevice &out, QString &reason); // 1 bit per pixel, dithered
bool pdf(const QImage &rgb, QIODevice &out, QString &reason); // one page at 72 dpi, lossless
bool postScript(const QImage &rgb, QIODevice &out, QString &reason); // Level 2, as PDF

// OpenJPEG, lossless (ImageWriterJpeg2000.cpp).
bool jp2(const QImage &rgb, QIODevice &out, QString &reason); // JP2 box format
bool j2k(const QImage &rgb, QIODevice &out, QString &reason); // raw codestream

// Metafiles through libuemf holding the picture as a 24-bit DIB (ImageWriterMetafile.cpp).
bool wmf(const QImage &rgb, QIODevice &out, QString &reason); // sides up to 32 767 pixels
bool emf(const QImage &rgb, QIODevice &out, QString &reason);


// With colour tags, quality and the XMP packet of Extras. JPEG and TIFF carry an sRGB ICC profile
// when the colour is sRGB; PNG an sRGB chunk, or cICP when it is not; TIFF and PNG keep 16 bits
// of an RGBX64 picture.
bool jpegTagged(const QImage &rgb, QIODevice &out, QString &reason, const Extras &extras);
bool pngTagged(const QImage &picture, QIODevice &out, QString &reason, const Extras &extras);
bool tiffTagged(const QImage &picture, QIODevice &out, QString &reason, const Extras &extras);
// libavif with libaom (ImageWriterAvif.cpp): 4:4:4, 8 bits, or 10 bits from RGBX64; CICP from
// the colour; quality 100 is lossless (identity matrix).
bool avif(const QImage &picture, QIODevice &out, QString &reason, const Extras &extras);
// libjxl (ImageWriterJxl.cpp): VarDCT at the distance the quality gives, lossless at 100; 8
// bits, or 16 from RGBX64; the colour as JPEG XL's colour encoding.
bool jxl(const QImage &picture, QIODevice &out, QString &reason, const Extras &extras);

// The encoder ImageWriter uses for a file extension without tags and metadata (any case; PNG for
// one it does not know): for measuring what the tags cost.
Encode forExtension(const QString &extension);
// The encoder with tags for an extension, or null when its format has none.
TaggedEncode taggedForExtension(const QString &extension);
// Whether the extension's format is written with more than 8 bits from an RGBX64 picture.
bool keepsDeep(const QString &extension);

// Writes all of `bytes` to `out`; false with a reason when the device refuses part of it.
bool writeAll(QIODevice &out, const char *bytes, qint64 size, QString &reason);

} // namespace ImageWriter::Encoders
