#include "platform/imaging/ImageWriterFile.h"

#include "platform/files/FileNames.h"

#include <QFileInfo>
#include <QRandomGenerator>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace ImageWriter {

namespace {

// Encoders hand over 4 KiB at a time; one system call per 64 KiB costs a third of one per
// 16 KiB (QFile's block) on a 300 KiB JPEG.
constexpr qsizetype kBlockSize = 64 * 1024;
constexpr int kNameAttempts = 100;

// Hidden and short, so that a long target name cannot push it past the file system's limit.
QByteArray temporaryName(const QString &folder)
{
    static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    QByteArray suffix(10, '\0');
    for (char &c : suffix)
        c = letters[QRandomGenerator::global()->bounded(int(sizeof letters - 1))];
    return EncodeFileName(folder) + "/.imagewriter-" + suffix + ".tmp";
}

std::atomic<bool> noUnnamedFiles{false};
std::atomic<bool> noRefusingRename{false};

// Where a symbolic link at path leads, absolute; empty when path is no link. By the name's bytes,
// so that names that are not UTF-8 are followed too.
QString linkTarget(const QString &path)
{
    const QByteArray name = EncodeFileName(path);
    struct stat st {};
    if (::lstat(name.constData(), &st) != 0 || !S_ISLNK(st.st_mode))
        return {};
    QByteArray target(PATH_MAX, '\0');
    const ssize_t length = ::readlink(name.constData(), target.data(), size_t(target.size()));
    if (length <= 0 || length >= target.size())
        return {};
    target.truncate(length);
    const QString decoded = DecodeFileName(target);
    return QFileInfo(decoded).isAbsolute() ? decoded : QFileInfo(path).absolutePath() + '/' + decoded;
}

} // namespace

void ImageWriterFile::Imitate(Imitated fileSystem)
{
    noUnnamedFiles = !fileSystem.unnamedFiles;
    noRefusingRename = !fileSystem.refusingRename;
}

ImageWriterFile::ImageWriterFile(const QString &target)
{
    // Like QSaveFile, write through a symbolic link rather than replace the link itself.
    const QString linked = linkTarget(target);
    target_ = linked.isEmpty() ? QFileInfo(target).absoluteFilePath() : linked;
}

ImageWriterFile::ImageWriterFile(const QString &target, NewName) : target_(QFileInfo(target).absoluteFilePath()), newName_(true)
{
}

ImageWriterFile::~ImageWriterFile()
{
    discard();
}

bool ImageWriterFile::create()
{
    struct stat existing {};
    const bool exists = !newName_ && ::stat(EncodeFileName(target_).constData(), &existing) == 0;
    if (exists && S_ISDIR(existing.st_mode))
        return fail(EISDIR);
    // A rename would replace a read-only file as easily as any other; keep its protection.
    // (AT_EACCESS: checked with the rights this thread writes with.)
    if (exists && ::faccessat(AT_FDCWD, EncodeFileName(target_).constData(), W_OK, AT_EACCESS) != 0)
        return fail(errno);
    const QString folder = QFileInfo(target_).absolutePath();
    if (noUnnamedFiles) {
        fd_ = -1;
        errno = EOPNOTSUPP;
    } else {
        fd_ = ::open(EncodeFileName(folder).constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    }
    if (fd_ < 0) {
        // Only a file system (or kernel) without unnamed files falls back to a named one.
        if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
            return fail(errno);
        for (int attempt = 0; fd_ < 0 && attempt < kNameAttempts; ++attempt) {
            const QByteArray name = temporaryName(folder);
            fd_ = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (fd_ >= 0)
                tempName_ = DecodeFileName(name);
            else if (errno != EEXIST)
                return fail(errno);
        }
        if (fd_ < 0)
            return fail(EEXIST);
    }
    if (exists && S_ISREG(existing.st_mode))
        (void)::fchmod(fd_, existing.st_mode & 07777);
    block_.reserve(kBlockSize);
    return QIODevice::open(QIODevice::WriteOnly | QIODevice::Unbuffered);
}

qint64 ImageWriterFile::size() const
{
    return std::max(end_, blockStart_ + block_.size());
}

qint64 ImageWriterFile::readData(char *, qint64)
{
    return -1;
}

qint64 ImageWriterFile::writeData(const char *data, qint64 size)
{
    if (error_ != 0)
        return -1;
    const qint64 at = pos();
    if (at != blockStart_ + block_.size() || block_.size() + size > kBlockSize) {
        if (!flushBlock())
            return -1;
        blockStart_ = at;
    }
    if (size >= kBlockSize) {
        if (!writeAt(data, size, at))
            return -1;
        blockStart_ = at + size;
        return size;
    }
    block_.append(data, size);
    return size;
}

bool ImageWriterFile::flushBlock()
{
    if (block_.isEmpty())
        return true;
    if (!writeAt(block_.constData(), block_.size(), blockStart_))
        return false;
    blockStart_ += block_.size();
    block_.clear();
    return true;
}

bool ImageWriterFile::writeAt(const char *data, qint64 size, qint64 offset)
{
    while (size > 0) {
        const ssize_t written = ::pwrite(fd_, data, size_t(size), off_t(offset));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            error_ = written < 0 ? errno : ENOSPC;
            setErrorString(QString::fromStdString(std::generic_category().message(error_)));
            return false;
        }
        data += written;
        size -= written;
        offset += written;
    }
    end_ = std::max(end_, offset);
    return true;
}

bool ImageWriterFile::commit()
{
    if (!finishWriting())
        return false;
    closed_ = false;

    const QByteArray target = EncodeFileName(target_);
    struct stat existing {};
    if (::stat(target.constData(), &existing) == 0 && ::fdatasync(fd_) != 0)
        return fail(errno);

    if (tempName_.isEmpty()) {
        // An unnamed file gets a name by a link; linkat cannot replace, so it is a temporary
        // one that the rename below moves over the target.
        const QByteArray self = "/proc/self/fd/" + QByteArray::number(fd_);
        const QString folder = QFileInfo(target_).absolutePath();
        for (int attempt = 0; tempName_.isEmpty() && attempt < kNameAttempts; ++attempt) {
            const QByteArray name = temporaryName(folder);
            int linked = ::linkat(AT_FDCWD, self.constData(), AT_FDCWD, name.constData(),
                                  AT_SYMLINK_FOLLOW);
            if (linked != 0 && errno == ENOENT) // no /proc: needs the right to do it directly
                linked = ::linkat(fd_, "", AT_FDCWD, name.constData(), AT_EMPTY_PATH);
            if (linked == 0)
                tempName_ = DecodeFileName(name);
            else if (errno != EEXIST)
                return fail(errno);
        }
        if (tempName_.isEmpty())
            return fail(EEXIST);
    }

    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) // network file systems report late write errors here
        return fail(errno);
    if (::rename(EncodeFileName(tempName_).constData(), target.constData()) != 0)
        return fail(errno);
    tempName_.clear();
    return true;
}

bool ImageWriterFile::finishWriting()
{
    if (closed_)
        return true;
    if (fd_ < 0 || !isOpen())
        return fail(error_ != 0 ? error_ : EBADF);
    if (error_ != 0 || !flushBlock())
        return fail(error_);
    QIODevice::close();
    closed_ = true;
    return true;
}

bool ImageWriterFile::claim(const QString &name)
{
    if (!finishWriting())
        return false;
    error_ = 0;
    const QByteArray target = EncodeFileName(name);
    int linked = -1;
    if (tempName_.isEmpty()) {
        const QByteArray self = "/proc/self/fd/" + QByteArray::number(fd_);
        linked = ::linkat(AT_FDCWD, self.constData(), AT_FDCWD, target.constData(), AT_SYMLINK_FOLLOW);
        if (linked != 0 && errno == ENOENT && ::access("/proc/self/fd", F_OK) != 0)
            linked = ::linkat(fd_, "", AT_FDCWD, target.constData(), AT_EMPTY_PATH);
    } else {
        // A rename that refuses a taken name, else a link (which never replaces); never a plain
        // rename, which would replace whatever holds the name. FAT and exFAT have no links but
        // know the refusing rename; NFS is the other way round.
        const QByteArray temporary = EncodeFileName(tempName_);
        if (noRefusingRename) {
            linked = -1;
            errno = EINVAL;
        } else {
            linked = ::renameat2(AT_FDCWD, temporary.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE);
        }
        if (linked == 0)
            tempName_.clear(); // the temporary name is the target's now
        else if (errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP)
            linked = ::link(temporary.constData(), target.constData());
    }
    if (linked != 0) {
        if (errno == EEXIST) {
            error_ = EEXIST;
            return false; // kept for the next name
        }
        return fail(errno);
    }
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) { // a late write error: the name must not keep a damaged picture
        const int error = errno;
        ::unlink(target.constData());
        return fail(error);
    }
    if (!tempName_.isEmpty()) {
        ::unlink(EncodeFileName(tempName_).constData());
        tempName_.clear();
    }
    closed_ = false;
    return true;
}

void ImageWriterFile::discard()
{
    closed_ = false;
    if (isOpen())
        QIODevice::close();
    block_.clear();
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    if (!tempName_.isEmpty()) {
        ::unlink(EncodeFileName(tempName_).constData());
        tempName_.clear();
    }
}

bool ImageWriterFile::fail(int error)
{
    if (error_ == 0)
        error_ = error;
    setErrorString(QString::fromStdString(std::generic_category().message(error_)));
    discard();
    return false;
}

} // namespace ImageWriter
