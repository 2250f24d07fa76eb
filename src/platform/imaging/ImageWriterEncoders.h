#pragma once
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

// 16 bits per channel: these take a picture in QImage::Format_RGBX64 and write its red, green
// and blue at 16 bits (no alpha).
bool png16(const QImage &rgbx64, QIODevice &out, QString &reason);  // as png
bool tiff16(const QImage &rgbx64, QIODevice &out, QString &reason); // as tiff

// The encoder ImageWriter uses for a file extension (any case; PNG for one it does not know).
Encode forExtension(const QString &extension);
// The 16-bit encoder for an extension, or null when its format is written at 8 bits only.
Encode deepForExtension(const QString &extension);

// Writes all of `bytes` to `out`; false with a reason when the device refuses part of it.
bool writeAll(QIODevice &out, const char *bytes, qint64 size, QString &reason);

} // namespace ImageWriter::Encoders
