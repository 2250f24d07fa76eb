// The table that tone-maps Y'CbCr in one lookup, against the exact per-pixel path it stands in
// for, and the rows of planar Y'CbCr it reads, with their chroma upsampled.
#include "platform/video/picture/ToneTable.h"
#include "platform/video/picture/YuvRows.h"
#include "YuvMatrices.h"

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixdesc.h>
}

#include <QTest>

#include <cmath>
#include <random>
#include <set>
#include <utility>

namespace {

// BT.2020 non-constant luminance, studio range, on samples shifted up to 16 bits.
YuvMatrix bt2020Studio()
{
    return standardMatrix(0.2627, 0.0593, false);
}

struct Row {
    std::vector<uint16_t> y, cb, cr;
};

// 10-bit samples (shifted up to 16 bits) across the studio range and beyond it, at random.
Row randomRow(int width, unsigned seed)
{
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> code(0, 1023);
    Row row;
    for (int x = 0; x < width; ++x) {
        row.y.push_back(uint16_t(code(random) << 6));
        row.cb.push_back(uint16_t(code(random) << 6));
        row.cr.push_back(uint16_t(code(random) << 6));
    }
    return row;
}

// The exact path: the matrix in floats, then ToneMapper.
std::vector<uint8_t> exactRow(const ToneMapper &mapper, const YuvMatrix &m, const Row &row)
{
    const int width = int(row.y.size());
    std::vector<float> r(width), g(width), b(width);
    for (int x = 0; x < width; ++x) {
        const float l = (row.y[x] - m.black) * m.luma, cb = row.cb[x] - 32768.0f, cr = row.cr[x] - 32768.0f;
        r[x] = l + m.crToR * cr;
        g[x] = l + m.crToG * cr + m.cbToG * cb;
        b[x] = l + m.cbToB * cb;
    }
    std::vector<uint8_t> out(size_t(width) * 3);
    mapper.mapRow({r.data(), g.data(), b.data()}, out.data(), width);
    return out;
}

// A planar frame of the given format whose samples are set by the test.
struct Frame {
    explicit Frame(AVPixelFormat format, int width, int height, AVChromaLocation location = AVCHROMA_LOC_LEFT)
        : f(av_frame_alloc())
    {
        f->format = format;
        f->width = width;
        f->height = height;
        f->chroma_location = location;
        av_frame_get_buffer(f, 0);
    }
    ~Frame() { av_frame_free(&f); }
    template <typename Sample> void set(int plane, int x, int y, int value)
    {
        reinterpret_cast<Sample *>(f->data[plane] + y * f->linesize[plane])[x] = Sample(value);
    }
    AVFrame *f;
};

} // namespace

class TestToneTable : public QObject {
    Q_OBJECT
private slots:
    void followsTheExactPath_data();
    void followsTheExactPath();
    void deepRowsKeepTheirLevels();
    void chromaIsUpsampledWhereItLies_data();
    void chromaIsUpsampledWhereItLies();
    void onlyPlanarLayoutsAreRead();
};

void TestToneTable::followsTheExactPath_data()
{
    QTest::addColumn<int>("transfer");
    QTest::addColumn<double>("peak");
    QTest::addColumn<int>("width");
    QTest::newRow("PQ 1000 nits") << int(ToneMapper::Transfer::PQ) << 1000.0 << 4099;
    QTest::newRow("PQ 10 000 nits") << int(ToneMapper::Transfer::PQ) << 10000.0 << 4099;
    QTest::newRow("HLG") << int(ToneMapper::Transfer::HLG) << 1000.0 << 4099;
    // Rows shorter than one group of pixels the vector code takes at once, and just longer.
    QTest::newRow("PQ, 3 pixels") << int(ToneMapper::Transfer::PQ) << 1000.0 << 3;
    QTest::newRow("PQ, 11 pixels") << int(ToneMapper::Transfer::PQ) << 1000.0 << 11;
}

void TestToneTable::followsTheExactPath()
{
    QFETCH(int, transfer);
    QFETCH(double, peak);
    QFETCH(int, width);
    ToneMapper mapper;
    mapper.configure({ToneMapper::Transfer(transfer), peak});
    const YuvMatrix matrix = bt2020Studio();
    ToneTable table;
    table.build(mapper, matrix);

    // Random samples, then black, white and grey at the row's last places (its tail).
    Row row = randomRow(width, 7);
    const int last = width - 1;
    row.y[last] = 940 << 6, row.cb[last] = row.cr[last] = 512 << 6;
    if (width > 2) {
        row.y[last - 1] = 64 << 6, row.cb[last - 1] = row.cr[last - 1] = 512 << 6;
        row.y[last - 2] = 502 << 6, row.cb[last - 2] = row.cr[last - 2] = 512 << 6;
    }
    std::vector<uint8_t> ours(size_t(width) * 3 + 1, 0xab);
    table.mapRow(row.y.data(), row.cb.data(), row.cr.data(), ours.data(), width);
    QCOMPARE(ours.back(), uint8_t(0xab)); // nothing written past the row
    const std::vector<uint8_t> exact = exactRow(mapper, matrix, row);
    double sum = 0;
    for (size_t i = 0; i < exact.size(); ++i)
        sum += std::abs(int(ours[i]) - int(exact[i]));
    const double mean = sum / double(exact.size());
    qInfo("mean difference %.3f levels", mean);
    QVERIFY2(mean <= 0.5, qPrintable(QString::number(mean)));
    // Studio black is black, studio white white (its light is at or above every peak here).
    for (int c = 0; c < 3; ++c) {
        QCOMPARE(ours[3 * last + c], uint8_t(255));
        if (width > 2) {
            QCOMPARE(ours[3 * (last - 1) + c], uint8_t(0));
            // Grey stays grey, and within a level of the exact path.
            QVERIFY(std::abs(int(ours[3 * (last - 2) + c]) - int(exact[3 * (last - 2) + c])) <= 1);
            QCOMPARE(ours[3 * (last - 2) + c], ours[3 * (last - 2)]);
        }
    }
}

void TestToneTable::deepRowsKeepTheirLevels()
{
    ToneMapper mapper;
    mapper.configure({ToneMapper::Transfer::HLG, 1000});
    ToneTable table;
    table.build(mapper, bt2020Studio());
    // A grey ramp over every 10-bit code of the studio range.
    const int width = 940 - 64 + 1;
    Row row;
    for (int x = 0; x < width; ++x) {
        row.y.push_back(uint16_t((64 + x) << 6));
        row.cb.push_back(512 << 6);
        row.cr.push_back(512 << 6);
    }
    std::vector<uint16_t> deep(size_t(width) * 4);
    table.mapRow(row.y.data(), row.cb.data(), row.cr.data(), deep.data(), width);
    std::vector<uint8_t> eight(size_t(width) * 3);
    table.mapRow(row.y.data(), row.cb.data(), row.cr.data(), eight.data(), width);
    std::set<uint16_t> levels;
    for (int x = 0; x < width; ++x) {
        levels.insert(deep[4 * x + 1]);
        QCOMPARE(deep[4 * x + 3], uint16_t(0xffff));
        // The same curve as the 8-bit row.
        QVERIFY(std::abs(deep[4 * x + 1] / 257.0 - eight[3 * x + 1]) <= 1.0);
    }
    QVERIFY2(levels.size() > 256, qPrintable(QString::number(levels.size())));
    QCOMPARE(deep[0], uint16_t(0));
    QCOMPARE(deep[4 * (width - 1)], uint16_t(65535));
}

void TestToneTable::chromaIsUpsampledWhereItLies_data()
{
    QTest::addColumn<int>("location");
    QTest::addColumn<QList<int>>("expected"); // Cb of luma rows 0 .. 2, columns 0 .. 4, in 10-bit codes

    // Chroma columns 0, 800, 400 and rows [c, c + 100] (c the column's value).
    // Left: on the even luma columns, halfway between them on the odd ones. Between the rows:
    // each luma row a quarter of the way from its chroma row to the next.
    QTest::newRow("left") << int(AVCHROMA_LOC_LEFT)
                          << QList<int>{0, 400, 800, 600, 400, 25, 425, 825, 625, 425, 75, 475, 875, 675, 475};
    // Unspecified is taken as left.
    QTest::newRow("unspecified") << int(AVCHROMA_LOC_UNSPECIFIED)
                                 << QList<int>{0, 400, 800, 600, 400, 25, 425, 825, 625, 425, 75, 475, 875, 675, 475};
    // Centre: each luma column a quarter of the way to the next chroma column.
    QTest::newRow("centre") << int(AVCHROMA_LOC_CENTER)
                            << QList<int>{0, 200, 600, 700, 500, 25, 225, 625, 725, 525, 75, 275, 675, 775, 575};
    // Top left: on the even luma rows and columns.
    QTest::newRow("top left") << int(AVCHROMA_LOC_TOPLEFT)
                              << QList<int>{0, 400, 800, 600, 400, 50, 450, 850, 650, 450, 100, 500, 900, 700, 500};
}

void TestToneTable::chromaIsUpsampledWhereItLies()
{
    QFETCH(int, location);
    QFETCH(QList<int>, expected);
    // 5 x 3 at 4:2:0: chroma 3 x 2; at 10 bits and at 16 (sums wider than 16 bits).
    for (const auto &[format, shift] : {std::pair{AV_PIX_FMT_YUV420P10LE, 6}, std::pair{AV_PIX_FMT_YUV420P16LE, 0}}) {
        Frame frame(format, 5, 3, AVChromaLocation(location));
        QVERIFY(YuvRows::supports(frame.f));
        const int columns[3] = {0, 800, 400};
        for (int j = 0; j < 2; ++j) {
            for (int i = 0; i < 3; ++i) {
                frame.set<uint16_t>(1, i, j, columns[i] + 100 * j);
                frame.set<uint16_t>(2, i, j, 1023 - columns[i]);
            }
        }
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 5; ++x)
                frame.set<uint16_t>(0, x, y, 64 + x + 10 * y);
        YuvRows rows(frame.f);
        for (int y = 0; y < 3; ++y) {
            uint16_t luma[5], cb[5], cr[5];
            rows.read(y, luma, cb, cr);
            for (int x = 0; x < 5; ++x) {
                QCOMPARE(luma[x], uint16_t((64 + x + 10 * y) << shift));
                QCOMPARE(cb[x], uint16_t(expected[5 * y + x] << shift));
                // Cr: the same columns mirrored (1023 - value), alike in both rows.
                QCOMPARE(cr[x], uint16_t((1023 - expected[x]) << shift));
            }
        }
    }

    // 8-bit 4:2:2: full height, and samples shifted up by 8.
    Frame eight(AV_PIX_FMT_YUV422P, 4, 1, AVChromaLocation(location));
    QVERIFY(YuvRows::supports(eight.f));
    for (int i = 0; i < 2; ++i) {
        eight.set<uint8_t>(1, i, 0, 100 + 100 * i);
        eight.set<uint8_t>(2, i, 0, 128);
    }
    for (int x = 0; x < 4; ++x)
        eight.set<uint8_t>(0, x, 0, 16 + x);
    YuvRows eightRows(eight.f);
    uint16_t luma[4], cb[4], cr[4];
    eightRows.read(0, luma, cb, cr);
    QCOMPARE(luma[3], uint16_t(19 << 8));
    const bool centred = location == AVCHROMA_LOC_CENTER;
    const QList<int> cbExpected = centred ? QList<int>{100, 125, 175, 200} : QList<int>{100, 150, 200, 200};
    for (int x = 0; x < 4; ++x) {
        QCOMPARE(cb[x], uint16_t(cbExpected[x] << 8));
        QCOMPARE(cr[x], uint16_t(128 << 8));
    }
}

void TestToneTable::onlyPlanarLayoutsAreRead()
{
    // Layouts swscale converts instead: interleaved chroma, big-endian samples, RGB, 4:1:1.
    for (const AVPixelFormat format : {AV_PIX_FMT_P010LE, AV_PIX_FMT_NV12, AV_PIX_FMT_YUV420P10BE, AV_PIX_FMT_GBRP10LE,
                                       AV_PIX_FMT_YUV411P, AV_PIX_FMT_RGB48LE}) {
        Frame frame(format, 8, 4);
        QVERIFY2(!YuvRows::supports(frame.f), av_get_pix_fmt_name(format));
    }
    for (const AVPixelFormat format : {AV_PIX_FMT_YUV420P, AV_PIX_FMT_YUV420P10LE, AV_PIX_FMT_YUV422P12LE,
                                       AV_PIX_FMT_YUV444P16LE, AV_PIX_FMT_YUVA420P10LE}) {
        Frame frame(format, 8, 4);
        QVERIFY2(YuvRows::supports(frame.f), av_get_pix_fmt_name(format));
    }
}

QTEST_APPLESS_MAIN(TestToneTable)
#include "tst_tonetable.moc"
