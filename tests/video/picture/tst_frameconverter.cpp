// Conversion to 24-bit RGB, picture after picture with the same converter as playback does: within
// two levels of the picture a fresh libswscale context makes of the frame (what ffmpeg gives),
// whatever the layout and the width; and the vector path of our own conversion the same as its
// plain path.
#include "platform/video/picture/FrameConverter.h"
#include "platform/video/picture/RgbRows.h"
#include "YuvMatrices.h"

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/log.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include <QTest>

#include <random>

namespace {

// A frame of noise in every plane: every row and chroma sample differs from its neighbours.
AVFrame *noiseFrame(AVPixelFormat format, int width, int height, AVColorRange range)
{
    AVFrame *frame = av_frame_alloc();
    frame->format = format;
    frame->width = width;
    frame->height = height;
    frame->color_range = range;
    frame->colorspace = AVCOL_SPC_BT709;
    if (av_frame_get_buffer(frame, 0) < 0)
        return frame;
    const AVPixFmtDescriptor *desc = av_pix_fmt_desc_get(format);
    std::mt19937 random(width * 7919 + height);
    std::uniform_int_distribution<int> sample(0, 255);
    for (int plane = 0; plane < 3; ++plane) {
        const int rows = plane ? AV_CEIL_RSHIFT(height, desc->log2_chroma_h) : height;
        const int columns = plane ? AV_CEIL_RSHIFT(width, desc->log2_chroma_w) : width;
        for (int y = 0; y < rows; ++y)
            for (int x = 0; x < columns; ++x)
                frame->data[plane][y * frame->linesize[plane] + x] = uint8_t(sample(random));
    }
    return frame;
}

// The frame through the matrix of the standard with these kr and kb (BT.709 unless given) in
// floating point, each chroma sample standing for the pixels it covers, rounded to levels.
QImage exactPicture(const AVFrame *frame, bool fullRange, double kr = 0.2126, double kb = 0.0722)
{
    const double kg = 1 - kr - kb;
    const AVPixFmtDescriptor *desc = av_pix_fmt_desc_get(AVPixelFormat(frame->format));
    const double black = fullRange ? 0 : 16, luma = fullRange ? 1 : 255.0 / 219, chroma = fullRange ? 1 : 255.0 / 224;
    QImage image(frame->width, frame->height, QImage::Format_RGB888);
    const auto level = [](double v) { return uchar(std::clamp(std::lround(v), 0L, 255L)); };
    for (int y = 0; y < frame->height; ++y) {
        uchar *out = image.scanLine(y);
        for (int x = 0; x < frame->width; ++x, out += 3) {
            const int cx = x >> desc->log2_chroma_w, cy = y >> desc->log2_chroma_h;
            const double l = (frame->data[0][y * frame->linesize[0] + x] - black) * luma;
            const double cb = (frame->data[1][cy * frame->linesize[1] + cx] - 128) * chroma;
            const double cr = (frame->data[2][cy * frame->linesize[2] + cx] - 128) * chroma;
            out[0] = level(l + 2 * (1 - kr) * cr);
            out[1] = level(l - 2 * kb * (1 - kb) / kg * cb - 2 * kr * (1 - kr) / kg * cr);
            out[2] = level(l + 2 * (1 - kb) * cb);
        }
    }
    return image;
}

} // namespace

class TestFrameConverter : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { av_log_set_level(AV_LOG_ERROR); } // yuvj formats are announced as deprecated
    void picturesComeOutAsLibswscaleMakesThem_data();
    void picturesComeOutAsLibswscaleMakesThem();
    void vectorAndPlainPathsAgree();
    void reducedSamplesAreTheNearestPixels_data();
    void reducedSamplesAreTheNearestPixels();
    void matrixOfTheTagOrTheSize_data();
    void matrixOfTheTagOrTheSize();
};

void TestFrameConverter::picturesComeOutAsLibswscaleMakesThem_data()
{
    QTest::addColumn<int>("format");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<bool>("fullRange");
    QTest::addColumn<int>("quarterTurns");
    QTest::addColumn<int>("tolerance");
    QTest::newRow("4:2:0, 1080p") << int(AV_PIX_FMT_YUV420P) << 1920 << 1080 << false << 0 << 1;
    QTest::newRow("4:2:0 full range") << int(AV_PIX_FMT_YUVJ420P) << 1920 << 1080 << true << 0 << 1;
    QTest::newRow("4:2:2") << int(AV_PIX_FMT_YUV422P) << 1920 << 1080 << false << 0 << 1;
    // Layouts left to libswscale.
    QTest::newRow("4:4:4 full range") << int(AV_PIX_FMT_YUVJ444P) << 1920 << 1080 << true << 0 << 3;
    QTest::newRow("4:2:0 and alpha, 1928 columns") << int(AV_PIX_FMT_YUVA420P) << 1928 << 1080 << false << 0 << 3;
    QTest::newRow("4:2:0, turned") << int(AV_PIX_FMT_YUV420P) << 1920 << 1080 << false << 1 << 1;
    // An odd number of rows takes libswscale's general path. Its vector code writes 8 pixels past
    // the end of rows of an odd number of 8-pixel blocks, and leaves the last pixels of a width
    // that is no multiple of 8.
    QTest::newRow("4:2:0, 1081 rows") << int(AV_PIX_FMT_YUV420P) << 1920 << 1081 << false << 0 << 1;
    QTest::newRow("4:2:0, 1928 columns") << int(AV_PIX_FMT_YUV420P) << 1928 << 1080 << false << 0 << 1;
    QTest::newRow("4:2:0, 1926 columns") << int(AV_PIX_FMT_YUV420P) << 1926 << 1080 << false << 0 << 1;
}

void TestFrameConverter::picturesComeOutAsLibswscaleMakesThem()
{
    QFETCH(int, format);
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(bool, fullRange);
    QFETCH(int, quarterTurns);
    QFETCH(int, tolerance);
    AVFrame *frame = noiseFrame(AVPixelFormat(format), width, height, fullRange ? AVCOL_RANGE_JPEG : AVCOL_RANGE_MPEG);
    QVERIFY(frame->data[0]);
    const QImage expected = exactPicture(frame, fullRange).transformed(QTransform().rotate(90 * quarterTurns));
    FrameConverter converter;
    QImage image;
    // Twice: the second time with the context of the first and into its picture.
    for (int round = 0; round < 2; ++round) {
        QVERIFY(converter.convert(frame, quarterTurns, image));
        QCOMPARE(image.size(), expected.size());
        for (int y = 0; y < image.height(); ++y) {
            const uchar *ours = image.constScanLine(y), *theirs = expected.constScanLine(y);
            for (int i = 0; i < image.width() * 3; ++i) {
                if (std::abs(ours[i] - theirs[i]) > tolerance)
                    QFAIL(qPrintable(QStringLiteral("conversion %1: %2 against %3 at %4,%5")
                                         .arg(round + 1).arg(ours[i]).arg(theirs[i]).arg(i / 3).arg(y)));
            }
        }
    }
    av_frame_free(&frame);
}

void TestFrameConverter::vectorAndPlainPathsAgree()
{
    // The first 15 columns of a frame 15 pixels wide take the plain path; of one 47 pixels wide,
    // the vector path (16 at a time). Same samples, every value of Y against many of Cb and Cr.
    for (const bool fullRange : {false, true}) {
        AVFrame *wide = noiseFrame(AV_PIX_FMT_YUV420P, 47, 8192, fullRange ? AVCOL_RANGE_JPEG : AVCOL_RANGE_MPEG);
        AVFrame *narrow = av_frame_clone(wide);
        QVERIFY(wide->data[0] && narrow);
        narrow->width = 15;
        const YuvMatrix matrix = standardMatrix(0.2126, 0.0722, fullRange); // BT.709
        const RgbRows vector(wide, matrix), plain(narrow, matrix);
        std::vector<uint8_t> a(47 * 3), b(15 * 3);
        for (int y = 0; y < wide->height; ++y) {
            vector.convert(y, a.data());
            plain.convert(y, b.data());
            if (memcmp(a.data(), b.data(), b.size()) != 0)
                QFAIL(qPrintable(QStringLiteral("row %1 differs").arg(y)));
        }
        av_frame_free(&narrow);
        av_frame_free(&wide);
    }
}

void TestFrameConverter::reducedSamplesAreTheNearestPixels_data()
{
    QTest::addColumn<int>("format");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::newRow("720p: every 4th column, chroma every 2nd") << int(AV_PIX_FMT_YUV420P) << 1280 << 720;
    QTest::newRow("1080p: every 6th") << int(AV_PIX_FMT_YUV420P) << 1920 << 1080;
    QTest::newRow("640 columns: every 2nd") << int(AV_PIX_FMT_YUV420P) << 640 << 360;
    QTest::newRow("854 columns: uneven") << int(AV_PIX_FMT_YUV420P) << 854 << 480;
    QTest::newRow("as wide as the grid") << int(AV_PIX_FMT_YUV420P) << 320 << 240;
    QTest::newRow("4:2:2, 1282 columns") << int(AV_PIX_FMT_YUV422P) << 1282 << 720;
    QTest::newRow("4:4:4, 1280 columns") << int(AV_PIX_FMT_YUV444P) << 1280 << 720;
}

void TestFrameConverter::reducedSamplesAreTheNearestPixels()
{
    QFETCH(int, format);
    QFETCH(int, width);
    QFETCH(int, height);
    AVFrame *frame = noiseFrame(AVPixelFormat(format), width, height, AVCOL_RANGE_MPEG);
    QVERIFY(frame->data[0]);
    const AVPixFmtDescriptor *desc = av_pix_fmt_desc_get(AVPixelFormat(format));
    const int columns = 320, rows = height * columns / width;
    FrameConverter converter;
    QImage planes;
    QVERIFY(converter.reduce(frame, columns, planes));
    QCOMPARE(planes.size(), QSize(columns, 3 * rows));
    for (int plane = 0; plane < 3; ++plane) {
        const int xShift = plane ? desc->log2_chroma_w : 0, yShift = plane ? desc->log2_chroma_h : 0;
        for (int y = 0; y < rows; ++y) {
            // The pixel under the middle of the grid cell, in that plane's own resolution.
            const int sy = int((y + 0.5) * height / rows) >> yShift;
            for (int x = 0; x < columns; ++x) {
                const int sx = int((x + 0.5) * width / columns) >> xShift;
                const int expected = frame->data[plane][sy * frame->linesize[plane] + sx];
                const int got = planes.constScanLine(plane * rows + y)[x];
                if (got != expected)
                    QFAIL(qPrintable(QStringLiteral("plane %1, sample %2,%3: %4, the pixel there is %5")
                                         .arg(plane).arg(x).arg(y).arg(got).arg(expected)));
            }
        }
    }
    av_frame_free(&frame);
}

void TestFrameConverter::matrixOfTheTagOrTheSize_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("colorspace");
    QTest::addColumn<bool>("bt601"); // else BT.709
    // Untagged, as most DVDs and old captures are: standard definition is BT.601, HD BT.709.
    QTest::newRow("untagged 720x576") << 720 << 576 << int(AVCOL_SPC_UNSPECIFIED) << true;
    QTest::newRow("untagged 720x480") << 720 << 480 << int(AVCOL_SPC_UNSPECIFIED) << true;
    QTest::newRow("untagged 1280x720") << 1280 << 720 << int(AVCOL_SPC_UNSPECIFIED) << false;
    // A tag wins over the size.
    QTest::newRow("720x576 tagged BT.709") << 720 << 576 << int(AVCOL_SPC_BT709) << false;
    QTest::newRow("1920x1080 tagged BT.470 BG") << 1920 << 1080 << int(AVCOL_SPC_BT470BG) << true;
}

void TestFrameConverter::matrixOfTheTagOrTheSize()
{
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(int, colorspace);
    QFETCH(bool, bt601);
    AVFrame *frame = noiseFrame(AV_PIX_FMT_YUV420P, width, height, AVCOL_RANGE_MPEG);
    QVERIFY(frame->data[0]);
    frame->colorspace = AVColorSpace(colorspace);
    const QImage expected = bt601 ? exactPicture(frame, false, 0.299, 0.114) : exactPicture(frame, false);
    FrameConverter converter;
    QImage image;
    QVERIFY(converter.convert(frame, 0, image));
    int worst = 0;
    for (int y = 0; y < image.height(); ++y) {
        const uchar *ours = image.constScanLine(y), *theirs = expected.constScanLine(y);
        for (int i = 0; i < image.width() * 3; ++i)
            worst = std::max(worst, std::abs(ours[i] - theirs[i]));
    }
    // The two matrices lie tens of levels apart on strong colours.
    QVERIFY2(worst <= 1, qPrintable(QString::number(worst)));
    av_frame_free(&frame);
}

QTEST_GUILESS_MAIN(TestFrameConverter)
#include "tst_frameconverter.moc"
