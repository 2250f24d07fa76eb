#pragma once
#include <QImage>
#include <QString>

#include <functional>

class QWidget;

// Where snapshots go and how they are written.
namespace SnapshotOutput {

// The first free running name folder + saveName + "_" + n + "." + extension, n counting from 1;
// a folder of that name does not count as a file. folder ends in '/'.
QString NextAutomaticName(const QString &folder, const QString &saveName, const QString &extension);

// The save dialog of manual mode, opened in folder: the nineteen snapshot formats (and WebP); a
// name typed without an extension gets the chosen format's; asks before replacing a file.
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
           const std::function<QString(const QString &)> &translate = {});

} // namespace SnapshotOutput
