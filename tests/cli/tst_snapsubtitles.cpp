// tessarine-snap with subtitles: the frame with its lines as ffmpeg draws them on the same frame
// (its subtitles filter; overlay for bitmap tracks), lines only on the frames of their interval,
// lines drawn after the flips and the reshaping, one picture per line with --each-subtitle, and
// clear refusals. Driven in-process through RunSnap on the subtitle fixtures.
#include "support/LineDifference.h"
#include "support/SnapRun.h"
#include "support/TestEnv.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

namespace {

QString subtitleFixture(const QString &name)
{
    return fixturePath("subtitles/" + name);
}

} // namespace

class TestSnapSubtitles : public QObject {
    Q_OBJECT
private slots:
    void init();
    void frameWithLinesAsFfmpegDrawsIt_data();
    void frameWithLinesAsFfmpegDrawsIt();
    void linesOnlyOnTheFramesOfTheirInterval();
    void eachSubtitleTakesAFramePerLine();
    void sixteenBitPicturesCarryTheLines();
    void refusals_data();
    void refusals();

private:
    std::unique_ptr<TestEnv> env_;
    QString out_;
};

void TestSnapSubtitles::init()
{
    env_ = std::make_unique<TestEnv>();
    out_ = env_->path() + "/out";
    QVERIFY(QDir().mkpath(out_));
    QDir::setCurrent(out_);
}

void TestSnapSubtitles::frameWithLinesAsFfmpegDrawsIt_data()
{
    QTest::addColumn<QString>("video");
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<int>("frame");
    QTest::addColumn<QString>("filters"); // ffmpeg's, after the conversion to RGB; %1 the video
    QTest::addColumn<double>("limit");
    const QString srt = subtitleFixture("cyrillic.srt");
    // ffmpeg's subtitles filter sets glyph edges a fraction of a pixel apart from libass reading
    // the script itself; whole lines off, missing or in another font differ by 30 and more.
    QTest::newRow("ass, default track") << "styled.mkv" << QStringList{"--subtitles"} << 60
                                        << "subtitles=%1:si=0" << 10.0;
    QTest::newRow("subrip by language") << "styled.mkv" << QStringList{"--subtitles", "ru"} << 60
                                        << "subtitles=%1:si=1" << 10.0;
    QTest::newRow("mov_text") << "movtext.mp4" << QStringList{"--subtitles", "1"} << 20 << "subtitles=%1" << 10.0;
    // The lines drawn on the picture as it is shown: mirrored picture, text that reads.
    QTest::newRow("after a flip") << "styled.mkv" << QStringList{"--subtitles", "--flip-horizontal"} << 60
                                  << "hflip,subtitles=%1:si=0" << 10.0;
    QTest::newRow("after the reshaping") << "styled.mkv" << QStringList{"--subtitles", "--geometry", "16:9"} << 20
                                         << "scale=320:180:flags=neighbor,subtitles=%1:si=0" << 10.0;
    // Cyrillic from the CP1251 file beside the clip, read as ffmpeg reads it when told the encoding.
    QTest::newRow("cp1251 file beside the video") << "cyrillic.mp4" << QStringList{"--subtitles"} << 20
                                                  << "subtitles=" + srt + ":charenc=CP1251" << 10.0;
    QTest::newRow("dvd bitmaps") << "dvdsub.mkv" << QStringList{"--subtitles", "1"} << 25 << "" << 2.0;
    QTest::newRow("dvb bitmaps") << "dvbsub.mkv" << QStringList{"--subtitles", "1"} << 70 << "" << 2.0;
}

void TestSnapSubtitles::frameWithLinesAsFfmpegDrawsIt()
{
    QFETCH(QString, video);
    QFETCH(QStringList, options);
    QFETCH(int, frame);
    QFETCH(QString, filters);
    QFETCH(double, limit);
    const QString path = subtitleFixture(video);
    const QString ours = out_ + "/ours.png";
    const SnapRun run = snap(QStringList{path, "--frame", QString::number(frame), "-o", ours} + options);
    QCOMPARE(run.status, 0);

    QImage clean, reference;
    const QString shape = options.contains("--flip-horizontal") ? "hflip"
                          : options.contains("--geometry")     ? "scale=320:180:flags=neighbor"
                                                                : "";
    clean = ffmpegFrame(path, frame, shape, out_);
    if (filters.isEmpty()) {
        const QString file = out_ + "/overlay.png";
        QVERIFY(runFfmpeg({"-i", path, "-filter_complex",
                           QString("[0:v]format=rgb24[v];[v][0:s]overlay=format=rgb,format=rgb24,select=eq(n\\,%1)")
                               .arg(frame),
                           "-frames:v", "1", "-fps_mode", "passthrough", file}));
        reference = QImage(file).convertToFormat(QImage::Format_RGB888);
    } else {
        reference = ffmpegFrame(path, frame, filters.contains("%1") ? filters.arg(path) : filters, out_);
    }
    QVERIFY(!clean.isNull() && !reference.isNull());
    const LineDifference d = differenceOnLines(QImage(ours), reference, clean);
    QVERIFY2(d.pixels > 300 && d.mean < limit, qPrintable(d.describe()));
}

void TestSnapSubtitles::linesOnlyOnTheFramesOfTheirInterval()
{
    // The first ASS line lasts from 0.40 to 1.20 s: frames 10 to 29 of the 25 fps clip.
    const QString video = subtitleFixture("styled.mkv");
    auto take = [&](int frame, bool withLines) {
        const QString file = out_ + QString("/f%1-%2.png").arg(frame).arg(withLines);
        QStringList args{video, "--frame", QString::number(frame), "-o", file};
        if (withLines)
            args << "--subtitles";
        return snap(args).status == 0 ? QImage(file) : QImage();
    };
    for (const auto &[frame, shown] : std::vector<std::pair<int, bool>>{{9, false}, {10, true}, {29, true}, {30, false}}) {
        const QImage with = take(frame, true);
        const QImage without = take(frame, false);
        QVERIFY(!with.isNull() && !without.isNull());
        QVERIFY2((with != without) == shown, qPrintable(QString("frame %1").arg(frame)));
    }
}

void TestSnapSubtitles::eachSubtitleTakesAFramePerLine()
{
    const QString video = subtitleFixture("styled.mkv");
    const SnapRun run = snap({video, "--each-subtitle", "--json", "--name-template", "{video}_{line}"});
    QCOMPARE(run.status, 0);
    QCOMPARE(run.written.size(), 3);
    struct Expected {
        int frame;
        const char *text;
        double start, end;
    };
    // The frame showing at the middle of each line: 0.8 s, 2.2 s, 2.4 s.
    const Expected expected[] = {{20, "First line here\nsecond row", 0.4, 1.2},
                                 {55, "Positioned", 1.6, 2.8},
                                 {60, "Both styles at once", 2.0, 2.8}};
    for (int i = 0; i < 3; ++i) {
        const QJsonObject line = QJsonDocument::fromJson(run.written[i].toUtf8()).object();
        QCOMPARE(line["line"].toInt(), i + 1);
        QCOMPARE(line["frame"].toInt(), expected[i].frame);
        QCOMPARE(line["text"].toString(), QString(expected[i].text));
        QCOMPARE(line["start"].toDouble(), expected[i].start);
        QCOMPARE(line["end"].toDouble(), expected[i].end);
        QCOMPARE(QFileInfo(line["path"].toString()).fileName(), QString("styled_%1.png").arg(i + 1));
        QVERIFY(QFileInfo::exists(line["path"].toString()));
    }
    // --from and --to keep the lines whose middle lies between them.
    const SnapRun part = snap({video, "--each-subtitle", "--from", "1", "--to", "2.3", "--json", "--folder", "part"});
    QCOMPARE(part.status, 0);
    QCOMPARE(part.written.size(), 1);
    QCOMPARE(QJsonDocument::fromJson(part.written[0].toUtf8()).object()["line"].toInt(), 2);
    // The Cyrillic file: its text in JSON as it reads.
    const SnapRun cyrillic = snap({subtitleFixture("cyrillic.mp4"), "--each-subtitle", "--json", "--folder", "ru"});
    QCOMPARE(cyrillic.status, 0);
    QCOMPARE(QJsonDocument::fromJson(cyrillic.written.value(0).toUtf8()).object()["text"].toString(),
             QString::fromUtf8("Съешь же ещё этих мягких булок"));
}

void TestSnapSubtitles::sixteenBitPicturesCarryTheLines()
{
    // A 10-bit clip written at 16 bits per channel, with a white line from a file: the line is
    // there, in the 16-bit picture.
    const QString lines = out_ + "/deep.srt";
    writeTestFile(lines, "1\n00:00:00,000 --> 00:00:08,000\nDEEP LINE DEEP LINE\n");
    const QString with = out_ + "/with.png", without = out_ + "/without.png";
    QCOMPARE(snap({fixturePath("tenbit.mp4"), "--at", "1", "--depth", "16", "--subtitles", lines, "-o", with}).status, 0);
    QCOMPARE(snap({fixturePath("tenbit.mp4"), "--at", "1", "--depth", "16", "-o", without}).status, 0);
    const QImage a(with), b(without);
    QCOMPARE(a.depth(), 64);
    QCOMPARE(a.size(), b.size());
    int changed = 0;
    for (int y = a.height() * 3 / 4; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            changed += std::abs(a.pixelColor(x, y).lightness() - b.pixelColor(x, y).lightness()) > 80;
    QVERIFY2(changed > 300, qPrintable(QString("%1 pixels of lines").arg(changed)));
}

void TestSnapSubtitles::refusals_data()
{
    QTest::addColumn<QString>("video");
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("message");
    QTest::newRow("track 0") << "styled.mkv" << QStringList{"--subtitles", "0"} << 2 << "counted from 1";
    QTest::newRow("no such track") << "styled.mkv" << QStringList{"--subtitles", "3"} << 1 << "it has 2 subtitle tracks";
    QTest::newRow("no such language") << "styled.mkv" << QStringList{"--subtitles", "de"} << 1 << "no subtitles in that";
    QTest::newRow("no such file") << "styled.mkv" << QStringList{"--subtitles", "gone.srt"} << 1 << "no such subtitle file";
    QTest::newRow("a video without any") << "../clip.mp4" << QStringList{"--subtitles"} << 1 << "has no subtitles";
    QTest::newRow("{line} alone") << "styled.mkv" << QStringList{"--name-template", "{line}"} << 2 << "{line} goes with";
    QTest::newRow("a broken file") << "styled.mkv" << QStringList{"--subtitles", "noise.srt"} << 1 << "no subtitle lines";
    QTest::newRow("one file for many") << "styled.mkv" << QStringList{"--each-subtitle", "-o", "x.png"} << 2 << "-o writes one";
}

void TestSnapSubtitles::refusals()
{
    QFETCH(QString, video);
    QFETCH(QStringList, options);
    QFETCH(int, status);
    QFETCH(QString, message);
    writeTestFile(out_ + "/noise.srt", QByteArray(2048, '\x9c'));
    const SnapRun run = snap(QStringList{subtitleFixture(video), "--at", "1"} + options);
    QCOMPARE(run.status, status);
    QVERIFY2(run.errors.contains(message), qPrintable(run.errors));
    QCOMPARE(QDir(out_).entryList({"*.png"}, QDir::Files), QStringList());
}

QTEST_GUILESS_MAIN(TestSnapSubtitles)
#include "tst_snapsubtitles.moc"
