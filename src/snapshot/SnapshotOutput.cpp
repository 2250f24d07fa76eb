/*
 * Makes file names for snapshots and passes pictures to ImageWriter under them. Automatic and
 * named writes share one scheme: a function turns k = 0, 1, 2 and so on into candidate names, and
 * SaveToNewFile takes the first it can claim. WriteNextAutomatic puts a table of the last numbers
 * taken, shared by all threads, in front of WriteAutomatic. A path chosen in the save dialog suits
 * Write, which uses exactly that name. Failures leave a message in error and return an empty name
 * or false.
 */
#include "snapshot/SnapshotOutput.h"

#include "platform/files/FolderReader.h"
#include "platform/imaging/ImageWriter.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

#include <algorithm>
#include <map>
#include <mutex>

namespace SnapshotOutput {
namespace {

struct SaveFormat {
    const char *description;
    // Separated by single spaces, as filterText and the save dialog split them there.
    const char *extensions; // the first one is added to a name typed without one
};

// The save dialog's list: the nineteen snapshot formats, then AVIF, JPEG XL and WebP.
constexpr SaveFormat kSaveFormats[] = {
    {"JPEG Bitmap", "jpg jpeg"},
    {"TIFF Bitmap", "tif tiff"},
    {"CompuServe Bitmap", "gif"},
    {"PaintBrush", "pcx"},
    {"Portable Network Graphics", "png"},
    {"Windows & OS/2 Bitmap", "bmp"},
    {"Targa Bitmap", "tga"},
    {"Portable PixMap", "pxm"},
    {"Portable PixMap", "ppm"},
    {"Portable GreyMap", "pgm"},
    {"Portable Bitmap", "pbm"},
    {"JPEG2000", "jp2"},
    {"JPEG2000 Code Stream", "j2k"},
    {"Windows Metafile", "wmf"},
    {"Enhanced Windows Metafile", "emf"},
    {"Adobe PDF", "pdf"},
    {"PostScript Level 2", "ps"},
    {"Wireless Bitmap", "wbmp"},
    {"Multipage PCX", "dcx"},
    {"AV1 Image File", "avif"},
    {"JPEG XL", "jxl"},
    {"WebP", "webp"},
};

// The entry "jpg jpeg" becomes "JPEG Bitmap (*.jpg *.jpeg)"; only the description is translated,
// never the patterns.
QString filterText(const SaveFormat &format, const std::function<QString(const QString &)> &translate)
{
    QStringList patterns;
    for (const QString &ext : QString::fromLatin1(format.extensions).split(' '))
        patterns << "*." + ext;
    QString description = QString::fromLatin1(format.description);
    if (translate)
        description = translate(description);
    return description + " (" + patterns.join(' ') + ")";
}

} // namespace

QString AutomaticName(const QString &folder, const QString &saveName, const QString &extension, quint64 n)
{
    return folder + saveName + "_" + QString::number(n) + "." + extension;
}

ImageWriter::NameCandidates AutomaticCandidates(const QString &folder, const QString &saveName,
                                                const QString &extension, quint64 firstNumber, quint64 *tried)
{
    // Numbers start at 1, so a firstNumber of 0 counts as 1. With 5, the candidate for k = 2 has
    // number 7.
    const quint64 first = std::max<quint64>(1, firstNumber);
    *tried = first;
    // The function keeps a copy of the pointer tried, so the number it points to must outlive the
    // function.
    return [=](quint64 k) {
        *tried = first + k;
        return AutomaticName(folder, saveName, extension, first + k);
    };
}

ImageWriter::NameCandidates NamedCandidates(const QString &base, const QString &extension)
{
    // The bare name is the first of its kind, so k = 1 gives "_2" and there is no "_1".
    return [=](quint64 k) {
        return k == 0 ? base + "." + extension : base + "_" + QString::number(k + 1) + "." + extension;
    };
}

QString WriteAutomatic(const QImage &picture, const QString &folder, const QString &saveName, const QString &extension,
                       QString &error, const std::function<QString(const QString &)> &translate, quint64 firstNumber,
                       quint64 *number, const ImageWriter::WriteOptions &options)
{
    quint64 tried = 0; // names are asked for in order, and the last one asked is the one taken
    const ImageWriter::Result result = ImageWriter::SaveToNewFile(
        picture, AutomaticCandidates(folder, saveName, extension, firstNumber, &tried), translate, options);
    error = result.error;
    if (!result.ok)
        return {};
    // On failure number keeps the value the caller gave it.
    if (number)
        *number = tried;
    return result.fileName;
}

QString WriteNamed(const QImage &picture, const QString &base, const QString &extension, QString &error,
                   const std::function<QString(const QString &)> &translate, const ImageWriter::WriteOptions &options)
{
    const ImageWriter::Result result =
        ImageWriter::SaveToNewFile(picture, NamedCandidates(base, extension), translate, options);
    error = result.error;
    return result.ok ? result.fileName : QString();
}

QString WriteNextAutomatic(const QImage &picture, const QString &folder, const QString &saveName,
                           const QString &extension, QString &error,
                           const std::function<QString(const QString &)> &translate,
                           const ImageWriter::WriteOptions &options)
{
    static std::mutex m;
    static std::map<QString, quint64> lastTaken; // by folder, base name and extension
    // A zero character cannot occur in a file name, so it keeps the parts apart: base "a" with
    // extension "bc" and base "ab" with "c" get different keys.
    const QString key = folder + QChar(0) + saveName + QChar(0) + extension;
    quint64 first = 1;
    {
        // The lock covers the table only and not the write, so a slow picture does not hold up
        // other threads. Two threads may start from the same number; claiming the name atomically
        // sends one of them on to the next.
        const std::lock_guard lock(m);
        const auto it = lastTaken.find(key);
        if (it != lastTaken.end())
            first = it->second + 1;
    }
    quint64 taken = 0;
    const QString name = WriteAutomatic(picture, folder, saveName, extension, error, translate, first, &taken, options);
    // A failed write leaves the table as it was, so the next call starts from the same number.
    if (!name.isEmpty()) {
        const std::lock_guard lock(m);
        quint64 &last = lastTaken[key];
        // Threads can finish out of order: if 9 is recorded before 8, the maximum keeps 9. A new
        // key starts at 0.
        last = std::max(last, taken);
    }
    return name;
}

// Only looks and claims nothing, so the name may be taken by the time it is used.
QString NextAutomaticName(const QString &folder, const QString &saveName, const QString &extension)
{
    for (quint64 n = 1;; ++n) {
        const QString name = AutomaticName(folder, saveName, extension, n);
        // QFileInfo::exists follows links and is false for a broken one, so links are judged
        // separately: one leading to a folder leaves the name free, any other takes it.
        const QFileInfo info(name);
        // A folder of that name is no file; a link that leads nowhere still is one.
        const bool fileExists = info.isSymLink() ? !info.isDir() : info.exists() && !info.isDir();
        if (!fileExists)
            return name;
    }
}

QString ExecuteSaveDialog(QWidget *parent, const QString &folder,
                          const std::function<QString(const QString &)> &translate)
{
    QFileDialog dialog(parent);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setDirectory(folder);
    QStringList filters;
    for (const SaveFormat &format : kSaveFormats)
        filters << filterText(format, translate);
    dialog.setNameFilters(filters);
    // The first filter is active from the start without a filterSelected signal, so its suffix
    // "jpg" is set by hand.
    dialog.setDefaultSuffix(QString::fromLatin1(kSaveFormats[0].extensions).section(' ', 0, 0));
    // The filters stand in the order of kSaveFormats, so a position in one is valid in the other.
    // The two "Portable PixMap" entries still differ by their patterns, so each finds its own
    // suffix.
    QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, [&dialog, filters](const QString &filter) {
        const int index = int(filters.indexOf(filter));
        if (index >= 0)
            dialog.setDefaultSuffix(QString::fromLatin1(kSaveFormats[index].extensions).section(' ', 0, 0));
    });
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().constFirst();
}

QString FolderOf(const QString &fileName)
{
    QString folder = QFileInfo(fileName).absolutePath();
    // The path of a root folder already ends in a slash, so one is added only where it is missing.
    if (!folder.endsWith('/'))
        folder += '/';
    return folder;
}

bool FolderExists(const QString &path)
{
    return !path.isEmpty() && KindOf(path) == EntryKind::Folder;
}

bool Write(const QImage &picture, const QString &fileName, QString &error,
           const std::function<QString(const QString &)> &translate, const ImageWriter::WriteOptions &options)
{
    // The given name is the only one tried; no numbered alternative follows when it cannot be
    // written.
    const ImageWriter::Result result = ImageWriter::SaveToFile(picture, fileName, translate, options);
    error = result.error;
    return result.ok;
}

} // namespace SnapshotOutput
