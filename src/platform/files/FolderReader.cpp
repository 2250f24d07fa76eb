#include "platform/files/FolderReader.h"

#include "platform/files/FileNames.h"

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

EntryKind kindOfMode(mode_t mode)
{
    if (S_ISDIR(mode))
        return EntryKind::Folder;
    if (S_ISREG(mode))
        return EntryKind::RegularFile;
    return EntryKind::Other;
}

// The entry's kind from the folder listing where it tells; a link or an unknown type costs a stat.
EntryKind kindOfEntry(int folderFd, const dirent *entry)
{
    switch (entry->d_type) {
    case DT_DIR:
        return EntryKind::Folder;
    case DT_REG:
        return EntryKind::RegularFile;
    case DT_LNK:
    case DT_UNKNOWN: {
        struct stat st {};
        if (fstatat(folderFd, entry->d_name, &st, 0) != 0)
            return EntryKind::Other; // a broken link
        return kindOfMode(st.st_mode);
    }
    default:
        return EntryKind::Other;
    }
}

bool isDotOrDotDot(const char *name)
{
    return name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0));
}

} // namespace

std::optional<EntryKind> KindOf(const QString &path)
{
    struct stat st {};
    if (stat(EncodeFileName(path).constData(), &st) != 0)
        return std::nullopt;
    return kindOfMode(st.st_mode);
}

FolderListing ReadFolder(const QString &path)
{
    FolderListing listing;
    // O_NONBLOCK: should the name have turned into a pipe since it was looked at, the open must
    // not wait for a writer; O_DIRECTORY then refuses it.
    const int fd = open(EncodeFileName(path).constData(), O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return listing;
    struct stat st {};
    DIR *dir = fstat(fd, &st) == 0 ? fdopendir(fd) : nullptr;
    if (!dir) {
        close(fd);
        return listing;
    }
    listing.readable = true;
    listing.id = {quint64(st.st_dev), quint64(st.st_ino)};
    while (const dirent *entry = readdir(dir)) {
        if (isDotOrDotDot(entry->d_name))
            continue;
        listing.entries.push_back({DecodeFileName(QByteArray(entry->d_name)), kindOfEntry(fd, entry)});
    }
    closedir(dir); // closes fd as well
    return listing;
}

std::optional<QByteArray> ReadFileHead(const QString &path, qsizetype count)
{
    // O_NONBLOCK: a name that turned into a pipe since it was looked at must not wait for a writer.
    const int fd = open(EncodeFileName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    QByteArray head(count, Qt::Uninitialized);
    qsizetype got = 0;
    while (got < count) {
        const ssize_t n = read(fd, head.data() + got, size_t(count - got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            close(fd);
            return std::nullopt;
        }
        if (n == 0)
            break;
        got += n;
    }
    close(fd);
    head.truncate(got);
    return head;
}

std::optional<QByteArray> ReadRegularFile(const QString &path, qint64 maxBytes)
{
    // Opened without waiting and checked on the descriptor, so a name swapped for a pipe after
    // any earlier look is refused too.
    const int fd = open(EncodeFileName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    struct stat st {};
    std::optional<QByteArray> bytes;
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= maxBytes) {
        bytes.emplace();
        bytes->reserve(qsizetype(st.st_size));
        char block[64 * 1024];
        for (;;) {
            const ssize_t n = read(fd, block, sizeof block);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0 || bytes->size() + n > maxBytes) { // a read error, or a file that grew
                bytes.reset();
                break;
            }
            if (n == 0)
                break;
            bytes->append(block, n);
        }
    }
    close(fd);
    return bytes;
}

bool MakeFolders(const QString &path)
{
    const QByteArray name = EncodeFileName(path);
    for (qsizetype end = name.indexOf('/', 1); ; end = name.indexOf('/', end + 1)) {
        const QByteArray part = end < 0 ? name : name.left(end);
        if (!part.isEmpty() && mkdir(part.constData(), 0777) != 0 && errno != EEXIST)
            return false;
        if (end < 0)
            break;
    }
    return KindOf(path) == EntryKind::Folder;
}

bool ListsBefore(const QString &a, const QString &b)
{
    const int byUpper = a.toUpper().compare(b.toUpper());
    return byUpper != 0 ? byUpper < 0 : a.compare(b) < 0;
}
