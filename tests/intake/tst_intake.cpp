// Dropped files and folders: the mask test, the folder search, and drops on the real window.
#include "TestEnv.h"
#include "TestFiles.h"
#include "app/MainWindow.h"
#include "intake/FolderScan.h"
#include "intake/MaskTest.h"
#include "platform/files/FileNames.h"
#include "platform/controls/OpenDialog.h"
#include "platform/editing/ImageView.h"
#include "platform/video/playback/VideoGraph.h"
#include "settings/Settings.h"

#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QLineEdit>
#include <QMimeData>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QUrl>
#include <QtTest>

#include <chrono>
#include <future>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Semicolon-separated masks, the same list that the "as designed" row of masksFromFilter_data()
// cuts out of a dialog filter. "*.mpe" is not in it, and the rows with "clip.mpe" count on that.
const QString kVideoMasks = "*.avi;*.mpg;*.vob;*.mpeg;*.wmv";

// Creates each file (path relative to root, parents made as needed) with a few bytes.
void makeFiles(const QString &root, const QStringList &relativePaths)
{
    for (const QString &p : relativePaths)
        writeTestFile(root + '/' + p, "data");
}

// Lets expected lists be written without the temporary folder's name. Order is kept, and a path
// outside root stays whole, so a stray result shows up in the failed comparison.
QStringList relativeTo(const QString &root, const QStringList &paths)
{
    QStringList result;
    for (const QString &p : paths)
        result << (p.startsWith(root + '/') ? p.mid(root.size() + 1) : p);
    return result;
}

// Drops local paths on widget as the desktop does: enter, then drop.
void dropOn(QWidget *widget, const QStringList &paths)
{
    // The events hold a bare pointer to this object. sendEvent() delivers before it returns, so a
    // local lives long enough for both, but it is gone when queued work runs.
    QMimeData data;
    QList<QUrl> urls;
    for (const QString &p : paths)
        urls << QUrl::fromLocalFile(p);
    data.setUrls(urls);
    const QPointF at(widget->width() / 2.0, widget->height() / 2.0);
    QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &enter);
    // A failed QVERIFY in a helper marks the test as failed but returns from the helper alone; the
    // calling test goes on with its next line.
    QVERIFY(enter.isAccepted());
    QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &drop);
    QVERIFY(drop.isAccepted());
}

// Drops names given as the bytes the file system holds, as a file manager sends them.
void dropRawOn(QWidget *widget, const QList<QByteArray> &paths)
{
    // QUrl::fromLocalFile() starts from a QString, which cannot be relied on to carry a byte such
    // as a lone 0xE9. The URI list is therefore built by hand, so "caf\xE9.avi" travels as
    // "caf%E9.avi".
    QMimeData data;
    QByteArray list;
    // "/" is exempt from the encoding so that the path keeps its separators; CR LF ends each
    // entry, as the text/uri-list format asks.
    for (const QByteArray &p : paths)
        list += "file://" + p.toPercentEncoding("/") + "\r\n";
    data.setData("text/uri-list", list);
    const QPointF at(widget->width() / 2.0, widget->height() / 2.0);
    QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &drop);
    QVERIFY(drop.isAccepted());
}

// Copies a file to a name given as bytes (which need not be UTF-8).
void copyToRawName(const QString &from, const QByteArray &to)
{
    QFile in(from);
    QVERIFY(in.open(QIODevice::ReadOnly));
    const QByteArray bytes = in.readAll();
    // The plain system call takes the name as bytes, where QFile would encode a QString first. An
    // existing file of that name is emptied and reused.
    const int fd = ::open(to.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    QVERIFY(fd >= 0);
    // A short write counts as a failure too. Both sides are cast to ssize_t because QCOMPARE wants
    // operands of one type.
    QCOMPARE(::write(fd, bytes.constData(), size_t(bytes.size())), ssize_t(bytes.size()));
    ::close(fd);
}

// Transport-stream packets: the sync byte every packetSize bytes, after a prefix of offset bytes.
QByteArray transportStream(int packets, int packetSize, int offset)
{
    // The filler differs from the sync byte 0x47, so the sync positions are exactly those set
    // below. Keep offset below packetSize, or the last packet's sync byte lands past the end.
    // transportStream(5, 192, 4) gives 960 bytes with the sync byte at 4, 196, 388, 580 and 772.
    QByteArray bytes(packets * packetSize, '\x11');
    for (int i = 0; i < packets; ++i)
        bytes[i * packetSize + offset] = '\x47';
    return bytes;
}

} // namespace

// Qt Test runs the private slots in the order they are declared. A slot whose name ends in _data
// fills a table, and its namesake then runs once for each row, so a new row needs no new code.
class TestIntake : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    // Runs after the last test. Deleting tmp_ removes its folder from the disk; the order is the
    // reverse of initTestCase().
    void cleanupTestCase()
    {
        delete tmp_;
        delete env_;
    }

    void maskTest_data();
    void maskTest();
    void masksFromFilter_data();
    void masksFromFilter();

    void searchOrder_data();
    void searchOrder();
    void onlyRegularFilesAreTaken();
    void linkLoopsEnd();
    void selfLinkEndsAtOnce();
    void transportStreamsBySyncBytes_data();
    void transportStreamsBySyncBytes();
    void textFilesNamedLikeTransportStreams();
    void namesThatAreNotUtf8();
    void unreadableDroppedFileIsTaken();
    void unreadableFoldersAndFilesAreSkipped();

    void droppedOnTheWindow();
    void dropWithoutVideoChangesNothing();
    void masksFollowTheOpenDialogsFilter();
    void droppedNamesThatAreNotUtf8Open();

private:
    TestEnv *env_ = nullptr;
    // Shared by three of the window tests. Each works in its own subfolder ("window", "novideo",
    // "filter"), so their files do not collide.
    QTemporaryDir *tmp_ = nullptr;
};

void TestIntake::initTestCase()
{
    env_ = new TestEnv;
    tmp_ = new QTemporaryDir;
    // A failure here in initTestCase() keeps Qt Test from running the tests at all, so they need
    // not check the folder again.
    QVERIFY(tmp_->isValid());
}

void TestIntake::maskTest_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("masks");
    QTest::addColumn<bool>("accepted");

    QTest::newRow("letter case ignored") << "CLIP.AVI" << kVideoMasks << true;
    QTest::newRow("mixed case mask") << "clip.wmv" << "*.WmV" << true;
    QTest::newRow("second extension") << "clip.avi.txt" << kVideoMasks << false;
    // "clip.mpe" is the beginning of what "*.mpeg" asks for; running out of name before the mask
    // ends is no match.
    QTest::newRow("shorter extension") << "clip.mpe" << kVideoMasks << false;
    QTest::newRow("longer extension") << "clip.mpeg" << kVideoMasks << true;
    QTest::newRow("last piece counts") << "clip.wmv" << "*.avi;*.wmv" << true;
    QTest::newRow("first piece counts") << "clip.avi" << "*.avi;*.wmv" << true;
    QTest::newRow("star matches nothing") << ".avi" << "*.avi" << true;
    // "/" has no special meaning to "*", so a full path passes wherever its file name does.
    QTest::newRow("star spans slashes (full path)") << "/home/u/Movies/CLIP.AVI" << kVideoMasks << true;
    QTest::newRow("question mark is one") << "a.avi" << "?.avi" << true;
    QTest::newRow("question mark not two") << "ab.avi" << "?.avi" << false;
    QTest::newRow("question mark not none") << ".avi" << "?.avi" << false;
    // U+1F600 takes two QChars in a QString. "?" has to consume the surrogate pair as a whole, or
    // the second half would be compared with the ".".
    QTest::newRow("question mark one character, not one code unit") << "\U0001F600.avi" << "?.avi" << true;
    QTest::newRow("whole name must match") << "clip.avi" << "clip" << false;
    QTest::newRow("mask longer than name") << "ab" << "abc*" << false;
    QTest::newRow("trailing stars") << "abc" << "abc**" << true;
    // The first star takes nothing, "iss" matches letters 2 to 4, the second star has to grow to
    // "issi", and "ppi" ends the name.
    QTest::newRow("backtracking") << "mississippi" << "m*iss*ppi" << true;
    QTest::newRow("backtracking fails") << "mississippi" << "m*iss*ppx" << false;
    // The mask asks for five letters and the name has four. However the stars share them out, one
    // "a" is left over, and the answer must still come quickly.
    QTest::newRow("many stars, too few letters") << "aaaa" << "*a*a*a*a*a*" << false;
    // "?" takes the name's "*" as one ordinary character. The next row is the reverse: a "*" in
    // the name does not stand for the mask's "x".
    QTest::newRow("wildcards in the name are letters") << "a*b" << "a?b" << true;
    QTest::newRow("literal star in name vs letter") << "a*b" << "axb" << false;
    // Case is ignored beyond ASCII as well, here for Cyrillic and in the next row for accented
    // letters.
    QTest::newRow("cyrillic case") << QString::fromUtf8("ФИЛЬМ.AVI") << QString::fromUtf8("фильм.avi") << true;
    QTest::newRow("accented case") << QString::fromUtf8("Été.Mpg") << QString::fromUtf8("éTÉ.*") << true;
    // MaskListFromFilter() returns such an empty list for a filter it cannot take a pattern from,
    // and that list must then let nothing through.
    QTest::newRow("empty list accepts no name") << "clip.avi" << "" << false;
    // The closing ";" leaves an empty piece at the end, which must not count as "anything goes".
    QTest::newRow("empty piece accepts no name") << "clip.avi" << "*.mpg;" << false;
    // An empty piece must not end the walk over the list either: the "*.avi" after it still
    // decides.
    QTest::newRow("empty piece first") << "clip.avi" << ";*.avi" << true;
    QTest::newRow("star alone") << "anything at all" << "*" << true;
    // Found by fuzz_masktest: a null name failed every mask with a "*".
    QTest::newRow("star, null name") << QString() << "*" << true;
    // A null name is treated as one with no letters: "*" accepts it, while ".avi" finds nothing to
    // match.
    QTest::newRow("star and letters, null name") << QString() << "*.avi" << false;
}

void TestIntake::maskTest()
{
    QFETCH(QString, name);
    QFETCH(QString, masks);
    QFETCH(bool, accepted);
    QCOMPARE(MaskTest(name, masks), accepted);
}

void TestIntake::masksFromFilter_data()
{
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QString>("masks");

    // The label has semicolons and extensions of its own. Bars alone separate the fields, so the
    // masks come from the second field and the label plays no part.
    QTest::newRow("as designed")
        << "Compressed video (AVI;MPG;MPEG;VOB;WMV)|*.avi;*.mpg;*.vob;*.mpeg;*.wmv|MPEG files (*.mpg)|*.mpg;*.mpeg|"
           "DVD files (*.vob)|*.vob|AVI files (*.avi)|*.avi|WMV files (*.wmv)|*.wmv|All files (*.*)|*.*"
        << "*.avi;*.mpg;*.vob;*.mpeg;*.wmv";
    QTest::newRow("first entry only") << "Films|*.mkv;*.mp4|All|*.*" << "*.mkv;*.mp4";
    // The pattern counts once a second bar closes it, even with nothing behind that bar. The next
    // row lacks the bar and yields an empty list, although a mask is plainly there.
    QTest::newRow("two bars, nothing after") << "Films|*.mkv|" << "*.mkv";
    QTest::newRow("one bar") << "Films|*.mkv" << "";
    QTest::newRow("no bar") << "*.avi" << "";
    // An empty first pattern stays empty; the search does not move on to the "*.avi" behind it.
    QTest::newRow("empty pattern") << "Films||*.avi" << "";
}

void TestIntake::masksFromFilter()
{
    QFETCH(QString, filter);
    QFETCH(QString, masks);
    QCOMPARE(MaskListFromFilter(filter), masks);
}

// The found column is compared as a list, so a row checks the order of the results as well as
// their presence.
void TestIntake::searchOrder_data()
{
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QStringList>("dropped"); // relative to the test folder
    QTest::addColumn<QStringList>("found");

    QTest::newRow("drop order, not the alphabet")
        << QStringList{"B.avi", "A.avi"} << QStringList{"B.avi", "A.avi"} << QStringList{"B.avi", "A.avi"};
    // Compared with letter case, "C.avi" would come before "b".
    QTest::newRow("a subfolder listed first is searched first")
        << QStringList{"top/C.avi", "top/b/x.mpg", "top/b/deeper/y.vob", "top/d.wmv"} << QStringList{"top"}
        << QStringList{"top/b/deeper/y.vob", "top/b/x.mpg", "top/C.avi", "top/d.wmv"};
    // Listed by their upper-case form: "_" and "[ \\ ] ^ `" come after the letters, digits before.
    QTest::newRow("upper-case order")
        << QStringList{"u/_old/x.mpg", "u/a.avi", "u/[b.avi", "u/\\c.avi", "u/]d.avi", "u/^e.avi", "u/`f.avi",
                       "u/Z.avi", "u/1.avi", "u/~g.avi"}
        << QStringList{"u"}
        << QStringList{"u/1.avi", "u/a.avi", "u/Z.avi", "u/[b.avi", "u/\\c.avi", "u/]d.avi", "u/^e.avi",
                       "u/_old/x.mpg", "u/`f.avi", "u/~g.avi"};
    // Upper-cased, "a" is 0x41 and sorts before "_" at 0x5F. In lower case it is 0x61 and the
    // order would turn round.
    QTest::newRow("a folder starting with _ after a video")
        << QStringList{"o/_old/x.mpg", "o/a.avi"} << QStringList{"o"} << QStringList{"o/a.avi", "o/_old/x.mpg"};
    // Names with a leading dot are searched like others, both files and folders. ".CACHE" sorts
    // before ".SECRET.AVI", so the folder's clip comes first.
    QTest::newRow("hidden entries")
        << QStringList{"h/.secret.avi", "h/.cache/clip.mpg", "h/readme.txt"} << QStringList{"h"}
        << QStringList{"h/.cache/clip.mpg", "h/.secret.avi"};
    QTest::newRow("only videos, whatever their case")
        << QStringList{"m/CLIP.AVI", "m/clip.avi.txt", "m/clip.mpe", "m/notes.txt"} << QStringList{"m"}
        << QStringList{"m/CLIP.AVI"};
    // The masks apply to files dropped by themselves too, not just to what a folder holds.
    QTest::newRow("a text file and a video")
        << QStringList{"t/notes.txt", "t/movie.wmv"} << QStringList{"t/notes.txt", "t/movie.wmv"}
        << QStringList{"t/movie.wmv"};
    // Sorting happens inside folders; the dropped entries keep their own order. "z.avi" stays
    // ahead of the contents of "f", although "f" sorts first.
    QTest::newRow("files and folders mixed")
        << QStringList{"mix/z.avi", "mix/f/a.mpg"} << QStringList{"mix/z.avi", "mix/f"}
        << QStringList{"mix/z.avi", "mix/f/a.mpg"};
    QTest::newRow("no video") << QStringList{"none/a.txt", "none/sub/b.jpg"} << QStringList{"none"} << QStringList{};
    // A path that does not exist is dropped silently, even when, like "gone.avi", its name fits a
    // mask.
    QTest::newRow("a name that is not there") << QStringList{} << QStringList{"gone", "gone.avi"} << QStringList{};
}

void TestIntake::searchOrder()
{
    QFETCH(QStringList, files);
    QFETCH(QStringList, dropped);
    QFETCH(QStringList, found);
    // Created anew for each row, so files of one row cannot turn up in the results of another.
    QTemporaryDir dir;
    makeFiles(dir.path(), files);
    QStringList names;
    for (const QString &d : dropped)
        names << dir.path() + '/' + d;
    QCOMPARE(relativeTo(dir.path(), CollectCandidates(names, kVideoMasks)), found);
}

void TestIntake::onlyRegularFilesAreTaken()
{
    // A named pipe would block whoever opens it and a device never ends; neither is a video.
    QTemporaryDir dir;
    const QString root = dir.path();
    makeFiles(root, {"real.avi"});
    // The "a-" names fit the masks and sort before "real.avi", so the search comes upon them first
    // and has to reject them by kind, not by name.
    QCOMPARE(mkfifo(QFile::encodeName(root + "/a-pipe.avi").constData(), 0600), 0);
    QVERIFY(QFile::link("/dev/zero", root + "/a-device.avi"));
    QVERIFY(QFile::link(root + "/missing", root + "/a-broken-link.avi"));
    // A link is judged by what it leads to. This one reaches a regular file, so it is taken, and
    // it is listed under the link's own path.
    QVERIFY(QFile::link(root + "/real.avi", root + "/a-link.avi"));

    QCOMPARE(relativeTo(root, CollectCandidates({root}, kVideoMasks)), (QStringList{"a-link.avi", "real.avi"}));
    // The same three are refused when dropped directly, where no folder listing has sorted them
    // out beforehand.
    QCOMPARE(CollectCandidates({root + "/a-pipe.avi", root + "/a-device.avi", root + "/a-broken-link.avi"}, kVideoMasks),
             QStringList{});
}

void TestIntake::linkLoopsEnd()
{
    QTemporaryDir dir;
    const QString root = dir.path() + "/loop";
    makeFiles(root, {"a/clip.avi", "b/other.mpg"});
    QVERIFY(QFile::link(root, root + "/a/back-to-top"));   // an ancestor
    QVERIFY(QFile::link(root + "/a", root + "/a/self"));   // itself
    QVERIFY(QFile::link(root + "/a", root + "/b/to-a"));   // a folder already searched
    QVERIFY(QFile::link(root + "/b", root + "/0-to-b"));   // a folder not yet searched: followed

    // Each folder is searched once, under the first path that reaches it.
    const QStringList found = relativeTo(root, CollectCandidates({root}, kVideoMasks));
    // "0-to-b" sorts first, so folder b is searched under that name: "other.mpg", then "to-a",
    // which leads into a and its clip. The links in a lead to folders already entered, and when
    // the search reaches "a" and "b" by their own names, both are done.
    QCOMPARE(found, (QStringList{"0-to-b/other.mpg", "0-to-b/to-a/clip.avi"}));
}

void TestIntake::selfLinkEndsAtOnce()
{
    QTemporaryDir dir;
    const QString root = dir.path() + "/self";
    makeFiles(root, {"clip.avi"});
    // The relative target "." is resolved from the folder that holds the link, so "again" is the
    // root itself and the path could grow by "/again" without end.
    QVERIFY(QFile::link(".", root + "/again"));
    // Run aside: a scan that follows the link forever must fail here, not at the test's watchdog.
    auto scan = std::async(std::launch::async, [root] { return CollectCandidates({root}, kVideoMasks); });
    // qFatal() ends the process. An ordinary test failure would return from here, and the
    // destructor of a future from std::async waits for its task, so an endless scan would hang the
    // test after all.
    if (scan.wait_for(std::chrono::seconds(1)) != std::future_status::ready)
        qFatal("the folder scan did not end within a second on a folder linking to itself");
    QCOMPARE(relativeTo(root, scan.get()), QStringList{"clip.avi"});
}

void TestIntake::transportStreamsBySyncBytes_data()
{
    QTest::addColumn<QByteArray>("head");
    QTest::addColumn<bool>("stream");
    QTest::newRow("188-byte packets") << transportStream(5, 188, 0) << true;
    QTest::newRow("192-byte packets (M2TS)") << transportStream(5, 192, 4) << true;
    // Cut to 386 bytes, the data still has sync bytes at 0, 188 and 376; the last packet being
    // incomplete must not matter.
    QTest::newRow("two packets and a part") << transportStream(3, 188, 0).left(188 * 2 + 10) << true;
    // A single sync byte at the start proves nothing, because no second one confirms the spacing.
    QTest::newRow("one packet only") << transportStream(1, 188, 0) << false;
    // Overwrites the sync byte at 564. Those at 0, 188, 376 and 752 remain, and a single gap is
    // enough to refuse the data.
    QTest::newRow("a lost sync byte") << transportStream(5, 188, 0).replace(188 * 3, 1, "x") << false;
    // Repeated to 1350 bytes, longer than the five-packet streams above, so it is refused for its
    // content and not for being short.
    QTest::newRow("TypeScript source") << QByteArray("import { a } from './b';\nexport const c = a;\n").repeated(30)
                                       << false;
    // "G" is 0x47, the sync byte itself. The first position fits, but the places one packet
    // further on hold "x".
    QTest::newRow("a text starting with G") << QByteArray("G").append(QByteArray(900, 'x')) << false;
    QTest::newRow("empty") << QByteArray() << false;
}

void TestIntake::transportStreamsBySyncBytes()
{
    QFETCH(QByteArray, head);
    QFETCH(bool, stream);
    QCOMPARE(LooksLikeTransportStream(head), stream);
}

void TestIntake::textFilesNamedLikeTransportStreams()
{
    QTemporaryDir dir;
    const QString root = dir.path();
    // The added masks cover extensions that TypeScript sources share with transport streams, so
    // the name alone cannot decide.
    const QString masks = kVideoMasks + ";*.ts;*.mts;*.m2ts";
    writeTestFile(root + "/drop/a_src/index.ts", "export const answer = 42;\n");
    writeTestFile(root + "/drop/a_src/index.d.mts", "export declare const answer: number;\n");
    // "a_src" is searched before "b", so the two text files must be passed over first. The .avi
    // holds nothing but "data" and is still taken: its content is not examined here.
    writeTestFile(root + "/drop/b/b_video.avi", "data");
    QCOMPARE(relativeTo(root, CollectCandidates({root + "/drop"}, masks)), QStringList{"drop/b/b_video.avi"});

    // The upper-case extension checks that the content test is applied whatever the case of the
    // name. In upper-case order "M2TS" comes before "MTS", and "TS" comes last.
    writeTestFile(root + "/real/clip.TS", transportStream(5, 188, 0));
    writeTestFile(root + "/real/clip.m2ts", transportStream(5, 192, 4));
    writeTestFile(root + "/real/clip.mts", transportStream(5, 192, 4));
    QCOMPARE(relativeTo(root, CollectCandidates({root + "/real"}, masks)),
             (QStringList{"real/clip.m2ts", "real/clip.mts", "real/clip.TS"}));
    // Dropped by itself, the text file is no video either.
    QCOMPARE(CollectCandidates({root + "/drop/a_src/index.ts"}, masks), QStringList{});
}

void TestIntake::namesThatAreNotUtf8()
{
    // Every byte sequence comes back as it went in, and valid UTF-8 reads as its text.
    const QList<QByteArray> names{"caf\xE9.avi", "\xFF\xFE", "a\xC3", "\xED\xB2\x80", "\xC0\xAF",
                                  "\xF4\x90\x80\x80", QByteArray("\xD0\xB0\xF0\x9F\x98\x80 ok")};
    // The samples cover a stray byte, a sequence cut short, an encoded surrogate, an overlong form
    // and a code point past U+10FFFF, with valid text last. A decoder that put a replacement
    // character in would lose the bytes needed to open the file.
    for (const QByteArray &bytes : names)
        QCOMPARE(EncodeFileName(DecodeFileName(bytes)), bytes);
    QCOMPARE(DecodeFileName("\xD0\xB0\xF0\x9F\x98\x80 ok"), QString::fromUtf8("\xD0\xB0\xF0\x9F\x98\x80 ok"));
    // The emoji is stored as a surrogate pair, which must not be mistaken for the marks of
    // undecodable bytes.
    QVERIFY(!HasRawBytes(DecodeFileName("\xF0\x9F\x98\x80")));
    QVERIFY(HasRawBytes(DecodeFileName("caf\xE9.avi")));
    // For display, the raw byte 0xE9 is shown as the Latin-1 letter "é". EncodeFileName() is the
    // way back to the bytes on disk, not this text.
    QCOMPARE(DisplayFileName(DecodeFileName("caf\xE9.avi")), QString::fromUtf8("café.avi"));

    QTemporaryDir dir;
    const QByteArray root = QFile::encodeName(dir.path());
    QVERIFY(QDir().mkpath(dir.path() + "/only"));
    QVERIFY(QDir().mkpath(dir.path() + "/two"));
    // In "only" the raw name is the sole candidate. In "two" it sorts before a plain one, so
    // skipping it would show up as a wrong count and a wrong first entry.
    copyToRawName(fixturePath("clip.avi"), root + "/only/caf\xE9.avi");
    copyToRawName(fixturePath("clip.avi"), root + "/two/a_caf\xE9.avi");
    copyToRawName(fixturePath("clip.avi"), root + "/two/b.avi");
    QStringList found = CollectCandidates({dir.path() + "/only"}, kVideoMasks);
    QCOMPARE(found.size(), 1);
    QCOMPARE(EncodeFileName(found.first()), root + "/only/caf\xE9.avi");
    found = CollectCandidates({dir.path() + "/two"}, kVideoMasks);
    QCOMPARE(found.size(), 2);
    QCOMPARE(EncodeFileName(found.first()), root + "/two/a_caf\xE9.avi");
    // The same file given directly, as a decoded name instead of being met in a folder listing.
    found = CollectCandidates({DecodeFileName(root + "/only/caf\xE9.avi")}, kVideoMasks);
    QCOMPARE(found.size(), 1);
    // Qt's own file functions cannot name these files: remove them by their bytes.
    for (const QByteArray &name : {"/only/caf\xE9.avi", "/two/a_caf\xE9.avi"})
        ::unlink((root + name).constData());
}

void TestIntake::unreadableDroppedFileIsTaken()
{
    // A file dropped by itself that cannot be read is still the one to open: the open then says
    // why, as the Open command does. Searched inside a folder, it is passed over.
    QTemporaryDir dir;
    const QString root = dir.path();
    makeFiles(root, {"locked.avi", "in/locked.avi", "in/z.avi"});
    // An empty permission set removes all access, for the owner too.
    for (const QString &f : {root + "/locked.avi", root + "/in/locked.avi"})
        QVERIFY(QFile::setPermissions(f, QFileDevice::Permissions()));
    // One joined string serves both ways of running the search, since the child process below can
    // send it through a pipe.
    const auto search = [&] {
        return relativeTo(root, CollectCandidates({root + "/locked.avi", root + "/in"}, kVideoMasks)).join('|');
    };
    if (geteuid() != 0) {
        QCOMPARE(search(), QString("locked.avi|in/z.avi"));
        return;
    }
    // The superuser reads every file: search as an ordinary user in a child process.
    const auto open = QFileDevice::ReadOwner | QFileDevice::ExeOwner | QFileDevice::ReadOther | QFileDevice::ExeOther;
    // QTemporaryDir makes its folder for the owner alone, so another user could not even enter it.
    // The folders are opened for others to read and enter, while the locked files stay locked.
    for (const QString &folder : {root, root + "/in"})
        QVERIFY(QFile::setPermissions(folder, open | QFileDevice::WriteOwner));
    // The child sends its result back through this pipe. A QCOMPARE in the child would record its
    // outcome in the child's memory, where the parent never sees it.
    int fds[2];
    QCOMPARE(pipe(fds), 0);
    const pid_t child = fork();
    if (child == 0) {
        close(fds[0]);
        // The group goes first: once setuid() has given up root, setgid() to another group would
        // be refused.
        if (setgid(65534) != 0 || setuid(65534) != 0)
            _exit(2);
        const QByteArray found = search().toUtf8();
        // _exit() leaves at once. Returning would destroy the child's copy of the temporary folder
        // object and carry on with the test run in a second process. Code 2 means the user change
        // failed, 3 a short write.
        _exit(write(fds[1], found.constData(), found.size()) == found.size() ? 0 : 3);
    }
    // read() reports the end once no write end is open. If the parent kept its own, the loop below
    // would wait forever.
    close(fds[1]);
    QByteArray found;
    char buffer[256];
    for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;)
        found.append(buffer, n);
    close(fds[0]);
    int status = 0;
    // Waits after the pipe is drained; the other way round, a child blocked on a full pipe would
    // never exit.
    QCOMPARE(waitpid(child, &status, 0), child);
    QVERIFY(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    QCOMPARE(found, QByteArray("locked.avi|in/z.avi"));
}

void TestIntake::unreadableFoldersAndFilesAreSkipped()
{
    QTemporaryDir dir;
    const QString root = dir.path();
    makeFiles(root, {"a/locked/x.avi", "a/z.avi", "b/y.avi", "b/unreadable.avi"});
    // The folder itself is closed, so "x.avi" cannot be reached, yet the search must go on to its
    // sibling "z.avi".
    QVERIFY(QFile::setPermissions(root + "/a/locked", QFileDevice::Permissions()));
    QVERIFY(QFile::setPermissions(root + "/b/unreadable.avi", QFileDevice::Permissions()));
    if (geteuid() != 0) {
        QCOMPARE(relativeTo(root, CollectCandidates({root}, kVideoMasks)), (QStringList{"a/z.avi", "b/y.avi"}));
        return;
    }
    // The superuser reads every folder: search as an ordinary user in a child process.
    const auto open = QFileDevice::ReadOwner | QFileDevice::ExeOwner | QFileDevice::ReadOther | QFileDevice::ExeOther;
    // "a/locked" is left out on purpose, so it stays closed to the child's user.
    for (const QString &folder : {root, root + "/a", root + "/b"})
        QVERIFY(QFile::setPermissions(folder, open | QFileDevice::WriteOwner));
    int fds[2];
    QCOMPARE(pipe(fds), 0);
    const pid_t child = fork();
    // Same scheme as in unreadableDroppedFileIsTaken(): drop root, search, send the joined list,
    // and report through the exit code.
    if (child == 0) {
        close(fds[0]);
        if (setgid(65534) != 0 || setuid(65534) != 0)
            _exit(2);
        const QByteArray found = relativeTo(root, CollectCandidates({root}, kVideoMasks)).join('|').toUtf8();
        _exit(write(fds[1], found.constData(), found.size()) == found.size() ? 0 : 3);
    }
    close(fds[1]);
    QByteArray found;
    char buffer[256];
    for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;)
        found.append(buffer, n);
    close(fds[0]);
    int status = 0;
    QCOMPARE(waitpid(child, &status, 0), child);
    QVERIFY(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    QCOMPARE(found, QByteArray("a/z.avi|b/y.avi"));
}

void TestIntake::droppedOnTheWindow()
{
    const QString root = tmp_->path() + "/window";
    QVERIFY(QDir().mkpath(root + "/folder/sub"));
    QVERIFY(QFile::copy(fixturePath("clip.avi"), root + "/B.avi"));
    QVERIFY(QFile::copy(fixturePath("mjpeg.avi"), root + "/A.avi"));
    // One file combines several hurdles: two folders down, a leading dot, a space and an
    // upper-case extension.
    QVERIFY(QFile::copy(fixturePath("clip.mpg"), root + "/folder/sub/.hidden clip.MPG"));
    makeFiles(root, {"notes.txt", "folder/notes.txt"});

    TForm_Tessarine w;
    // Must come before show(), so that no first-start dialog stands in the way.
    Settings.FirstStart = false;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));

    // on is the widget that receives the events, which may be a child of the window; opens is
    // relative to root.
    struct Case {
        const char *what;
        QStringList dropped;
        QWidget *on;
        QString opens;
    };
    const QList<Case> cases{
        {"drop order counts", {root + "/B.avi", root + "/A.avi"}, &w, "B.avi"},
        {"a text file and a video", {root + "/notes.txt", root + "/A.avi"}, &w, "A.avi"},
        {"a hidden video deep in a folder", {root + "/folder"}, w.ImageEnView1, "folder/sub/.hidden clip.MPG"},
        // A field that takes text drops must not keep a dropped file from the window.
        {"dropped on a field", {root + "/B.avi"}, w.TrackBarZoom->findChild<QLineEdit *>(), "B.avi"},
    };
    for (const Case &c : cases) {
        // Without this, the name left by the previous case could satisfy the wait below before the
        // new drop is handled; the first and last cases both open "B.avi".
        w.OpenImageEnDialog1->FileName.clear();
        dropOn(c.on, c.dropped);
        const QString expected = root + '/' + c.opens;
        // Polls while events are processed, because the drop is handled from the queue after
        // dropOn() has returned.
        QTRY_COMPARE(w.OpenImageEnDialog1->FileName, expected);
        // The cases are not table rows, so the case's own text is passed along to tell which one
        // failed.
        QVERIFY2(w.VideoOpened && w.DShow->GraphCreated(), c.what);
        QCOMPARE(w.windowTitle(), "Tessarine 1.0.0.0 :: " + QFileInfo(expected).fileName());
        // The field must not have taken the path as text, even in the case where the file was
        // dropped right on it.
        QCOMPARE(w.TrackBarZoom->text(), QString("100"));
    }
}

void TestIntake::dropWithoutVideoChangesNothing()
{
    const QString root = tmp_->path() + "/novideo";
    makeFiles(root, {"folder/a.txt", "folder/sub/b.jpg", "c.doc"});
    QVERIFY(QFile::copy(fixturePath("clip.avi"), root + "/playing.avi"));

    TForm_Tessarine w;
    Settings.FirstStart = false;
    w.show();
    // Calls the handler directly, past the event queue, so the video is already open when the next
    // line looks.
    w.JvDropTarget1DragDrop({root + "/playing.avi"});
    QVERIFY(w.DShow->GraphCreated());
    const QString title = w.windowTitle();

    dropOn(&w, {root + "/folder", root + "/c.doc"});
    // Nothing is meant to change, so there is no condition to poll for; a fixed wait gives the
    // queued drop time to do harm.
    QTest::qWait(100); // the drop is handled from the event queue
    QCOMPARE(w.windowTitle(), title);
    QCOMPARE(w.OpenImageEnDialog1->FileName, root + "/playing.avi");
    QVERIFY(w.DShow->GraphCreated()); // not closed either
}

void TestIntake::masksFollowTheOpenDialogsFilter()
{
    const QString root = tmp_->path() + "/filter";
    QVERIFY(QDir().mkpath(root));
    QVERIFY(QFile::copy(fixturePath("clip.avi"), root + "/a.avi"));
    QVERIFY(QFile::copy(fixturePath("clip.mpg"), root + "/b.mpg"));

    TForm_Tessarine w;
    Settings.FirstStart = false;
    w.show();
    // A language file may have put another filter in; every drop reads the current one.
    w.OpenImageEnDialog1->Filter = "Nur MPEG|*.MPG|Alle|*.*";
    // "a.avi" sorts first and would win under the default masks. That "b.mpg" opens shows the new
    // filter is in force, and that its "*.MPG" ignores case.
    w.JvDropTarget1DragDrop({root});
    QCOMPARE(w.OpenImageEnDialog1->FileName, root + "/b.mpg");

    // With a single bar there is no closed pattern, so the mask list is empty and accepts nothing,
    // although "*.*" looks as if it took everything.
    w.OpenImageEnDialog1->Filter = "Alles|*.*";
    w.OpenImageEnDialog1->FileName.clear();
    w.JvDropTarget1DragDrop({root, root + "/a.avi"});
    // Neither the folder nor the file dropped by name gets through. The cleared name stays empty
    // and the title still shows the earlier video.
    QVERIFY(w.OpenImageEnDialog1->FileName.isEmpty());
    QCOMPARE(w.windowTitle(), QString("Tessarine 1.0.0.0 :: b.mpg"));
}

void TestIntake::droppedNamesThatAreNotUtf8Open()
{
    QTemporaryDir dir;
    const QByteArray root = QFile::encodeName(dir.path());
    QVERIFY(QDir().mkpath(dir.path() + "/only"));
    copyToRawName(fixturePath("clip.avi"), root + "/only/caf\xE9.avi");
    copyToRawName(fixturePath("mjpeg.avi"), root + "/alone\xE9.avi");

    TForm_Tessarine w;
    Settings.FirstStart = false;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    // Pairs of what is dropped and what should open, both as bytes: first a folder that holds such
    // a file, then such a file itself.
    const QList<QPair<QByteArray, QByteArray>> cases{{root + "/only", root + "/only/caf\xE9.avi"},
                                                     {root + "/alone\xE9.avi", root + "/alone\xE9.avi"}};
    for (const auto &[dropped, opens] : cases) {
        w.OpenImageEnDialog1->FileName.clear();
        dropRawOn(&w, {dropped});
        // Compared as bytes, since the name must lead back to exactly the file on disk and not
        // merely look the same.
        QTRY_COMPARE(EncodeFileName(w.OpenImageEnDialog1->FileName), opens);
        QVERIFY(w.VideoOpened && w.DShow->GraphCreated());
        QVERIFY(!w.MediaPlayerMode);
    }
    // The title of the last case shows the raw byte 0xE9 as "é", readable text in place of the
    // internal form of the name.
    QCOMPARE(w.windowTitle(), QString::fromUtf8("Tessarine 1.0.0.0 :: alone\u00E9.avi"));
    // Qt's own file functions cannot name these files: remove them by their bytes.
    for (const QByteArray &name : {"/only/caf\xE9.avi", "/alone\xE9.avi"})
        ::unlink((root + name).constData());
}

// Supplies main() with the application object that the real windows above need before they can be
// created.
QTEST_MAIN(TestIntake)
#include "tst_intake.moc"
