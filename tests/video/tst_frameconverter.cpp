// Conversion to 24-bit RGB, picture after picture with the same converter as playback does: each must
// be the very picture a fresh libswscale context makes of the frame, whatever the width.
#include "platform/video/FrameConverter.h"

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

// libswscale's own conversion of the whole frame, BT.709.
QImage onePiece(const AVFrame *frame, bool fullRange)
{
    SwsContext *sws = sws_getContext(frame->width, frame->height, AVPixelFormat(frame->format), frame->width,
                                     frame->height, AV_PIX_FMT_RGB24, SWS_BILINEAR, nullptr, nullptr, nullptr);
    sws_setColorspaceDetails(sws, sws_getCoefficients(SWS_CS_ITU709), fullRange ? 1 : 0,
                             sws_getCoefficients(SWS_CS_DEFAULT), 1, 0, 1 << 16, 1 << 16);
    const int rowBytes = (frame->width + 15) / 16 * 16 * 3;
    std::vector<uint8_t> rows(size_t(rowBytes) * frame->height + 64);
    uint8_t *dst[4] = {rows.data(), nullptr, nullptr, nullptr};
    const int dstStride[4] = {rowBytes, 0, 0, 0};
    sws_scale(sws, frame->data, frame->linesize, 0, frame->height, dst, dstStride);
    sws_freeContext(sws);
    QImage image(frame->width, frame->height, QImage::Format_RGB888);
    for (int y = 0; y < frame->height; ++y)
        memcpy(image.scanLine(y), rows.data() + size_t(y) * rowBytes, size_t(frame->width) * 3);
    return image;
}

} // namespace

class TestFrameConverter : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { av_log_set_level(AV_LOG_ERROR); } // yuvj formats are announced as deprecated
    void picturesComeOutAsLibswscaleMakesThem_data();
    void picturesComeOutAsLibswscaleMakesThem();
};

void TestFrameConverter::picturesComeOutAsLibswscaleMakesThem_data()
{
    QTest::addColumn<int>("format");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<bool>("fullRange");
    QTest::addColumn<int>("quarterTurns");
    QTest::newRow("4:2:0, 1080p") << int(AV_PIX_FMT_YUV420P) << 1920 << 1080 << false << 0;
    QTest::newRow("4:2:0 full range") << int(AV_PIX_FMT_YUVJ420P) << 1920 << 1080 << true << 0;
    QTest::newRow("4:2:2") << int(AV_PIX_FMT_YUV422P) << 1920 << 1080 << false << 0;
    QTest::newRow("4:2:0, turned") << int(AV_PIX_FMT_YUV420P) << 1920 << 1080 << false << 1;
    // An odd number of rows takes libswscale's general path. Its vector code writes 8 pixels past
    // the end of rows of an odd number of 8-pixel blocks, and leaves the last pixels of a width
    // that is no multiple of 8.
    QTest::newRow("4:2:0, 1081 rows") << int(AV_PIX_FMT_YUV420P) << 1920 << 1081 << false << 0;
    QTest::newRow("4:2:0, 1928 columns") << int(AV_PIX_FMT_YUV420P) << 1928 << 1080 << false << 0;
    QTest::newRow("4:2:0, 1926 columns") << int(AV_PIX_FMT_YUV420P) << 1926 << 1080 << false << 0;
}

void TestFrameConverter::picturesComeOutAsLibswscaleMakesThem()
{
    QFETCH(int, format);
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(bool, fullRange);
    QFETCH(int, quarterTurns);
    AVFrame *frame = noiseFrame(AVPixelFormat(format), width, height, fullRange ? AVCOL_RANGE_JPEG : AVCOL_RANGE_MPEG);
    QVERIFY(frame->data[0]);
    const QImage expected = onePiece(frame, fullRange).transformed(QTransform().rotate(90 * quarterTurns));
    FrameConverter converter;
    QImage image;
    // Twice: the second time with the context of the first and into its picture.
    for (int round = 0; round < 2; ++round) {
        QVERIFY(converter.convert(frame, quarterTurns, image));
        QCOMPARE(image.size(), expected.size());
        for (int y = 0; y < image.height(); ++y) {
            if (memcmp(image.constScanLine(y), expected.constScanLine(y), size_t(image.width()) * 3) != 0)
                QFAIL(qPrintable(QStringLiteral("conversion %1, row %2 differs").arg(round + 1).arg(y)));
        }
    }
    av_frame_free(&frame);
}

QTEST_GUILESS_MAIN(TestFrameConverter)
#include "tst_frameconverter.moc"
