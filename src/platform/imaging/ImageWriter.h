#pragma once
// platform/imaging owns writing pictures: the one table from extension to encoder and the
// nineteen encoders behind it (Qt, GraphicsMagick, OpenJPEG, libuemf, our PNG writer). It never
// changes a picture; editing and reshaping live in platform/editing.
#include <QImage>
#include <QString>
#include <QStringList>

#include <functional>

// Writes pictures to files, the format chosen by the file name's extension (case ignored):
// jpg jpeg tif tiff gif pcx png bmp tga pxm ppm pgm pbm jp2 j2k wmf emf pdf ps wbmp dcx webp.
// An extension that names no format is written as PNG. The file is written under a temporary
// name in the same folder and renamed, so a failed write leaves no partial file and an existing
// file of that name intact. Blocking; any thread.
namespace ImageWriter {

struct Result {
    bool ok = false;
    QString error;    // a sentence for the user when !ok
    QString fileName; // the name written (SaveToNewFile)
};

// Writing parameters a caller may set; the defaults are the writer's own.
struct WriteOptions {
    int jpegQuality = -1; // 1..100 for JPEG; -1 the writer's default (90)
};

// Gives a text of the error sentence in the user's language; the sentence's pieces go through it
// before the file and folder names are put in, so "%1" stands where they go.
using Translate = std::function<QString(const QString &)>;

// A picture in QImage::Format_RGBX64 is written with 16 bits per channel as PNG and TIFF, and
// at 8 bits in every other format (also by SaveToNewFile and EncodeToBytes).
Result SaveToFile(const QImage &picture, const QString &fileName, const Translate &translate = {},
                  const WriteOptions &options = {});

// Gives the k-th name to try (k = 0, 1, ...); every name in one folder, the format taken from
// the first one's extension.
using NameCandidates = std::function<QString(quint64 k)>;

// Writes the picture once and puts it under the first candidate name that nothing holds at that
// moment (a file, a folder or a link). Taking the name is atomic, so files that another thread
// or process puts into the folder at the same time are never replaced and never lost. The name
// taken is in Result::fileName.
Result SaveToNewFile(const QImage &picture, const NameCandidates &names, const Translate &translate = {},
                     const WriteOptions &options = {});

// The file SaveToFile would write for this extension, as bytes (for a pipe).
Result EncodeToBytes(const QImage &picture, const QString &extension, QByteArray &bytes,
                     const WriteOptions &options = {});

// Whether the extension (without the dot, any case) names a format of the table above.
bool KnowsExtension(const QString &extension);

// Whether SaveToFile writes a 16-bit picture with 16 bits per channel in the format of this
// extension (PNG and TIFF).
bool WritesSixteenBits(const QString &extension);

// The lower-case extensions of the nineteen formats of the Options dialog, in its order.
QStringList SnapshotExtensions();

} // namespace ImageWriter
