#pragma once
#include <QByteArray>
#include <QIODevice>
#include <QString>

namespace ImageWriter {

// A file written beside its target and renamed over it only when complete. Until commit() the
// data lives in an unnamed file in the target's folder (or, where the file system cannot make
// one, a hidden temporary name), so a failed or abandoned write leaves neither a partial file
// nor a temporary one, and an existing file of the target's name intact. A new file gets the
// permissions of any newly created file; a replaced file keeps its own.
//
// The device is seekable (TIFF needs it) and collects writes into 64 KiB blocks. Unlike QFile
// it keeps the system's error number of a failure, so the caller can tell a full disk from a
// folder it may not write to. Not thread-safe per object; separate objects may be used from
// any threads.
class ImageWriterFile : public QIODevice {
public:
    explicit ImageWriterFile(const QString &target);
    // For claim(): a file that only ever takes a new name in target's folder; what target holds
    // now does not matter.
    struct NewName {};
    ImageWriterFile(const QString &target, NewName);
    ~ImageWriterFile() override; // discards what was written unless committed

    // Creates the temporary file and opens the device for writing; false with errorCode()
    // when the folder does not allow it, the target is a folder (EISDIR) or a file this thread
    // may not write (EACCES: a read-only file is not replaced).
    bool create();
    // Puts the file under the target's name. Replacing an existing file first forces the data
    // to disk, so a crash cannot leave a damaged file where a good one was; a new file is not
    // synced (that costs more than encoding a JPEG). False with errorCode() on any failure,
    // after which nothing is left behind.
    bool commit();
    // Puts the file under name (in the target's folder) only if nothing holds that name, the
    // check and the naming being one step of the file system: another process taking the name
    // meanwhile is never overwritten. False with errorCode() EEXIST when the name is taken; the
    // file then stays ready for another name. False with another error after which nothing is
    // left behind.
    bool claim(const QString &name);
    void discard();
    // Whether the data lives under a hidden temporary name (a file system without unnamed
    // files) rather than in a file with no name at all.
    bool hasTemporaryName() const { return !tempName_.isEmpty(); }
    // The system's error number (errno) of the first failure, 0 while there is none.
    int errorCode() const { return error_; }

    // For tests: what the file system of every file made from now on is taken to lack, so the
    // paths for FAT and exFAT (no unnamed files, no links) and some network file systems (no
    // unnamed files, no refusing rename) can be driven anywhere. Process-wide.
    struct Imitated {
        bool unnamedFiles = true;   // open(O_TMPFILE)
        bool refusingRename = true; // renameat2(RENAME_NOREPLACE)
    };
    static void Imitate(Imitated fileSystem);

    bool isSequential() const override { return false; }
    qint64 size() const override;

protected:
    qint64 readData(char *data, qint64 maxSize) override;
    qint64 writeData(const char *data, qint64 size) override;

private:
    bool flushBlock();
    bool writeAt(const char *data, qint64 size, qint64 offset);
    bool fail(int error);
    bool finishWriting();

    QString target_;
    bool newName_ = false;
    bool closed_ = false; // written out and closed for writing; waiting for its name
    QString tempName_; // the named temporary file, when there is one
    int fd_ = -1;
    int error_ = 0;
    QByteArray block_;       // data not yet written, to go at blockStart_
    qint64 blockStart_ = 0;
    qint64 end_ = 0;         // end of what is on disk
};

} // namespace ImageWriter
