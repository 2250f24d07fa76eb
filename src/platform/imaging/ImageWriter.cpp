#include "platform/imaging/ImageWriter.h"

#include "platform/files/FileNames.h"
#include "platform/imaging/ImageWriterEncoders.h"
#include "platform/imaging/ImageWriterFile.h"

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
    Encoders::Encode encode;
};

// The one place that says which encoder writes which extension.
constexpr Format kFormats[] = {
    {"jpg", Encoders::jpeg},     {"jpeg", Encoders::jpeg}, {"tif", Encoders::tiff},
    {"tiff", Encoders::tiff},    {"gif", Encoders::gif},   {"pcx", Encoders::pcx},
    {"png", Encoders::png},      {"bmp", Encoders::bmp},   {"tga", Encoders::tga},
    {"pxm", Encoders::netpbm},   {"ppm", Encoders::netpbm}, {"pgm", Encoders::netpbm},
    {"pbm", Encoders::netpbm},   {"jp2", Encoders::jp2},   {"j2k", Encoders::j2k},
    {"wmf", Encoders::wmf},      {"emf", Encoders::emf},   {"pdf", Encoders::pdf},
    {"ps", Encoders::postScript}, {"wbmp", Encoders::wbmp}, {"dcx", Encoders::dcx},
    {"webp", Encoders::webp},
};

const Format *formatFor(const QString &extension)
{
    const QString lower = extension.toLower();
    for (const Format &format : kFormats) {
        if (lower == QLatin1String(format.extension))
            return &format;
    }
    return nullptr;
}

} // namespace

Encoders::Encode Encoders::forExtension(const QString &extension)
{
    const Format *format = formatFor(extension);
    return format ? format->encode : Encoders::png;
}

Encoders::Encode Encoders::deepForExtension(const QString &extension)
{
    const Encode encode = forExtension(extension);
    if (encode == Encoders::png)
        return Encoders::png16;
    if (encode == Encoders::tiff)
        return Encoders::tiff16;
    return nullptr;
}

namespace {

QString inLanguage(const Translate &translate, const char *text)
{
    const QString english = QString::fromLatin1(text);
    return translate ? translate(english) : english;
}

Result failure(const QString &fileName, const QString &reason, const Translate &translate)
{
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

constexpr quint64 kMaxNameAttempts = 10'000'000;

bool encode(const QImage &rgb, const QString &extension, QIODevice &out, QString &reason, const WriteOptions &options,
            const Translate &translate)
{
    try {
        const QString lower = extension.toLower();
        if (options.jpegQuality > 0 && (lower == QLatin1String("jpg") || lower == QLatin1String("jpeg")))
            return Encoders::jpegAt(rgb, out, reason, std::min(options.jpegQuality, 100));
        const Encoders::Encode deep =
            rgb.format() == QImage::Format_RGBX64 ? Encoders::deepForExtension(extension) : nullptr;
        return (deep ? deep : Encoders::forExtension(extension))(rgb, out, reason);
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
    const bool deep = picture.format() == QImage::Format_RGBX64
        && Encoders::deepForExtension(QFileInfo(fileName).suffix()) != nullptr;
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
        file.discard();
        return failure(fileName, reason, translate);
    }
    return {true, {}, {}};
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
    const QString first = names ? names(0) : QString();
    QImage rgb;
    if (Result checked = prepare(picture, first, translate, rgb); !checked.ok)
        return checked;
    ImageWriterFile file(first, ImageWriterFile::NewName{});
    if (Result written = encodeInto(file, rgb, first, translate, options); !written.ok)
        return written;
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

Result EncodeToBytes(const QImage &picture, const QString &extension, QByteArray &bytes, const WriteOptions &options)
{
    QImage rgb;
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
    return formatFor(extension) != nullptr;
}

QStringList SnapshotExtensions()
{
    return {"jpg", "tif", "gif", "pcx", "png", "bmp", "tga", "pxm", "ppm", "pgm",
            "pbm", "jp2", "j2k", "wmf", "emf", "pdf", "ps", "wbmp", "dcx"};
}

bool WritesSixteenBits(const QString &extension)
{
    // An unknown extension is written as PNG, and so at 16 bits too.
    return Encoders::deepForExtension(extension) != nullptr;
}

} // namespace ImageWriter
