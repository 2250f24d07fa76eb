// tessarine-snap: which frames it takes, where it writes them, and how it refuses bad requests.
// Driven in-process through RunSnap on the fixture clips, whose frames carry their own index,
// and once as the real executable with no display at all.
#include "support/Combing.h"
#include "support/FrameIndex.h"
#include "support/TestEnv.h"
#include "cli/SnapCommand.h"
#include "cli/SnapTime.h"
#include "settings/Settings.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QTextStream>
#include <QtTest>

#include <sys/fsuid.h>
#include <unistd.h>

namespace {

constexpr qint64 kMs = 10'000;

struct SnapRun {
    int status = -1;
    QStringList written; // the paths printed, one a line
    QString errors;
};

SnapRun snap(const QStringList &args)
{
    QString out;
    QString err;
    QTextStream outStream(&out);
    QTextStream errStream(&err);
    SnapRun run;
    run.status = RunSnap(args, outStream, errStream, false);
    outStream.flush();
    run.written = out.split('\n', Qt::SkipEmptyParts);
    run.errors = err;
    return run;
}

QList<int> indexesOf(const QStringList &files)
{
    QList<int> indexes;
    for (const QString &file : files)
        indexes << readFrameIndex(QImage(file));
    return indexes;
}

} // namespace

class TestSnapCommand : public QObject {
    Q_OBJECT
private slots:
    void init();
    void timeParser_data();
    void timeParser();
    void takesTheFrameShowingAtEachTime_data();
    void takesTheFrameShowingAtEachTime();
    void runningNamesContinueAfterExistingFiles();
    void geometryAndFlips();
    void savedSettings();
    void pictureOptions();
    void errorsWriteNothing_data();
    void errorsWriteNothing();
    void unwritableFolder();
    void realExecutableNeedsNoDisplay();

private:
    QStringList filesIn(const QString &folder) const
    {
        return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    }
    std::unique_ptr<TestEnv> env_;
    QString out_;
};

void TestSnapCommand::init()
{
    env_ = std::make_unique<TestEnv>();
    out_ = env_->path() + "/out";
    QVERIFY(QDir().mkpath(out_));
    QDir::setCurrent(out_);
}

void TestSnapCommand::timeParser_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<qint64>("units"); // -1: refused
    QTest::newRow("whole seconds") << "12" << 12'000 * kMs;
    QTest::newRow("decimal seconds") << "12.5" << 12'500 * kMs;
    QTest::newRow("finest unit kept, beyond it cut") << "0.123456789" << qint64(1'234'567);
    QTest::newRow("milliseconds") << "1500ms" << 1'500 * kMs;
    QTest::newRow("fractional milliseconds") << "2.25ms" << qint64(22'500);
    QTest::newRow("h:mm:ss.fff") << "1:02:03.250" << (3'723'250) * kMs;
    QTest::newRow("m:ss") << "2:03" << 123'000 * kMs;
    QTest::newRow("zero") << "0" << qint64(0);
    for (const char *bad : {"", "-1", "+1", " 1", "1 ", "1e3", "1.", ".5", "abc", "12s", "ms", "1.5.2", "1:60",
                            "1:5", "1:02:3", "1:2:03", "1:02:03:04", ":30", "0x10", "1,5", "99999999999999999999",
                            "1:60:00"})
        QTest::newRow(qPrintable(QStringLiteral("refused \"%1\"").arg(bad))) << bad << qint64(-1);
}

void TestSnapCommand::timeParser()
{
    QFETCH(QString, text);
    QFETCH(qint64, units);
    const auto parsed = SnapTime::ParseSnapTime(text.toStdString());
    QCOMPARE(parsed.has_value() ? *parsed : qint64(-1), units);
}

void TestSnapCommand::takesTheFrameShowingAtEachTime_data()
{
    // Frame N of every fixture shows from N x 40 ms to (N + 1) x 40 ms.
    QTest::addColumn<QString>("clip");
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QList<int>>("frames"); // read back from the files, in the order printed
    const QStringList formats{"png", "bmp", "tif", "jpg"};
    int row = 0;
    for (const char *clip : {"clip.mp4", "clip.avi", "clip.mpg", "clip.vob", "clip.wmv", "mjpeg.avi"}) {
        const QString format = formats.at(row++ % formats.size());
        QTest::newRow(qPrintable(QStringLiteral("%1 %2 times").arg(clip, format)))
            << clip
            << QStringList{"--at", "0", "--at", "0.038", "--at", "40ms", "--at", "0:00:03.000", "--at", "7.999",
                           "--format", format}
            << QList<int>{0, 0, 1, 75, 199};
        QTest::newRow(qPrintable(QStringLiteral("%1 %2 frames").arg(clip, format)))
            << clip << QStringList{"--frame", "199", "--frame", "0", "--frame", "57", "--format", format}
            << QList<int>{0, 57, 199};
    }
    QTest::newRow("out of order, taken and named in time order")
        << "clip.mp4" << QStringList{"--at", "5", "--at", "1", "--at", "0:03.020"} << QList<int>{25, 75, 125};
    QTest::newRow("every two seconds from 1 to 5, both ends included")
        << "clip.mp4" << QStringList{"--every", "2", "--from", "1", "--to", "5"} << QList<int>{25, 75, 125};
    QTest::newRow("every 1.5 s to the end")
        << "clip.vob" << QStringList{"--every", "1500ms"} << QList<int>{0, 37, 75, 112, 150, 187};
    QTest::newRow("one file with -o") << "clip.avi" << QStringList{"--at", "2.5", "-o", "single.tif"}
                                      << QList<int>{62};
}

void TestSnapCommand::takesTheFrameShowingAtEachTime()
{
    QFETCH(QString, clip);
    QFETCH(QStringList, args);
    QFETCH(QList<int>, frames);
    const SnapRun run = snap(QStringList{fixturePath(clip)} + args);
    QVERIFY2(run.status == 0, qPrintable(run.errors));
    QCOMPARE(indexesOf(run.written), frames);
    for (const QString &file : run.written)
        QVERIFY2(QFileInfo(file).isAbsolute() && QFileInfo(file).absolutePath() == out_, qPrintable(file));
    QCOMPARE(qsizetype(filesIn(out_).size()), frames.size());
}

void TestSnapCommand::runningNamesContinueAfterExistingFiles()
{
    for (const char *taken : {"shot_1.png", "shot_3.png", "shot_1.bmp"})
        QVERIFY(QFile(out_ + "/" + QLatin1String(taken)).open(QIODevice::WriteOnly));
    const SnapRun run = snap({fixturePath("clip.mp4"), "--at", "1", "--at", "2", "--at", "3", "--name", "shot",
                              "--folder", out_});
    QVERIFY2(run.status == 0, qPrintable(run.errors));
    QCOMPARE(run.written, (QStringList{out_ + "/shot_2.png", out_ + "/shot_4.png", out_ + "/shot_5.png"}));
    QCOMPARE(indexesOf(run.written), (QList<int>{25, 50, 75}));
    QCOMPARE(QFileInfo(out_ + "/shot_1.png").size(), 0); // never replaced
    QCOMPARE(QFileInfo(out_ + "/shot_3.png").size(), 0);
}

void TestSnapCommand::geometryAndFlips()
{
    // 320 x 240 frames: 16:9 squeezes them to 320 x 180, 3:2 to 320 x 213 (truncated).
    SnapRun run = snap({fixturePath("clip.mp4"), "--at", "2", "--geometry", "16:9", "--flip-vertical",
                        "--flip-horizontal"});
    QVERIFY2(run.status == 0, qPrintable(run.errors));
    QImage picture(run.written.value(0));
    QCOMPARE(picture.size(), QSize(320, 180));
    QCOMPARE(readFrameIndex(picture), -1); // upside down and mirrored
    QCOMPARE(readFrameIndex(picture.mirrored(true, true)), 50);

    run = snap({fixturePath("clip.mp4"), "--frame", "10", "--geometry", "3 : 2", "--format", "bmp"});
    QVERIFY2(run.status == 0, qPrintable(run.errors));
    picture = QImage(run.written.value(0));
    QCOMPARE(picture.size(), QSize(320, 213));
    QCOMPARE(readFrameIndex(picture), 10);
}

void TestSnapCommand::savedSettings()
{
    // What the Options dialog saved: folder, name, format, an X : Y of 2 : 1 and a mirror.
    const QString saved = env_->path() + "/saved/";
    QVERIFY(QDir().mkpath(saved));
    Settings = TSettings{};
    Settings.Language = "English";
    Settings.Path = saved;
    Settings.SaveName = "frame";
    Settings.Extension = "bmp";
    Settings.Geometry = 4;
    Settings.GeomX = 2;
    Settings.GeomY = 1;
    Settings.FlipHor = true;
    SaveSettings();
    Settings = TSettings{};

    SnapRun run = snap({fixturePath("clip.mp4"), "--at", "1", "--use-settings"});
    QVERIFY2(run.status == 0, qPrintable(run.errors));
    QCOMPARE(run.written, QStringList{saved + "frame_1.bmp"});
    QImage picture(run.written.value(0));
    QCOMPARE(picture.size(), QSize(320, 160));
    QCOMPARE(readFrameIndex(picture.mirrored(true, false)), 25);

    // Options given beside it win over the saved ones.
    run = snap({fixturePath("clip.mp4"), "--at", "1", "--use-settings", "--format", "png", "--geometry", "as-is",
                "--folder", out_});
    QVERIFY2(run.status == 0, qPrintable(run.errors));
    QCOMPARE(run.written, QStringList{out_ + "/frame_1.png"});
    QCOMPARE(QImage(run.written.value(0)).size(), QSize(320, 240));
}

void TestSnapCommand::pictureOptions()
{
    // A DVD-shaped interlaced clip: 720x576 stored, 16:9 shown (sample aspect 64:45).
    const QString clip = fixturePath("interlaced-tff.vob");
    const QString out = env_->path() + "/picture/";
    QVERIFY(QDir().mkpath(out));
    auto take = [&](const QStringList &extra) {
        SnapRun run = snap(QStringList{clip, "--at", "0.3", "-o", out + "shot.png"} + extra);
        if (run.status != 0)
            qWarning("%s", qPrintable(run.errors));
        return run.status == 0 ? QImage(out + "shot.png") : QImage();
    };

    // Without saved settings: deinterlaced, the stored shape.
    const QImage plain = take({});
    QCOMPARE(plain.size(), QSize(720, 576));
    QVERIFY2(combing(plain) < 5, qPrintable(QString::number(combing(plain))));
    QCOMPARE(take({"--geometry", "display"}).size(), QSize(1024, 576));

    // Saved: never deinterlace, the display shape; the geometries start from it.
    Settings = TSettings{};
    Settings.Language = "English";
    Settings.Deinterlace = 2;
    Settings.DisplayAspect = true;
    SaveSettings();
    Settings = TSettings{};
    const QImage saved = take({"--use-settings"});
    QCOMPARE(saved.size(), QSize(1024, 576));
    QVERIFY2(combing(saved) > 100, qPrintable(QString::number(combing(saved))));
    QCOMPARE(take({"--use-settings", "--geometry", "4:3"}).size(), QSize(1024, 768));
    // as-is given here is the stored picture again.
    QCOMPARE(take({"--use-settings", "--geometry", "as-is"}).size(), QSize(720, 576));
}

void TestSnapCommand::errorsWriteNothing_data()
{
    QTest::addColumn<QStringList>("args"); // "@" stands for the output folder
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("message");
    const QString clip = fixturePath("clip.mp4");
    QTest::newRow("missing file") << QStringList{fixturePath("gone.mp4"), "--at", "1"} << 1 << "no such file";
    QTest::newRow("a folder for the video") << QStringList{fixturePath(""), "--at", "1"} << 1 << "not a regular file";
    QTest::newRow("not a video") << QStringList{fixturePath("notvideo.avi"), "--at", "1"} << 1
                                 << "cannot be opened as a video";
    QTest::newRow("time past the end, with good ones before it")
        << QStringList{clip, "--at", "1", "--at", "8"} << 1 << "--at 0:00:08.000 is past the end of the video (0:00:08.000 long)";
    QTest::newRow("frame past the end") << QStringList{clip, "--frame", "200"} << 1 << "--frame 200 is past the end";
    QTest::newRow("--to past the end") << QStringList{clip, "--every", "1", "--to", "9"} << 1 << "--to 0:00:09.000 is past";
    QTest::newRow("missing folder") << QStringList{clip, "--at", "1", "--folder", "@/none"} << 1 << "does not exist";
    QTest::newRow("unknown format") << QStringList{clip, "--at", "1", "--format", "xyz"} << 2 << "unknown format \"xyz\"";
    QTest::newRow("-o with an unknown extension") << QStringList{clip, "--at", "1", "-o", "@/shot.xyz"} << 2
                                                  << "the extension names no picture format";
    QTest::newRow("-o for several frames") << QStringList{clip, "--at", "1", "--at", "2", "-o", "@/a.png"} << 2
                                           << "-o writes one frame";
    QTest::newRow("not a time") << QStringList{clip, "--at", "1:75"} << 2 << "\"1:75\" is not a time";
    QTest::newRow("nothing asked") << QStringList{clip} << 2 << "nothing to take";
    QTest::newRow("no video") << QStringList{"--at", "1"} << 2 << "no video given";
    QTest::newRow("unknown option") << QStringList{clip, "--at", "1", "--fast"} << 2 << "unknown option --fast";
    QTest::newRow("bad geometry") << QStringList{clip, "--at", "1", "--geometry", "0:3"} << 2 << "--geometry";
    QTest::newRow("endless --every") << QStringList{clip, "--every", "0.0000001"} << 2 << "at most";
}

void TestSnapCommand::errorsWriteNothing()
{
    QFETCH(QStringList, args);
    QFETCH(int, status);
    QFETCH(QString, message);
    args.replaceInStrings("@", out_);
    const SnapRun run = snap(args);
    QCOMPARE(run.status, status);
    QVERIFY2(run.errors.startsWith("tessarine-snap: ") && run.errors.contains(message), qPrintable(run.errors));
    QCOMPARE(run.written, QStringList());
    QCOMPARE(filesIn(out_), QStringList());
}

void TestSnapCommand::unwritableFolder()
{
    const QString locked = env_->path() + "/locked";
    QVERIFY(QDir().mkpath(locked));
    const auto readOnly = QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther
        | QFile::ExeOther;
    QVERIFY(QFile::setPermissions(locked, readOnly));
    // Permissions do not stop root: check them as an ordinary user.
    const bool dropRights = geteuid() == 0;
    if (dropRights) {
        QVERIFY(QFile::setPermissions(env_->path(), readOnly | QFile::WriteOwner));
        setfsuid(65534);
    }
    const SnapRun run = snap({fixturePath("clip.mp4"), "--every", "1", "--folder", locked});
    if (dropRights)
        setfsuid(0);
    QCOMPARE(run.status, 1);
    QVERIFY2(run.errors.contains("is not writable"), qPrintable(run.errors));
    QCOMPARE(filesIn(locked), QStringList());
}

void TestSnapCommand::realExecutableNeedsNoDisplay()
{
    const QString program = QStringLiteral(TESSARINE_BIN_DIR "/tessarine-snap");
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove("DISPLAY");
    environment.remove("WAYLAND_DISPLAY");
    environment.remove("QT_QPA_PLATFORM");
    auto run = [&](const QStringList &args, int expected) {
        QProcess process;
        process.setProcessEnvironment(environment);
        process.setWorkingDirectory(out_);
        process.start(program, args);
        if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit)
            return QStringLiteral("did not finish");
        if (process.exitCode() != expected)
            return QStringLiteral("exit %1: %2").arg(process.exitCode()).arg(QString::fromUtf8(process.readAllStandardError()));
        return QString::fromUtf8(process.readAllStandardOutput() + process.readAllStandardError());
    };
    QVERIFY(run({"--help"}, 0).contains("Usage: tessarine-snap VIDEO"));
    QVERIFY(run({"--version"}, 0).startsWith("tessarine-snap 1."));
    QCOMPARE(run({fixturePath("clip.mp4"), "--at", "1.2", "-o", "real.jpg"}, 0), out_ + "/real.jpg\n");
    QCOMPARE(readFrameIndex(QImage(out_ + "/real.jpg")), 30);
    QVERIFY(run({fixturePath("clip.mp4")}, 2).contains("nothing to take"));
}

QTEST_GUILESS_MAIN(TestSnapCommand)
#include "tst_snapcommand.moc"
