#pragma once
#include "platform/imaging/ImageWriter.h"

#include <QImage>
#include <QString>

#include <functional>

class QWidget;

// Where snapshots go and how they are written.
namespace SnapshotOutput {

// The first free running name folder + saveName + "_" + n + "." + extension, n counting from 1;
// a folder of that name does not count as a file. folder ends in '/'.
QString NextAutomaticName(const QString &folder, const QString &saveName, const QString &extension);

// The running name with number n.
QString AutomaticName(const QString &folder, const QString &saveName, const QString &extension, quint64 n);

// The names WriteAutomatic tries: the running names from firstNumber on. *tried follows the
// number of the last name asked for.
ImageWriter::NameCandidates AutomaticCandidates(const QString &folder, const QString &saveName,
                                                const QString &extension, quint64 firstNumber, quint64 *tried);
// The names WriteNamed tries: base + "." + extension, then base + "_2", "_3", ...
ImageWriter::NameCandidates NamedCandidates(const QString &base, const QString &extension);

// Writes picture under the first free running name, trying the numbers from firstNumber on, and
// returns the full name written (empty on failure, with the message in error). Taking the name
// is atomic: a name another window or process takes meanwhile is passed over, never replaced,
// and anything holding a name (a file, a folder, a link) keeps it. number receives the number
// taken, so a batch can go on from number + 1 and get the names a scan from 1 would give.
QString WriteAutomatic(const QImage &picture, const QString &folder, const QString &saveName, const QString &extension,
                       QString &error, const std::function<QString(const QString &)> &translate = {},
                       quint64 firstNumber = 1, quint64 *number = nullptr, const ImageWriter::WriteOptions &options = {});

// Writes picture under base + "." + extension, or when that is taken base + "_2", "_3", ...
// (base is a full path without the extension), claiming the name atomically as WriteAutomatic
// does; the full name written, or empty with the message in error.
QString WriteNamed(const QImage &picture, const QString &base, const QString &extension, QString &error,
                   const std::function<QString(const QString &)> &translate = {},
                   const ImageWriter::WriteOptions &options = {});

// Automatic mode's write: as WriteAutomatic, the numbers tried going on from the one this run of
// the program last took for the same folder, base name and extension, so a folder of thousands
// of snapshots costs no more per picture than an empty one. The first snapshot of a run scans
// from 1; a gap left meanwhile below the last number is filled at the next run. Thread-safe.
QString WriteNextAutomatic(const QImage &picture, const QString &folder, const QString &saveName,
                           const QString &extension, QString &error,
                           const std::function<QString(const QString &)> &translate = {},
                           const ImageWriter::WriteOptions &options = {});

// The save dialog of manual mode, opened in folder: the nineteen snapshot formats (and AVIF,
// JPEG XL and WebP); a name typed without an extension gets the chosen format's; asks before
// replacing a file.
// The format names pass through translate when one is given. Returns the chosen full path, or
// an empty text when cancelled.
QString ExecuteSaveDialog(QWidget *parent, const QString &folder,
                          const std::function<QString(const QString &)> &translate = {});

// The folder part of a file name, ending in '/'.
QString FolderOf(const QString &fileName);

// Whether path names an existing folder.
bool FolderExists(const QString &path);

// Writes picture to fileName in the format its extension names. On failure returns false with
// a message for the user in error, its pieces passed through translate; no file is left under
// fileName.
bool Write(const QImage &picture, const QString &fileName, QString &error,
           const std::function<QString(const QString &)> &translate = {}, const ImageWriter::WriteOptions &options = {});

} // namespace SnapshotOutput
