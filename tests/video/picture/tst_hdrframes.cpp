// HDR frames tone-mapped to SDR, checked against ffmpeg's own tone-mapping chain, and frames of
// deep videos written at 16 bits per channel, read back by ImageMagick.
#include "support/TestEnv.h"
#include "support/TestFiles.h"
#include "cli/SnapCommand.h"
#include "platform/editing/ImageProc.h"
#include "platform/imaging/ImageWriter.h"
#include "platform/video/playback/VideoGraph.h"

#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QTextStream>

#include <cmath>
#include <memory>

namespace {

// ffmpeg's tone mapping to SDR: linear light with 100 nits as 1, BT.709 primaries, Hable's curve
// (its peak from the frame's light level metadata), BT.709 transfer.
const QString kReferenceChain = QStringLiteral(
    "zscale=t=linear:npl=100,format=gbrpf32le,zscale=p=bt709,tonemap=hable,zscale=t=bt709:m=bt709:r=tv");
// The most a tone-mapped picture may differ from the reference, per channel, on average.
constexpr double kMaxMeanDifference = 4.0;

QImage frameOf(const QString &name, ToneMapMode toneMap, bool deep = false)
{
    VideoGraph graph;
    PictureOptions options;
    options.toneMap = toneMap;
    graph.SetPictureOptions(options);
    graph.FileInput(fixturePath(name));
    graph.EnableSampleGrabber(false);
    graph.RenderAudio(false);
    graph.Connect();
    if (!graph.GraphCreated())
        return {};
    graph.SetPosition(0);
    QImage image;
    if (!(deep ? graph.GetDeepSample(image) : graph.GetSample(image)))
        return {};
    return image;
}

// The first frame of a fixture through an ffmpeg filter chain, as 8-bit RGB.
QImage ffmpegFrame(const QString &name, const QString &filter, QSize size)
{
    QTemporaryDir dir;
    const QString raw = dir.filePath("frame.rgb");
    if (!runFfmpeg({"-i", fixturePath(name), "-frames:v", "1", "-vf", filter + ",format=rgb24", "-f", "rawvideo", raw}))
        return {};
    const QByteArray bytes = readTestFile(raw);
    if (bytes.size() != qsizetype(size.width()) * size.height() * 3)
        return {};
    QImage image(size, QImage::Format_RGB888);
    for (int y = 0; y < size.height(); ++y)
        memcpy(image.scanLine(y), bytes.constData() + qsizetype(y) * size.width() * 3, size_t(size.width()) * 3);
    return image;
}

// The largest of the three channels' mean absolute differences, in 8-bit levels.
double meanDifference(const QImage &a, const QImage &b)
{
    if (a.size() != b.size() || a.isNull())
        return 1e9;
    const QImage x = a.convertToFormat(QImage::Format_RGB888);
    const QImage y = b.convertToFormat(QImage::Format_RGB888);
    double sum[3] = {0, 0, 0};
    for (int row = 0; row < x.height(); ++row) {
        const uchar *p = x.constScanLine(row);
        const uchar *q = y.constScanLine(row);
        for (int i = 0; i < x.width() * 3; ++i)
            sum[i % 3] += std::abs(int(p[i]) - int(q[i]));
    }
    const double pixels = double(x.width()) * x.height();
    return std::max({sum[0], sum[1], sum[2]}) / pixels;
}

struct ReadBack {
    int depth = 0;
    QSize size;
    QVector<quint16> samples; // R, G, B per pixel
};

// A written picture as ImageMagick decodes it: its stored depth and its samples at 16 bits.
ReadBack readBack(const QString &file)
{
    ReadBack result;
    QProcess identify;
    identify.start("identify", {"-format", "%z %w %h", file});
    identify.waitForFinished();
    const QStringList fields = QString::fromLatin1(identify.readAllStandardOutput()).split(' ');
    if (fields.size() != 3)
        return result;
    result.depth = fields[0].toInt();
    result.size = QSize(fields[1].toInt(), fields[2].toInt());
    QProcess convert;
    convert.start("convert", {file, "-depth", "16", "-endian", "MSB", "rgb:-"});
    convert.waitForFinished();
    const QByteArray bytes = convert.readAllStandardOutput();
    for (qsizetype i = 0; i + 1 < bytes.size(); i += 2)
        result.samples.push_back(quint16((uchar(bytes[i]) << 8) | uchar(bytes[i + 1])));
    return result;
}

int distinctLevels(const QVector<quint16> &samples, int channel)
{
    QSet<quint16> levels;
    for (qsizetype i = channel; i < samples.size(); i += 3)
        levels.insert(samples[i]);
    return int(levels.size());
}

} // namespace

class TestHdrFrames : public QObject {
    Q_OBJECT
private slots:
    void toneMappedLikeTheReference_data();
    void toneMappedLikeTheReference();
    void theLightLevelSetsTheCurve();
    void neverLeavesTheFrameAsDecoded();
    void sdrIsNotToneMapped();
    void deepFramesKeepTheirLevels_data();
    void deepFramesKeepTheirLevels();
    void deepToneMappedFrameMatchesEightBit();
    void eightBitVideosHaveNoDeepFrame();
    void reshapingKeepsSixteenBits();
    void snapCommandWritesSixteenBits();

private:
    TestEnv env_;
};

void TestHdrFrames::toneMappedLikeTheReference_data()
{
    QTest::addColumn<QString>("fixture");
    QTest::newRow("PQ, MaxCLL 1000") << "hdr-pq.mp4";
    QTest::newRow("PQ, MaxCLL 10000") << "hdr-pq-cll10000.mp4";
    QTest::newRow("HLG without metadata") << "hdr-hlg.mp4";
}

void TestHdrFrames::toneMappedLikeTheReference()
{
    QFETCH(QString, fixture);
    const QImage frame = frameOf(fixture, ToneMapMode::Auto);
    QVERIFY(!frame.isNull());
    const QImage reference = ffmpegFrame(fixture, kReferenceChain, frame.size());
    QVERIFY(!reference.isNull());
    const double difference = meanDifference(frame, reference);
    qInfo("%s: mean difference %.2f", qPrintable(fixture), difference);
    QVERIFY2(difference <= kMaxMeanDifference, qPrintable(QString::number(difference)));
}

void TestHdrFrames::theLightLevelSetsTheCurve()
{
    // The same pictures, one mastered for a 1000-nit peak, one for 10 000: the curve that fits
    // 10 000 nits in leaves everything below much darker.
    const QImage thousand = frameOf("hdr-pq.mp4", ToneMapMode::Auto);
    const QImage tenThousand = frameOf("hdr-pq-cll10000.mp4", ToneMapMode::Auto);
    QVERIFY(meanDifference(thousand, tenThousand) > 5);
    // A mid-grey PQ code (about 100 nits, at the middle of the picture) in both.
    const QPoint middle(thousand.width() / 2, thousand.height() / 2 - 1);
    QVERIFY(qGreen(thousand.pixel(middle)) > qGreen(tenThousand.pixel(middle)) + 8);
}

void TestHdrFrames::neverLeavesTheFrameAsDecoded()
{
    const QImage never = frameOf("hdr-pq.mp4", ToneMapMode::Never);
    QVERIFY(!never.isNull());
    // The PQ codes themselves as BT.709 RGB, as before tone mapping existed.
    const QImage plain = ffmpegFrame("hdr-pq.mp4", "scale=in_color_matrix=bt2020:in_range=tv:out_range=pc", never.size());
    QVERIFY(meanDifference(never, plain) <= 2);
    QVERIFY(meanDifference(never, frameOf("hdr-pq.mp4", ToneMapMode::Auto)) > 10);
}

void TestHdrFrames::sdrIsNotToneMapped()
{
    // A 10-bit BT.709 video: Auto changes nothing, and the 16-bit frame is still there.
    const QImage autoFrame = frameOf("gradient10.mkv", ToneMapMode::Auto);
    QVERIFY(!autoFrame.isNull());
    QCOMPARE(autoFrame, frameOf("gradient10.mkv", ToneMapMode::Never));
    QCOMPARE(frameOf("gradient10.mkv", ToneMapMode::Auto, true).format(), QImage::Format_RGBX64);
}

void TestHdrFrames::deepFramesKeepTheirLevels_data()
{
    QTest::addColumn<QString>("extension");
    QTest::newRow("png") << "png";
    QTest::newRow("tif") << "tif";
    QTest::newRow("tiff") << "tiff";
}

void TestHdrFrames::deepFramesKeepTheirLevels()
{
    QFETCH(QString, extension);
    // The ramp holds 877 grey codes, 10 bits each.
    const QImage frame = frameOf("gradient10.mkv", ToneMapMode::Auto, true);
    QCOMPARE(frame.format(), QImage::Format_RGBX64);
    QTemporaryDir dir;
    const QString file = dir.filePath("ramp." + extension);
    QVERIFY(ImageWriter::SaveToFile(frame, file).ok);
    const ReadBack back = readBack(file);
    QCOMPARE(back.depth, 16);
    QCOMPARE(back.size, frame.size());
    for (int channel = 0; channel < 3; ++channel)
        QVERIFY2(distinctLevels(back.samples, channel) > 256, qPrintable(QString::number(distinctLevels(back.samples, channel))));
    // Studio-range code 64 + k is k / 876 of full scale: the first and last columns are black
    // and white, and a column in between has its own level.
    QCOMPARE(back.samples[0], quint16(0));
    QCOMPARE(back.samples[(frame.width() - 1) * 3], quint16(65535));
    const int column = 512; // code 64 + 438
    QVERIFY(std::abs(int(back.samples[column * 3]) - 438 * 65535 / 876) < 80);

    // Formats that hold 8 bits only are written from the same picture as before.
    const QString jpeg = dir.filePath("ramp.jpg");
    QVERIFY(ImageWriter::SaveToFile(frame, jpeg).ok);
    QCOMPARE(readBack(jpeg).depth, 8);
}

void TestHdrFrames::deepToneMappedFrameMatchesEightBit()
{
    // An HDR frame at 16 bits goes through the same curve: rounded to 8 bits it is the 8-bit frame.
    const QImage deep = frameOf("hdr-hlg.mp4", ToneMapMode::Auto, true);
    const QImage eight = frameOf("hdr-hlg.mp4", ToneMapMode::Auto);
    QCOMPARE(deep.format(), QImage::Format_RGBX64);
    QVERIFY(meanDifference(deep, eight) < 0.05);
    QTemporaryDir dir;
    const QString file = dir.filePath("hlg.png");
    QVERIFY(ImageWriter::SaveToFile(deep, file).ok);
    const ReadBack back = readBack(file);
    QCOMPARE(back.depth, 16);
    QVERIFY(distinctLevels(back.samples, 0) > 256);
}

void TestHdrFrames::eightBitVideosHaveNoDeepFrame()
{
    QVERIFY(frameOf("clip.mp4", ToneMapMode::Auto, true).isNull());
    QVERIFY(!frameOf("clip.mp4", ToneMapMode::Auto).isNull());
}

void TestHdrFrames::reshapingKeepsSixteenBits()
{
    // Two columns of 16-bit values no 8-bit picture can hold, flipped both ways.
    QImage picture(2, 2, QImage::Format_RGBX64);
    const quint16 values[2][2] = {{0x0101, 0x1234}, {0x8081, 0xfedc}};
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 2; ++x) {
            auto *p = reinterpret_cast<quint16 *>(picture.scanLine(y)) + 4 * x;
            p[0] = values[y][x];
            p[1] = quint16(values[y][x] + 1);
            p[2] = quint16(values[y][x] + 2);
            p[3] = 0xffff;
        }
    }
    QImage out;
    ImageProc::ReshapeAndFlip(picture, out, 4, true, true);
    QCOMPARE(out.format(), QImage::Format_RGBX64);
    QCOMPARE(out.size(), QSize(2, 4));
    // Row 0 shows the bottom source row, mirrored.
    const auto *top = reinterpret_cast<const quint16 *>(out.constScanLine(0));
    QCOMPARE(top[0], quint16(0xfedc));
    QCOMPARE(top[2], quint16(0xfedc + 2));
    QCOMPARE(top[4], quint16(0x8081));
    const auto *bottom = reinterpret_cast<const quint16 *>(out.constScanLine(3));
    QCOMPARE(bottom[0], quint16(0x1234));
    QCOMPARE(bottom[4], quint16(0x0101));
}

void TestHdrFrames::snapCommandWritesSixteenBits()
{
    struct Case {
        const char *video;
        QStringList options;
        const char *file;
        int depth;
    } cases[] = {
        {"gradient10.mkv", {"--depth", "16"}, "deep.png", 16},
        {"gradient10.mkv", {"--depth", "16", "--flip-horizontal"}, "deep.tif", 16},
        {"gradient10.mkv", {}, "plain.png", 8},
        {"gradient10.mkv", {"--depth", "16"}, "deep.bmp", 8},
        {"clip.mp4", {"--depth", "16"}, "eight.png", 8},
    };
    QTemporaryDir dir;
    for (const Case &c : cases) {
        const QString file = dir.filePath(c.file);
        QString outText, errText;
        QTextStream out(&outText), err(&errText);
        QStringList arguments{fixturePath(c.video), "--at", "0", "-o", file};
        arguments += c.options;
        QCOMPARE(RunSnap(arguments, out, err, false), 0);
        const ReadBack back = readBack(file);
        QCOMPARE(back.depth, c.depth);
        if (c.depth == 16) {
            QVERIFY(distinctLevels(back.samples, 1) > 256);
            // Flipped or not, the ramp runs from black to white across the row.
            const bool flipped = c.options.contains("--flip-horizontal");
            QCOMPARE(back.samples[0], quint16(flipped ? 65535 : 0));
        }
    }
    QString outText, errText;
    QTextStream out(&outText), err(&errText);
    QCOMPARE(RunSnap({fixturePath("gradient10.mkv"), "--at", "0", "--depth", "10", "-o", dir.filePath("x.png")}, out, err, false), 2);
}

QTEST_MAIN(TestHdrFrames)
#include "tst_hdrframes.moc"
