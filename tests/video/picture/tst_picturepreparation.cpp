// How frames are prepared before they are shown and saved: deinterlacing and the display shape,
// through the video graph on generated interlaced and anamorphic clips, with ffmpeg's own
// deinterlacer as the yardstick.
#include "support/Combing.h"
#include "support/TestEnv.h"
#include "support/TestFiles.h"
#include "platform/video/picture/FrameConverter.h"
#include "platform/video/picture/FramePreparer.h"
#include "platform/video/source/MediaSource.h"
#include "platform/video/preview/PreviewDecoder.h"
#include "platform/video/playback/VideoGraph.h"

#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>

namespace {

constexpr qint64 kFrame = 400'000; // 25 frames a second, in 100-nanosecond units

double meanDifference(const QImage &a, const QImage &b)
{
    if (a.size() != b.size())
        return 1e9;
    const QImage x = a.convertToFormat(QImage::Format_RGB888), y = b.convertToFormat(QImage::Format_RGB888);
    double sum = 0;
    for (int row = 0; row < x.height(); ++row) {
        const uchar *p = x.constScanLine(row), *q = y.constScanLine(row);
        for (int i = 0; i < x.width() * 3; ++i)
            sum += std::abs(int(p[i]) - int(q[i]));
    }
    return sum / (double(x.width()) * 3 * x.height());
}

// Frame index (0-based, display order) of file through ffmpeg's bwdif, one picture per frame,
// field order as the file says.
QImage ffmpegBwdif(const QString &file, int index, QSize size)
{
    QProcess ffmpeg;
    ffmpeg.start("ffmpeg", {"-hide_banner", "-loglevel", "error", "-nostdin", "-i", file, "-vf",
                            QString("bwdif=mode=send_frame:parity=auto:deint=all,select=eq(n\\,%1)").arg(index),
                            "-frames:v", "1", "-pix_fmt", "rgb24", "-f", "rawvideo", "-"});
    if (!ffmpeg.waitForFinished(60000))
        return {};
    const QByteArray raw = ffmpeg.readAllStandardOutput();
    if (raw.size() != qsizetype(size.width()) * size.height() * 3)
        return {};
    QImage image(size, QImage::Format_RGB888);
    for (int y = 0; y < size.height(); ++y)
        memcpy(image.scanLine(y), raw.constData() + qsizetype(y) * size.width() * 3, size_t(size.width()) * 3);
    return image;
}

PictureOptions options(DeinterlaceMode mode, bool displayAspect = false)
{
    PictureOptions o;
    o.deinterlace = mode;
    o.displayAspect = displayAspect;
    return o;
}

// The picture the graph gives for a frame, sought to (the middle of its interval) or stepped to.
QImage graphPicture(const QString &file, int index, const PictureOptions &o, bool stepped = false)
{
    VideoGraph graph;
    graph.FileInput(file);
    graph.EnableSampleGrabber(false);
    graph.RenderAudio(false);
    graph.SetPictureOptions(o);
    graph.Connect();
    if (!graph.GraphCreated())
        return {};
    if (stepped) {
        graph.SetPosition(0);
        for (int i = 0; i < index; ++i)
            graph.StepFrame(true);
    } else {
        graph.SetPosition(index * kFrame + kFrame / 2);
    }
    QImage picture;
    graph.GetSample(picture);
    return picture;
}

// A progressive MPEG-2 stream turned into soft-telecined film: the sequence no longer promises
// progressive pictures only, and the pictures (still progressive) repeat a field in the 3:2
// pattern, with the first field alternating as film on NTSC does.
QByteArray softTelecined(const QByteArray &progressive)
{
    QByteArray b = progressive;
    const bool pattern[4][2] = {{true, true}, {false, false}, {false, true}, {true, false}}; // top first, repeat
    int picture = 0;
    for (qsizetype i = b.indexOf(QByteArray("\x00\x00\x01\xb5", 4)); i >= 0 && i + 8 < b.size();
         i = b.indexOf(QByteArray("\x00\x00\x01\xb5", 4), i + 4)) {
        const int extension = uchar(b[i + 4]) >> 4;
        if (extension == 1) { // sequence extension: progressive_sequence off
            b[i + 5] = char(uchar(b[i + 5]) & ~0x08);
        } else if (extension == 8) { // picture coding extension: top_field_first, repeat_first_field
            const auto &p = pattern[picture++ % 4];
            uchar v = uchar(b[i + 7]);
            v = (v & ~0x80) | (p[0] ? 0x80 : 0);
            v = (v & ~0x02) | (p[1] ? 0x02 : 0);
            b[i + 7] = char(v);
        }
    }
    return b;
}

} // namespace

class TestPicturePreparation : public QObject {
    Q_OBJECT
private slots:
    void deinterlacedLikeFfmpegBwdif_data();
    void deinterlacedLikeFfmpegBwdif();
    void neverGivesTheDecodedFrame();
    void steppedOrSoughtTheSamePicture();
    void playedTheSamePictureAsSought();
    void progressiveFramesOfASwitchingStreamStayUntouched();
    void softTelecinedFilmStaysUntouched();
    void previewOfAnInterlacedKeyframe();
    void displayShape_data();
    void displayShape();
    void displaySizeOf_data();
    void displaySizeOf();

private:
    TestEnv env_;
};

void TestPicturePreparation::deinterlacedLikeFfmpegBwdif_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("index");
    QTest::addColumn<QSize>("size");
    const QSize dvd(720, 576), hdv(1440, 1080);
    QTest::newRow("top field first") << "interlaced-tff.vob" << 9 << dvd;
    QTest::newRow("bottom field first") << "interlaced-bff.vob" << 9 << dvd;
    QTest::newRow("first frame") << "interlaced-tff.vob" << 0 << dvd;
    QTest::newRow("last frame, nothing after it") << "interlaced-tff.vob" << 24 << dvd;
    QTest::newRow("last frame, bottom first") << "interlaced-bff.vob" << 24 << dvd;
    QTest::newRow("1080i") << "hdv.m2t" << 6 << hdv;
    QTest::newRow("unflagged frames, the container's field order")
        << "interlaced-mjpeg.mkv" << 9 << dvd;
}

void TestPicturePreparation::deinterlacedLikeFfmpegBwdif()
{
    QFETCH(QString, file);
    QFETCH(int, index);
    QFETCH(QSize, size);
    const QString path = fixturePath(file);
    const QImage ours = graphPicture(path, index, options(DeinterlaceMode::Auto));
    const QImage woven = graphPicture(path, index, options(DeinterlaceMode::Never));
    const QImage always = graphPicture(path, index, options(DeinterlaceMode::Always));
    const QImage reference = ffmpegBwdif(path, index, size);
    QCOMPARE(ours.size(), size);
    QVERIFY(!reference.isNull());
    const double combOurs = combing(ours), combWoven = combing(woven), combReference = combing(reference);
    qInfo("%s frame %d: combing %.2f, woven %.2f, ffmpeg bwdif %.2f; difference from bwdif %.2f", qPrintable(file),
          index, combOurs, combWoven, combReference, meanDifference(ours, reference));
    // The clip combs plainly where nothing is done, so the measure tells the two apart.
    QVERIFY2(combWoven > 10 * (combReference + 1), qPrintable(QString::number(combWoven)));
    QVERIFY2(combOurs <= combReference * 1.2 + 1, qPrintable(QString::number(combOurs)));
    // The field kept is the one shown first: taking the other shows the bar half a frame's
    // travel away (10 pixels at 576i), a mean difference of about 4 from ffmpeg's picture.
    QVERIFY2(meanDifference(ours, reference) < 1.0, qPrintable(QString::number(meanDifference(ours, reference))));
    // The frames are interlaced by their flags or their stream's: Always does what Auto does.
    QCOMPARE(always, ours);
}

void TestPicturePreparation::neverGivesTheDecodedFrame()
{
    // Today's picture: the decoded frame converted as it is, with no preparation at all.
    const QString path = fixturePath("interlaced-tff.vob");
    std::atomic<bool> abort{false};
    MediaSource source(&abort);
    QVERIFY(source.open(path.toStdString(), false));
    std::unique_ptr<AVFrame, AVFrameDeleter> answer(av_frame_alloc()), next(av_frame_alloc());
    QVERIFY(source.seek(7 * kFrame + kFrame / 2, answer.get(), next.get()));
    FrameConverter converter;
    QImage plain;
    QVERIFY(converter.convert(answer.get(), 0, plain));

    QCOMPARE(graphPicture(path, 7, options(DeinterlaceMode::Never)), plain);
    QVERIFY(graphPicture(path, 7, options(DeinterlaceMode::Auto)) != plain);
    // A progressive clip: Auto leaves every frame as decoded, Always does not.
    const QString progressive = fixturePath("clip.mp4");
    QCOMPARE(graphPicture(progressive, 30, options(DeinterlaceMode::Auto)),
             graphPicture(progressive, 30, options(DeinterlaceMode::Never)));
    QVERIFY(graphPicture(progressive, 30, options(DeinterlaceMode::Always))
            != graphPicture(progressive, 30, options(DeinterlaceMode::Never)));
}

void TestPicturePreparation::steppedOrSoughtTheSamePicture()
{
    // The picture of a frame depends on that frame and the one after it only, however it was
    // reached: stepping (where the graph holds just the frame shown) or seeking.
    const QString path = fixturePath("interlaced-bff.vob");
    for (const int index : {1, 12}) {
        const QImage sought = graphPicture(path, index, options(DeinterlaceMode::Auto));
        QCOMPARE(graphPicture(path, index, options(DeinterlaceMode::Auto), true), sought);
    }
}

void TestPicturePreparation::playedTheSamePictureAsSought()
{
    // While playing, pictures are made ahead of the frames' time on a thread of their own: each
    // one shown must be exactly what a seek to that frame gives, made with the options in force
    // when it is taken, and a change of the options must show at once.
    const QString path = fixturePath("interlaced-tff.vob");
    VideoGraph graph;
    graph.FileInput(path);
    graph.EnableSampleGrabber(true);
    graph.RenderAudio(false);
    graph.SetPictureOptions(options(DeinterlaceMode::Auto));
    graph.Connect();
    QVERIFY(graph.GraphCreated());
    struct Shown {
        int index;
        bool wide;
        bool madeNow; // taken right after the change, of a frame shown before it
        QImage picture;
    };
    std::vector<Shown> shown;
    bool wide = false;
    connect(&graph, &VideoGraph::NewFrame, this, [&] {
        const bool change = shown.size() == 8;
        if (change) {
            wide = true;
            graph.SetPictureOptions(options(DeinterlaceMode::Auto, true));
        }
        QImage picture;
        if (graph.GetSample(picture))
            shown.push_back({int((graph.GetFrameStart() + kFrame / 2) / kFrame), wide, change, picture});
    });
    QSignalSpy complete(&graph, &VideoGraph::GraphEvent);
    graph.Run();
    QVERIFY(complete.wait(10000));
    // Frames late on a busy machine are dropped, as they should be: what the check needs is the
    // change and frames made ahead on both sides of it.
    const auto madeAheadWide = std::count_if(shown.begin(), shown.end(), [](const Shown &s) { return s.wide && !s.madeNow; });
    QVERIFY2(shown.size() > 8 && shown[8].madeNow && madeAheadWide >= 4,
             qPrintable(QStringLiteral("%1 frames shown, %2 made ahead after the change").arg(shown.size()).arg(madeAheadWide)));
    for (const Shown &s : shown) {
        QCOMPARE(s.picture.size(), s.wide ? QSize(1024, 576) : QSize(720, 576));
        // That one is made on the spot, without the frame after it should that have been dropped
        // as late meanwhile; every other one was made ahead with the frame after it.
        if (s.madeNow)
            continue;
        // Kept from the moment it was shown: a picture handed out is never written over.
        QVERIFY2(s.picture == graphPicture(path, s.index, options(DeinterlaceMode::Auto, s.wide)),
                 qPrintable(QString("frame %1").arg(s.index)));
    }
}

void TestPicturePreparation::progressiveFramesOfASwitchingStreamStayUntouched()
{
    // Twelve progressive frames, then twelve interlaced ones, stepped through side by side.
    auto open = [](VideoGraph &graph, DeinterlaceMode mode) {
        graph.FileInput(fixturePath("switching.vob"));
        graph.EnableSampleGrabber(false);
        graph.RenderAudio(false);
        graph.SetPictureOptions(options(mode));
        graph.Connect();
        graph.SetPosition(0);
    };
    VideoGraph automatic, never;
    open(automatic, DeinterlaceMode::Auto);
    open(never, DeinterlaceMode::Never);
    QVERIFY(automatic.GraphCreated() && never.GraphCreated());
    int progressive = 0, interlaced = 0;
    for (int index = 0; index < 24; ++index) {
        QImage ours, woven;
        QVERIFY(automatic.GetSample(ours) && never.GetSample(woven));
        if (combing(woven) < 1) {
            ++progressive;
            QVERIFY2(ours == woven, qPrintable(QString("progressive frame %1 touched").arg(index)));
        } else {
            ++interlaced;
            QVERIFY2(combing(woven) > 10 * (combing(ours) + 1),
                     qPrintable(QString("frame %1: %2 woven, %3").arg(index).arg(combing(woven)).arg(combing(ours))));
        }
        automatic.StepFrame(true);
        never.StepFrame(true);
    }
    QCOMPARE(progressive, 12);
    QCOMPARE(interlaced, 12);
}

void TestPicturePreparation::softTelecinedFilmStaysUntouched()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("film-telecined.m2v");
    writeTestFile(path, softTelecined(readTestFile(fixturePath("film.m2v"))));
    for (const int index : {2, 5, 11}) {
        const QImage automatic = graphPicture(path, index, options(DeinterlaceMode::Auto));
        QVERIFY(!automatic.isNull());
        QCOMPARE(automatic, graphPicture(path, index, options(DeinterlaceMode::Never)));
        // The patch made a stream a deinterlacer would touch if asked: Always changes it.
        QVERIFY(graphPicture(path, index, options(DeinterlaceMode::Always)) != automatic);
    }
}

void TestPicturePreparation::previewOfAnInterlacedKeyframe()
{
    // The preview decodes a keyframe alone; its missing lines come from the field it keeps.
    auto preview = [](const PictureOptions &o) {
        PreviewDecoder decoder(720);
        decoder.SetPictureOptions(o);
        QSignalSpy ready(&decoder, &PreviewDecoder::Ready);
        decoder.Request(fixturePath("interlaced-tff.vob"), 12 * kFrame);
        return ready.wait(10000) ? ready.takeFirst().at(3).value<QImage>() : QImage();
    };
    const QImage woven = preview(options(DeinterlaceMode::Never));
    const QImage ours = preview(options(DeinterlaceMode::Auto));
    QCOMPARE(ours.size(), QSize(720, 576));
    QVERIFY2(combing(woven) > 10 * (combing(ours) + 1),
             qPrintable(QString("%1 woven, %2").arg(combing(woven)).arg(combing(ours))));
}

void TestPicturePreparation::displayShape_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QSize>("stored");
    QTest::addColumn<QSize>("display");
    QTest::newRow("DVD 16:9, 64:45") << "interlaced-tff.vob" << QSize(720, 576) << QSize(1024, 576);
    QTest::newRow("HDV, 4:3") << "hdv.m2t" << QSize(1440, 1080) << QSize(1920, 1080);
    QTest::newRow("square pixels") << "clip.mp4" << QSize(320, 240) << QSize(320, 240);
    // Widened as stored, then turned upright.
    QTest::newRow("turned anamorphic") << "anamorphic-rotated.mp4" << QSize(576, 720) << QSize(576, 1024);
}

void TestPicturePreparation::displayShape()
{
    QFETCH(QString, file);
    QFETCH(QSize, stored);
    QFETCH(QSize, display);
    const QString path = fixturePath(file);
    const QImage asStored = graphPicture(path, 5, options(DeinterlaceMode::Auto, false));
    const QImage shown = graphPicture(path, 5, options(DeinterlaceMode::Auto, true));
    QCOMPARE(asStored.size(), stored);
    QCOMPARE(shown.size(), display);
    if (display == stored) {
        QCOMPARE(shown, asStored);
    } else {
        // The same picture, only wider (or taller): scaled back it matches the stored one.
        const QImage back = shown.scaled(stored, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        QVERIFY2(meanDifference(back, asStored) < 6, qPrintable(QString::number(meanDifference(back, asStored))));
    }
}

void TestPicturePreparation::displaySizeOf_data()
{
    QTest::addColumn<QSize>("stored");
    QTest::addColumn<int>("num");
    QTest::addColumn<int>("den");
    QTest::addColumn<QSize>("display");
    QTest::newRow("DVD 16:9") << QSize(720, 576) << 64 << 45 << QSize(1024, 576);
    QTest::newRow("DVD 4:3") << QSize(720, 576) << 16 << 15 << QSize(768, 576);
    QTest::newRow("HDV") << QSize(1440, 1080) << 4 << 3 << QSize(1920, 1080);
    QTest::newRow("narrow pixels grow taller") << QSize(720, 480) << 8 << 9 << QSize(720, 540);
    QTest::newRow("1:1") << QSize(640, 480) << 1 << 1 << QSize(640, 480);
    QTest::newRow("unreduced 1:1") << QSize(640, 480) << 7 << 7 << QSize(640, 480);
    QTest::newRow("unknown") << QSize(640, 480) << 0 << 1 << QSize(640, 480);
    QTest::newRow("nonsense") << QSize(640, 480) << -4 << 3 << QSize(640, 480);
    QTest::newRow("damaged header, giant") << QSize(720, 576) << 65535 << 1 << QSize(720, 576);
}

void TestPicturePreparation::displaySizeOf()
{
    QFETCH(QSize, stored);
    QFETCH(int, num);
    QFETCH(int, den);
    QFETCH(QSize, display);
    const DisplaySize size = DisplaySizeOf(stored.width(), stored.height(), AVRational{num, den});
    QCOMPARE(QSize(size.width, size.height), display);
}

QTEST_MAIN(TestPicturePreparation)
#include "tst_picturepreparation.moc"
