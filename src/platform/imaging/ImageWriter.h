#pragma once
// platform/imaging owns writing pictures: the one table from extension to encoder and the
// encoders behind it (Qt, GraphicsMagick, OpenJPEG, libuemf, libavif, libjxl, our PNG writer),
// with the colour tags and the source record each format has room for. It never changes a
// picture; editing and reshaping live in platform/editing.
#include <QImage>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

// Writes pictures to files, the format chosen by the file name's extension (case ignored):
// jpg jpeg tif tiff gif pcx png bmp tga pxm ppm pgm pbm jp2 j2k wmf emf pdf ps wbmp dcx webp
// avif jxl.
// An extension that names no format is written as PNG. The file is written under a temporary
// name in the same folder and renamed, so a failed write leaves no partial file and an existing
// file of that name intact. Blocking; any thread.
namespace ImageWriter {

struct Result {
    bool ok = false;
    QString error;    // a sentence for the user when !ok
    QString fileName; // the name written (SaveToNewFile)
};

// How a picture's R'G'B' samples are to be read: ITU-T H.273 code points, the numbers CICP,
// nclx and FFmpeg use (primaries 1 BT.709/sRGB, 9 BT.2020; transfer 13 sRGB, 1 BT.709,
// 16 PQ, 18 HLG). The default is sRGB.
struct ColourCoding {
    int primaries = 1;
    int transfer = 13;

    // Whether the samples are what an sRGB display shows as meant: BT.709 or SD primaries (or
    // none said) with the sRGB or a BT.709-like SDR transfer (or none said).
    bool isSrgb() const;
    // Whether the transfer is PQ or HLG.
    bool isHdr() const { return transfer == 16 || transfer == 18; }
    bool operator==(const ColourCoding &) const = default;
};

// Where a picture came from, written into the file where its format has a place for it (PNG
// text chunks, XMP in JPEG, TIFF, AVIF and JPEG XL).
struct PictureSource {
    QString videoName;      // the video's file name, never its folder (a path is cut to its name)
    qint64 frameTime = -1;  // the frame's own start in 100-nanosecond units; -1 unknown
    qint64 frameIndex = -1; // its 0-based display-order index; -1 unknown
    QString program;        // the writing program's name and version
};

// Writing parameters a caller may set; the defaults are the writer's own.
struct WriteOptions {
    // 1..100 for JPEG, AVIF and JPEG XL (100: lossless AVIF and JPEG XL); -1 the writer's
    // default, 90 for all three.
    int quality = -1;
    ColourCoding colour;                // of the picture's samples
    std::optional<PictureSource> source; // none: no source record is written
};

// Gives a text of the error sentence in the user's language; the sentence's pieces go through it
// before the file and folder names are put in, so "%1" stands where they go.
using Translate = std::function<QString(const QString &)>;

// A picture in QImage::Format_RGBX64 is written with 16 bits per channel as PNG, TIFF and JPEG
// XL, with 10 as AVIF, and at 8 bits in every other format (also by SaveToNewFile and
// EncodeToBytes). options.colour goes into the file's colour tags: an sRGB profile or chunk
// where it is sRGB, CICP/nclx (AVIF, PNG cICP) or the JPEG XL colour encoding otherwise; a JPEG
// or TIFF that is not sRGB gets no profile rather than a wrong one.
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

// As SaveToNewFile, for a picture EncodeToBytes has encoded already (in the format of the
// names' extension).
Result SaveToNewFile(const QByteArray &encoded, const NameCandidates &names, const Translate &translate = {});

class ImageWriterFile;

// A picture written into a file of its folder that has no name yet, to be named later by
// SaveToNewFile; one that is never named leaves nothing behind. Holds the file open. Movable;
// used by one thread at a time.
class UnnamedPicture {
public:
    UnnamedPicture();
    UnnamedPicture(UnnamedPicture &&) noexcept;
    UnnamedPicture &operator=(UnnamedPicture &&) noexcept;
    ~UnnamedPicture(); // discards the file unless it was named
    bool isEmpty() const { return !file_; }
    // Whether the file has no name at all, so that nothing is left in the folder even when the
    // process is killed; false where the file system lacks unnamed files and a hidden temporary
    // name stands in.
    bool trulyUnnamed() const;

private:
    friend Result WriteUnnamed(const QImage &, const QString &, UnnamedPicture &, const Translate &,
                               const WriteOptions &);
    friend Result SaveToNewFile(UnnamedPicture &, const NameCandidates &, const Translate &);
    std::unique_ptr<ImageWriterFile> file_;
    QString first_; // the name it was written for, in the messages of a failure
};

// Encodes picture, in the format of fileName's extension, into an unnamed file in fileName's
// folder (nothing is put under fileName).
Result WriteUnnamed(const QImage &picture, const QString &fileName, UnnamedPicture &out,
                    const Translate &translate = {}, const WriteOptions &options = {});
// As SaveToNewFile, for a picture WriteUnnamed has written into the names' folder; it is empty
// afterwards, named or (on a failure) discarded.
Result SaveToNewFile(UnnamedPicture &picture, const NameCandidates &names, const Translate &translate = {});

// The file SaveToFile would write for this extension, as bytes (for a pipe, or to be given a
// name later).
Result EncodeToBytes(const QImage &picture, const QString &extension, QByteArray &bytes,
                     const WriteOptions &options = {});

// Whether the extension (without the dot, any case) names a format of the table above.
bool KnowsExtension(const QString &extension);

// Whether SaveToFile writes a 16-bit picture with more than 8 bits per channel in the format
// of this extension (PNG, TIFF, AVIF, JPEG XL).
bool WritesSixteenBits(const QString &extension);

// The lower-case extensions of the nineteen formats of the Options dialog, in its order.
QStringList SnapshotExtensions();
// The formats offered beyond the nineteen, after them in the Options dialog: avif, jxl.
QStringList ModernExtensions();

// Whether the extension's format takes a quality (jpg, jpeg, avif, jxl).
bool TakesQuality(const QString &extension);

} // namespace ImageWriter
