// Frame numbers and lengths where packets and pictures differ: field-coded H.264, a capture cut in
// the middle of a group, a damaged MP4, H.264 with B-frames in AVI, sound longer than the picture,
// and the real camera files. Every frame is checked against the ffmpeg command line's own n-th
// decoded frame, read back as pictures.
#include "support/FrameIndex.h"
#include "support/TestEnv.h"
#include "cli/SnapCommand.h"
#include "platform/video/playback/VideoGraph.h"
#include "platform/video/source/VideoFrameTimes.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTextStream>
#include <QtTest>

#include <cmath>

namespace {

constexpr qint64 kSecond = 10'000'000;

// Every picture ffmpeg decodes from the video, in the order it gives them, as RGB.
QList<QImage> ffmpegFrames(const QString &video)
{
    QProcess ffmpeg;
    ffmpeg.start("ffmpeg", {"-v", "error", "-nostdin", "-i", video, "-map", "0:v:0", "-fps_mode", "passthrough", "-f",
                            "image2pipe", "-c:v", "ppm", "-"});
    ffmpeg.waitForFinished(120'000);
    const QByteArray all = ffmpeg.readAllStandardOutput();
    QList<QImage> frames;
    qsizetype at = 0;
    while (at < all.size()) {
        // P6, width, height, 255, one whitespace byte, then the pixels.
        QList<QByteArray> fields;
        qsizetype pos = at;
        while (fields.size() < 4 && pos < all.size()) {
            while (pos < all.size() && QChar(all[pos]).isSpace())
                ++pos;
            const qsizetype start = pos;
            while (pos < all.size() && !QChar(all[pos]).isSpace())
                ++pos;
            fields << all.mid(start, pos - start);
        }
        if (fields.size() < 4 || fields[0] != "P6")
            break;
        const qsizetype size = fields[1].toLongLong() * fields[2].toLongLong() * 3;
        frames << QImage::fromData(all.mid(at, pos + 1 + size - at), "PPM").convertToFormat(QImage::Format_RGB888);
        at = pos + 1 + size;
    }
    return frames;
}

// Root-mean-square difference of two pictures of one size, in levels of 255.
double rms(const QImage &a, const QImage &b)
{
    const QImage x = a.convertToFormat(QImage::Format_RGB888);
    const QImage y = b.convertToFormat(QImage::Format_RGB888).scaled(x.size());
    double sum = 0;
    for (int row = 0; row < x.height(); ++row) {
        const uchar *p = x.constScanLine(row);
        const uchar *q = y.constScanLine(row);
        for (int i = 0; i < x.width() * 3; ++i)
            sum += double(p[i] - q[i]) * (p[i] - q[i]);
    }
    return std::sqrt(sum / (double(x.width()) * x.height() * 3));
}

int closest(const QImage &picture, const QList<QImage> &frames)
{
    int best = -1;
    double bestRms = 1e9;
    for (int i = 0; i < frames.size(); ++i) {
        const double d = rms(frames[i], picture);
        if (d < bestRms) {
            bestRms = d;
            best = i;
        }
    }
    return best;
}

// Runs tessarine-snap in-process with --json into folder; the pictures by the request's place.
QList<QImage> snapPictures(const QStringList &args, const QString &folder, QString *errors = nullptr)
{
    QString out;
    QString err;
    QTextStream outStream(&out);
    QTextStream errStream(&err);
    const int status = RunSnap(args + QStringList{"--json", "--folder", folder, "--format", "bmp"}, outStream, errStream,
                               false, nullptr);
    outStream.flush();
    errStream.flush();
    if (errors)
        *errors = err;
    QList<QImage> pictures;
    if (status != 0)
        return pictures;
    for (const QString &line : out.split('\n', Qt::SkipEmptyParts))
        pictures << QImage(QJsonDocument::fromJson(line.toUtf8()).object().value("path").toString());
    return pictures;
}

// The pictures a graph gives at times (seconds), sought one after another in the order given,
// each a seek of its own; a null picture where none came.
QList<QImage> soughtPictures(const QString &video, const QList<double> &times)
{
    VideoGraph graph;
    graph.FileInput(video);
    graph.EnableSampleGrabber(false);
    graph.RenderAudio(false);
    graph.DecodeAhead(false);
    graph.Connect();
    QList<QImage> pictures;
    for (const double t : times) {
        graph.SetPositionExact(qint64(std::llround(t * kSecond)));
        QImage picture;
        graph.GetSample(picture);
        pictures << picture;
    }
    return pictures;
}

// 0 .. count-1 in an order that jumps back and forth.
QList<int> shuffled(int count)
{
    QList<int> order;
    for (int k = 0; k < count; ++k)
        order << (k * 23 + 7) % count;
    return order;
}

bool realFile(const QString &name)
{
    return QFileInfo::exists(fixturePath(name));
}

} // namespace

class TestFrameTable : public QObject {
    Q_OBJECT
private slots:
    void init();
    void frameNumbersAreTheDecodersPictures_data();
    void frameNumbersAreTheDecodersPictures();
    void fieldCodedCameraFile();
    void lengthReachesTheLastFrame_data();
    void lengthReachesTheLastFrame();
    void damagedFrameIsSaidToBe();
    void untimedReferencesInARow();
    void cameraMxfGivesTheFrameShowing();

private:
    std::unique_ptr<TestEnv> env_;
    QString out_;
};

void TestFrameTable::init()
{
    env_ = std::make_unique<TestEnv>();
    out_ = env_->path() + "/out";
    QVERIFY(QDir().mkpath(out_));
}

void TestFrameTable::frameNumbersAreTheDecodersPictures_data()
{
    QTest::addColumn<QString>("video");
    QTest::addColumn<QList<int>>("frames");
    // Frames of clip.mp4 stand for a file whose packets tell its frames.
    QTest::newRow("packets tell") << "clip.mp4" << QList<int>{0, 1, 99, 199};
    QTest::newRow("capture cut mid-group") << "cut-gop.ts" << QList<int>{0, 1, 2, 12, 24, 25};
    // Frames from well after the damaged stretch: each a picture later than packets would say.
    QTest::newRow("damaged MP4") << "corrupt.mp4" << QList<int>{0, 68, 75, 120, 154};
}

// Frame N is ffmpeg's N-th decoded picture, and there are as many frames as it decodes.
void TestFrameTable::frameNumbersAreTheDecodersPictures()
{
    QFETCH(QString, video);
    QFETCH(QList<int>, frames);
    const QString path = fixturePath(video);
    const QList<QImage> decoded = ffmpegFrames(path);
    QVERIFY(!decoded.isEmpty());
    const auto starts = ReadFrameStarts(path);
    QVERIFY(starts);
    QCOMPARE(qsizetype(starts->size()), decoded.size());

    QStringList args{path};
    for (const int n : frames)
        args << "--frame" << QString::number(n);
    const QList<QImage> pictures = snapPictures(args, out_);
    QCOMPARE(pictures.size(), frames.size());
    for (int i = 0; i < frames.size(); ++i) {
        const int want = readFrameIndex(decoded[frames[i]]);
        QVERIFY(want >= 0);
        QCOMPARE(readFrameIndex(pictures[i]), want);
    }
}

// One packet per field: frame N is still the decoder's N-th frame (of 31), told apart from the
// others by how close it is.
void TestFrameTable::fieldCodedCameraFile()
{
    if (!realFile("camcorder_avchd_1080i.mts"))
        QSKIP("the real camera files are not here");
    const QString path = fixturePath("camcorder_avchd_1080i.mts");
    const QList<QImage> decoded = ffmpegFrames(path);
    QCOMPARE(decoded.size(), 31);
    const auto starts = ReadFrameStarts(path);
    QVERIFY(starts);
    QCOMPARE(starts->size(), size_t(31));
    const QList<int> frames{0, 1, 2, 7, 15, 16, 29, 30};
    QStringList args{path};
    for (const int n : frames)
        args << "--frame" << QString::number(n);
    const QList<QImage> pictures = snapPictures(args, out_);
    QCOMPARE(pictures.size(), frames.size());
    for (int i = 0; i < frames.size(); ++i)
        QCOMPARE(closest(pictures[i], decoded), frames[i]);
}

void TestFrameTable::lengthReachesTheLastFrame_data()
{
    QTest::addColumn<QString>("video");
    QTest::addColumn<qint64>("length");
    QTest::addColumn<int>("lastFrame");
    // 200 frames at 25 fps: the last one shows from 7.96 s to 8 s.
    QTest::newRow("H.264 with B-frames in AVI") << "bframes-h264.avi" << 8 * kSecond << 199;
    // One picture and 4 s of sound: the picture shows for the whole file.
    QTest::newRow("sound longer than the picture") << "one-picture.mp4" << 4 * kSecond << 0;
}

// The length is the end of the last frame in display order, or of the file's longest stream, and
// the last frame can be taken at any time up to it.
void TestFrameTable::lengthReachesTheLastFrame()
{
    QFETCH(QString, video);
    QFETCH(qint64, length);
    QFETCH(int, lastFrame);
    const QString path = fixturePath(video);
    {
        VideoGraph graph;
        graph.FileInput(path);
        graph.Connect();
        QVERIFY(graph.GraphCreated());
        QVERIFY2(std::abs(graph.GetDuration() - length) <= kSecond / 1000,
                 qPrintable(QString::number(graph.GetDuration())));
    }
    const double seconds = double(length) / kSecond;
    const QList<QImage> pictures = snapPictures(
        {path, "--at", QString::number(seconds - 0.02), "--at", QString::number(seconds), "--at", "100%"}, out_);
    QCOMPARE(pictures.size(), 3);
    for (const QImage &picture : pictures)
        QCOMPARE(readFrameIndex(picture), lastFrame);
}

// A frame the decoder had to patch up is still taken, but said to be damaged, on standard error
// and in JSON; a sound one later in the file is not.
void TestFrameTable::damagedFrameIsSaidToBe()
{
    QString out;
    QString err;
    QTextStream outStream(&out);
    QTextStream errStream(&err);
    const QStringList args{fixturePath("damaged.m2v"), "--at", "0", "--at", "0.5", "--json", "--folder", out_};
    QCOMPARE(RunSnap(args, outStream, errStream, false, nullptr), 0);
    outStream.flush();
    errStream.flush();
    const QStringList lines = out.split('\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 2);
    const QJsonObject first = QJsonDocument::fromJson(lines[0].toUtf8()).object();
    const QJsonObject second = QJsonDocument::fromJson(lines[1].toUtf8()).object();
    QCOMPARE(first.value("damaged"), QJsonValue(true));
    QVERIFY(!second.contains("damaged"));
    QVERIFY2(err.contains("0:00:00.000: the frame is damaged"), qPrintable(err));
    QCOMPARE(err.count("the frame is damaged"), 1);
}

// Reference pictures without times, two and more in a row before their B pictures: each held
// frame is timed in its own place, whether reached by playing on or by a seek.
void TestFrameTable::untimedReferencesInARow()
{
    const QString path = fixturePath("refs-in-a-row.mxf");
    // The groups with references in a row show frames 132 to 179.
    const QList<QImage> played = snapPictures({path, "--from", "5.28", "--to", "7.16", "--every", "0.04"}, out_);
    QCOMPARE(played.size(), 48);
    for (int i = 0; i < played.size(); ++i)
        QCOMPARE(readFrameIndex(played[i]), 132 + i);
    QList<int> order;
    for (const int k : shuffled(48))
        order << 132 + k;
    QList<double> times;
    for (const int n : order)
        times << n * 0.04 + 0.01;
    const QList<QImage> sought = soughtPictures(path, times);
    for (int i = 0; i < order.size(); ++i)
        QCOMPARE(readFrameIndex(sought[i]), order[i]);
}

// The camera's long-GOP MXF (no index the demuxer can seek by, reference pictures without times):
// the frame showing at each of 50 times, sought back and forth, is ffmpeg's frame of that time
// (25 fps from 0). Frames of this nearly still scene differ by their noise: the right one is about
// 1.3 levels away, the others 2.5 or more.
void TestFrameTable::cameraMxfGivesTheFrameShowing()
{
    if (!realFile("camera_mpeg2_longgop.mxf"))
        QSKIP("the real camera files are not here");
    const QString path = fixturePath("camera_mpeg2_longgop.mxf");
    const QList<QImage> decoded = ffmpegFrames(path);
    QCOMPARE(decoded.size(), 266);
    QList<double> times;
    for (const int k : shuffled(50))
        times << 0.013 + k * 10.6 / 49;
    const QList<QImage> pictures = soughtPictures(path, times);
    for (int k = 0; k < times.size(); ++k) {
        const int frame = int(std::floor(times[k] * 25));
        const double distance = rms(decoded[frame], pictures[k]);
        QVERIFY2(distance < 2.0, qPrintable(QStringLiteral("at %1 s: %2 levels from frame %3")
                                                .arg(times[k]).arg(distance).arg(frame)));
    }
}

QTEST_MAIN(TestFrameTable)
#include "tst_frametable.moc"
