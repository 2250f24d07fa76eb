#pragma once
#include <QByteArray>
#include <QString>
#include <QtGlobal>
#include <optional>
#include <vector>

// What a name in the file system is, links followed: a folder, a regular file, or anything else
// (a named pipe, a device, a socket, a broken link).
enum class EntryKind { Folder, RegularFile, Other };

// The kind of path, links followed; nothing when its attributes cannot be read.
std::optional<EntryKind> KindOf(const QString &path);

// Identifies a folder independently of the path it was reached by (device and inode).
struct FolderId {
    quint64 device = 0;
    quint64 inode = 0;
    bool operator==(const FolderId &) const = default;
};

struct FolderEntry {
    QString name;
    EntryKind kind = EntryKind::Other;
};

// Reads all entries of one folder at once, hidden ones included, "." and ".." left out, in the
// order the file system returns them. Each entry's kind has links followed. The folder is closed
// again before the call returns, so a deep walk holds no descriptors open.
struct FolderListing {
    bool readable = false;   // false when the folder could not be opened
    FolderId id;             // valid when readable
    std::vector<FolderEntry> entries;
};
FolderListing ReadFolder(const QString &path);

// Up to count bytes from the start of the regular file at path; nothing when it cannot be read.
std::optional<QByteArray> ReadFileHead(const QString &path, qsizetype count);

// The whole of the regular file at path (links followed); nothing when it is missing, not a
// regular file (a named pipe would block the reader until something writes to it, a device
// may never end), larger than maxBytes or unreadable. Never waits for a writer.
std::optional<QByteArray> ReadRegularFile(const QString &path, qint64 maxBytes);

// Makes the folder at path with every missing folder above it, by the names' bytes (so names
// that are not UTF-8 are made as given). True when path is a folder afterwards.
bool MakeFolders(const QString &path);

// Whether a comes before b in a folder listing: names compared by their upper-case form, as the
// file system the program was designed for lists a folder ("_old" after the letters).
bool ListsBefore(const QString &a, const QString &b);
