#include "platform/imaging/ImageWriter.h"

#include "platform/files/FileNames.h"
#include "platform/imaging/ImageWriterEncoders.h"
#include "platform/imaging/ImageWriterFile.h"
#include "platform/imaging/ImageWriterMetadata.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <new>
#include <fcntl.h>
#include <unistd.h>

namespace ImageWriter {

namespace {

struct Format {
    const char *extension;
    Encoders::Encode encode;        // without tags or metadata
    Encoders::TaggedEncode tagged;  // with them, where the format has them; else null
    bool deep = false;              // keeps more than 8 bits of an RGBX64 picture
};

bool avifPlain(const QImage &picture, QIODevice &out, QString &reason)
{
    return Encoders::avif(picture, out, reason, {});
}

bool jxlPlain(const QImage &picture, QIODevice &out, QString &reason)
{
    return Encoders::jxl(picture, out, reason, {});
}

// The one place that says which encoder writes which extension.
constexpr Format kFormats[] = {
    {"jpg", Encoders::jpeg, Encoders::jpegTagged},
    {"jpeg", Encoders::jpeg, Encoders::jpegTagged},
    {"tif", Encoders::tiff, Encoders::tiffTagged, true},
    {"tiff", Encoders::tiff, Encoders::tiffTagged, true},
    {"gif", Encoders::gif, nullptr},
    {"pcx", Encoders::pcx, nullptr},
    {"png", Encoders::png, Encoders::pngTagged, true},
    {"bmp", Encoders::bmp, nullptr},
    {"tga", Encoders::tga, nullptr},
    {"pxm", Encoders::netpbm, nullptr},
    {"ppm", Encoders::netpbm, nullptr},
    {"pgm", Encoders::netpbm, nullptr},
    {"pbm", Encoders::netpbm, nullptr},
    {"jp2", Encoders::jp2, nullptr},
    {"j2k", Encoders::j2k, nullptr},
    {"wmf", Encoders::wmf, nullptr},
    {"emf", Encoders::emf, nullptr},
    {"pdf", Encoders::pdf, nullptr},
    {"ps", Encoders::postScript, nullptr},
    {"wbmp", Encoders::wbmp, nullptr},
    {"dcx", Encoders::dcx, nullptr},
    {"webp", Encoders::webp, nullptr},
    {"avif", avifPlain, Encoders::avif, true},
    {"jxl", jxlPlain, Encoders::jxl, true},
};

const Format *formatFor(const QString &extension)
{
    // The table holds lower-case names, so "JPG" finds "jpg". The pointer returned leads into a
    // constant table and stays valid.
    const QString lower = extension.toLower();
    for (const Format &format : kFormats) {
        if (lower == QLatin1String(format.extension))
            return &format;
    }
    return nullptr;
}

// What an extension is written as: its format, or PNG for one no format has.
const Format &writtenAs(const QString &extension)
{
    if (const Format *format = formatFor(extension))
        return *format;
    return *formatFor(QStringLiteral("png"));
}

} // namespace

Encoders::Encode Encoders::forExtension(const QString &extension)
{
    return writtenAs(extension).encode;
}

Encoders::TaggedEncode Encoders::taggedForExtension(const QString &extension)
{
    return writtenAs(extension).tagged;
}

bool Encoders::keepsDeep(const QString &extension)
{
    return writtenAs(extension).deep;
}

namespace {

QString inLanguage(const Translate &translate, const char *text)
{
    const QString english = QString::fromLatin1(text);
    // The text is looked up with its %1 still in it, so callers fill in arguments after
    // translating, not before. Without a translate function the English text is used.
    return translate ? translate(english) : english;
}

Result failure(const QString &fileName, const QString &reason, const Translate &translate)
{
    // Both arguments go in with a single arg() call. With two chained calls, a "%2" inside the
    // file name would be taken for the place of the reason.
    return {false, inLanguage(translate, "Could not write the picture to \"%1\": %2.")
                       .arg(QDir::toNativeSeparators(fileName), reason),
            {}};
}

// Says why the file could not be created or written, in terms a user can act on; the system's
// own text when nothing more specific fits.
QString whyNotWritten(const QString &fileName, int error, const QString &systemText, const Translate &translate)
{
    const auto tr = [&translate](const char *text) { return inLanguage(translate, text); };
    const QFileInfo target(fileName);
    const QString folder = QDir::toNativeSeparators(target.absolutePath());
    switch (error) {
    case ENOENT:
        return tr("the folder \"%1\" does not exist").arg(folder);
    case ENOTDIR:
        return tr("\"%1\" is not a folder").arg(folder);
    case EISDIR:
        return tr("a folder of that name exists");
    case EACCES:
    case EPERM:
        if (::faccessat(AT_FDCWD, EncodeFileName(target.absolutePath()).constData(), W_OK,
                        AT_EACCESS) == 0
            && target.exists())
            return tr("the existing file is read-only");
        return tr("the folder \"%1\" is not writable").arg(folder);
    case EROFS:
        return tr("the folder \"%1\" is on a read-only disk").arg(folder);
    case ENOSPC:
        return tr("the disk is full");
    case EDQUOT:
        return tr("the disk quota is used up");
    case EFBIG:
        return tr("the file would be larger than the system allows");
    case ENAMETOOLONG:
        return tr("the file name is too long");
    default:
        return systemText.isEmpty() ? tr("the file could not be written") : systemText;
    }
}

} // namespace

namespace {

// Ends the search in SaveToNewFile() even if every candidate turns out to be taken.
constexpr quint64 kMaxNameAttempts = 10'000'000;

bool encode(const QImage &rgb, const QString &extension, QIODevice &out, QString &reason, const WriteOptions &options,
            const Translate &translate)
{
    try {
        const Format &format = writtenAs(extension);
        if (!format.tagged)
            return format.encode(rgb, out, reason);
        Encoders::Extras extras;
        extras.quality = options.quality;
        extras.colour = options.colour;
        if (options.source) {
            extras.xmp = Metadata::XmpPacket(*options.source);
            extras.software = options.source->program;
        }
        return format.tagged(rgb, out, reason, extras);
    } catch (const std::bad_alloc &) {
        reason = inLanguage(translate, "there is not enough memory to encode the picture");
        return false;
    }
}

// Checks the picture and makes it RGB888 or, for a deep format, RGBX64 (a shallow copy when it is
// delivers); an empty result and a failure when that cannot be.
Result prepare(const QImage &picture, const QString &fileName, const Translate &translate, QImage &rgb)
{
    if (fileName.isEmpty())
        return {false, inLanguage(translate, "Could not write the picture: no file name was given."), {}};
    if (picture.isNull())
        return failure(fileName, inLanguage(translate, "there is no picture to write"), translate);
    // A 16-bit picture is written at 16 bits where the format can hold them; every other format
    // (and every other picture) gets 8-bit RGB.
    const bool deep = picture.format() == QImage::Format_RGBX64 && Encoders::keepsDeep(QFileInfo(fileName).suffix());
    rgb = picture.convertToFormat(deep ? QImage::Format_RGBX64 : QImage::Format_RGB888);
    if (rgb.isNull())
        return failure(fileName, inLanguage(translate, "there is not enough memory to convert the picture"), translate);
    return {true, {}, {}};
}

// Encodes into a file opened beside fileName; on failure the file is discarded.
Result encodeInto(ImageWriterFile &file, const QImage &rgb, const QString &fileName, const Translate &translate,
                  const WriteOptions &options)
{
    if (!file.create())
        return failure(fileName, whyNotWritten(fileName, file.errorCode(), file.errorString(), translate), translate);
    QString reason;
    if (!encode(rgb, QFileInfo(fileName).suffix(), file, reason, options, translate)) {
        // The device's error (a full disk) explains a failed encoder better than the encoder.
        if (file.errorCode() != 0)
            reason = whyNotWritten(fileName, file.errorCode(), file.errorString(), translate);
        // Reached after the error code has been read for the reason, so that the message still
        // describes the failed write.
        file.discard();
        return failure(fileName, reason, translate);
    }
    return {true, {}, {}};
}

// Puts a written file under the first of names that nothing holds.
Result claimFirstFree(ImageWriterFile &file, const QString &first, const NameCandidates &names, const Translate &translate)
{
    QString name = first;
    for (quint64 k = 1; k <= kMaxNameAttempts; ++k) {
        if (file.claim(name))
            return {true, {}, name};
        if (file.errorCode() != EEXIST)
            return failure(name, whyNotWritten(name, file.errorCode(), file.errorString(), translate), translate);
        name = names(k);
    }
    file.discard();
    return failure(first, inLanguage(translate, "every name tried is taken"), translate);
}

} // namespace

Result SaveToFile(const QImage &picture, const QString &fileName, const Translate &translate,
                  const WriteOptions &options)
{
    QImage rgb;
    if (Result checked = prepare(picture, fileName, translate, rgb); !checked.ok)
        return checked;
    // Written beside the target and renamed over it when complete: a failure leaves neither a
    // partial file nor a temporary one, and an existing file of that name untouched.
    ImageWriterFile file(fileName);
    if (Result written = encodeInto(file, rgb, fileName, translate, options); !written.ok)
        return written;
    if (!file.commit())
        return failure(fileName, whyNotWritten(fileName, file.errorCode(), file.errorString(), translate), translate);
    return {true, {}, fileName};
}

Result SaveToNewFile(const QImage &picture, const NameCandidates &names, const Translate &translate,
                     const WriteOptions &options)
{
    UnnamedPicture written;
    if (Result result = WriteUnnamed(picture, names ? names(0) : QString(), written, translate, options); !result.ok)
        return result;
    return SaveToNewFile(written, names, translate);
}

UnnamedPicture::UnnamedPicture() = default;
UnnamedPicture::UnnamedPicture(UnnamedPicture &&) noexcept = default;
UnnamedPicture &UnnamedPicture::operator=(UnnamedPicture &&) noexcept = default;
UnnamedPicture::~UnnamedPicture() = default;

bool UnnamedPicture::trulyUnnamed() const
{
    return file_ && !file_->hasTemporaryName();
}

Result WriteUnnamed(const QImage &picture, const QString &fileName, UnnamedPicture &out, const Translate &translate,
                    const WriteOptions &options)
{
    out = UnnamedPicture();
    QImage rgb;
    if (Result checked = prepare(picture, fileName, translate, rgb); !checked.ok)
        return checked;
    auto file = std::make_unique<ImageWriterFile>(fileName, ImageWriterFile::NewName{});
    if (Result written = encodeInto(*file, rgb, fileName, translate, options); !written.ok)
        return written;
    out.file_ = std::move(file);
    out.first_ = fileName;
    return {true, {}, {}};
}

Result SaveToNewFile(UnnamedPicture &picture, const NameCandidates &names, const Translate &translate)
{
    UnnamedPicture taken = std::move(picture);
    if (taken.isEmpty())
        return failure(taken.first_, inLanguage(translate, "there is no picture to write"), translate);
    const QString first = names ? names(0) : QString();
    if (first.isEmpty())
        return {false, inLanguage(translate, "Could not write the picture: no file name was given."), {}};
    return claimFirstFree(*taken.file_, first, names, translate);
}

Result SaveToNewFile(const QByteArray &encoded, const NameCandidates &names, const Translate &translate)
{
    const QString first = names ? names(0) : QString();
    if (first.isEmpty())
        return {false, inLanguage(translate, "Could not write the picture: no file name was given."), {}};
    ImageWriterFile file(first, ImageWriterFile::NewName{});
    if (!file.create() || file.write(encoded) != encoded.size())
        return failure(first, whyNotWritten(first, file.errorCode(), file.errorString(), translate), translate);
    return claimFirstFree(file, first, names, translate);
}


Result EncodeToBytes(const QImage &picture, const QString &extension, QByteArray &bytes, const WriteOptions &options)
{
    QImage rgb;
    // prepare() reads the format from a file name's suffix, so the bare extension is dressed up as
    // one: "png" becomes "-.png". No file of that name is created.
    const QString label = "-." + extension;
    if (Result checked = prepare(picture, label, {}, rgb); !checked.ok)
        return checked;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QString reason;
    if (!encode(rgb, extension, buffer, reason, options, {}))
        return {false, reason, {}};
    return {true, {}, {}};
}

bool KnowsExtension(const QString &extension)
{
    // Asks the table directly, because forExtension() answers with PNG for unknown extensions and
    // so cannot tell them apart.
    return formatFor(extension) != nullptr;
}

QStringList SnapshotExtensions()
{
    // Shorter than kFormats: "jpeg", "tiff" and "webp" can be written but are not listed. An
    // extension added to the table does not appear here by itself.
    return {"jpg", "tif", "gif", "pcx", "png", "bmp", "tga", "pxm", "ppm", "pgm",
            "pbm", "jp2", "j2k", "wmf", "emf", "pdf", "ps", "wbmp", "dcx"};
}

bool WritesSixteenBits(const QString &extension)
{
    // An unknown extension is written as PNG, and so at 16 bits too.
    return Encoders::keepsDeep(extension);
}

QStringList ModernExtensions()
{
    return {"avif", "jxl"};
}

bool TakesQuality(const QString &extension)
{
    const Format *format = formatFor(extension);
    return format
        && (format->tagged == Encoders::jpegTagged || format->tagged == Encoders::avif || format->tagged == Encoders::jxl);
}

bool ColourCoding::isSrgb() const
{
    // 2 is "unspecified": frames that say nothing are shown as sRGB, so they are sRGB. The SD
    // primaries (5, 6) differ from BT.709's by less than displays do, and are shown unconverted.
    const bool srgbPrimaries = primaries == 1 || primaries == 2 || primaries == 5 || primaries == 6;
    const bool sdrTransfer = transfer == 13 || transfer == 1 || transfer == 2 || transfer == 6 || transfer == 14
        || transfer == 15;
    return srgbPrimaries && sdrTransfer;
}

} // namespace ImageWriter
