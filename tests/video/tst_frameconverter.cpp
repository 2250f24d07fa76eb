// Conversion of decoded pictures to 24-bit RGB: a large picture, converted in bands on several
// threads, must come out exactly as libswscale converts it in one piece, in every layout of
// planes a decoder hands over.
#include "platform/video/FrameConverter.h"

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include <QRandomGenerator>
#include <QtTest>

namespace {

// A frame of the format filled with noise, so that every row and plane differs.
AVFrame *noiseFrame(AVPixelFormat format, int width, int height, AVColorRange range)
{
    AVFrame *frame = av_frame_alloc();
    frame->format = format;
    frame->width = width;
    frame->height = height;
    frame->color_range = range;
    if (av_frame_get_buffer(frame, 0) < 0)
        return frame;
    QRandomGenerator random(3);
    const AVPixFmtDescriptor *desc = av_pix_fmt_desc_get(format);
    for (int p = 0; p < 4 && frame->data[p]; ++p) {
        const int rows = (p == 1 || p == 2) ? AV_CEIL_RSHIFT(height, desc->log2_chroma_h) : height;
        for (int y = 0; y < rows; ++y) {
            auto *line = reinterpret_cast<quint16 *>(frame->data[p] + qsizetype(y) * frame->linesize[p]);
            for (int x = 0; x < frame->linesize[p] / 2; ++x)
                line[x] = desc->comp[0].depth > 8 ? quint16(random.bounded(1 << desc->comp[0].depth))
                                                  : quint16(random.generate());
        }
    }
    return frame;
}

QImage wholeConversion(const AVFrame *frame, bool fullRange)
{
    SwsContext *sws = sws_getContext(frame->width, frame->height, AVPixelFormat(frame->format), frame->width,
                                     frame->height, AV_PIX_FMT_RGB24, SWS_BILINEAR, nullptr, nullptr, nullptr);
    // The same colour matrix the converter picks for an untagged HD picture.
    sws_setColorspaceDetails(sws, sws_getCoefficients(SWS_CS_ITU709), fullRange ? 1 : 0,
                             sws_getCoefficients(SWS_CS_DEFAULT), 1, 0, 1 << 16, 1 << 16);
    QImage image(frame->width, frame->height, QImage::Format_RGB888);
    uint8_t *dst[4] = {image.bits(), nullptr, nullptr, nullptr};
    int stride[4] = {int(image.bytesPerLine()), 0, 0, 0};
    sws_scale(sws, frame->data, frame->linesize, 0, frame->height, dst, stride);
    sws_freeContext(sws);
    return image;
}

} // namespace

class TestFrameConverter : public QObject {
    Q_OBJECT
private slots:
    void bandsMatchOnePiece_data()
    {
        QTest::addColumn<int>("format");
        QTest::addColumn<int>("height");
        QTest::addColumn<bool>("fullRange");
        QTest::newRow("yuv420p 1080") << int(AV_PIX_FMT_YUV420P) << 1080 << false;
        QTest::newRow("yuv420p odd height") << int(AV_PIX_FMT_YUV420P) << 1083 << false;
        QTest::newRow("yuvj420p full range") << int(AV_PIX_FMT_YUVJ420P) << 1080 << true;
        QTest::newRow("yuv420p10le") << int(AV_PIX_FMT_YUV420P10LE) << 1080 << false;
        QTest::newRow("nv12") << int(AV_PIX_FMT_NV12) << 1080 << false;
        QTest::newRow("yuv422p") << int(AV_PIX_FMT_YUV422P) << 1080 << false;
        QTest::newRow("yuv444p") << int(AV_PIX_FMT_YUV444P) << 1080 << false;
        QTest::newRow("yuva420p") << int(AV_PIX_FMT_YUVA420P) << 1080 << false;
    }
    void bandsMatchOnePiece()
    {
        QFETCH(int, format);
        QFETCH(int, height);
        QFETCH(bool, fullRange);
        AVFrame *frame = noiseFrame(AVPixelFormat(format), 1920, height,
                                    fullRange ? AVCOL_RANGE_JPEG : AVCOL_RANGE_MPEG);
        QVERIFY(frame->data[0]);
        FrameConverter converter;
        QImage banded;
        QVERIFY(converter.convert(frame, 0, banded));
        const QImage expected = wholeConversion(frame, fullRange);
        av_frame_free(&frame);
        QCOMPARE(banded.size(), expected.size());
        for (int y = 0; y < expected.height(); ++y) {
            if (std::memcmp(banded.constScanLine(y), expected.constScanLine(y), size_t(expected.width()) * 3) != 0)
                QFAIL(qPrintable(QStringLiteral("row %1 differs").arg(y)));
        }
    }
};

QTEST_GUILESS_MAIN(TestFrameConverter)
#include "tst_frameconverter.moc"
