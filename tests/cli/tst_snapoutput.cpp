// What tessarine-snap prints and how it ends: lines in the videos' order whichever video ends
// first, names that are not UTF-8 as their bytes, JSON another parser reads back, output that
// cannot be written, and signals. Mostly the real executable, driven through a shell.
#include "support/FrameIndex.h"
#include "support/SnapRun.h"
#include "support/TestEnv.h"
#include "cli/SnapReports.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QTextStream>
#include <QtTest>

#include <algorithm>
#include <csignal>
#include <fcntl.h>
#include <memory>
#include <sys/resource.h>
#include <unistd.h>

namespace {

// The pictures in folder, hidden files too.
QStringList filesIn(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

// Runs a shell line with the real executable as $0 and the test's folder as $1, without a
// display; standard output as bytes, or to a file when given.
struct ShellRun {
    int status = -1;
    QByteArray out;
    QString errors;
};

ShellRun shell(const QString &line, const QString &folder, const QString &outputFile = {})
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove("DISPLAY");
    process.setProcessEnvironment(environment);
    if (!outputFile.isEmpty())
        process.setStandardOutputFile(outputFile);
    process.start("sh", {"-c", line, QStringLiteral(TESSARINE_BIN_DIR "/tessarine-snap"), folder});
    ShellRun run;
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit)
        return run;
    run.status = process.exitCode();
    run.out = process.readAllStandardOutput();
    run.errors = QString::fromUtf8(process.readAllStandardError());
    return run;
}

// python3's json module on the lines: each one's path as bytes in hex (the surrogate escapes
// of bytes that are not UTF-8 turned back into those bytes), or the parser's error.
QStringList pathsByPython(const QByteArray &lines)
{
    QProcess python;
    python.start("python3", {"-c", "import json, os, sys\n"
                                   "for line in sys.stdin.buffer.read().splitlines():\n"
                                   "    print(os.fsencode(json.loads(line)['path']).hex())"});
    python.write(lines);
    python.closeWriteChannel();
    if (!python.waitForFinished(30000) || python.exitCode() != 0)
        return {"python3: " + QString::fromUtf8(python.readAllStandardError())};
    return QString::fromLatin1(python.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
}

} // namespace

class TestSnapOutput : public QObject {
    Q_OBJECT
private slots:
    void init();
    void reportsComeInTheVideosOrder_data();
    void reportsComeInTheVideosOrder();
    void jsonReadsBackWithAnotherParser();
    void namesThatAreNotUtf8_data();
    void namesThatAreNotUtf8();
    void lostOutputIsAFailure_data();
    void lostOutputIsAFailure();
    void signalsEndEveryFormatAlike_data();
    void signalsEndEveryFormatAlike();

private:
    std::unique_ptr<TestEnv> env_;
    QString out_;
};

void TestSnapOutput::init()
{
    env_ = std::make_unique<TestEnv>();
    out_ = env_->path() + "/out";
    QVERIFY(QDir().mkpath(out_));
}

void TestSnapOutput::reportsComeInTheVideosOrder_data()
{
    QTest::addColumn<QList<int>>("finishing"); // the order the videos end in
    QList<int> order{0, 1, 2};
    do {
        QTest::newRow(qPrintable(QStringLiteral("finished %1 %2 %3").arg(order[0]).arg(order[1]).arg(order[2])))
            << order;
    } while (std::next_permutation(order.begin(), order.end()));
}

// Whichever video of a -j run ends first, each video's lines come out together and in the
// videos' order: the order they end in is set here, not left to the threads' timing.
void TestSnapOutput::reportsComeInTheVideosOrder()
{
    QFETCH(QList<int>, finishing);
    QString out, err;
    QTextStream outStream(&out), errStream(&err);
    OrderedReports reports(3, outStream, errStream, false);
    std::vector<std::unique_ptr<OrderedReports::ForVideo>> videos;
    for (size_t v = 0; v < 3; ++v)
        videos.push_back(std::make_unique<OrderedReports::ForVideo>(reports, v));
    for (int v : {2, 1, 0}) // every one has begun before any ends
        videos[size_t(v)]->printed(QStringLiteral("%1 first").arg(v));
    for (int v : finishing) {
        videos[size_t(v)]->failed(QStringLiteral("%1 failed").arg(v));
        videos[size_t(v)]->printed(QStringLiteral("%1 last").arg(v));
        reports.finished(size_t(v));
    }
    reports.close();
    QCOMPARE(out, QString("0 first\n0 last\n1 first\n1 last\n2 first\n2 last\n"));
    QCOMPARE(err, QString("tessarine-snap: 0 failed\ntessarine-snap: 1 failed\ntessarine-snap: 2 failed\n"));
    QCOMPARE(reports.outputError(), QString());
}


// Quotes, backslashes, controls and non-ASCII in names make valid JSON that gives the names back.
void TestSnapOutput::jsonReadsBackWithAnotherParser()
{
    const QString folder = out_ + "/a \"quoted\" \\ back\tslash, été 😀";
    const SnapRun run = snap({fixturePath("clip.mp4"), "--at", "1", "--at", "2", "--json", "--folder", folder});
    QVERIFY2(run.status == 0, qPrintable(run.errors));
    QStringList expected;
    for (const char *name : {"snapshot_1.png", "snapshot_2.png"})
        expected << QString::fromLatin1((folder + "/" + name).toUtf8().toHex());
    QCOMPARE(pathsByPython(run.written.join('\n').toUtf8()), expected);
}

void TestSnapOutput::namesThatAreNotUtf8_data()
{
    // Shell lines: $0 the program, $1 the test's folder; printf makes the bytes.
    QTest::addColumn<QString>("line");
    QTest::addColumn<QByteArray>("written"); // the picture's name below the folder, as bytes
    const QString video = "v=$(printf '%s/caf\\351.mp4' \"$1\"); cp '" + fixturePath("clip.mp4") + "' \"$v\"; ";
    QTest::newRow("video and --folder") << video + "exec \"$0\" \"$v\" --at 1 --json --folder \"$(printf '%s/sh\\366ts' \"$1\")\""
                                        << QByteArray("sh\xf6ts/snapshot_1.png");
    QTest::newRow("--name-template with {video}")
        << video + "exec \"$0\" \"$v\" --at 1 --json --folder \"$1\" --name-template \"{video}_$(printf '\\377')\""
        << QByteArray("caf\xe9_\xff.png");
    QTest::newRow("-o") << video + "exec \"$0\" \"$v\" --at 1 --json -o \"$(printf '%s/\\344.png' \"$1\")\""
                        << QByteArray("\xe4.png");
}

// Names reach the program as bytes and every file is made under those very bytes; the JSON
// gives them back (as "\udcXX" escapes), and so do the printed paths.
void TestSnapOutput::namesThatAreNotUtf8()
{
    QFETCH(QString, line);
    QFETCH(QByteArray, written);
    const QByteArray folder = out_.toUtf8();
    // Qt cannot name these files to remove them with the test's folder.
    const auto remove = qScopeGuard([&] { QProcess::execute("rm", {"-rf", out_}); });
    const ShellRun json = shell(line, out_);
    QVERIFY2(json.status == 0, qPrintable(json.errors));
    QCOMPARE(pathsByPython(json.out), QStringList{QString::fromLatin1((folder + "/" + written).toHex())});
    QFile picture;
    const int fd = ::open((folder + "/" + written).constData(), O_RDONLY);
    QVERIFY(fd >= 0 && picture.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle));
    QCOMPARE(readFrameIndex(QImage::fromData(picture.readAll())), 25);
    // Without --json the path line is the bytes themselves.
    const ShellRun plain = shell(QString(line).replace(" --json", "").replace("--at 1", "--at 2"), out_);
    QVERIFY2(plain.status == 0, qPrintable(plain.errors));
    QVERIFY2(plain.out.startsWith(folder + "/") && ::access(plain.out.trimmed().constData(), F_OK) == 0, plain.out);
}

void TestSnapOutput::lostOutputIsAFailure_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("reason");
    const QString clip = "\"" + fixturePath("clip.mp4") + "\"";
    QTest::newRow("paths, disk full") << "exec \"$0\" " + clip + " --at 1 --folder \"$1\" >/dev/full" << "No space left on device";
    QTest::newRow("json, closed") << "exec \"$0\" " + clip + " --at 1 --json --folder \"$1\" >&-" << "Bad file descriptor";
    QTest::newRow("picture with -o -, disk full") << "exec \"$0\" " + clip + " --at 1 -o - >/dev/full" << "could not be written";
    QTest::newRow("--version, closed") << "exec \"$0\" --version >&-" << "Bad file descriptor";
}

// Standard output that is full or closed loses what was printed: exit 1 with the reason on
// standard error, and nothing lands in a file opened meanwhile.
void TestSnapOutput::lostOutputIsAFailure()
{
    QFETCH(QString, line);
    QFETCH(QString, reason);
    const ShellRun run = shell(line, out_);
    QCOMPARE(run.status, 1);
    QVERIFY2(run.errors.contains(reason), qPrintable(run.errors));
    for (const QString &file : filesIn(out_))
        QCOMPARE(readFrameIndex(QImage(out_ + "/" + file)), 25);
}

void TestSnapOutput::signalsEndEveryFormatAlike_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<int>("signal");
    // The GraphicsMagick formats, and PNG (our own writer) as the others end.
    const struct {
        const char *format;
        int signal;
    } rows[] = {{"gif", SIGINT}, {"gif", SIGQUIT}, {"pdf", SIGINT}, {"ps", SIGQUIT}, {"pcx", SIGINT},
                {"dcx", SIGQUIT}, {"wbmp", SIGINT}, {"png", SIGINT}, {"png", SIGQUIT}};
    for (const auto &row : rows)
        QTest::newRow(qPrintable(QStringLiteral("%1, %2").arg(row.format, strsignal(row.signal)))) << row.format << row.signal;
}

// Interrupted or quit while writing pictures, the program ends by that signal whatever the
// format, as any program does (no library's exit status or abort of its own), and leaves only
// whole pictures: nothing partial, nothing temporary.
void TestSnapOutput::signalsEndEveryFormatAlike()
{
    QFETCH(QString, format);
    QFETCH(int, signal);
    const rlimit noCore{0, 0};
    setrlimit(RLIMIT_CORE, &noCore); // a quit would leave a core file
    QProcess process;
    process.start(QStringLiteral(TESSARINE_BIN_DIR "/tessarine-snap"),
                  {fixturePath("clip.mp4"), "--every", "0.04", "--format", format, "--folder", out_});
    QVERIFY(process.waitForStarted());
    QElapsedTimer waited;
    waited.start();
    while (filesIn(out_).size() < 2 && process.state() == QProcess::Running && waited.elapsed() < 30000)
        QTest::qWait(5);
    QCOMPARE(process.state(), QProcess::Running);
    ::kill(pid_t(process.processId()), signal);
    QVERIFY(process.waitForFinished(30000));
    QCOMPARE(process.exitStatus(), QProcess::CrashExit);
    QCOMPARE(process.exitCode(), signal);
    const QStringList files = filesIn(out_);
    QVERIFY(!files.isEmpty() && files.size() < 200);
    for (const QString &file : files) {
        QVERIFY2(file.startsWith("snapshot_") && file.endsWith("." + format), qPrintable(file));
        const QString path = out_ + "/" + file;
        QVERIFY(QFileInfo(path).size() > 0);
        if (format == "gif" || format == "png") // whole pictures, their frame in them
            QVERIFY2(readFrameIndex(QImage(path)) >= 0, qPrintable(file));
        if (format == "pdf" || format == "ps") {
            QFile document(path);
            QVERIFY(document.open(QIODevice::ReadOnly));
            QVERIFY2(document.readAll().trimmed().endsWith("%%EOF"), qPrintable(file));
        }
    }
}

QTEST_GUILESS_MAIN(TestSnapOutput)
#include "tst_snapoutput.moc"
