#include "platform/imaging/ImageWriter.h"

#include "platform/imaging/ImageWriterEncoders.h"
#include "platform/imaging/ImageWriterFile.h"

#include <QDir>
#include <QFileInfo>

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
                       .arg(QDir::toNativeSeparators(fileName), reason)};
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
        if (::faccessat(AT_FDCWD, QFile::encodeName(target.absolutePath()).constData(), W_OK,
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

Result SaveToFile(const QImage &picture, const QString &fileName, const Translate &translate)
{
    if (fileName.isEmpty())
        return {false, inLanguage(translate, "Could not write the picture: no file name was given.")};
    if (picture.isNull())
        return failure(fileName, inLanguage(translate, "there is no picture to write"), translate);

    // A 16-bit picture is written at 16 bits where the format can hold them; every other format
    // (and every other picture) gets 8-bit RGB. Shallow copies when the picture has that format
    // already, which the frame path delivers.
    const QString extension = QFileInfo(fileName).suffix();
    const Encoders::Encode deep = picture.format() == QImage::Format_RGBX64 ? Encoders::deepForExtension(extension) : nullptr;
    const QImage rgb = picture.convertToFormat(deep ? QImage::Format_RGBX64 : QImage::Format_RGB888);
    if (rgb.isNull())
        return failure(fileName, inLanguage(translate, "there is not enough memory to convert the picture"), translate);

    // Written beside the target and renamed over it when complete: a failure leaves neither a
    // partial file nor a temporary one, and an existing file of that name untouched.
    ImageWriterFile file(fileName);
    if (!file.create())
        return failure(fileName, whyNotWritten(fileName, file.errorCode(), file.errorString(), translate), translate);

    QString reason;
    bool encoded = false;
    try {
        encoded = (deep ? deep : Encoders::forExtension(extension))(rgb, file, reason);
    } catch (const std::bad_alloc &) {
        reason = inLanguage(translate, "there is not enough memory to encode the picture");
    }
    if (!encoded) {
        // The device's error (a full disk) explains a failed encoder better than the encoder.
        if (file.errorCode() != 0)
            reason = whyNotWritten(fileName, file.errorCode(), file.errorString(), translate);
        file.discard();
        return failure(fileName, reason, translate);
    }
    if (!file.commit())
        return failure(fileName, whyNotWritten(fileName, file.errorCode(), file.errorString(), translate), translate);
    return {true, {}};
}

bool KnowsExtension(const QString &extension)
{
    return formatFor(extension) != nullptr;
}

bool WritesSixteenBits(const QString &extension)
{
    // An unknown extension is written as PNG, and so at 16 bits too.
    return Encoders::deepForExtension(extension) != nullptr;
}

QStringList SnapshotExtensions()
{
    return {"jpg", "tif", "gif", "pcx", "png", "bmp", "tga", "pxm", "ppm", "pgm",
            "pbm", "jp2", "j2k", "wmf", "emf", "pdf", "ps", "wbmp", "dcx"};
}

} // namespace ImageWriter
