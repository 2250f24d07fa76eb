// How the image writer treats the file system: targets it cannot write get a clear message, a
// failed write keeps the file that was there, a replaced file keeps its permissions, and a new
// name is never taken from a file, folder or link that holds it.
#include "support/TestEnv.h"
#include "support/TestFiles.h"
#include "support/TestPattern.h"
#include "platform/files/FileNames.h"
#include "platform/imaging/ImageWriter.h"
#include "platform/imaging/ImageWriterFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtTest>

#include <csignal>
#include <dirent.h>
#include <fcntl.h>
#include <sys/fsuid.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

class TstImageWriterFiles : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void unwritableTargets_data();
    void unwritableTargets();
    void failedWriteKeepsExistingFile_data();
    void failedWriteKeepsExistingFile();
    void replacesExistingFileAndKeepsItsPermissions();
    void rejectsWhatCannotBeWritten();
    void namesAreNeverTakenFromOthers_data();
    void namesAreNeverTakenFromOthers();

private:
    QString out(const QString &name) const { return dir_ + "/" + name; }
    QStringList leftovers() const { return QDir(dir_).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot); }

    TestEnv env_;
    QString dir_;
    QImage small_;
};

void TstImageWriterFiles::initTestCase()
{
    small_ = testPattern(33, 17);
}

void TstImageWriterFiles::init()
{
    // A fresh, empty folder for every test and every row, so leftovers are easy to see.
    static int count = 0;
    dir_ = env_.path() + QStringLiteral("/out%1").arg(++count);
    QVERIFY(QDir().mkpath(dir_));
}

void TstImageWriterFiles::unwritableTargets_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("reason");
    QTest::newRow("missing folder") << "missing" << "does not exist";
    QTest::newRow("read-only folder") << "readonly" << "is not writable";
    QTest::newRow("read-only file") << "readonlyfile" << "the existing file is read-only";
    QTest::newRow("a folder has the name") << "folder" << "a folder of that name exists";
    QTest::newRow("a file where the folder should be") << "file" << "is not a folder";
}

void TstImageWriterFiles::unwritableTargets()
{
    QFETCH(QString, kind);
    QFETCH(QString, reason);
    QString target;
    if (kind == "missing") {
        target = out("gone/deeper/shot.jpg");
    } else if (kind == "readonly") {
        QVERIFY(QDir().mkpath(out("locked")));
        QVERIFY(QFile::setPermissions(out("locked"), QFile::ReadOwner | QFile::ExeOwner | QFile::ReadOther
                                                         | QFile::ExeOther | QFile::ReadGroup | QFile::ExeGroup));
        target = out("locked/shot.jpg");
    } else if (kind == "readonlyfile") {
        QFile existing(out("kept.jpg"));
        QVERIFY(existing.open(QIODevice::WriteOnly));
        existing.write("protected");
        existing.close();
        QVERIFY(::chmod(QFile::encodeName(existing.fileName()).constData(), 0444) == 0);
        QVERIFY(::chmod(QFile::encodeName(dir_).constData(), 0777) == 0);
        target = existing.fileName();
    } else if (kind == "folder") {
        QVERIFY(QDir().mkpath(out("shot.jpg")));
        target = out("shot.jpg");
    } else {
        QFile blocker(out("notafolder"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        target = out("notafolder/shot.jpg");
    }

    // Permissions do not stop root: check them as an ordinary user for this one call.
    const bool dropRights = kind.startsWith("readonly") && geteuid() == 0;
    if (dropRights) {
        QVERIFY(::chmod(QFile::encodeName(env_.path()).constData(), 0755) == 0);
        setfsuid(65534);
    }
    const ImageWriter::Result result = ImageWriter::SaveToFile(small_, target);
    if (dropRights)
        setfsuid(0);

    QVERIFY(!result.ok);
    QVERIFY2(result.error.contains("\"" + target + "\""), qPrintable(result.error));
    QVERIFY2(result.error.contains(reason), qPrintable(result.error));
    QVERIFY2(result.error.endsWith('.'), qPrintable(result.error));
    if (kind == "readonly")
        QCOMPARE(QDir(out("locked")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
    if (kind == "folder")
        QVERIFY(QFileInfo(target).isDir());
    else if (kind == "readonlyfile")
        QCOMPARE(readTestFile(target), QByteArray("protected"));
    else
        QVERIFY(!QFileInfo::exists(target));
    if (kind == "readonlyfile")
        QCOMPARE(leftovers(), QStringList{"kept.jpg"});
    QFile::setPermissions(out("locked"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

void TstImageWriterFiles::failedWriteKeepsExistingFile_data()
{
    QTest::addColumn<QString>("extension");
    for (const QString &extension : ImageWriter::SnapshotExtensions() + QStringList{"webp"})
        QTest::newRow(qPrintable(extension)) << extension;
}

void TstImageWriterFiles::failedWriteKeepsExistingFile()
{
    // The disk "fills up" after 2 KiB: a file size limit makes every larger write fail, as a
    // full disk would, part way through the encoder's output.
    QFETCH(QString, extension);
    // Noise, so that even PNG and WebP need far more than the limit.
    QImage picture(240, 120, QImage::Format_RGB888);
    quint32 seed = 1;
    for (int y = 0; y < picture.height(); ++y) {
        uchar *pixel = picture.scanLine(y);
        for (int i = 0; i < picture.width() * 3; ++i) {
            seed = seed * 1664525u + 1013904223u;
            pixel[i] = uchar(seed >> 24);
        }
    }
    const QString file = out("keep." + extension);
    const QByteArray old = "an older picture";
    {
        QFile existing(file);
        QVERIFY(existing.open(QIODevice::WriteOnly));
        existing.write(old);
    }

    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limited = saved;
    limited.rlim_cur = 2048;
    QVERIFY(setrlimit(RLIMIT_FSIZE, &limited) == 0);
    const ImageWriter::Result result = ImageWriter::SaveToFile(picture, file);
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previousHandler);

    QVERIFY(!result.ok);
    // GraphicsMagick's PDF writer spools through a temporary file of its own, which the limit
    // stops first; every other encoder fails on our file.
    const QString reason = extension == "pdf" ? "the PDF encoder failed" : "larger than the system allows";
    QVERIFY2(result.error.contains(file) && result.error.contains(reason), qPrintable(result.error));
    QCOMPARE(readTestFile(file), old);
    QCOMPARE(leftovers(), QStringList{"keep." + extension});

    // And with room again the same call succeeds and replaces it.
    QVERIFY(ImageWriter::SaveToFile(picture, file).ok);
    QVERIFY(readTestFile(file).size() > 2048);
}

void TstImageWriterFiles::replacesExistingFileAndKeepsItsPermissions()
{
    const QString file = out("again.png");
    {
        QFile existing(file);
        QVERIFY(existing.open(QIODevice::WriteOnly));
        existing.write("old");
    }
    QVERIFY(::chmod(QFile::encodeName(file).constData(), 0640) == 0);
    QVERIFY(ImageWriter::SaveToFile(small_, file).ok);
    QCOMPARE(readTestPixels(file), small_);
    struct stat info {};
    QVERIFY(::stat(QFile::encodeName(file).constData(), &info) == 0);
    QCOMPARE(info.st_mode & 07777, mode_t(0640));

    // A new file gets the usual permissions of a new file, not a temporary file's 0600.
    const mode_t mask = ::umask(022);
    QVERIFY(ImageWriter::SaveToFile(small_, out("new.png")).ok);
    ::umask(mask);
    QVERIFY(::stat(QFile::encodeName(out("new.png")).constData(), &info) == 0);
    QCOMPARE(info.st_mode & 07777, mode_t(0644));
    QCOMPARE(leftovers(), (QStringList{"again.png", "new.png"}));
}

void TstImageWriterFiles::rejectsWhatCannotBeWritten()
{
    ImageWriter::Result result = ImageWriter::SaveToFile(QImage(), out("none.png"));
    QVERIFY(!result.ok);
    QVERIFY2(result.error.contains("no picture"), qPrintable(result.error));

    result = ImageWriter::SaveToFile(small_, QString());
    QVERIFY(!result.ok);
    QVERIFY(!result.error.isEmpty());

    // Metafile coordinates are 16-bit: a picture wider than 32767 pixels cannot be a WMF.
    const QImage wide(32768, 1, QImage::Format_RGB888);
    result = ImageWriter::SaveToFile(wide, out("wide.wmf"));
    QVERIFY(!result.ok);
    QVERIFY2(result.error.contains("32767"), qPrintable(result.error));
    QCOMPARE(leftovers(), QStringList());
}

void TstImageWriterFiles::namesAreNeverTakenFromOthers_data()
{
    QTest::addColumn<bool>("unnamedFiles");
    QTest::addColumn<bool>("refusingRename");
    QTest::newRow("ext4, tmpfs") << true << true;
    QTest::newRow("FAT, exFAT: no unnamed files, no links") << false << true;
    QTest::newRow("network: no unnamed files, no refusing rename") << false << false;
}

// Whatever the file system offers, a new name is taken only where nothing holds it, and a write
// that replaces leaves no temporary file. The folder's name is not UTF-8, as on old USB sticks.
void TstImageWriterFiles::namesAreNeverTakenFromOthers()
{
    QFETCH(bool, unnamedFiles);
    QFETCH(bool, refusingRename);
    ImageWriter::ImageWriterFile::Imitate({unnamedFiles, refusingRename});
    const auto restore = qScopeGuard([] { ImageWriter::ImageWriterFile::Imitate({}); });

    const QString folder = out(DecodeFileName("caf\xE9"));
    const QByteArray folderBytes = EncodeFileName(folder);
    QVERIFY(::mkdir(folderBytes.constData(), 0755) == 0);
    // Qt cannot name it to remove it with the test's folder.
    const auto removeFolder = qScopeGuard([&] {
        for (const char *name : {"shot_1.png", "shot_3.png", "shot_4.png"})
            ::unlink(folderBytes + "/" + name);
        ::rmdir(folderBytes + "/shot_2.png");
        ::rmdir(folderBytes.constData());
    });
    // Read and listed by bytes: Qt's own file names are UTF-8 only.
    const auto bytesOf = [&](const char *name) {
        QByteArray bytes;
        const int fd = ::open(folderBytes + "/" + name, O_RDONLY);
        char block[4096];
        for (ssize_t n; fd >= 0 && (n = ::read(fd, block, sizeof block)) > 0;)
            bytes.append(block, n);
        if (fd >= 0)
            ::close(fd);
        return bytes;
    };
    const auto entries = [&] {
        int count = 0;
        DIR *dir = ::opendir(folderBytes.constData());
        while (dir && ::readdir(dir))
            ++count;
        if (dir)
            ::closedir(dir);
        return count - 2; // "." and ".."
    };
    {
        const int fd = ::open(folderBytes + "/shot_1.png", O_WRONLY | O_CREAT | O_EXCL, 0644);
        QVERIFY(fd >= 0 && ::write(fd, "older", 5) == 5);
        ::close(fd);
    }
    QVERIFY(::mkdir(folderBytes + "/shot_2.png", 0755) == 0);
    QVERIFY(::symlink("nowhere", folderBytes + "/shot_3.png") == 0);

    const ImageWriter::Result result = ImageWriter::SaveToNewFile(
        small_, [&](quint64 k) { return folder + QStringLiteral("/shot_%1.png").arg(k + 1); });
    QVERIFY2(result.ok, qPrintable(result.error));
    QCOMPARE(result.fileName, folder + "/shot_4.png");
    QCOMPARE(bytesOf("shot_1.png"), QByteArray("older"));
    struct stat st {};
    QVERIFY(::lstat(folderBytes + "/shot_3.png", &st) == 0 && S_ISLNK(st.st_mode));
    QCOMPARE(testPixels(QImage::fromData(bytesOf("shot_4.png"))), small_);

    // Replacing is what SaveToFile is for: the old file goes, no temporary name stays.
    QVERIFY(ImageWriter::SaveToFile(small_, folder + "/shot_1.png").ok);
    QCOMPARE(testPixels(QImage::fromData(bytesOf("shot_1.png"))), small_);
    QCOMPARE(entries(), 4);
}
QTEST_GUILESS_MAIN(TstImageWriterFiles)
#include "tst_imagewriterfiles.moc"
