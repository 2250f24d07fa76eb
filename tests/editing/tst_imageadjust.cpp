// Each adjustment and effect of the Edit window does what its name says, checked on small pictures
// made to show it.
#include "platform/editing/ImageAdjust.h"

#include <opencv2/core.hpp>

#include <QRandomGenerator>
#include <QtTest>
#include <algorithm>
#include <cmath>
#include <functional>

using namespace ImageAdjust;

namespace {

QImage filled(int w, int h, QRgb colour)
{
    QImage img(w, h, QImage::Format_RGB888);
    img.fill(colour);
    return img;
}

// A grey ramp across, from lo at the left to hi at the right.
QImage ramp(int w, int h, int lo = 0, int hi = 255)
{
    QImage img(w, h, QImage::Format_RGB888);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int v = lo + (hi - lo) * x / std::max(1, w - 1);
            img.setPixel(x, y, qRgb(v, v, v));
        }
    return img;
}

// Black with a white square of side at (at, at).
QImage whiteSquare(int size, int at, int side)
{
    QImage img = filled(size, size, qRgb(0, 0, 0));
    for (int y = at; y < at + side; ++y)
        for (int x = at; x < at + side; ++x)
            img.setPixel(x, y, qRgb(255, 255, 255));
    return img;
}

QImage checkerboard(int w, int h)
{
    QImage img(w, h, QImage::Format_RGB888);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.setPixel(x, y, (x + y) % 2 ? qRgb(255, 255, 255) : qRgb(0, 0, 0));
    return img;
}

struct Stats {
    double mean = 0, spread = 0;
    int low = 255, high = 0;
};

Stats greyStats(const QImage &img)
{
    Stats s;
    std::vector<double> v;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const int g = qGray(img.pixel(x, y));
            v.push_back(g);
            s.low = std::min(s.low, g);
            s.high = std::max(s.high, g);
        }
    for (double g : v)
        s.mean += g;
    s.mean /= double(v.size());
    for (double g : v)
        s.spread += (g - s.mean) * (g - s.mean);
    s.spread = std::sqrt(s.spread / double(v.size()));
    return s;
}

int whiteCount(const QImage &img)
{
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            n += img.pixel(x, y) == qRgb(255, 255, 255);
    return n;
}

bool isGrey(const QImage &img)
{
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const QRgb p = img.pixel(x, y);
            if (qRed(p) != qGreen(p) || qGreen(p) != qBlue(p))
                return false;
        }
    return true;
}

QImage rgb(const QImage &img)
{
    return img.convertToFormat(QImage::Format_RGB888);
}

} // namespace

class TestImageAdjust : public QObject {
    Q_OBJECT
private slots:
    void contrastAndBrightness();
    void hueSaturationAndLevel();
    void addedChannels();
    void equalizationFlattensTheHistogram();
    void fftFilters();
    void fftIsTheGaussianOfTheWholeTransform_data();
    void fftIsTheGaussianOfTheWholeTransform();
    void gammaFollowsTheFormula();
    void sharpenSteepensEdgesAboveTheThreshold();
    void autoEnhanceStretches();
    void curvesAndLevels();
    void otherColourOperations();
    void userFilter();
    void bumpMapLightsTheSlopeFacingTheLight();
    void lensMagnifiesItsCentre();
    void morphFiltersGrowAndShrinkAWhiteSquare();
    void rotate();
    void resizeAndCropGiveTheAskedSize();
    void softShadowFramesThePicture();
    void otherEffects();
    void nullAndOtherFormats();
};

void TestImageAdjust::contrastAndBrightness()
{
    const QImage src = ramp(64, 4, 64, 192);
    const Stats before = greyStats(src);
    QVERIFY(greyStats(Contrast(src, 50, 0)).spread > before.spread * 1.5);
    QVERIFY(greyStats(Contrast(src, -50, 0)).spread < before.spread * 0.6);
    const Stats flat = greyStats(Contrast(src, -100, 0));
    QVERIFY(flat.high - flat.low <= 1);
    QVERIFY(std::abs(flat.mean - 128) <= 1);
    QCOMPARE(Contrast(src, 0, 0), src);
    // +50 brightness is half the scale.
    QVERIFY(std::abs(greyStats(Contrast(src, 0, 50)).mean - (before.mean + 127.5)) < 20); // clipped at the top
    QCOMPARE(Contrast(filled(4, 4, qRgb(100, 100, 100)), 0, 20).pixel(0, 0), qRgb(151, 151, 151));
}

void TestImageAdjust::hueSaturationAndLevel()
{
    const QImage red = filled(4, 4, qRgb(255, 0, 0));
    // Hue has 256 steps a turn in 8 bits: a step off moves a channel by up to 6.
    auto near = [](QRgb p, QRgb want) {
        return std::abs(qRed(p) - qRed(want)) <= 8 && std::abs(qGreen(p) - qGreen(want)) <= 8
               && std::abs(qBlue(p) - qBlue(want)) <= 8;
    };
    // A third of a turn takes red to green, two thirds to blue, in either space.
    QVERIFY(near(HSV(red, 120, 0, 0).pixel(1, 1), qRgb(0, 255, 0)));
    QVERIFY(near(HSL(red, 240, 0, 0).pixel(1, 1), qRgb(0, 0, 255)));
    QVERIFY(near(HSV(red, -120, 0, 0).pixel(1, 1), qRgb(0, 0, 255)));
    QVERIFY(isGrey(HSV(ramp(16, 2), 0, -100, 0)));
    QVERIFY(isGrey(HSL(red, 0, -100, 0)));
    QCOMPARE(HSV(red, 0, 0, -100).pixel(0, 0), qRgb(0, 0, 0));
    QCOMPARE(HSL(red, 0, 0, -100).pixel(0, 0), qRgb(0, 0, 0));
    // All at zero change nothing, even where a round trip through the space would.
    const QImage src = ramp(32, 2);
    QCOMPARE(HSV(src, 0, 0, 0), src);
    QCOMPARE(HSL(src, 360, 0, 0), src);
}

void TestImageAdjust::addedChannels()
{
    const QImage out = RGB(filled(2, 2, qRgb(100, 100, 100)), 50, -30, 200);
    QCOMPARE(out.pixel(0, 0), qRgb(150, 70, 255));
}

void TestImageAdjust::equalizationFlattensTheHistogram()
{
    // Values crowded into 100..140: afterwards they cover the scale, about evenly.
    const QImage src = ramp(256, 4, 100, 140);
    for (EqualizeMode mode : {EqualizeMode::Lightness, EqualizeMode::EachChannel}) {
        const QImage out = Equalize(src, mode);
        const Stats s = greyStats(out);
        QVERIFY(s.low <= 10);
        QVERIFY(s.high >= 250);
        // An even spread over 0..255 has a standard deviation near 74.
        QVERIFY2(s.spread > 65, qPrintable(QString::number(s.spread)));
    }
    // Equalizing the lightness keeps colours: a coloured ramp keeps red above green above blue.
    QImage coloured(64, 2, QImage::Format_RGB888);
    for (int x = 0; x < 64; ++x)
        for (int y = 0; y < 2; ++y)
            coloured.setPixel(x, y, qRgb(120 + x / 4, 100 + x / 4, 80 + x / 4));
    const QImage out = HistAutoEqualize(coloured);
    for (int x = 8; x < 56; x += 8) {
        const QRgb p = out.pixel(x, 0);
        QVERIFY2(qRed(p) > qGreen(p) && qGreen(p) > qBlue(p), qPrintable(QString::number(x)));
    }
    QVERIFY(greyStats(out).spread > greyStats(coloured).spread * 3);
}

void TestImageAdjust::fftFilters()
{
    const QImage board = checkerboard(64, 48);
    const Stats before = greyStats(board);
    const Stats low = greyStats(FFT(board, FftFilter::LowPass, 10));
    QVERIFY(low.spread < before.spread * 0.2);
    QVERIFY(std::abs(low.mean - before.mean) < 3);
    // The finest pattern passes the high pass; a flat picture keeps its level.
    QVERIFY(greyStats(FFT(board, FftFilter::HighPass, 10)).spread > before.spread * 0.8);
    const Stats flat = greyStats(FFT(filled(40, 30, qRgb(90, 90, 90)), FftFilter::HighPass, 30));
    QVERIFY(flat.low >= 88 && flat.high <= 92);
}

void TestImageAdjust::fftIsTheGaussianOfTheWholeTransform_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<bool>("high");
    QTest::addColumn<double>("radius");
    // Sizes the transform takes as they are and sizes it pads; radii whose filter is short in
    // space and radii whose filter is not.
    for (const QSize size : {QSize(97, 61), QSize(320, 180)}) {
        for (const bool high : {false, true}) {
            for (const double radius : {1.0, 8.0, 25.0, 60.0, 100.0})
                QTest::addRow("%dx%d %s %g%%", size.width(), size.height(), high ? "high" : "low", radius)
                    << size << high << radius;
        }
    }
    // A frame, whose channels are filtered side by side.
    QTest::addRow("1920x1080 low 25%%") << QSize(1920, 1080) << false << 25.0;
    QTest::addRow("1920x1080 high 3%%") << QSize(1920, 1080) << true << 3.0;
}

void TestImageAdjust::fftIsTheGaussianOfTheWholeTransform()
{
    QFETCH(QSize, size);
    QFETCH(bool, high);
    QFETCH(double, radius);
    // Detail at every scale: noise over gradients and stripes.
    QImage picture(size, QImage::Format_RGB888);
    QRandomGenerator random(7);
    for (int y = 0; y < size.height(); ++y) {
        uchar *row = picture.scanLine(y);
        for (int x = 0; x < size.width(); ++x) {
            row[3 * x] = uchar(x * 255 / size.width() / 2 + int(random.bounded(128)));
            row[3 * x + 1] = uchar((x / 3 + y / 5) % 2 * 200 + int(random.bounded(56)));
            row[3 * x + 2] = uchar(y * 255 / size.height());
        }
    }
    const QImage filtered = FFT(picture, high ? FftFilter::HighPass : FftFilter::LowPass, radius);

    // The filter by its definition: the picture mirrored out to the transform's sizes, its whole
    // complex spectrum times a Gaussian of the frequency (the high pass keeping the mean).
    const int m = cv::getOptimalDFTSize(size.height()), n = cv::getOptimalDFTSize(size.width());
    const double sigma = radius / 100.0;
    const auto gauss = [&](int i, int length) {
        const double f = std::min(i, length - i) / (length / 2.0);
        return std::exp(-f * f / (4 * sigma * sigma));
    };
    int worst = 0;
    for (int c = 0; c < 3; ++c) {
        cv::Mat plane(size.height(), size.width(), CV_64F);
        for (int y = 0; y < size.height(); ++y)
            for (int x = 0; x < size.width(); ++x)
                plane.at<double>(y, x) = picture.constScanLine(y)[3 * x + c];
        cv::copyMakeBorder(plane, plane, 0, m - size.height(), 0, n - size.width(), cv::BORDER_REFLECT);
        cv::Mat spectrum, back;
        cv::dft(plane, spectrum, cv::DFT_COMPLEX_OUTPUT);
        for (int u = 0; u < m; ++u) {
            for (int v = 0; v < n; ++v) {
                const double low = gauss(u, m) * gauss(v, n);
                spectrum.at<cv::Vec2d>(u, v) *= high && (u || v) ? 1.0 - low : low;
            }
        }
        cv::idft(spectrum, back, cv::DFT_REAL_OUTPUT | cv::DFT_SCALE);
        for (int y = 0; y < size.height(); ++y) {
            for (int x = 0; x < size.width(); ++x) {
                const int expected = std::clamp(int(std::lround(back.at<double>(y, x))), 0, 255);
                worst = std::max(worst, std::abs(filtered.constScanLine(y)[3 * x + c] - expected));
            }
        }
    }
    // Within the rounding to whole levels.
    QVERIFY2(worst <= 1, qPrintable(QString("off by %1").arg(worst)));
}

void TestImageAdjust::gammaFollowsTheFormula()
{
    const QImage grey = filled(2, 2, qRgb(128, 128, 128));
    // 255 * (128 / 255) ^ (1 / gamma)
    QCOMPARE(qRed(Gamma(grey, 2.0).pixel(0, 0)), 181);
    QCOMPARE(qRed(Gamma(grey, 0.5).pixel(0, 0)), 64);
    QCOMPARE(Gamma(grey, 1.0).pixel(0, 0), qRgb(128, 128, 128));
    // Only the chosen channels.
    QCOMPARE(Gamma(grey, 2.0, true, false, false).pixel(0, 0), qRgb(181, 128, 128));
    // Black and white stay.
    QCOMPARE(Gamma(filled(1, 1, qRgb(0, 255, 0)), 3.0).pixel(0, 0), qRgb(0, 255, 0));
}

void TestImageAdjust::sharpenSteepensEdgesAboveTheThreshold()
{
    QImage step = filled(20, 4, qRgb(100, 100, 100));
    for (int y = 0; y < 4; ++y)
        for (int x = 10; x < 20; ++x)
            step.setPixel(x, y, qRgb(150, 150, 150));
    const QImage out = Sharpen(step, 100, 1.0, 0);
    QVERIFY(qRed(out.pixel(9, 1)) < 100);
    QVERIFY(qRed(out.pixel(10, 1)) > 150);
    QCOMPARE(out.pixel(2, 1), step.pixel(2, 1));
    // A step smaller than the threshold is left alone.
    QCOMPARE(Sharpen(step, 100, 1.0, 60), step);
}

void TestImageAdjust::autoEnhanceStretches()
{
    const Stats s = greyStats(AutoEnhance(ramp(256, 2, 50, 200), EnhanceMode::Lightness, 0));
    QCOMPARE(s.low, 0);
    QCOMPARE(s.high, 255);
    // A cast: red never rises above 150. Stretching each channel removes it; stretching the
    // lightness keeps it.
    QImage cast(256, 2, QImage::Format_RGB888);
    for (int x = 0; x < 256; ++x)
        for (int y = 0; y < 2; ++y)
            cast.setPixel(x, y, qRgb(50 + x * 100 / 255, x, x));
    const QImage apart = AutoEnhance(cast, EnhanceMode::EachChannel, 0);
    QCOMPARE(qRed(apart.pixel(255, 0)), 255);
    QCOMPARE(qRed(apart.pixel(0, 0)), 0);
    const QImage together = AutoEnhance(cast, EnhanceMode::Lightness, 0);
    QVERIFY(qRed(together.pixel(255, 0)) < 200);
}

void TestImageAdjust::curvesAndLevels()
{
    const Lut bent = CurveLut({{255, 255}, {0, 0}, {128, 200}});
    QCOMPARE(int(bent[0]), 0);
    QCOMPARE(int(bent[128]), 200);
    QCOMPARE(int(bent[255]), 255);
    for (int i = 1; i < 256; ++i)
        QVERIFY2(bent[size_t(i)] >= bent[size_t(i - 1)], "a rising curve never falls");
    const Lut straight = CurveLut({{0, 0}, {255, 255}});
    for (int i = 0; i < 256; ++i)
        QCOMPARE(int(straight[size_t(i)]), i);
    // Beyond the ends the curve is flat.
    const Lut inner = CurveLut({{64, 32}, {192, 224}});
    QCOMPARE(int(inner[10]), 32);
    QCOMPARE(int(inner[250]), 224);

    const Lut levels = LevelsLut(50, 200, 1.0, 0, 255);
    QCOMPARE(int(levels[50]), 0);
    QCOMPARE(int(levels[20]), 0);
    QCOMPARE(int(levels[200]), 255);
    QCOMPARE(int(levels[125]), 128);
    const Lut narrow = LevelsLut(0, 255, 1.0, 20, 100);
    QCOMPARE(int(narrow[0]), 20);
    QCOMPARE(int(narrow[255]), 100);
    // Midtones: 255 * 0.5 ^ (1 / 2) at the middle of the input range.
    QCOMPARE(int(LevelsLut(0, 254, 2.0, 0, 255)[127]), 180);

    const QImage out = ApplyLuts(filled(1, 1, qRgb(128, 128, 128)), bent, straight, levels);
    QCOMPARE(out.pixel(0, 0), qRgb(200, 128, 133)); // (128 - 50) / 150 * 255
}

void TestImageAdjust::otherColourOperations()
{
    const QImage c = filled(2, 2, qRgb(10, 20, 30));
    QCOMPARE(OtherColorOp(c, OtherColor::Negative, 0).pixel(0, 0), qRgb(245, 235, 225));
    QVERIFY(isGrey(OtherColorOp(filled(2, 2, qRgb(200, 40, 90)), OtherColor::Grayscale, 0)));
    const QRgb sepia = OtherColorOp(filled(1, 1, qRgb(100, 100, 100)), OtherColor::Sepia, 0).pixel(0, 0);
    QVERIFY(qRed(sepia) > qGreen(sepia) && qGreen(sepia) > qBlue(sepia));

    const QImage r = ramp(256, 1);
    const QImage thresh = OtherColorOp(r, OtherColor::Threshold, 128);
    QCOMPARE(thresh.pixel(127, 0), qRgb(0, 0, 0));
    QCOMPARE(thresh.pixel(128, 0), qRgb(255, 255, 255));
    const QImage poster = OtherColorOp(r, OtherColor::Posterize, 2);
    for (int x = 0; x < 256; ++x)
        QVERIFY(qRed(poster.pixel(x, 0)) == 0 || qRed(poster.pixel(x, 0)) == 255);
    const QImage solar = OtherColorOp(r, OtherColor::Solarize, 128);
    QCOMPARE(qRed(solar.pixel(100, 0)), 100);
    QCOMPARE(qRed(solar.pixel(200, 0)), 55);
}

void TestImageAdjust::userFilter()
{
    const QImage src = ramp(16, 8);
    QCOMPARE(UserFilter(src, {0, 0, 0, 0, 1, 0, 0, 0, 0}, 3, 1, 0), src);
    QCOMPARE(UserFilter(src, {0, 0, 0, 0, 1, 0, 0, 0, 0}, 3, 0, 0), src); // a zero divisor counts as 1
    QCOMPARE(UserFilter(filled(3, 3, qRgb(100, 100, 100)), {0, 0, 0, 0, 1, 0, 0, 0, 0}, 3, 1, 20).pixel(1, 1),
             qRgb(120, 120, 120));
    // Averaging evens out a checkerboard; shifting by one moves the picture.
    QVERIFY(greyStats(UserFilter(checkerboard(16, 16), {1, 1, 1, 1, 1, 1, 1, 1, 1}, 3, 9, 0)).spread < 20);
    const QImage shifted = UserFilter(src, {0, 0, 0, 0, 0, 1, 0, 0, 0}, 3, 1, 0);
    QCOMPARE(shifted.pixel(4, 2), src.pixel(5, 2));
}

void TestImageAdjust::bumpMapLightsTheSlopeFacingTheLight()
{
    // A bright ridge in the middle; light from the left lights its left flank.
    QImage ridge(40, 10, QImage::Format_RGB888);
    for (int x = 0; x < 40; ++x) {
        const int v = std::max(0, 228 - std::abs(x - 20) * 10);
        for (int y = 0; y < 10; ++y)
            ridge.setPixel(x, y, qRgb(v, v, v));
    }
    const QImage out = BumpMap(ridge, 180, 45, 10, 100);
    const double left = double(qGray(out.pixel(15, 5))) / qGray(ridge.pixel(15, 5));
    const double right = double(qGray(out.pixel(25, 5))) / qGray(ridge.pixel(25, 5));
    QVERIFY2(left > right * 1.5, qPrintable(QString("%1 %2").arg(left).arg(right)));
    // A flat picture lit from straight above keeps its brightness.
    const QImage flat = filled(8, 8, qRgb(120, 60, 30));
    QCOMPARE(BumpMap(flat, 0, 90, 10, 100), flat);
}

void TestImageAdjust::lensMagnifiesItsCentre()
{
    const QImage src = ramp(101, 101);
    QCOMPARE(Lens(src, {0.5, 0.5}, 0.4, 0), src);
    const QImage out = Lens(src, {0.5, 0.5}, 0.4, 60);
    // Half way out from the centre the lens shows what lay nearer the centre; outside it nothing moves.
    const int centre = qRed(src.pixel(50, 50));
    QVERIFY(std::abs(qRed(out.pixel(70, 50)) - centre) < std::abs(qRed(src.pixel(70, 50)) - centre));
    QCOMPARE(out.pixel(95, 50), src.pixel(95, 50));
    QCOMPARE(out.pixel(50, 50), src.pixel(50, 50));
}

void TestImageAdjust::morphFiltersGrowAndShrinkAWhiteSquare()
{
    const QImage square = whiteSquare(40, 15, 10);
    QCOMPARE(whiteCount(MorphFilter(square, Morph::Dilate, 3)), 12 * 12);
    QCOMPARE(whiteCount(MorphFilter(square, Morph::Erode, 3)), 8 * 8);
    QCOMPARE(MorphFilter(square, Morph::Erode, 1), square);
    // Opening removes a speck and keeps the square; closing fills a pinhole.
    QImage speck = square;
    speck.setPixel(2, 2, qRgb(255, 255, 255));
    QCOMPARE(MorphFilter(speck, Morph::Open, 3), square);
    QImage hole = square;
    hole.setPixel(20, 20, qRgb(0, 0, 0));
    QCOMPARE(MorphFilter(hole, Morph::Close, 3), square);
}

void TestImageAdjust::rotate()
{
    QImage src = filled(40, 20, qRgb(0, 0, 255));
    src.setPixel(0, 0, qRgb(255, 0, 0)); // top left
    // A quarter turn counter-clockwise: sides swap, the top left corner goes to the bottom left.
    const QImage quarter = Rotate(src, 90, Qt::black, true);
    QCOMPARE(quarter.size(), QSize(20, 40));
    QCOMPARE(quarter.pixel(0, 39), qRgb(255, 0, 0));
    QCOMPARE(Rotate(src, -90, Qt::black, true).pixel(19, 0), qRgb(255, 0, 0));
    QCOMPARE(Rotate(src, 180, Qt::black, true).pixel(39, 19), qRgb(255, 0, 0));
    QCOMPARE(Rotate(src, 360, Qt::black, true), src);
    QCOMPARE(Rotate(src, 450, Qt::black, true), quarter);
    // Any other angle: the canvas holds the whole picture, the corners show the background.
    const QImage tilted = Rotate(filled(40, 40, qRgb(0, 0, 255)), 45, QColor(0, 255, 0), false);
    QVERIFY(std::abs(tilted.width() - 57) <= 1 && std::abs(tilted.height() - 57) <= 1);
    QCOMPARE(tilted.pixel(0, 0), qRgb(0, 255, 0));
    QCOMPARE(tilted.pixel(tilted.width() / 2, tilted.height() / 2), qRgb(0, 0, 255));
}

void TestImageAdjust::resizeAndCropGiveTheAskedSize()
{
    const QImage src = ramp(40, 30);
    for (ResizeQuality q : {ResizeQuality::Nearest, ResizeQuality::Bilinear, ResizeQuality::Bicubic, ResizeQuality::Lanczos}) {
        QCOMPARE(Resize(src, {73, 11}, q).size(), QSize(73, 11));
        QCOMPARE(Resize(src, {13, 9}, q).size(), QSize(13, 9));
    }
    const QImage doubled = Resize(src, {80, 60}, ResizeQuality::Nearest);
    QCOMPARE(doubled.pixel(11, 5), src.pixel(5, 2));
    QCOMPARE(Resize(src, {0, -3}, ResizeQuality::Bilinear).size(), QSize(1, 1));

    const QImage part = Crop(src, QRect(5, 4, 10, 7));
    QCOMPARE(part.size(), QSize(10, 7));
    QCOMPARE(part.pixel(0, 0), src.pixel(5, 4));
    QCOMPARE(part.pixel(9, 6), src.pixel(14, 10));
    QCOMPARE(Crop(src, QRect(30, 20, 100, 100)).size(), QSize(10, 10)); // clipped to the picture
}

void TestImageAdjust::softShadowFramesThePicture()
{
    const QImage src = filled(20, 10, qRgb(255, 0, 0));
    const QImage out = SoftShadow(src, 4, 6, 3, Qt::black, Qt::white, 100);
    QCOMPARE(out.size(), QSize(20 + 8 + 6, 10 + 8 + 3));
    QCOMPARE(out.copy(4, 4, 20, 10), rgb(src));
    QCOMPARE(out.pixel(0, out.height() - 1), qRgb(255, 255, 255)); // far from the shadow
    const QRgb under = out.pixel(4 + 20 + 2, 4 + 6);                 // beside the picture, in the shadow
    QVERIFY(qRed(under) < 128);
    // A shadow to the upper left puts the picture to the lower right.
    const QImage other = SoftShadow(src, 0, -5, -2, Qt::black, Qt::white, 100);
    QCOMPARE(other.size(), QSize(25, 12));
    QCOMPARE(other.pixel(5, 2), qRgb(255, 0, 0));
    QCOMPARE(other.pixel(0, 0), qRgb(0, 0, 0));
}

void TestImageAdjust::otherEffects()
{
    const QImage flat = filled(30, 20, qRgb(90, 90, 90));
    QCOMPARE(greyStats(OtherEffectOp(flat, OtherEffect::Edges, 50)).high, 0);
    QVERIFY(greyStats(OtherEffectOp(whiteSquare(30, 10, 10), OtherEffect::Edges, 50)).high > 200);
    QCOMPARE(greyStats(OtherEffectOp(flat, OtherEffect::Emboss, 50)).high, 128);
    QCOMPARE(OtherEffectOp(flat, OtherEffect::Noise, 0), flat);
    QVERIFY(greyStats(OtherEffectOp(flat, OtherEffect::Noise, 50)).spread > 10);
    QCOMPARE(OtherEffectOp(ramp(30, 20), OtherEffect::Wave, 0), ramp(30, 20));
    const QImage vignette = OtherEffectOp(flat, OtherEffect::Vignette, 80);
    QVERIFY(qRed(vignette.pixel(0, 0)) < 40);
    QVERIFY(qRed(vignette.pixel(15, 10)) >= 89);
}

void TestImageAdjust::nullAndOtherFormats()
{
    const QImage none;
    const QList<std::function<QImage(const QImage &)>> all{
        [](const QImage &p) { return Contrast(p, 10, 10); },
        [](const QImage &p) { return HSV(p, 10, 0, 0); },
        [](const QImage &p) { return Equalize(p, EqualizeMode::Lightness); },
        [](const QImage &p) { return FFT(p, FftFilter::LowPass, 20); },
        [](const QImage &p) { return Sharpen(p, 50, 1, 0); },
        [](const QImage &p) { return AutoEnhance(p, EnhanceMode::EachChannel, 1); },
        [](const QImage &p) { return OtherColorOp(p, OtherColor::Sepia, 0); },
        [](const QImage &p) { return UserFilter(p, {0, 0, 0, 0, 1, 0, 0, 0, 0}, 3, 1, 0); },
        [](const QImage &p) { return BumpMap(p, 0, 45, 10, 50); },
        [](const QImage &p) { return Lens(p, {0.5, 0.5}, 0.3, 50); },
        [](const QImage &p) { return MorphFilter(p, Morph::Dilate, 3); },
        [](const QImage &p) { return Rotate(p, 30, Qt::black, true); },
        [](const QImage &p) { return Resize(p, {5, 5}, ResizeQuality::Bicubic); },
        [](const QImage &p) { return SoftShadow(p, 3, 2, 2, Qt::black, Qt::white, 50); },
        [](const QImage &p) { return Crop(p, {1, 1, 3, 3}); },
        [](const QImage &p) { return OtherEffectOp(p, OtherEffect::Wave, 50); },
    };
    QImage argb(12, 9, QImage::Format_ARGB32);
    argb.fill(qRgb(10, 200, 30));
    for (int i = 0; i < all.size(); ++i) {
        QVERIFY2(all[i](none).isNull(), qPrintable(QString::number(i)));
        const QImage out = all[i](argb);
        QVERIFY2(!out.isNull() && out.format() == QImage::Format_RGB888, qPrintable(QString::number(i)));
    }
    // A result never shares its pixels with the source.
    const QImage src = ramp(8, 8);
    QImage out = Rotate(src, 0, Qt::black, true);
    out.setPixel(0, 0, qRgb(1, 2, 3));
    QCOMPARE(src.pixel(0, 0), qRgb(0, 0, 0));
}

QTEST_GUILESS_MAIN(TestImageAdjust)
#include "tst_imageadjust.moc"
