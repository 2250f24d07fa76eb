// tessarine-snap: which frames it takes, where it writes them, and how it refuses bad requests.
// Driven in-process through RunSnap on the fixture clips, whose frames carry their own index,
// and once as the real executable with no display at all.
#include "support/Combing.h"
#include "support/FrameIndex.h"
#include "support/SnapRun.h"
#include "support/TestEnv.h"
#include "cli/PictureWriter.h"
#include "cli/SnapCommand.h"
#include "cli/SnapNames.h"
#include "cli/SnapTime.h"
#include "platform/imaging/ImageWriterFile.h"
#include "settings/Settings.h"

#include <QBuffer>
#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QTextStream>
#include <QtTest>

#include <sys/fsuid.h>
#include <unistd.h>

namespace {

// Times in these tests count in units of 100 ns, so one millisecond is 10'000 of them and 12 s is
// 12'000 * kMs = 120'000'000. The qint64 type matters: it lifts the products below out of int.
constexpr qint64 kMs = 10'000;

// Standard output that notes, for every line written to it, how many files the folder holds then.
class FolderWatch : public QIODevice {
public:
    // Opens itself at once, because a QTextStream can only deliver its text to a device that is
    // open for writing.
    explicit FolderWatch(const QString &folder) : folder_(folder) { open(QIODevice::WriteOnly); }
    QStringList lines;
    QList<int> filesThen;

protected:
    qint64 readData(char *, qint64) override { return -1; }
    // Counts the files at the moment the text arrives. A QTextStream holds text back until it is
    // flushed, so the counts say something about a line only if the writer flushes after it.
    qint64 writeData(const char *data, qint64 size) override
    {
        // A line must arrive whole in one write; two halves would be noted as two lines. The
        // newline that ends a line leaves an empty last piece, which is skipped below.
        for (const QByteArray &line : QByteArray(data, int(size)).split('\n')) {
            if (line.isEmpty())
                continue;
            lines << QString::fromUtf8(line);
            // A new QDir is built for each line so that the folder is read afresh. Hidden files
            // count too, so a picture parked under a dot name would show up in the number.
            filesThen << int(QDir(folder_).entryList(QDir::Files | QDir::Hidden).size());
        }
        return size;
    }

private:
    const QString folder_;
};

// Reads the pictures back in the order given, so the result checks both which frames were taken
// and the order in which they were reported. A picture whose index cannot be read gives -1.
QList<int> indexesOf(const QStringList &files)
{
    QList<int> indexes;
    for (const QString &file : files)
        indexes << readFrameIndex(QImage(file));
    return indexes;
}

} // namespace

// Qt Test runs each private slot as a test, once for every row its _data partner adds, with init()
// before each run. The tests share only env_ and out_, which init() renews, so none may count on
// files left by another.
class TestSnapCommand : public QObject {
    Q_OBJECT
private slots:
    void init();
    void timeParser_data();
    void timeParser();
    void clockTexts_data();
    void clockTexts();
    void takesTheFrameShowingAtEachTime_data();
    void takesTheFrameShowingAtEachTime();
    void exactTimesAndTheLength_data();
    void exactTimesAndTheLength();
    void frameNumbersOnVariableFrameRate_data();
    void frameNumbersOnVariableFrameRate();
    void runningNamesContinueAfterExistingFiles();
    void twoProcessesIntoOneFolderLoseNothing();
    void linesPrintedAsSoonAsTheirTurnComes_data();
    void linesPrintedAsSoonAsTheirTurnComes();
    void severalVideosWithJson();
    void nameTemplates();
    void scalingAveragesAndJpegQuality();
    void pictureToStandardOutput();
    void missingFolderIsMadeAndSaidOnce();
    void geometryAndFlips();
    void savedSettings();
    void pictureOptions();
    void errorsWriteNothing_data();
    void errorsWriteNothing();
    void unwritableFolder();
    void realExecutableNeedsNoDisplay();

private:
    // Hidden files are listed too, so a leftover with a dot name breaks the tests that compare
    // names or counts.
    QStringList filesIn(const QString &folder) const
    {
        return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    }
    std::unique_ptr<TestEnv> env_;
    QString out_;
};

// Gives each test, and each row of a test, an empty output folder of its own.
void TestSnapCommand::init()
{
    // The new TestEnv is built before the assignment destroys the one from the previous test, so
    // for a moment both exist.
    env_ = std::make_unique<TestEnv>();
    out_ = env_->path() + "/out";
    QVERIFY(QDir().mkpath(out_));
    // Many tests pass no --folder, or a relative -o such as single.tif, and expect the pictures in
    // out_. That works only because out_ is the current folder.
    QDir::setCurrent(out_);
}

void TestSnapCommand::timeParser_data()
{
    QTest::addColumn<QString>("text");
    // -1 can stand for a refusal because no accepted text gives a negative time: the parser
    // refuses "-1" itself. The forms counted back from the end, such as --at -1, are accepted by
    // the command but not by this function.
    QTest::addColumn<qint64>("units"); // -1: refused
    QTest::newRow("whole seconds") << "12" << 12'000 * kMs;
    QTest::newRow("decimal seconds") << "12.5" << 12'500 * kMs;
    // 0.123456789 s is 1'234'567.89 units; the fraction is dropped, not rounded up to 1'234'568.
    QTest::newRow("finest unit kept, beyond it cut") << "0.123456789" << qint64(1'234'567);
    QTest::newRow("milliseconds") << "1500ms" << 1'500 * kMs;
    QTest::newRow("fractional milliseconds") << "2.25ms" << qint64(22'500);
    // 1 h + 2 min + 3.25 s = 3600 + 120 + 3.25 = 3723.25 s, which is 3'723'250 ms.
    QTest::newRow("h:mm:ss.fff") << "1:02:03.250" << (3'723'250) * kMs;
    QTest::newRow("m:ss") << "2:03" << 123'000 * kMs;
    QTest::newRow("zero") << "0" << qint64(0);
    // The rules behind these: no sign, space or exponent, digits on both sides of a decimal point,
    // and exactly two digits below 60 in each part after a colon. The 20-digit number does not fit
    // in 64 bits and has to be refused rather than wrap round.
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

// A time as {time} puts it in a name and as messages show it: minutes and seconds below 60.
void TestSnapCommand::clockTexts_data()
{
    QTest::addColumn<qint64>("units");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("message");
    QTest::newRow("start") << qint64(0) << "0-00-00.000" << "0:00:00.000";
    QTest::newRow("1:02:03.250") << 3'723'250 * kMs << "1-02-03.250" << "1:02:03.250";
    // 2 x 3'600'000 - 1 = 7'199'999 ms, one millisecond short of 2:00:00, so every part below the
    // hours is at its largest.
    QTest::newRow("just before two hours") << (2 * 3'600'000 - 1) * kMs << "1-59-59.999" << "1:59:59.999";
    QTest::newRow("2:05:00") << 7'500'000 * kMs << "2-05-00.000" << "2:05:00.000";
    // Hours do not wrap at 24, and the 61 s carry into the minutes: 25 h + 1 min + 1 s.
    QTest::newRow("25 hours, 61 s") << (25 * 3'600'000 + 61'000) * kMs << "25-01-01.000" << "25:01:01.000";
}

void TestSnapCommand::clockTexts()
{
    QFETCH(qint64, units);
    QFETCH(QString, name);
    QFETCH(QString, message);
    // The same moment is checked in both spellings. They differ only in the separators, a dash in
    // file names and a colon in messages.
    QCOMPARE(SnapNames::TimeForName(units), name);
    QCOMPARE(QString::fromStdString(SnapTime::FormatSnapTime(units)), message);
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
        // The format moves on by one with each clip and starts again after four, so mp4 gets png,
        // avi bmp, mpg tif, vob jpg, wmv png and mjpeg.avi bmp. Both rows of a clip share its
        // format.
        const QString format = formats.at(row++ % formats.size());
        // At 40 ms a frame, 0.038 s is still frame 0 while 40 ms is already frame 1; 3 s / 0.04 =
        // 75, and 7.999 s falls in the last frame, 199.
        QTest::newRow(qPrintable(QStringLiteral("%1 %2 times").arg(clip, format)))
            << clip
            << QStringList{"--at", "0", "--at", "0.038", "--at", "40ms", "--at", "0:00:03.000", "--at", "7.999",
                           "--format", format}
            << QList<int>{0, 0, 1, 75, 199};
        QTest::newRow(qPrintable(QStringLiteral("%1 %2 frames").arg(clip, format)))
            << clip << QStringList{"--frame", "199", "--frame", "0", "--frame", "57", "--format", format}
            << QList<int>{199, 0, 57};
    }
    // 3.020 s lies halfway through frame 75, which shows from 3.000 to 3.040 s.
    QTest::newRow("out of order, printed in the order asked")
        << "clip.mp4" << QStringList{"--at", "5", "--at", "1", "--at", "0:03.020"} << QList<int>{125, 25, 75};
    QTest::newRow("every two seconds from 1 to 5, both ends included")
        << "clip.mp4" << QStringList{"--every", "2", "--from", "1", "--to", "5"} << QList<int>{25, 75, 125};
    // The times are 0, 1.5, 3, 4.5, 6 and 7.5 s. 1.5 / 0.04 = 37.5 is cut to frame 37, and
    // likewise 112.5 to 112 and 187.5 to 187. The next step, 9 s, is beyond the 8 s clip.
    QTest::newRow("every 1.5 s to the end")
        << "clip.vob" << QStringList{"--every", "1500ms"} << QList<int>{0, 37, 75, 112, 150, 187};
    QTest::newRow("one file with -o") << "clip.avi" << QStringList{"--at", "2.5", "-o", "single.tif"}
                                      << QList<int>{62};
    // Of 8 s, 50% is 4 s (frame 100) and 12.5% is 1 s (frame 25). A leading minus counts back from
    // the end: -1 is 7 s (frame 175), and -0:00:02.000 is 6 s (frame 150).
    QTest::newRow("shares of the length and times before the end")
        << "clip.mp4" << QStringList{"--at", "50%", "--at", "-1", "--at", "12.5%", "--at", "-0:00:02.000"}
        << QList<int>{100, 175, 25, 150};
    // The minus works on a share as well: -25% is 8 - 2 = 6 s, frame 150, and -87.5% is 8 - 7 = 1
    // s, frame 25.
    QTest::newRow("shares before the end") << "clip.mp4" << QStringList{"--at", "-25%", "--at", "-87.5%"}
                                           << QList<int>{150, 25};
    // Three times spread evenly over 8 s are 0, 4 and 8 s. The last is the length itself, which
    // gives the final frame, 199.
    QTest::newRow("--count from the first to the last frame")
        << "clip.avi" << QStringList{"--count", "3"} << QList<int>{0, 100, 199};
    // --to -3 is 8 - 3 = 5 s, so five times from 1 to 5 s lie one second apart.
    QTest::newRow("--count within --from and --to")
        << "clip.vob" << QStringList{"--count", "5", "--from", "1", "--to", "-3"} << QList<int>{25, 50, 75, 100, 125};
    // A single picture leaves no interval to divide, so the start is used: 25% of 8 s is 2 s,
    // frame 50.
    QTest::newRow("--count 1 is --from") << "clip.mp4" << QStringList{"--count", "1", "--from", "25%"}
                                          << QList<int>{50};
    QTest::newRow("--format jpeg, the -o list") << "clip.mp4" << QStringList{"--at", "1", "--format", "jpeg"}
                                                << QList<int>{25};
}

void TestSnapCommand::exactTimesAndTheLength_data()
{
    QTest::addColumn<QString>("clip");
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QList<int>>("frames");
    // 25 fps: frame 25 starts at 1.000. A typed time is exact: half a millisecond before a
    // frame's start is still the frame before.
    QTest::newRow("just before a frame's start") << "clip.mp4" << QStringList{"--at", "0.9995", "--at", "0.999"}
                                                 << QList<int>{24, 24};
    QTest::newRow("at a frame's start") << "clip.avi" << QStringList{"--at", "1"} << QList<int>{25};
    // 29.97 fps: frame 29 shows at 1.000, frame 30 starts at 1.001; frame 59 is the last.
    QTest::newRow("29.97 fps every second") << "ntsc.mp4" << QStringList{"--every", "1"} << QList<int>{0, 29, 59};
    // Frame 30 starts at 30 x 1001 / 30000 = 1.001 s exactly, and a tenth of a millisecond earlier
    // frame 29 still shows. Rounding the typed time to milliseconds would make both frame 30.
    QTest::newRow("29.97 fps, 1.001") << "ntsc.mp4" << QStringList{"--at", "1.001", "--at", "1.0009"}
                                      << QList<int>{30, 29};
    // The length is the moment the last frame is showing.
    for (const char *clip : {"clip.mp4", "clip.avi", "clip.mpg", "clip.wmv"})
        QTest::newRow(qPrintable(QStringLiteral("%1 at its length").arg(clip)))
            << clip << QStringList{"--at", "8", "--at", "100%", "--at", "-0"} << QList<int>{199, 199, 199};
    // The times are 0, 4 and 8 s. The end point is part of the range, even where it equals the
    // length.
    QTest::newRow("--to at the length") << "clip.mp4" << QStringList{"--every", "4", "--to", "8"}
                                        << QList<int>{0, 100, 199};
    // The range shrinks to the single point 8 s, which must still give one picture rather than
    // none or an error.
    QTest::newRow("--from at the length") << "clip.mp4" << QStringList{"--every", "1", "--from", "8"}
                                          << QList<int>{199};
}

void TestSnapCommand::exactTimesAndTheLength()
{
    QFETCH(QString, clip);
    QFETCH(QStringList, args);
    QFETCH(QList<int>, frames);
    const SnapRun run = snap(QStringList{fixturePath(clip)} + args);
    QVERIFY2(run.status == 0, qPrintable(run.errors));
    QCOMPARE(indexesOf(run.written), frames);
}

void TestSnapCommand::frameNumbersOnVariableFrameRate_data()
{
    // vfr.mkv: frame N of the master at N x 40 + (N / 2) x 20 + (N / 10) x 100 ms, 60 frames;
    // its frames are 40, 60, 140 and 160 ms apart, so no nominal rate finds them.
    QTest::addColumn<int>("frame");
    // The rows sit on both sides of the uneven steps. Frame 9 is at 360 + 80 + 0 = 440 ms but
    // frame 10 is at 400 + 100 + 100 = 600 ms, so a number turned into a time through an average
    // rate would miss. 59 is the last frame.
    for (const int n : {0, 1, 2, 3, 9, 10, 11, 20, 33, 49, 50, 58, 59})
        QTest::newRow(qPrintable(QStringLiteral("frame %1").arg(n))) << n;
}

void TestSnapCommand::frameNumbersOnVariableFrameRate()
{
    QFETCH(int, frame);
    const SnapRun run = snap({fixturePath("vfr.mkv"), "--frame", QString::number(frame), "--format", "bmp"});
    QVERIFY2(run.status == 0, qPrintable(run.errors));
    QCOMPARE(indexesOf(run.written), QList<int>{frame});
}

void TestSnapCommand::takesTheFrameShowingAtEachTime()
{
    QFETCH(QString, clip);
    QFETCH(QStringList, args);
    QFETCH(QList<int>, frames);
    const SnapRun run = snap(QStringList{fixturePath(clip)} + args);
    QVERIFY2(run.status == 0, qPrintable(run.errors));
    QCOMPARE(indexesOf(run.written), frames);
    // No --folder is passed here, so this also checks that the paths printed are absolute and lie
    // in the current folder.
    for (const QString &file : run.written)
        QVERIFY2(QFileInfo(file).isAbsolute() && QFileInfo(file).absolutePath() == out_, qPrintable(file));
    // One file for each picture and nothing else, so no temporary files stay behind.
    QCOMPARE(qsizetype(filesIn(out_).size()), frames.size());
}

void TestSnapCommand::runningNamesContinueAfterExistingFiles()
{
    // Opening for writing creates each file, empty, and the temporary QFile closes it at once. The
    // empty files stand for pictures from earlier runs.
    for (const char *taken : {"shot_1.png", "shot_3.png", "shot_1.bmp"})
        QVERIFY(QFile(out_ + "/" + QLatin1String(taken)).open(QIODevice::WriteOnly));
    // Numbered in the order asked, not in the order taken.
    const SnapRun run = snap({fixturePath("clip.mp4"), "--at", "3", "--at", "1", "--at", "2", "--name", "shot",
                              "--folder", out_});
    QVERIFY2(run.status == 0, qPrintable(run.errors));
    // Numbers 1 and 3 are taken, so the free ones are 2, 4 and 5. The frame at 3 s was asked first
    // and gets shot_2, although the frame at 1 s comes earlier in the clip.
    QCOMPARE(run.written, (QStringList{out_ + "/shot_2.png", out_ + "/shot_4.png", out_ + "/shot_5.png"}));
    QCOMPARE(indexesOf(run.written), (QList<int>{75, 25, 50}));
    // The files were made empty, so any size above 0 would mean that a picture had been written
    // over them.
    QCOMPARE(QFileInfo(out_ + "/shot_1.png").size(), 0); // never replaced
    QCOMPARE(QFileInfo(out_ + "/shot_3.png").size(), 0);
}

void TestSnapCommand::twoProcessesIntoOneFolderLoseNothing()
{
    // Two runs of 200 pictures each into one folder at the same time, with the same names.
    const QString program = QStringLiteral(TESSARINE_BIN_DIR "/tessarine-snap");
    // The frames are 40 ms apart, so this step meets each of the 200 frames. The totals below
    // leave no room for a second picture of frame 199 at 8 s, where it is still showing.
    const QStringList args{fixturePath("clip.mp4"), "--every", "0.04", "--folder", out_, "--format", "bmp"};
    QProcess first;
    QProcess second;
    // start() does not wait for the program to end, so both processes are under way before the
    // first wait and compete for the same names.
    first.start(program, args);
    second.start(program, args);
    QVERIFY(first.waitForFinished(120000) && second.waitForFinished(120000));
    QCOMPARE(first.exitCode(), 0);
    QCOMPARE(second.exitCode(), 0);
    const QStringList printed = QString::fromUtf8(first.readAllStandardOutput() + second.readAllStandardOutput())
                                    .split('\n', Qt::SkipEmptyParts);
    // The three counts belong together: 400 lines, all different, and 400 files. Had both runs
    // taken the same name, the set would be smaller; had one replaced or lost a file, the folder
    // would hold fewer.
    QCOMPARE(printed.size(), 400);
    QCOMPARE(QSet<QString>(printed.begin(), printed.end()).size(), 400);
    QCOMPARE(filesIn(out_).size(), 400);
    // Every path printed holds one of the frames.
    QSet<int> frames;
    for (const QString &path : printed) {
        const int index = readFrameIndex(QImage(path));
        QVERIFY2(index >= 0, qPrintable(path));
        frames << index;
    }
    // The set drops duplicates, so the 400 pictures, two of each frame, come down to 200 different
    // indexes.
    QCOMPARE(frames.size(), 200);
}

// Each row sets the order of asking against the number of files the folder holds as each line
// arrives. That number shows when pictures receive their names, which the final contents of the
// folder cannot tell.
void TestSnapCommand::linesPrintedAsSoonAsTheirTurnComes_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<bool>("roomToWait"); // for pictures waiting for their names
    QTest::addColumn<bool>("unnamedFiles"); // what the folder's file system can make
    QTest::addColumn<QList<int>>("frames"); // in the order printed, and so in the names' order
    QTest::addColumn<QList<int>>("filesThen"); // in the folder as each line is printed
    // Taken in time order (1 2 3 4 5). Here 1 and 2 wait for 3, and 4 for 5.
    const QStringList shuffled{"--at", "3", "--at", "1", "--at", "2", "--at", "5", "--at", "4"};
    // Here all wait for 5, unless there is no room to wait: then 5 is taken out of turn once
    // the budget is used up (by 1, and 2 taken while 1 was written).
    const QStringList lastFirst{"--at", "5", "--at", "1", "--at", "2", "--at", "3", "--at", "4"};
    const bool roomy = true;
    QTest::newRow("in time order, each line at once")
        << QStringList{"--every", "1", "--to", "4"} << roomy << true << QList<int>{0, 25, 50, 75, 100}
        << QList<int>{1, 2, 3, 4, 5};
    // Once 3 is done, the pictures for 3, 1 and 2 all get their names before the first line is
    // printed, hence 3, 3, 3. The picture at 4 then waits for 5, and both are there for the last
    // two lines.
    QTest::newRow("shuffled, a line once those asked before it are done")
        << shuffled << roomy << true << QList<int>{75, 25, 50, 125, 100} << QList<int>{3, 3, 3, 5, 5};
    QTest::newRow("the last first") << lastFirst << roomy << true << QList<int>{125, 25, 50, 75, 100}
                                    << QList<int>{5, 5, 5, 5, 5};
    // With 1 and 2 waiting and the budget used up, 5 is taken next. Then 5, 1 and 2 are named
    // together (3 files), and 3 and 4 follow in turn, each printed as it is done (4, then 5).
    QTest::newRow("the last first, no room to wait")
        << lastFirst << false << true << QList<int>{125, 25, 50, 75, 100} << QList<int>{3, 3, 3, 4, 5};
    // 1 waits, with no name, while 2 is printed; also where the file system has no unnamed files
    // (it waits in memory then, not under a temporary name).
    const QStringList oneWaits{"--at", "2", "--at", "3", "--at", "1"};
    // Only one file is there when the line for 2 is printed, although 1 was taken earlier. As
    // hidden files are counted, 1 cannot be sitting in the folder under a temporary name. When 3
    // is done, 3 and 1 are named together.
    QTest::newRow("waiting without a name") << oneWaits << roomy << true << QList<int>{50, 75, 25}
                                            << QList<int>{1, 3, 3};
    QTest::newRow("waiting without unnamed files") << oneWaits << roomy << false << QList<int>{50, 75, 25}
                                                   << QList<int>{1, 3, 3};
}

void TestSnapCommand::linesPrintedAsSoonAsTheirTurnComes()
{
    QFETCH(QStringList, args);
    QFETCH(bool, roomToWait);
    QFETCH(bool, unnamedFiles);
    QFETCH(QList<int>, frames);
    QFETCH(QList<int>, filesThen);
    // The setter returns the budget that was in force, so setting zero is also how the normal one
    // is learnt. It is put straight back when the row has room to wait.
    const PictureWriter::Budget before = PictureWriter::SetWaitingBudget({0, 0});
    if (roomToWait)
        PictureWriter::SetWaitingBudget(before);
    ImageWriter::ImageWriterFile::Imitate({unnamedFiles, true});
    // Declared before the stream that writes to it, so it is destroyed after it. A QTextStream
    // flushes what it still holds when it is destroyed and needs its device for that.
    FolderWatch watch(out_);
    QTextStream out(&watch);
    QString errors;
    QTextStream err(&errors);
    const int status = RunSnap(QStringList{fixturePath("clip.mp4"), "--json", "--folder", out_} + args, out, err, false, nullptr);
    // Both switches outlive this function, so they are put back before the first check: a failing
    // QVERIFY2 or QCOMPARE returns at once and would leave them set for the tests that follow.
    PictureWriter::SetWaitingBudget(before);
    ImageWriter::ImageWriterFile::Imitate({});
    QVERIFY2(status == 0, qPrintable(errors));
    QStringList paths;
    for (const QString &line : watch.lines) {
        const QJsonObject object = QJsonDocument::fromJson(line.toUtf8()).object();
        paths << object.value("path").toString();
        // value() gives 0 past the end of the list, where at() would abort. A surplus line is
        // therefore reported by a failed comparison, here or at the list of paths below.
        QCOMPARE(object.value("frame").toInt(), frames.value(int(paths.size()) - 1));
    }
    QStringList names;
    // Names follow the order of printing, so the numbers run 1, 2, 3 even where the frames were
    // taken in another order.
    for (int n = 1; n <= frames.size(); ++n)
        names << out_ + QStringLiteral("/snapshot_%1.png").arg(n);
    QCOMPARE(paths, names);
    QCOMPARE(indexesOf(paths), frames);
    QCOMPARE(watch.filesThen, filesThen);
}

void TestSnapCommand::severalVideosWithJson()
{
    // One missing video among three: reported, the others taken, exit 1; lines in the videos'
    // order and, within a video, in the order asked.
    const QStringList videos{fixturePath("clip.mp4"), fixturePath("gone.mp4"), fixturePath("clip.avi")};
    // Two requests for each of the two good videos and a single line for the missing one make five
    // lines. -j 2 must not change their order.
    const SnapRun run = snap(videos + QStringList{"--at", "2", "--frame", "3", "--json", "-j", "2", "--folder", out_});
    QCOMPARE(run.status, 1);
    QVERIFY2(run.errors.contains("gone.mp4\": no such file"), qPrintable(run.errors));
    QCOMPARE(run.written.size(), 5);
    // A frame of -1 marks the line of the missing video, which has an error and no picture. Its
    // time is an empty QVariant and is never compared.
    struct Expected {
        QString video;
        QVariant time;
        double frameTime;
        int frame;
    };
    // Frame 3 starts at 3 x 0.04 = 0.12 s. A request made by frame number also reports that as its
    // time.
    const QList<Expected> expected{{videos[0], 2.0, 2.0, 50}, {videos[0], 0.12, 0.12, 3}, {videos[1], {}, 0, -1},
                                   {videos[2], 2.0, 2.0, 50}, {videos[2], 0.12, 0.12, 3}};
    for (int i = 0; i < 5; ++i) {
        QJsonParseError error;
        const QJsonObject line = QJsonDocument::fromJson(run.written[i].toUtf8(), &error).object();
        QVERIFY2(error.error == QJsonParseError::NoError, qPrintable(run.written[i]));
        QCOMPARE(line.value("video").toString(), expected[i].video);
        if (expected[i].frame < 0) {
            // isNull() is false for a key that is absent, so this demands that "time" is written
            // out as null and not left off.
            QVERIFY(line.value("time").isNull());
            QCOMPARE(line.value("error").toString(), QString("no such file"));
            continue;
        }
        QCOMPARE(line.value("time").toDouble(), expected[i].time.toDouble());
        QCOMPARE(line.value("frame_time").toDouble(), expected[i].frameTime);
        QCOMPARE(line.value("frame").toInt(), expected[i].frame);
        QCOMPARE(line.value("width").toInt(), 320);
        QCOMPARE(line.value("height").toInt(), 240);
        QCOMPARE(readFrameIndex(QImage(line.value("path").toString())), expected[i].frame);
    }
    // Four pictures for five lines: the missing video leaves nothing in the folder.
    QCOMPARE(filesIn(out_).size(), 4);

    // A time asked between frames gives the frame's own time; a failure names the time asked.
    const SnapRun between = snap({fixturePath("clip.mp4"), "--at", "1.01", "--json"});
    // 1.01 s falls in frame 25, which shows from 1.00 to 1.04 s, so its own start, 1.0, is
    // reported.
    QCOMPARE(QJsonDocument::fromJson(between.written.value(0).toUtf8()).object().value("frame_time").toDouble(), 1.0);
    const SnapRun past = snap({fixturePath("clip.mp4"), "--at", "1", "--at", "9", "--json"});
    QCOMPARE(past.status, 1);
    // The single line is the failure at 9 s. The request at 1 s is good, but it is not taken when
    // another time for the same video lies past the end.
    QCOMPARE(past.written.size(), 1);
    const QJsonObject failure = QJsonDocument::fromJson(past.written.value(0).toUtf8()).object();
    QCOMPARE(failure.value("time").toDouble(), 9.0);
    QVERIFY(failure.value("error").toString().contains("past the end"));
}

void TestSnapCommand::nameTemplates()
{
    SnapRun run = snap({fixturePath("clip.mp4"), "--at", "2.5", "--at", "2.5", "--frame", "7", "--name-template", "{video}_{time}_{frame}_{n}", "--folder", out_});
    QVERIFY2(run.status == 0, qPrintable(run.errors));
    // {n} counts in time order; the names are printed in the order asked.
    QCOMPARE(run.written, (QStringList{out_ + "/clip_0-00-02.480_62_2.png", out_ + "/clip_0-00-02.480_62_3.png",
                                       out_ + "/clip_0-00-00.280_7_1.png"}));
    // Taken names get _2, _3 before the extension; nothing is replaced.
    run = snap({fixturePath("clip.avi"), "--at", "1", "--at", "1.02", "--name-template", "shot", "--folder", out_});
    QVERIFY2(run.status == 0, qPrintable(run.errors));
    QCOMPARE(run.written, (QStringList{out_ + "/shot.png", out_ + "/shot_2.png"}));
    QCOMPARE(indexesOf(run.written), (QList<int>{25, 25}));
    // shot.png and shot_2.png are there from the run before, so the suffix goes on to _3. That
    // shot.png still holds frame 25, and not 75, shows it was left alone.
    run = snap({fixturePath("clip.avi"), "--at", "3", "--name-template", "shot", "--folder", out_});
    QCOMPARE(run.written, QStringList{out_ + "/shot_3.png"});
    QCOMPARE(indexesOf({out_ + "/shot.png"}), QList<int>{25});
}

void TestSnapCommand::scalingAveragesAndJpegQuality()
{
    const QString full = snap({fixturePath("clip.mp4"), "--at", "3", "-o", out_ + "/full.png"}).written.value(0);
    // Both pictures are brought to the same 8-bit RGB layout, so that the channels can be compared
    // without regard to how the PNG stored them.
    const QImage original = QImage(full).convertToFormat(QImage::Format_RGB888);
    SnapRun run = snap({fixturePath("clip.mp4"), "--at", "3", "--width", "160", "-o", out_ + "/half.png"});
    QVERIFY2(run.status == 0, qPrintable(run.errors));
    const QImage half = QImage(run.written.value(0)).convertToFormat(QImage::Format_RGB888);
    QCOMPARE(half.size(), QSize(160, 120));
    // Each pixel of a picture halved is the mean of the 2 x 2 pixels it covers.
    int worst = 0;
    for (int y = 0; y < 120; ++y) {
        for (int x = 0; x < 160; ++x) {
            const QRgb a = original.pixel(2 * x, 2 * y), b = original.pixel(2 * x + 1, 2 * y),
                       c = original.pixel(2 * x, 2 * y + 1), d = original.pixel(2 * x + 1, 2 * y + 1);
            const QRgb p = half.pixel(x, y);
            // The + 2 before the division by 4 rounds the mean to the nearest whole number: 10,
            // 10, 11 and 11 add up to 42, and (42 + 2) / 4 = 11, where 42 / 4 would be cut to 10.
            const auto channel = [&](int (*f)(QRgb)) { return std::abs(f(p) - (f(a) + f(b) + f(c) + f(d) + 2) / 4); };
            worst = std::max({worst, channel(qRed), channel(qGreen), channel(qBlue)});
        }
    }
    // Up to 2 levels of difference are allowed for rounding inside the scaler. Picking one pixel
    // out of each four would go well beyond that at sharp edges.
    QVERIFY2(worst <= 2, qPrintable(QString::number(worst)));
    QCOMPARE(readFrameIndex(half), 75);

    // With one side given, the other keeps the 320 x 240 shape: height 60 gives 80 x 60, and width
    // 640 enlarges to 640 x 480. With both given, the shape is not kept. Width 1 would make a
    // height of 0.75, which has to become 1 and not 0.
    const struct {
        QStringList args;
        QSize size;
    } sizes[] = {{{"--height", "60"}, {80, 60}}, {{"--width", "100", "--height", "50"}, {100, 50}},
                 {{"--width", "640"}, {640, 480}}, {{"--width", "1"}, {1, 1}}};
    for (const auto &size : sizes) {
        // Every round writes the same sized.bmp and expects the new size in it. A file named with
        // -o is replaced, unlike the generated names, which step aside.
        run = snap(QStringList{fixturePath("clip.mp4"), "--at", "3", "-o", out_ + "/sized.bmp"} + size.args);
        QVERIFY2(run.status == 0, qPrintable(run.errors));
        QCOMPARE(QImage(out_ + "/sized.bmp").size(), size.size);
    }

    // --quality: a lower quality makes a smaller JPEG of the same frame.
    run = snap({fixturePath("clip.mp4"), "--at", "3", "--quality", "10", "-o", out_ + "/low.jpg"});
    QVERIFY2(run.status == 0, qPrintable(run.errors));
    run = snap({fixturePath("clip.mp4"), "--at", "3", "--quality", "95", "-o", out_ + "/high.jpg"});
    QVERIFY2(run.status == 0, qPrintable(run.errors));
    // The factor of 2 asks for a clear difference: the file at quality 10 must be less than half
    // the size of the one at 95.
    QVERIFY(QFileInfo(out_ + "/low.jpg").size() * 2 < QFileInfo(out_ + "/high.jpg").size());
    QCOMPARE(readFrameIndex(QImage(out_ + "/low.jpg")), 75);
}

void TestSnapCommand::pictureToStandardOutput()
{
    QBuffer picture;
    picture.open(QIODevice::WriteOnly);
    // The second argument receives the picture's bytes. The lines with paths stay apart from them,
    // and here there must be none, since no file is written.
    const SnapRun run = snap({fixturePath("clip.avi"), "--at", "4", "-o", "-", "--format", "bmp"}, &picture);
    QVERIFY2(run.status == 0, qPrintable(run.errors));
    QCOMPARE(run.written, QStringList());
    // "BM" opens every BMP file, so nothing may come before the picture in the stream.
    QVERIFY(picture.data().startsWith("BM"));
    QCOMPARE(readFrameIndex(QImage::fromData(picture.data())), 100);
    QCOMPARE(filesIn(out_), QStringList());
}

void TestSnapCommand::missingFolderIsMadeAndSaidOnce()
{
    // Two levels are missing, new and shots, and both have to be made.
    const QString folder = out_ + "/new/shots";
    const SnapRun run = snap({fixturePath("clip.mp4"), fixturePath("clip.avi"), "--at", "1", "--folder", folder});
    QVERIFY2(run.status == 0, qPrintable(run.errors));
    // The whole error text is compared, so a second notice from the second video, or any other
    // message, would fail. The numbering also carries on from one video to the next.
    QCOMPARE(run.errors, QStringLiteral("tessarine-snap: made the folder \"%1\"\n").arg(folder));
    QCOMPARE(filesIn(folder), (QStringList{"snapshot_1.png", "snapshot_2.png"}));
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
    // Flipping both ways again undoes the two flips, so the index becomes readable: 2 s is frame
    // 50.
    QCOMPARE(readFrameIndex(picture.mirrored(true, true)), 50);

    // The spaces inside the ratio are accepted. 320 x 2 / 3 = 213.33 is cut to 213 rows.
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
    // The values in memory are cleared after saving, so the run below can find them only by
    // reading the saved settings back.
    Settings = TSettings{};

    SnapRun run = snap({fixturePath("clip.mp4"), "--at", "1", "--use-settings"});
    QVERIFY2(run.status == 0, qPrintable(run.errors));
    QCOMPARE(run.written, QStringList{saved + "frame_1.bmp"});
    QImage picture(run.written.value(0));
    // The saved ratio 2 : 1 applied to a width of 320 gives 320 / 2 = 160 rows.
    QCOMPARE(picture.size(), QSize(320, 160));
    QCOMPARE(readFrameIndex(picture.mirrored(true, false)), 25);

    // Options given beside it win over the saved ones.
    run = snap({fixturePath("clip.mp4"), "--at", "1", "--use-settings", "--format", "png", "--geometry", "as-is",
                "--folder", out_});
    QVERIFY2(run.status == 0, qPrintable(run.errors));
    // Folder and format come from the command line, while the base name "frame" still comes from
    // the saved settings: an option replaces only its own setting.
    QCOMPARE(run.written, QStringList{out_ + "/frame_1.png"});
    QCOMPARE(QImage(run.written.value(0)).size(), QSize(320, 240));
}

void TestSnapCommand::pictureOptions()
{
    // A DVD-shaped interlaced clip: 720x576 stored, 16:9 shown (sample aspect 64:45).
    const QString clip = fixturePath("interlaced-tff.vob");
    const QString out = env_->path() + "/picture/";
    QVERIFY(QDir().mkpath(out));
    // Each call writes over the same shot.png. A failed run returns a null image instead of the
    // picture left from the call before, so the size checks cannot pass on an old file.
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
    // The display shape keeps the 576 rows and stretches the width by the sample aspect: 720 x 64
    // / 45 = 1024.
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
    // 4:3 is worked out from the display width, 1024 x 3 / 4 = 768. Starting from the stored 720
    // it would be 540.
    QCOMPARE(take({"--use-settings", "--geometry", "4:3"}).size(), QSize(1024, 768));
    // as-is given here is the stored picture again.
    QCOMPARE(take({"--use-settings", "--geometry", "as-is"}).size(), QSize(720, 576));
}

// Status 1 goes with a video, a position in it or an output folder that turns out not to fit;
// status 2 goes with a request that is refused as such, the two ratio rows included, though their
// messages name the frame width.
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
    // 8.001 s is one millisecond beyond the length, while 8 s itself is accepted. The good request
    // at 1 s must leave no file either.
    QTest::newRow("time past the end, with good ones before it")
        << QStringList{clip, "--at", "1", "--at", "8.001"} << 1 << "--at 0:00:08.001 is past the end of the video (0:00:08.000 long)";
    QTest::newRow("time before the start") << QStringList{clip, "--at", "-8.001"} << 1 << "--at -8.001 is before the start";
    // Frames are numbered from 0, so the last of the 200 is 199.
    QTest::newRow("frame past the end") << QStringList{clip, "--frame", "200"} << 1 << "--frame 200 is past the end";
    QTest::newRow("frame past the end of a VFR video") << QStringList{fixturePath("vfr.mkv"), "--frame", "60"} << 1
                                                       << "--frame 60 is past the end";
    QTest::newRow("--to past the end") << QStringList{clip, "--every", "1", "--to", "9"} << 1 << "--to 0:00:09.000 is past";
    QTest::newRow("--from past the end") << QStringList{clip, "--every", "1", "--from", "9"} << 1
                                         << "--from 0:00:09.000 is past";
    // --from -2 is 6 s and --to 50% is 4 s. The two can be compared only once the length is known,
    // and the message repeats them as they were typed.
    QTest::newRow("--to before --from, known once the length is") << QStringList{clip, "--count", "2", "--from", "-2", "--to", "50%"}
                                                                  << 1 << "--to 50% comes before --from -2";
    // A missing folder given with --folder is made, but one inside a -o path is refused.
    QTest::newRow("-o into a missing folder") << QStringList{clip, "--at", "1", "-o", "@/none/a.png"} << 1 << "does not exist";
    QTest::newRow("unknown format") << QStringList{clip, "--at", "1", "--format", "xyz"} << 2 << "unknown format \"xyz\"";
    // 320 x 200 / 1 = 64'000 rows. The opposite case below, 320 / 400 = 0.8, comes to less than
    // one row.
    QTest::newRow("ratio too tall") << QStringList{clip, "--at", "1", "--geometry", "1:200"} << 2
                                    << "--geometry 1:200 would make its 320-pixel-wide frames 64000 rows high";
    QTest::newRow("ratio too flat") << QStringList{clip, "--at", "1", "--geometry", "400:1"} << 2
                                    << "--geometry 400:1 would make its 320-pixel-wide frames 0.8 rows high";
    QTest::newRow("quality for PNG") << QStringList{clip, "--at", "1", "--quality", "50"} << 2 << "--quality sets the quality of JPEG";
    QTest::newRow("quality out of range") << QStringList{clip, "--at", "1", "--quality", "101", "--format", "jpg"} << 2
                                          << "--quality: \"101\" is not a whole number from 1 to 100";
    QTest::newRow("unknown template field") << QStringList{clip, "--at", "1", "--name-template", "{video}_{when}"} << 2
                                            << "{when} is no field";
    QTest::newRow("--every and --count") << QStringList{clip, "--every", "1", "--count", "3"} << 2 << "give one";
    QTest::newRow("-o - with --json") << QStringList{clip, "--at", "1", "-o", "-", "--json"} << 2 << "leave out --json";
    QTest::newRow("-o for two videos") << QStringList{clip, clip, "--at", "1", "-o", "@/a.png"} << 2 << "one frame of one video";
    QTest::newRow("a percentage over 100") << QStringList{clip, "--at", "101%"} << 2 << "\"101%\" is not a time";
    QTest::newRow("-o with an unknown extension") << QStringList{clip, "--at", "1", "-o", "@/shot.xyz"} << 2
                                                  << "the extension names no picture format";
    QTest::newRow("-o for several frames") << QStringList{clip, "--at", "1", "--at", "2", "-o", "@/a.png"} << 2
                                           << "-o writes one frame";
    QTest::newRow("not a time") << QStringList{clip, "--at", "1:75"} << 2 << "\"1:75\" is not a time";
    QTest::newRow("nothing asked") << QStringList{clip} << 2 << "nothing to take";
    QTest::newRow("no video") << QStringList{"--at", "1"} << 2 << "no video given";
    QTest::newRow("unknown option") << QStringList{clip, "--at", "1", "--fast"} << 2 << "unknown option --fast";
    QTest::newRow("bad geometry") << QStringList{clip, "--at", "1", "--geometry", "0:3"} << 2 << "--geometry";
    // 0.0000001 s is a single unit of 100 ns, so the step is not zero, but 8 s would hold 80
    // million of them. The number of pictures has a limit.
    QTest::newRow("endless --every") << QStringList{clip, "--every", "0.0000001"} << 2 << "at most";
}

void TestSnapCommand::errorsWriteNothing()
{
    QFETCH(QStringList, args);
    QFETCH(int, status);
    QFETCH(QString, message);
    // The rows are built with "@" and it is filled in only here, because out_ is a new folder for
    // each row.
    args.replaceInStrings("@", out_);
    const SnapRun run = snap(args);
    QCOMPARE(run.status, status);
    QVERIFY2(run.errors.startsWith("tessarine-snap: ") && run.errors.contains(message), qPrintable(run.errors));
    QCOMPARE(run.written, QStringList());
    // Checked on every row, so a refusal may leave neither a picture nor a temporary file, even
    // where other requests on the line were good.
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
        // The ordinary user has to pass through the parent folder to reach the locked one, so the
        // parent is opened for reading and entering by all. The owner keeps the right to write.
        QVERIFY(QFile::setPermissions(env_->path(), readOnly | QFile::WriteOwner));
        // Changes only the identity used for file access and leaves the effective user as root, so
        // the call below can switch back. Linux applies it to the calling thread, and threads
        // started from it later inherit it.
        setfsuid(65534);
    }
    const SnapRun run = snap({fixturePath("clip.mp4"), "--every", "1", "--folder", locked});
    // Root's access comes back before the first check, since a failing check returns from the
    // function and would leave the later tests without it.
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
    // Without this, a platform chosen for the test run, such as offscreen, would be handed on and
    // could hide that the program asks for a display.
    environment.remove("QT_QPA_PLATFORM");
    // Returns the program's output, or a short text saying what went wrong. That text matches none
    // of the expectations below, so a crash, a timeout or a wrong exit code fails the check that
    // made the call.
    auto run = [&](const QStringList &args, int expected) {
        QProcess process;
        process.setProcessEnvironment(environment);
        process.setWorkingDirectory(out_);
        process.start(program, args);
        if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit)
            return QStringLiteral("did not finish");
        if (process.exitCode() != expected)
            return QStringLiteral("exit %1: %2").arg(process.exitCode()).arg(QString::fromUtf8(process.readAllStandardError()));
        // Errors are added after the normal output, so the exact comparison for real.jpg also
        // demands that nothing was written to standard error.
        return QString::fromUtf8(process.readAllStandardOutput() + process.readAllStandardError());
    };
    QVERIFY(run({"--help"}, 0).contains("Usage: tessarine-snap VIDEO"));
    QVERIFY(run({"--version"}, 0).startsWith("tessarine-snap 1."));
    // The relative name is resolved against the process's working folder, out_, and printed in
    // full. 1.2 s / 0.04 = 30 is the frame checked next.
    QCOMPARE(run({fixturePath("clip.mp4"), "--at", "1.2", "-o", "real.jpg"}, 0), out_ + "/real.jpg\n");
    QCOMPARE(readFrameIndex(QImage(out_ + "/real.jpg")), 30);
    QVERIFY(run({fixturePath("clip.mp4")}, 2).contains("nothing to take"));
    // -o - writes the picture itself to standard output.
    QProcess piped;
    piped.setProcessEnvironment(environment);
    // No working folder is set for this process, as it writes no file: the picture is decoded
    // straight from its standard output.
    piped.start(program, {fixturePath("clip.mp4"), "--at", "1.2", "-o", "-", "--format", "png"});
    QVERIFY(piped.waitForFinished(60000));
    QCOMPARE(piped.exitCode(), 0);
    QCOMPARE(readFrameIndex(QImage::fromData(piped.readAllStandardOutput(), "PNG")), 30);
}

// The guiless main creates a QCoreApplication and not a GUI application, so the in-process tests
// run without a display as well. The moc file is included after it because the Q_OBJECT class is
// defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestSnapCommand)
#include "tst_snapcommand.moc"
