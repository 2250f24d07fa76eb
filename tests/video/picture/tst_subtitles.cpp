// The subtitle engine on its own: which files belong to a video, which encodings are read, what a
// track holds once loaded, which frames show a line, and how the lines look next to ffmpeg's own
// drawing of them (its subtitles filter with the same libass; its overlay filter for bitmaps),
// both laid over the same decoded frame.
#include "platform/video/picture/subtitles/SubtitleCatalog.h"
#include "platform/video/picture/subtitles/SubtitleRenderer.h"
#include "platform/video/picture/subtitles/SubtitleText.h"
#include "platform/video/picture/subtitles/SubtitleTrack.h"
#include "LineDifference.h"
#include "TestEnv.h"
#include "TestFiles.h"

extern "C" {
#include <libavutil/log.h>
}

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>

namespace {

// An empty name gives the fixture folder itself, which the fontsdir filter option below relies on.
QString subtitleFixture(const QString &name)
{
    return fixturePath("subtitles/" + name);
}

constexpr qint64 kMs = 10000; // 100-nanosecond units per millisecond

// Returns null when loading fails, after printing the message and its detail. QVERIFY cannot be
// used in a function that returns a value, so each caller has to check the pointer before using
// it.
std::shared_ptr<const SubtitleTrack> load(const SubtitleCatalog &catalog, const SubtitleChoice &choice)
{
    QString error, detail;
    auto track = SubtitleTrack::Load(catalog, choice, error, detail);
    if (!track)
        qWarning() << "load failed:" << error << detail;
    return track;
}

// The number is the stream's index in the container, not its place in the catalog's list: in
// styled.mkv the first subtitle track is stream 1.
SubtitleChoice streamChoice(int stream)
{
    return {SubtitleChoice::Kind::Stream, stream, {}};
}
// The path need not be one the catalog found: some tests pass files from a temporary folder
// together with the catalog of an unrelated video.
SubtitleChoice fileChoice(const QString &path)
{
    return {SubtitleChoice::Kind::File, -1, path};
}

} // namespace

// Qt Test runs the private slots in the order declared, and a slot ending in _data fills the table
// whose rows its namesake then runs through one by one. A test gets its values with QFETCH under
// exactly the column names and types declared there.
class TestSubtitles : public QObject {
    Q_OBJECT
private slots:
    // As the program does: probing a file with font attachments is chatty.
    void initTestCase() { av_log_set_level(AV_LOG_FATAL); }
    void encodings_data();
    void encodings();
    void filesBesideTheVideo();
    void catalogAndPreferredTrack_data();
    void catalogAndPreferredTrack();
    void textTracksLoad_data();
    void textTracksLoad();
    void cyrillicFileIsGuessedAndRead();
    void lineShowsOnItsFramesOnly_data();
    void lineShowsOnItsFramesOnly();
    void textDrawnAsFfmpegDrawsIt_data();
    void textDrawnAsFfmpegDrawsIt();
    void bitmapDrawnAsFfmpegOverlaysIt_data();
    void bitmapDrawnAsFfmpegOverlaysIt();
    void bitmapKeepsItsShapeOnAReshapedPicture();
    void vobsubPairBesideTheVideo();
    void badFilesGiveAMessage_data();
    void badFilesGiveAMessage();
    void overlongLineIsLeftOut();

private:
    TestEnv env_;
    // Shared by the tests that compare with ffmpeg's pictures, and removed with the test object.
    // Tests that search a folder, or that need a file to be absent, make their own folder, so
    // files left here cannot change their result.
    QTemporaryDir tmp_;
};

// Every row here expects the encoding to be known rather than guessed; the guess is tested with
// the Cyrillic file further down.
void TestSubtitles::encodings_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("encoding");
    QTest::addColumn<bool>("guessed");
    const QString russian = QString::fromUtf8("Привет, мир! Как дела? Всё хорошо, спасибо.");
    // utf16() gives the string's units in the machine's own byte order, so these are little-endian
    // bytes on a little-endian machine. size() counts 16-bit units, hence the doubling.
    const QByteArray utf16le = QByteArray("\xFF\xFE", 2) +
                               QByteArray(reinterpret_cast<const char *>(russian.utf16()), russian.size() * 2);
    QByteArray utf16be("\xFE\xFF", 2);
    // The high byte goes first: U+041F, the first letter, becomes 04 1F here and 1F 04 in the
    // little-endian row. The comma makes both appends one statement, so both belong to the loop.
    for (QChar c : russian)
        utf16be += char(c.unicode() >> 8), utf16be += char(c.unicode() & 0xFF);
    QTest::newRow("utf-8") << russian.toUtf8() << russian << "UTF-8" << false;
    QTest::newRow("utf-8 with mark") << QByteArray("\xEF\xBB\xBF") + russian.toUtf8() << russian << "UTF-8" << false;
    QTest::newRow("utf-16le with mark") << utf16le << russian << "UTF-16LE" << false;
    QTest::newRow("utf-16be with mark") << utf16be << russian << "UTF-16BE" << false;
    // NUL bytes mean nothing in any subtitle format.
    QTest::newRow("nul dropped") << QByteArray("a\0b", 3) << "ab" << "UTF-8" << false;
}

void TestSubtitles::encodings()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    QFETCH(QString, encoding);
    QFETCH(bool, guessed);
    const SubtitleText decoded = DecodeSubtitleText(bytes);
    // The decoder returns UTF-8 bytes whatever it was given, so one comparison serves all the
    // source encodings.
    QCOMPARE(QString::fromUtf8(decoded.utf8), text);
    QCOMPARE(decoded.encoding, encoding);
    QCOMPARE(decoded.guessed, guessed);
}

// Files are matched by name alone, as each holds just an "x". Seven of the twelve are expected:
// case is ignored in both the name and the extension, while the video itself, the .txt, Film2
// (same beginning, but no dot after "Film") and Other are passed over. Film.sub is not listed on
// its own beside its .idx.
void TestSubtitles::filesBesideTheVideo()
{
    QTemporaryDir dir;
    const QString d = dir.path() + "/";
    for (const char *name : {"Film.mkv", "Film.srt", "film.en.srt", "Film.ru.ASS", "Film.ru.forced.ass", "Film.vtt",
                             "Film.idx", "Film.sub", "Film.txt", "Film2.srt", "Other.srt", "Film.mkv.srt"})
        writeTestFile(d + name, "x");
    QDir().mkpath(d + "Film.de.srt"); // a folder is no file
    QStringList found;
    // Name and part are joined into one string, so a single comparison checks the order, the files
    // and the parts. The part is what stands between the video's base name and the extension:
    // "ru.forced" for Film.ru.forced.ass.
    for (const SubtitleFile &f : FindSubtitleFiles(d + "Film.mkv"))
        found << QFileInfo(f.path).fileName() + "|" + f.part;
    // Without a part first (by extension: srt ass ssa vtt idx), then by part.
    QCOMPARE(found, QStringList({"Film.srt|", "Film.vtt|", "Film.idx|", "film.en.srt|en", "Film.mkv.srt|mkv",
                                 "Film.ru.ASS|ru", "Film.ru.forced.ass|ru.forced"}));
    // The language is picked out of the part even with another word after it, while "forced" alone
    // must not be taken for a language.
    QCOMPARE(LanguageOfPart("ru.forced"), QString("ru"));
    QCOMPARE(LanguageOfPart("forced"), QString());
}

void TestSubtitles::catalogAndPreferredTrack_data()
{
    QTest::addColumn<QString>("languages");
    QTest::addColumn<int>("stream"); // -1: none, -2: the file
    // With no languages set the choice falls to the stream flagged as default, here the English
    // one.
    QTest::newRow("none set: the default track") << "" << 1;
    QTest::newRow("ru matches rus") << "ru" << 2;
    // Nothing is in German, so the search moves on to eng and stops there, although ru would match
    // too. The space after the comma must not matter.
    QTest::newRow("first in the order that exists") << "de, eng,ru" << 1;
    // A list that matches nothing turns subtitles off; it does not fall back to the default track
    // as an empty list does.
    QTest::newRow("nothing matches: off") << "de" << -1;
    // French is skipped, then ru finds stream 2, before the uk file is considered.
    QTest::newRow("a stream before a file") << "fr,ru,uk" << 2;
    QTest::newRow("a language only a file has") << "uk" << -2;
}

void TestSubtitles::catalogAndPreferredTrack()
{
    QFETCH(QString, languages);
    QFETCH(int, stream);
    QTemporaryDir dir;
    const QString video = dir.path() + "/film.mkv";
    // The clip is copied so that a subtitle file can be put beside it without changing what the
    // other tests find in the fixture folder.
    QVERIFY(QFile::copy(subtitleFixture("styled.mkv"), video));
    writeTestFile(dir.path() + "/film.uk.srt", "1\n00:00:01,000 --> 00:00:02,000\nx\n");
    const SubtitleCatalog catalog = ReadSubtitleCatalog(video);
    QVERIFY(catalog.opened);
    QCOMPARE(catalog.videoSize, QSize(320, 240));
    QCOMPARE(catalog.streams.size(), size_t(2));
    // The first subtitle entry has position 0 in the list but stream number 1, and it is the
    // stream number that a choice carries.
    QCOMPARE(catalog.streams[0].stream, 1);
    QCOMPARE(catalog.streams[0].language, QString("eng"));
    QCOMPARE(catalog.streams[0].title, QString("Styled"));
    QVERIFY(catalog.streams[0].isDefault);
    QVERIFY(!catalog.streams[0].bitmap);
    QCOMPARE(catalog.streams[1].language, QString("rus"));
    QCOMPARE(catalog.streams[1].title, QString("SDH"));
    QVERIFY(!catalog.streams[1].isDefault);
    QCOMPARE(catalog.files.size(), size_t(1));

    const SubtitleChoice choice = PreferredSubtitles(catalog, languages);
    // The two negative values are markers used by this table only. They are handled first, so that
    // neither is compared with a real stream number.
    if (stream == -1) {
        QCOMPARE(choice.kind, SubtitleChoice::Kind::None);
    } else if (stream == -2) {
        QCOMPARE(choice.kind, SubtitleChoice::Kind::File);
        QCOMPARE(choice.file, catalog.files[0].path);
    } else {
        QCOMPARE(choice.kind, SubtitleChoice::Kind::Stream);
        QCOMPARE(choice.stream, stream);
    }
}

void TestSubtitles::textTracksLoad_data()
{
    QTest::addColumn<QString>("video");
    QTest::addColumn<int>("stream");
    QTest::addColumn<QStringList>("lines"); // start ms|end ms|text
    // The last two lines overlap from 2000 to 2800 ms and must stay separate entries. The text is
    // expected plain, with a row break as a newline.
    QTest::newRow("ass in matroska") << "styled.mkv" << 1
                                     << QStringList{"400|1200|First line here\nsecond row", "1600|2800|Positioned",
                                                    "2000|2800|Both styles at once"};
    // Shared by two rows: the SubRip stream in Matroska and the mov_text stream in MP4 must load
    // as the same lines.
    const QStringList subrip{"400|1200|SubRip line one", "2000|3000|Italic line two"};
    QTest::newRow("subrip in matroska") << "styled.mkv" << 2 << subrip;
    QTest::newRow("mov_text in mp4") << "movtext.mp4" << 1 << subrip;
}

void TestSubtitles::textTracksLoad()
{
    QFETCH(QString, video);
    QFETCH(int, stream);
    QFETCH(QStringList, lines);
    const SubtitleCatalog catalog = ReadSubtitleCatalog(subtitleFixture(video));
    const auto track = load(catalog, streamChoice(stream));
    QVERIFY(track);
    QVERIFY(!track->bitmap());
    QStringList got;
    // Integer division turns 100-nanosecond units into whole milliseconds, 4,000,000 into 400, so
    // a difference below a millisecond would not show here.
    for (const SubtitleLine &line : track->lines())
        got << QString("%1|%2|%3").arg(line.start / kMs).arg(line.end / kMs).arg(line.text);
    QCOMPARE(got, lines);
    QVERIFY(track->guessedEncoding().isEmpty());
}

void TestSubtitles::cyrillicFileIsGuessedAndRead()
{
    const QString video = subtitleFixture("cyrillic.mp4");
    const SubtitleCatalog catalog = ReadSubtitleCatalog(video);
    QCOMPARE(catalog.files.size(), size_t(1));
    const auto track = load(catalog, fileChoice(catalog.files[0].path));
    QVERIFY(track);
    QCOMPARE(track->guessedEncoding(), QString("WINDOWS-1251"));
    QCOMPARE(track->lines().size(), size_t(2));
    // Checks the guess by its result: the same bytes read in another Cyrillic code page would give
    // different letters.
    QCOMPARE(track->lines()[0].text, QString::fromUtf8("Съешь же ещё этих мягких булок"));
    QCOMPARE(track->lines()[1].start, 2000 * kMs);
}

// A line includes its start and excludes its end. The rows probe one unit (100 ns) before a
// boundary and the boundary itself, where a wrong comparison would show.
void TestSubtitles::lineShowsOnItsFramesOnly_data()
{
    QTest::addColumn<QString>("video");
    QTest::addColumn<int>("stream");
    QTest::addColumn<qint64>("time"); // 100 ns
    QTest::addColumn<bool>("shown");
    // ASS: 0.40 to 1.20 s, then nothing until 1.60 s.
    QTest::newRow("text: a hair before the start") << "styled.mkv" << 1 << 400 * kMs - 1 << false;
    QTest::newRow("text: at the start") << "styled.mkv" << 1 << 400 * kMs << true;
    // Frames last 40 ms, so the one at 1160 ms runs up to the line's end at 1200 ms and is the
    // last to show it.
    QTest::newRow("text: the last frame inside") << "styled.mkv" << 1 << 1160 * kMs << true;
    QTest::newRow("text: a frame starting at the end") << "styled.mkv" << 1 << 1200 * kMs << false;
    // Bitmaps: 0.5 to 1.5 s; 2.0 s without an end, until line 3 at 2.6 s; line 3 to 3.2 s. A DVD
    // packet counts its end in steps of 1024/90000 s, so its line 1 ends at 1.489 s.
    for (const char *codec : {"dvdsub", "dvbsub"}) {
        const QString v = QString(codec) + ".mkv";
        const qint64 end = (QString(codec) == "dvdsub" ? 1489 : 1500) * kMs;
        QTest::addRow("%s: a hair before the start", codec) << v << 1 << 500 * kMs - 1 << false;
        QTest::addRow("%s: at the start", codec) << v << 1 << 500 * kMs << true;
        QTest::addRow("%s: a hair before the end", codec) << v << 1 << end - 1 << true;
        QTest::addRow("%s: a frame starting at the end", codec) << v << 1 << end << false;
        QTest::addRow("%s: open line before the next", codec) << v << 1 << 2560 * kMs << true;
        QTest::addRow("%s: after its own end", codec) << v << 1 << 3200 * kMs << false;
    }
}

void TestSubtitles::lineShowsOnItsFramesOnly()
{
    QFETCH(QString, video);
    QFETCH(int, stream);
    QFETCH(qint64, time);
    QFETCH(bool, shown);
    const auto track = load(ReadSubtitleCatalog(subtitleFixture(video)), streamChoice(stream));
    QVERIFY(track);
    // Each row gets a new renderer, so no result can depend on a time drawn earlier.
    SubtitleRenderer renderer(track);
    const SubtitleOverlay overlay = renderer.render(time, QSize(320, 240));
    QCOMPARE(!overlay.isEmpty(), shown);
}

void TestSubtitles::textDrawnAsFfmpegDrawsIt_data()
{
    QTest::addColumn<QString>("video");
    QTest::addColumn<int>("stream");
    QTest::addColumn<int>("frame");
    QTest::addColumn<QString>("filter");
    QTest::addColumn<double>("limit");
    // ffmpeg's subtitles filter places glyph edges a fraction of a pixel apart from libass
    // reading the script itself (its ass filter), which ours matches within rounding; a line a
    // pixel off, in another font or at another size differs by 30 and more.
    const QString script = QString(TESSARINE_SOURCE_DIR) + "/tests/fixtures/subtitles/styles.ass";
    // %1 stands for the clip's path. The filter's si counts subtitle streams only, so si=0 is
    // container stream 1 and si=1 is stream 2. Frame 20 is at 800 ms, inside the line from 400 to
    // 1200.
    QTest::newRow("ass: two rows, italics") << "styled.mkv" << 1 << 20 << "subtitles=%1:si=0" << 10.0;
    QTest::newRow("ass: as libass reads the script") << "styled.mkv" << 1 << 20 << "ass=" + script << 1.0;
    // The positioned line in the attached font, and a line of the other style beside it.
    QTest::newRow("ass: two styles, attached font, \\pos") << "styled.mkv" << 1 << 60 << "subtitles=%1:si=0" << 10.0;
    // A bare script does not bring the font attached to the Matroska file, so the filter is
    // pointed at the fixture folder for it. Frame 60 is at 2400 ms, where both lines are showing.
    QTest::newRow("ass: the same from the script")
        << "styled.mkv" << 1 << 60 << "ass=" + script + ":fontsdir=" + subtitleFixture("") << 1.0;
    QTest::newRow("subrip") << "styled.mkv" << 2 << 60 << "subtitles=%1:si=1" << 10.0;
    QTest::newRow("mov_text") << "movtext.mp4" << 1 << 20 << "subtitles=%1" << 10.0;
}

void TestSubtitles::textDrawnAsFfmpegDrawsIt()
{
    QFETCH(QString, video);
    QFETCH(int, stream);
    QFETCH(int, frame);
    QFETCH(QString, filter);
    QFETCH(double, limit);
    const QString path = subtitleFixture(video);
    // The frame without subtitles is both the ground our text is drawn on and the third input of
    // the comparison, so both pictures start from the same decoded pixels.
    const QImage clean = ffmpegFrame(path, frame, {}, tmp_.path());
    // The rows that name the script have no %1, and calling arg() on them would make Qt print a
    // warning about a missing argument.
    const QImage reference = ffmpegFrame(path, frame, filter.contains("%1") ? filter.arg(path) : filter, tmp_.path());
    QVERIFY(!clean.isNull() && !reference.isNull());
    const auto track = load(ReadSubtitleCatalog(path), streamChoice(stream));
    QVERIFY(track);
    SubtitleRenderer renderer(track);
    QImage ours = clean;
    // The clips run at 25 frames a second, 40 ms each: frame 20 becomes 800 ms, or 8,000,000
    // units.
    renderer.render(frame * 40 * kMs, ours.size()).drawOnto(ours);
    const LineDifference d = differenceOnLines(ours, reference, clean);
    // The pixel count has to be checked along with the mean, as a comparison that found hardly any
    // pixels could have a low mean without proving anything.
    QVERIFY2(d.pixels > 300 && d.mean < limit, qPrintable(d.describe()));
}

void TestSubtitles::bitmapDrawnAsFfmpegOverlaysIt_data()
{
    QTest::addColumn<QString>("video");
    QTest::addColumn<int>("frame");
    for (const char *codec : {"dvdsub", "dvbsub"}) {
        QTest::addRow("%s line 1", codec) << QString(codec) + ".mkv" << 25;
        QTest::addRow("%s line 3", codec) << QString(codec) + ".mkv" << 70;
    }
}

void TestSubtitles::bitmapDrawnAsFfmpegOverlaysIt()
{
    QFETCH(QString, video);
    QFETCH(int, frame);
    const QString path = subtitleFixture(video);
    const QImage clean = ffmpegFrame(path, frame, {}, tmp_.path());
    // The name holds the clip and the frame, so the rows do not overwrite each other's picture in
    // the shared folder.
    const QString out = tmp_.path() + QString("/overlay-%1-%2.png").arg(video).arg(frame);
    // The video is turned to RGB before the overlay, so the blending happens in RGB as in our
    // picture. The frame is selected after the overlay, which has to see the streams from the
    // start to have the right bitmap up. The backslash keeps the comma inside eq() from ending the
    // filter, and passthrough keeps frames from being repeated or dropped to even out the timing.
    QVERIFY(runFfmpeg({"-i", path, "-filter_complex",
                       QString("[0:v]format=rgb24[v];[v][0:s]overlay=format=rgb,format=rgb24,select=eq(n\\,%1)").arg(frame),
                       "-frames:v", "1", "-fps_mode", "passthrough", out}));
    const QImage reference = QImage(out).convertToFormat(QImage::Format_RGB888);
    const auto track = load(ReadSubtitleCatalog(path), streamChoice(1));
    QVERIFY(track && track->bitmap());
    SubtitleRenderer renderer(track);
    QImage ours = clean;
    renderer.render(frame * 40 * kMs, ours.size()).drawOnto(ours);
    const LineDifference d = differenceOnLines(ours, reference, clean);
    // The limit is far tighter than for most text rows: no glyphs are rasterised here, both sides
    // lay the same bitmap over the same frame, and little but rounding can differ.
    QVERIFY2(d.pixels > 1000 && d.mean < 2, qPrintable(d.describe()));
}

void TestSubtitles::bitmapKeepsItsShapeOnAReshapedPicture()
{
    // Line 1: 160 x 30 at (80, 190) on the 320 x 240 canvas. On a picture squeezed to 320 x 120 it
    // keeps its height and its centre moves with the picture.
    const auto track = load(ReadSubtitleCatalog(subtitleFixture("dvdsub.mkv")), streamChoice(1));
    QVERIFY(track);
    SubtitleRenderer renderer(track);
    // The second argument is the size of the picture drawn on, the third the shape it will be
    // shown in. Here they differ by half in height only.
    const SubtitleOverlay overlay = renderer.render(1000 * kMs, QSize(320, 120), QSize(320, 240));
    QCOMPARE(overlay.canvas, QSize(320, 120));
    QCOMPARE(overlay.pieces.size(), size_t(1));
    const SubtitleOverlay::Piece &piece = overlay.pieces[0];
    QCOMPARE(piece.image.size(), QSize(160, 30));
    // The centre lies at 190 + 15 = 205 on the canvas and moves to 102.5. Taking off half the
    // unchanged height gives 87.5, which rounds to 88. The width is not squeezed, so x stays 80.
    QCOMPARE(piece.at, QPoint(80, qRound((190 + 15) / 2.0 - 15)));
}

void TestSubtitles::vobsubPairBesideTheVideo()
{
    // The .idx beside the clip names the .sub's packs: the same pictures at the same times as
    // the DVD track in Matroska they were copied from.
    const SubtitleCatalog catalog = ReadSubtitleCatalog(subtitleFixture("vobsub.mp4"));
    QCOMPARE(catalog.files.size(), size_t(1));
    QCOMPARE(QFileInfo(catalog.files[0].path).fileName(), QString("vobsub.idx"));
    const auto pair = load(catalog, fileChoice(catalog.files[0].path));
    const auto matroska = load(ReadSubtitleCatalog(subtitleFixture("dvdsub.mkv")), streamChoice(1));
    QVERIFY(pair && matroska && pair->bitmap());
    QCOMPARE(pair->lines().size(), size_t(3));
    SubtitleRenderer a(pair), b(matroska);
    // One time inside each line: 1000 ms in the first, 2300 in the second, which stays open until
    // 2600, and 2900 in the third.
    for (const qint64 ms : {1000, 2300, 2900}) {
        const SubtitleOverlay fromPair = a.render(ms * kMs, QSize(320, 240));
        const SubtitleOverlay fromMatroska = b.render(ms * kMs, QSize(320, 240));
        // Comes before the comparison with Matroska so that two empty overlays do not pass as
        // equal, and so that pieces[0] exists below.
        QCOMPARE(fromPair.pieces.size(), size_t(1));
        QCOMPARE(fromPair.pieces.size(), fromMatroska.pieces.size());
        QCOMPARE(fromPair.pieces[0].at, fromMatroska.pieces[0].at);
        QCOMPARE(fromPair.pieces[0].image, fromMatroska.pieces[0].image);
    }
}

// The message and the path are expected apart, which is why each text ends without naming the
// file. Rows with no bytes either leave the path missing or have something special made there by
// the test.
void TestSubtitles::badFilesGiveAMessage_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes"); // empty: made by the test
    QTest::addColumn<QString>("error");
    QTest::newRow("missing") << "gone.srt" << QByteArray() << "The subtitle file does not exist:";
    // The .idx exists and starts as such a file does, so what is reported must be the absent
    // pair.sub and not the .idx itself.
    QTest::newRow("idx without its sub") << "pair.idx" << QByteArray("# VobSub index file, v7\nsize: 720x480\n")
                                         << "The .sub file of this VobSub pair is missing:";
    QTest::newRow("binary bytes") << "noise.srt" << QByteArray(4096, '\x9c') << "There are no subtitle lines in";
    QTest::newRow("a folder") << "folder.srt" << QByteArray() << "The subtitle file cannot be read:";
    QTest::newRow("too large") << "large.srt" << QByteArray() << "The subtitle file is too large:";
    // The content is valid SubRip, so the extension alone must be the reason for the refusal.
    QTest::newRow("unknown extension") << "lines.txt" << QByteArray("1\n00:00:01,000 --> 00:00:02,000\nx\n")
                                       << "This subtitle format cannot be read:";
}

void TestSubtitles::badFilesGiveAMessage()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, error);
    QTemporaryDir dir;
    const QString path = dir.path() + "/" + name;
    if (!bytes.isEmpty())
        writeTestFile(path, bytes);
    if (name == "folder.srt")
        QDir().mkpath(path);
    if (name == "large.srt") {
        // The file is closed when f goes out of scope at the end of this block, before it is
        // loaded.
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        QVERIFY(f.resize(100ll * 1024 * 1024)); // sparse: nothing is written
    }
    // Load needs a catalog, but the file under test does not belong to this video. Load is called
    // directly, not through the helper above, because the messages are what is being tested.
    const SubtitleCatalog catalog = ReadSubtitleCatalog(subtitleFixture("cyrillic.mp4"));
    QString message, detail;
    QVERIFY(!SubtitleTrack::Load(catalog, fileChoice(path), message, detail));
    QCOMPARE(message, error);
    QCOMPARE(detail, path);
}

void TestSubtitles::overlongLineIsLeftOut()
{
    // Times out of order are put in order; a line of 100 KB is left out, the others stay.
    QTemporaryDir dir;
    const QString path = dir.path() + "/film.srt";
    // The cues are numbered 2, 1, 3 in the file, and the first two are out of time order, so the
    // result must follow the times and not the order of reading. The third has a valid time and
    // 102,400 characters of text, so only its length can exclude it.
    writeTestFile(path, "2\n00:00:02,000 --> 00:00:03,000\nSecond\n\n1\n00:00:00,500 --> 00:00:01,000\nFirst\n\n"
                        "3\n00:00:03,000 --> 00:00:03,500\n" + QByteArray(100 * 1024, 'x') + "\n");
    const auto track = load(ReadSubtitleCatalog(subtitleFixture("cyrillic.mp4")), fileChoice(path));
    QVERIFY(track);
    QCOMPARE(track->lines().size(), size_t(2));
    QCOMPARE(track->lines()[0].text, QString("First"));
    QCOMPARE(track->lines()[1].text, QString("Second"));
    // The line left out is counted, not lost silently: three cues in the file, two kept, one
    // dropped.
    QCOMPARE(track->droppedLines(), 1);
}

// This main makes a QCoreApplication, so the tests run without a display. That is enough because
// all pictures here are QImages, which need no window system.
QTEST_GUILESS_MAIN(TestSubtitles)
#include "tst_subtitles.moc"
