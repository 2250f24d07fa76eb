// Thumbnails for file managers: the thumbnailer entry's own command line run as the desktop runs
// it, on clips that open black, are black throughout, are anamorphic or turned; pictures read
// back with ImageMagick.
#include "support/FrameIndex.h"
#include "support/TestEnv.h"
#include "support/TestFiles.h"
#include "cli/SnapCommand.h"

#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextStream>
#include <QtTest>

#include <optional>

namespace {

struct Finished {
    int status = -1;
    QString errors;
};

// The entry's Exec line with its fields filled in as a file manager fills them: %s the size,
// %o the output (a temporary name without a picture extension), %i the video.
QStringList thumbnailerCommand(const QString &video, const QString &output, int size)
{
    const QString entry = QString::fromUtf8(readTestFile(TESSARINE_SOURCE_DIR "/packaging/tessarine.thumbnailer.in"));
    const QRegularExpressionMatch exec = QRegularExpression("^Exec=(.*)$", QRegularExpression::MultilineOption).match(entry);
    if (!exec.hasMatch())
        return {};
    QStringList words = exec.captured(1).split(' ', Qt::SkipEmptyParts);
    for (QString &word : words) {
        if (word == "%s")
            word = QString::number(size);
        else if (word == "%o")
            word = output;
        else if (word == "%i")
            word = video;
    }
    return words;
}

Finished run(const QStringList &command)
{
    QProcess process;
    // File managers start thumbnailers without a display.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove("DISPLAY");
    environment.remove("QT_QPA_PLATFORM");
    process.setProcessEnvironment(environment);
    process.start(TESSARINE_BIN_DIR "/" + command.first(), command.mid(1));
    if (!process.waitForFinished(60000))
        return {};
    return {process.exitCode(), QString::fromUtf8(process.readAllStandardError())};
}

// ImageMagick's reading of a picture: "FORMAT WIDTH HEIGHT MEAN" with the mean from 0 to 1.
QStringList identify(const QString &file)
{
    QProcess process;
    process.start("identify", {"-format", "%m %w %h %[fx:mean]", file});
    process.waitForFinished(30000);
    return QString::fromUtf8(process.readAllStandardOutput()).split(' ');
}

} // namespace

class TestSnapThumbnail : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        out_.emplace();
        QVERIFY(out_->isValid());
    }
    void writesAFrameThatShowsSomething_data();
    void writesAFrameThatShowsSomething();
    void failureLeavesTheFileAsItWas();
    void refusesWhatItCannotMean();

private:
    TestEnv env_;
    std::optional<QTemporaryDir> out_; // a fresh folder for each test
};

void TestSnapThumbnail::writesAFrameThatShowsSomething_data()
{
    QTest::addColumn<QString>("clip");
    QTest::addColumn<int>("size");
    QTest::addColumn<QSize>("expected");
    QTest::addColumn<bool>("visible"); // not black
    QTest::addColumn<bool>("indexed"); // a frame of the master

    // The tenth (0.4 s) and the places after it up to 1 s are black; the first frame past the
    // black second is taken.
    QTest::newRow("opens with a black second") << "blackstart.mkv" << 256 << QSize(256, 192) << true << true;
    QTest::newRow("enlarged") << "short.avi" << 512 << QSize(512, 384) << true << true;
    // 720x576 at 64:45 shows as 1024x576.
    QTest::newRow("anamorphic DVD") << "interlaced-tff.vob" << 128 << QSize(128, 72) << true << false;
    QTest::newRow("turned upright") << "rotated.mp4" << 64 << QSize(64, 48) << true << true;
    // Every place looked at is blank: the plain card rather than the black.
    QTest::newRow("black, then a plain card") << "blackcard.mkv" << 256 << QSize(256, 192) << true << false;
    // Nothing better to be had: the black picture, at the size asked, rather than none.
    QTest::newRow("black throughout") << "black.mkv" << 32 << QSize(32, 24) << false << false;
}

void TestSnapThumbnail::writesAFrameThatShowsSomething()
{
    QFETCH(QString, clip);
    QFETCH(int, size);
    QFETCH(QSize, expected);
    QFETCH(bool, visible);
    QFETCH(bool, indexed);
    const QString output = out_->path() + "/.thumbnail.Xq81Lz";
    const QStringList command = thumbnailerCommand(fixturePath(clip), output, size);
    QVERIFY(!command.isEmpty());
    const Finished finished = run(command);
    QVERIFY2(finished.status == 0, qPrintable(finished.errors));
    const QStringList read = identify(output);
    QCOMPARE(read.value(0), QStringLiteral("PNG"));
    QCOMPARE(QSize(read.value(1).toInt(), read.value(2).toInt()), expected);
    if (visible)
        QVERIFY2(read.value(3).toDouble() > 0.2, qPrintable(read.join(' ')));
    if (indexed)
        QVERIFY(readFrameIndex(QImage(output, "PNG")) >= 0);
    QCOMPARE(QDir(out_->path()).entryList(QDir::Files | QDir::Hidden), QStringList{".thumbnail.Xq81Lz"});
}

void TestSnapThumbnail::failureLeavesTheFileAsItWas()
{
    const QString output = out_->path() + "/old.png";
    writeTestFile(output, "an earlier thumbnail");
    for (const QString &video : {fixturePath("notvideo.avi"), out_->path() + "/missing.mp4", out_->path()}) {
        const Finished finished = run(thumbnailerCommand(video, output, 128));
        QCOMPARE(finished.status, 1);
        QVERIFY2(finished.errors.contains(video), qPrintable(finished.errors));
        QCOMPARE(readTestFile(output), QByteArray("an earlier thumbnail"));
    }
    QCOMPARE(QDir(out_->path()).entryList(QDir::Files | QDir::Hidden), QStringList{"old.png"});
}

void TestSnapThumbnail::refusesWhatItCannotMean()
{
    const QString clip = fixturePath("clip.mp4");
    const QString output = out_->path() + "/t.png";
    const QList<QStringList> wrong{
        {"--thumbnail", "256", "--at", "1", "-o", output, clip},
        {"--thumbnail", "256", "--width", "100", "-o", output, clip},
        {"--thumbnail", "256", "-o", "-", clip},
        {"--thumbnail", "256", clip},
        {"--thumbnail", "256", "-o", output, clip, clip},
        {"--thumbnail", "4", "-o", output, clip},
        {"--thumbnail", "5000", "-o", output, clip},
        {"--thumbnail", "big", "-o", output, clip},
    };
    for (const QStringList &args : wrong) {
        QString out, err;
        QTextStream outStream(&out), errStream(&err);
        QCOMPARE(RunSnap(args, outStream, errStream, false), 2);
        errStream.flush();
        QVERIFY2(err.contains("--thumbnail"), qPrintable(args.join(' ') + ": " + err));
    }
    QVERIFY(!QFileInfo::exists(output));
}

QTEST_GUILESS_MAIN(TestSnapThumbnail)
#include "tst_snapthumbnail.moc"
