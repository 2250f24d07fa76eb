// The language-file reader on bytes, and broken files handed to the engine on a real window:
// nothing crashes, hangs or gets destroyed.
#include "LangFiles.h"
#include "TestEnv.h"
#include "app/MainWindow.h"
#include "settings/Settings.h"
#include "lang/LangChanger.h"
#include "lang/LangFile.h"

#include "platform/files/FolderReader.h"

#include <QGroupBox>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

#include <atomic>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

QByteArray utf16(const QString &text, bool bigEndian = false)
{
    QByteArray out;
    for (QChar c : text) {
        const char hi = char(c.unicode() >> 8), lo = char(c.unicode() & 0xFF);
        out += bigEndian ? QByteArray{&hi, 1} + QByteArray{&lo, 1} : QByteArray{&lo, 1} + QByteArray{&hi, 1};
    }
    return out;
}

const QString kSample = QStringLiteral("[LngCaptions]\r\nOpen File=Öffnen\r\n");

} // namespace

class TestLangFile : public QObject {
    Q_OBJECT
private slots:
    void encodings_data();
    void encodings();
    void lineStructure();
    void russianWithoutMarkIsReadAndLeftWhole_data();
    void russianWithoutMarkIsReadAndLeftWhole();
    void neverRewritesWhatWouldNotReadBack();
    void brokenFilesNeverBreakTheProgram_data();
    void brokenFilesNeverBreakTheProgram();
    void namedPipeNeverBlocks();
};

void TestLangFile::encodings_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("value");
    QTest::newRow("utf-16 le with mark") << QByteArray("\xFF\xFE") + utf16(kSample) << "Öffnen";
    QTest::newRow("utf-16 be with mark") << QByteArray("\xFE\xFF") + utf16(kSample, true) << "Öffnen";
    QTest::newRow("utf-8 with mark") << QByteArray("\xEF\xBB\xBF") + kSample.toUtf8() << "Öffnen";
    QTest::newRow("utf-8 without mark") << kSample.toUtf8() << "Öffnen";
    QTest::newRow("latin-1 without mark") << kSample.toLatin1() << "Öffnen";
    QTest::newRow("utf-16 le without mark") << utf16(kSample) << "Öffnen";
    QTest::newRow("utf-16 be without mark") << utf16(kSample, true) << "Öffnen";
    // A Cyrillic character with a zero low byte (U+0400) does not turn the guess around.
    QTest::newRow("utf-16 le without mark, U+0400 inside") << utf16("[LngCaptions]\r\nOpen File=\u0400\u0400\r\n")
                                                           << "\u0400\u0400";
    // Mostly Cyrillic: only the "=" and the line ends are ASCII, one character in sixteen.
    const QString sparse = QStringLiteral("[LngCaptions]\r\nOpen File=") + QString(200, QChar(0x0436)) + "\r\n"
                           + (QString(13, QChar(0x0439)) + "=" + QString(13, QChar(0x0436)) + "\r\n").repeated(60);
    QTest::newRow("utf-16 le without mark, one ASCII in sixteen") << utf16(sparse) << QString(200, QChar(0x0436));
    QTest::newRow("utf-16 be without mark, one ASCII in sixteen") << utf16(sparse, true) << QString(200, QChar(0x0436));
    QTest::newRow("lf only") << QString(kSample).replace("\r\n", "\n").toUtf8() << "Öffnen";
    QTest::newRow("cr only") << QString(kSample).replace("\r\n", "\r").toUtf8() << "Öffnen";
}

void TestLangFile::encodings()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, value);
    QCOMPARE(LangFile::Parse(bytes).Value("LngCaptions", "open file"), value);
}

void TestLangFile::lineStructure()
{
    const LangFile::Document doc = LangFile::Parse(
        QString("a=before any section\r\n[ One ]\r\n  key one  =  value = with equals  \r\n; k=comment\r\n"
                "no equals here\r\n=empty key\r\n\r\n[Two\r\n[two]\r\nk=v\r\nK=second\r\n"
                "\t[Three]\t\r\nx=\u00A0kept\u00A0")
            .toUtf8());
    QCOMPARE(doc.Keys("one"), QStringList({"key one", ""}));
    QCOMPARE(doc.Value("ONE", "Key One"), "value = with equals");
    QCOMPARE(doc.Value("two", "k"), "v");
    QCOMPARE(doc.Keys("Two"), QStringList({"k"}));
    QVERIFY(!doc.Value("One", "a"));
    QVERIFY(!doc.Value("One", "; k"));
    // Only characters up to U+0020 are trimmed; a no-break space is text.
    QCOMPARE(doc.Value("Three", "x"), QString("\u00A0kept\u00A0"));
}

void TestLangFile::russianWithoutMarkIsReadAndLeftWhole_data()
{
    QTest::addColumn<bool>("bigEndian");
    QTest::addColumn<bool>("bareLine");
    QTest::newRow("little-endian") << false << false;
    QTest::newRow("big-endian") << true << false;
    QTest::newRow("little-endian, a bare line added") << false << true;
}

// The shipped Russian text as a translator's editor may save it: UTF-16 without the mark.
void TestLangFile::russianWithoutMarkIsReadAndLeftWhole()
{
    QFETCH(bool, bigEndian);
    QFETCH(bool, bareLine);
    TestEnv env;
    QTemporaryDir dir;
    QStringList lines = readLangFile(QString(TESSARINE_BIN_DIR) + "/Russian.lng");
    QVERIFY(lines.size() > 100);
    if (bareLine)
        lines.insert(lines.indexOf("[LngCaptions]") + 1, "Zoom, %");
    const QString path = dir.filePath("Russian.lng");
    const QByteArray bytes = utf16(lines.join("\r\n") + "\r\n", bigEndian);
    writeBytes(path, bytes);

    TLangChanger lang;
    lang.SetLangFile(path);
    TForm_Tessarine main;
    lang.TranslateForm(&main);
    QCOMPARE(main.ButtonOpen->text(), "Открыть файл");
    if (!bareLine) {
        QCOMPARE(readBytes(path), bytes);
        return;
    }
    // Rewritten with the mark, every line as it was but the bare one, which became an entry.
    QStringList expected = lines;
    expected[expected.indexOf("Zoom, %")] = "Zoom, %=";
    QVERIFY(readBytes(path).startsWith("\xFF\xFE"));
    QCOMPARE(readLangFile(path), expected);
    QCOMPARE(main.GroupBox1->title(), QString()); // the empty entry empties the caption
}

void TestLangFile::neverRewritesWhatWouldNotReadBack()
{
    // Bytes that decode, but hold NULs: some encoding was guessed wrong, and the file must stay.
    QVERIFY(!LangFile::NormaliseBareLines(QByteArray("[LngCaptions]\r\nbare\r\nx=a") + '\0' + "b\r\n"));
    // An 8-bit Cyrillic file (Windows-1251: "Открыть файл"), no valid UTF-8, read as Latin-1 at
    // best: rewritten as UTF-16 it would hold other letters for good.
    QVERIFY(!LangFile::NormaliseBareLines("[LngCaptions]\r\nbare\r\nOpen File=\xCE\xF2\xEA\xF0\xFB\xF2\xFC \xF4\xE0\xE9\xEB\r\n"));
    // A file that is text gets its bare line, and reads back the same otherwise.
    const auto rewritten = LangFile::NormaliseBareLines("[LngCaptions]\r\nbare\r\nx=y\r\n");
    QVERIFY(rewritten);
    QCOMPARE(LangFile::SplitLines(LangFile::Decode(*rewritten)), QStringList({"[LngCaptions]", "bare=", "x=y"}));
}

void TestLangFile::brokenFilesNeverBreakTheProgram_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("rewritten");

    QByteArray garbage(64 * 1024, '\0');
    QRandomGenerator random(9);
    for (char &c : garbage)
        c = char(random.bounded(256));
    QByteArray longLine = QByteArray("\xFF\xFE") + utf16("[LngCaptions]\r\nFit=");
    longLine += QByteArray(10 * 1024 * 1024, 'x');
    QByteArray longBare = QByteArray("\xFF\xFE") + utf16("[LngCaptions]\r\n") + QByteArray(10 * 1024 * 1024, 'y');

    QTest::newRow("empty") << QByteArray() << false;
    QTest::newRow("mark only") << QByteArray("\xFF\xFE") << false;
    QTest::newRow("odd utf-16 length") << QByteArray("\xFF\xFE") + utf16("[LngCaptions]\r\nOpen File=P") + "\x41" << false;
    // UTF-16 passes a lone surrogate through unit by unit, so the rewrite keeps it.
    QTest::newRow("lone surrogate") << QByteArray("\xFF\xFE") + utf16("[LngCaptions]\r\nFit") + QByteArray("\x00\xD8", 2)
                                           + utf16("x\r\n")
                                    << true;
    QTest::newRow("utf-8 without mark, bare line") << QByteArray("[LngCaptions]\nÖffnen\n") << true;
    QTest::newRow("binary garbage") << garbage << false;
    QTest::newRow("nul bytes") << QByteArray(4096, '\0') << false;
    QTest::newRow("10 MB line") << longLine << false;
    QTest::newRow("10 MB bare line") << longBare << true;
}

void TestLangFile::brokenFilesNeverBreakTheProgram()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, rewritten);
    TestEnv env;
    QTemporaryDir dir;
    const QString path = dir.filePath("Broken.lng");
    writeBytes(path, bytes);

    TForm_Tessarine main;

    Settings.FirstStart = false; // no first-start dialog in the way
    TLangChanger lang;
    lang.SetLangFile(path);
    lang.TranslateForm(&main);
    lang.TranslateMessage("Play");
    // A text we cannot decode exactly is never rewritten: that would destroy it.
    QCOMPARE(readBytes(path) != bytes, rewritten);
    if (rewritten) {
        QVERIFY(readBytes(path).startsWith("\xFF\xFE"));
        // Nothing but the "=" is added: every line is still there with its text.
        const auto lines = [](const QByteArray &b) {
            QStringList out = LangFile::SplitLines(LangFile::Decode(b).remove('='));
            for (QString &l : out)
                l = LangFile::Trim(l);
            return out;
        };
        QCOMPARE(lines(readBytes(path)), lines(bytes));
    }
    lang.SetLangFile(dir.filePath("other"));
    lang.SetLangFile(path); // read again, after any rewrite
    lang.TranslateForm(&main);
    main.show(); // painting whatever texts got in
    QTest::qWait(50);
    // A line too long to be any text of a window is no entry: its control keeps its text.
    QCOMPARE(main.ButtonFit->text(), "Fit");
}

// A language file that is a named pipe (or a device) must not hold the program up waiting for a
// writer: it counts as no file. A helper opens the pipe for writing after a while, so a reader
// that blocks is let go and the test fails instead of hanging.
void TestLangFile::namedPipeNeverBlocks()
{
    TestEnv env;
    QTemporaryDir dir;
    const QString pipe = dir.filePath("Pipe.lng");
    const QString native = dir.filePath("Native.lng");
    for (const QString &name : {pipe, native})
        QVERIFY(::mkfifo(QFile::encodeName(name).constData(), 0600) == 0);
    std::atomic<bool> done{false};
    std::atomic<bool> released{false};
    std::thread rescue([&] {
        for (int i = 0; i < 100 && !done; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        // Reading and writing at once lets go of a reader or a writer waiting in open().
        while (!done) {
            released = true;
            for (const QString &name : {pipe, native}) {
                const int fd = ::open(QFile::encodeName(name).constData(), O_RDWR | O_NONBLOCK);
                if (fd >= 0)
                    ::close(fd);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });
    TForm_Tessarine main;
    TLangChanger lang;
    lang.SetLangFile(pipe);
    lang.TranslateForm(&main);
    const QString play = lang.TranslateMessage("Play");
    lang.TemplateFile = native;
    lang.SaveProperties(&main, TSaveKindProperties::skStringProperties);
    done = true;
    rescue.join();
    QVERIFY2(!released, "a language file that is a named pipe was waited on");
    QCOMPARE(play, QString("Play"));
    QCOMPARE(main.ButtonOpen->text(), QString("Open File"));
    QCOMPARE(KindOf(pipe), EntryKind::Other); // still the pipe, never replaced by a file
}

QTEST_MAIN(TestLangFile)
#include "tst_langfile.moc"
