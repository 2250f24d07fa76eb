// The colour adjustments: most are tables looked up per channel, which costs the same whatever
// the numbers.
#include "platform/editing/CvImage.h"
#include "platform/editing/ImageAdjust.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>

namespace ImageAdjust {
namespace {

uchar clampByte(double v)
{
    return uchar(std::clamp(std::lround(v), 0L, 255L));
}

Lut identityLut()
{
    Lut lut;
    for (int i = 0; i < 256; ++i)
        lut[size_t(i)] = uchar(i);
    return lut;
}

template <typename F>
Lut makeLut(F f)
{
    Lut lut;
    for (int i = 0; i < 256; ++i)
        lut[size_t(i)] = clampByte(f(double(i)));
    return lut;
}

// Three tables, one per channel, applied to a three-channel matrix.
cv::Mat lut3(const Lut &a, const Lut &b, const Lut &c)
{
    cv::Mat table(1, 256, CV_8UC3);
    for (int i = 0; i < 256; ++i)
        table.at<cv::Vec3b>(0, i) = cv::Vec3b(a[size_t(i)], b[size_t(i)], c[size_t(i)]);
    return table;
}

QImage applyTable(const QImage &picture, const cv::Mat &table)
{
    if (picture.isNull())
        return {};
    const QImage src = CvImage::Rgb(picture);
    QImage out = CvImage::Blank(src);
    cv::Mat dst = CvImage::Wrap(out);
    cv::LUT(CvImage::Wrap(src), table, dst);
    return out;
}

// Runs tables in another colour space: from RGB by toCode, the tables, back by fromCode.
QImage throughSpace(const QImage &picture, int toCode, int fromCode, const cv::Mat &table)
{
    if (picture.isNull())
        return {};
    const QImage src = CvImage::Rgb(picture);
    cv::Mat space;
    cv::cvtColor(CvImage::Wrap(src), space, toCode);
    cv::LUT(space, table, space);
    QImage out = CvImage::Blank(src);
    cv::Mat dst = CvImage::Wrap(out);
    cv::cvtColor(space, dst, fromCode);
    return out;
}

Lut scaleLut(int percent)
{
    const double factor = (100.0 + std::clamp(percent, -100, 100)) / 100.0;
    return makeLut([factor](double v) { return v * factor; });
}

// Hue in the full-range spaces runs 0..255 for a whole turn, so turning wraps modulo 256.
Lut hueLut(int degrees)
{
    const int shift = int(std::lround(degrees * 256.0 / 360.0));
    Lut lut;
    for (int i = 0; i < 256; ++i)
        lut[size_t(i)] = uchar(((i + shift) % 256 + 256) % 256);
    return lut;
}

std::array<int, 256> histogram(const cv::Mat &channel)
{
    std::array<int, 256> counts{};
    for (int y = 0; y < channel.rows; ++y) {
        const uchar *row = channel.ptr<uchar>(y);
        for (int x = 0; x < channel.cols; ++x)
            ++counts[row[x]];
    }
    return counts;
}

// The stretch that puts clipPercent of the counted pixels below 0 and as many above 255.
Lut stretchLut(const std::array<int, 256> &counts, double clipPercent)
{
    long long total = 0;
    for (int c : counts)
        total += c;
    const double clip = total * std::clamp(clipPercent, 0.0, 49.0) / 100.0;
    int low = 0, high = 255;
    long long seen = 0;
    while (low < 255 && seen + counts[size_t(low)] <= clip)
        seen += counts[size_t(low++)];
    seen = 0;
    while (high > 0 && seen + counts[size_t(high)] <= clip)
        seen += counts[size_t(high--)];
    if (high <= low)
        return identityLut();
    return makeLut([low, high](double v) { return (v - low) * 255.0 / (high - low); });
}

cv::Mat lightness(const cv::Mat &rgb)
{
    cv::Mat grey;
    cv::cvtColor(rgb, grey, cv::COLOR_RGB2GRAY);
    return grey;
}

} // namespace

QImage Contrast(const QImage &picture, int contrast, int brightness)
{
    contrast = std::clamp(contrast, -100, 100);
    // Below 0 the values close in on the middle; above, they spread out until nearly every value
    // is black or white at 100.
    const double factor = contrast < 0 ? (100.0 + contrast) / 100.0 : 100.0 / (100.0 - 0.99 * contrast);
    const double offset = std::clamp(brightness, -100, 100) * 2.55;
    const Lut lut = makeLut([=](double v) { return (v - 127.5) * factor + 127.5 + offset; });
    return applyTable(picture, lut3(lut, lut, lut));
}

QImage HSV(const QImage &picture, int hue, int saturation, int value)
{
    if (hue % 360 == 0 && saturation == 0 && value == 0)
        return CvImage::Rgb(picture).copy();
    return throughSpace(picture, cv::COLOR_RGB2HSV_FULL, cv::COLOR_HSV2RGB_FULL,
                        lut3(hueLut(hue), scaleLut(saturation), scaleLut(value)));
}

QImage HSL(const QImage &picture, int hue, int saturation, int lightness)
{
    if (hue % 360 == 0 && saturation == 0 && lightness == 0)
        return CvImage::Rgb(picture).copy();
    // OpenCV orders this space hue, lightness, saturation.
    return throughSpace(picture, cv::COLOR_RGB2HLS_FULL, cv::COLOR_HLS2RGB_FULL,
                        lut3(hueLut(hue), scaleLut(lightness), scaleLut(saturation)));
}

QImage RGB(const QImage &picture, int red, int green, int blue)
{
    auto add = [](int amount) { return makeLut([amount](double v) { return v + amount; }); };
    return applyTable(picture, lut3(add(red), add(green), add(blue)));
}

QImage Equalize(const QImage &picture, EqualizeMode mode)
{
    if (picture.isNull())
        return {};
    const QImage src = CvImage::Rgb(picture);
    QImage out = CvImage::Blank(src);
    cv::Mat dst = CvImage::Wrap(out);
    std::vector<cv::Mat> planes;
    if (mode == EqualizeMode::EachChannel) {
        cv::split(CvImage::Wrap(src), planes);
        for (cv::Mat &p : planes)
            cv::equalizeHist(p, p);
        cv::merge(planes, dst);
        return out;
    }
    cv::Mat ycc;
    cv::cvtColor(CvImage::Wrap(src), ycc, cv::COLOR_RGB2YCrCb);
    cv::split(ycc, planes);
    cv::equalizeHist(planes[0], planes[0]);
    cv::merge(planes, ycc);
    cv::cvtColor(ycc, dst, cv::COLOR_YCrCb2RGB);
    return out;
}

QImage HistAutoEqualize(const QImage &picture)
{
    return Equalize(picture, EqualizeMode::Lightness);
}

namespace {

// The filter's gain along one axis of a transform of the given length: frequencies run from both
// ends, 0 at the mean and 1 at the highest frequency of the axis.
std::vector<double> fftProfile(int size, double sigma)
{
    std::vector<double> g(static_cast<size_t>(size));
    for (int i = 0; i < size; ++i) {
        const double f = std::min(i, size - i) / (size / 2.0);
        g[size_t(i)] = std::exp(-f * f / (4 * sigma * sigma));
    }
    return g;
}

// Most of the picture is in the kernel's middle; a tail worth less than this share of a level in
// total is left out, which moves no pixel by more than the final rounding does.
constexpr double kTailShare = 1.0e-3;
// Longer kernels cost more than the transform: the transform is used then.
constexpr int kMostTaps = 61;

// The same filter along one axis as a convolution kernel (the inverse transform of the profile,
// centred), cut where its tail no longer counts; empty when it would be longer than kMostTaps.
cv::Mat shortKernel(const std::vector<double> &profile)
{
    const int size = int(profile.size());
    cv::Mat gains(1, size, CV_64FC2);
    for (int i = 0; i < size; ++i)
        gains.at<cv::Vec2d>(0, i) = cv::Vec2d(profile[size_t(i)], 0.0);
    cv::Mat taps;
    cv::dft(gains, taps, cv::DFT_INVERSE | cv::DFT_SCALE | cv::DFT_REAL_OUTPUT);
    const auto tap = [&](int offset) { return taps.at<double>(0, ((offset % size) + size) % size); };
    double total = 0;
    for (int x = 0; x < size; ++x)
        total += std::abs(tap(x));
    double inside = std::abs(tap(0));
    int half = 0;
    while (total - inside > kTailShare && 2 * half + 1 < std::min(size, kMostTaps + 1)) {
        ++half;
        inside += std::abs(tap(half)) + (half == size - half ? 0.0 : std::abs(tap(-half)));
    }
    if (total - inside > kTailShare || 2 * half + 1 > kMostTaps)
        return {};
    cv::Mat kernel(2 * half + 1, 1, CV_32F);
    for (int x = -half; x <= half; ++x)
        kernel.at<float>(x + half) = float(tap(x));
    return kernel;
}

} // namespace

QImage FFT(const QImage &picture, FftFilter filter, double radiusPercent)
{
    if (picture.isNull())
        return {};
    const QImage src = CvImage::Rgb(picture);
    const int rows = src.height(), cols = src.width();
    // Each channel is filtered as if it repeated itself beyond a border mirrored out to sizes the
    // transform handles fast.
    const int m = cv::getOptimalDFTSize(rows), n = cv::getOptimalDFTSize(cols);

    // A Gaussian is the product of one along each axis, so the filter is too.
    const double sigma = std::max(radiusPercent, 0.1) / 100.0;
    const std::vector<double> down = fftProfile(m, sigma), across = fftProfile(n, sigma);
    const bool highPass = filter == FftFilter::HighPass;

    // Where both axes' kernels are short, convolving with them gives the transform's result for a
    // fraction of its work (the common radii); otherwise the transform does it.
    const cv::Mat kernelDown = shortKernel(down), kernelAcross = shortKernel(across);
    const bool direct = !kernelDown.empty() && !kernelAcross.empty();

    cv::Mat mask;
    if (!direct) {
        auto gain = [&](int u, int v) {
            const double low = down[size_t(u)] * across[size_t(v)];
            return float(!highPass || (u == 0 && v == 0) ? low : 1.0 - low);
        };
        // The real transform packs its result (OpenCV's CCS layout): the columns between the first
        // and the last even one hold real and imaginary parts side by side, column v for frequency
        // (v + 1) / 2 in every row; the first column, and the last when the width is even, pack
        // the frequencies of their column down the rows the same way. Each number gets its
        // frequency's gain.
        mask.create(m, n, CV_32F);
        const int lastPacked = n % 2 == 0 ? n - 1 : -1;
        for (int y = 0; y < m; ++y) {
            float *row = mask.ptr<float>(y);
            for (int x = 0; x < n; ++x) {
                if (x == 0 || x == lastPacked)
                    row[x] = gain((y + 1) / 2, x == 0 ? 0 : n / 2);
                else
                    row[x] = gain(y, (x + 1) / 2);
            }
        }
    }

    std::vector<cv::Mat> planes;
    cv::split(CvImage::Wrap(src), planes);
    const auto filterChannels = [&](const cv::Range &range) {
        for (int c = range.start; c < range.end; ++c) {
            cv::Mat padded, back;
            planes[size_t(c)].convertTo(padded, CV_32F);
            cv::copyMakeBorder(padded, padded, 0, m - rows, 0, n - cols, cv::BORDER_REFLECT);
            if (direct) {
                // The repetition the transform assumes, as far as the kernels reach.
                const int hd = kernelDown.rows / 2, ha = kernelAcross.rows / 2;
                cv::Mat wrapped, low;
                cv::copyMakeBorder(padded, wrapped, hd, hd, ha, ha, cv::BORDER_WRAP);
                cv::sepFilter2D(wrapped, low, CV_32F, kernelAcross, kernelDown);
                low = low(cv::Rect(ha, hd, n, m));
                if (highPass) {
                    // Everything but the low frequencies, with the mean kept.
                    const double mean = cv::mean(padded)[0];
                    cv::subtract(padded, low, back);
                    back += mean;
                } else {
                    back = low;
                }
            } else {
                cv::Mat spectrum;
                cv::dft(padded, spectrum);
                cv::multiply(spectrum, mask, spectrum);
                cv::idft(spectrum, back, cv::DFT_REAL_OUTPUT | cv::DFT_SCALE);
            }
            back(cv::Rect(0, 0, cols, rows)).convertTo(planes[size_t(c)], CV_8U);
        }
    };
    // The channels are independent: one per core for a large picture. A preview is done sooner on
    // the calling thread than by waking others on a busy machine.
    const cv::Range all(0, int(planes.size()));
    if (double(m) * n >= 1e6)
        cv::parallel_for_(all, filterChannels);
    else
        filterChannels(all);
    QImage out = CvImage::Blank(src);
    cv::Mat dst = CvImage::Wrap(out);
    cv::merge(planes, dst);
    return out;
}

QImage Gamma(const QImage &picture, double gamma, bool red, bool green, bool blue)
{
    gamma = std::max(gamma, 0.01);
    const Lut curve = makeLut([gamma](double v) { return 255.0 * std::pow(v / 255.0, 1.0 / gamma); });
    const Lut same = identityLut();
    return applyTable(picture, lut3(red ? curve : same, green ? curve : same, blue ? curve : same));
}

QImage Sharpen(const QImage &picture, int amountPercent, double radius, int threshold)
{
    if (picture.isNull())
        return {};
    const QImage src = CvImage::Rgb(picture);
    const cv::Mat in = CvImage::Wrap(src);
    cv::Mat blurred;
    cv::GaussianBlur(in, blurred, cv::Size(), std::max(radius, 0.1));
    const double amount = amountPercent / 100.0;
    QImage out = CvImage::Blank(src);
    cv::Mat dst = CvImage::Wrap(out);
    cv::addWeighted(in, 1.0 + amount, blurred, -amount, 0, dst);
    if (threshold > 0) {
        cv::Mat difference, quiet;
        cv::absdiff(in, blurred, difference);
        cv::compare(difference, cv::Mat(in.size(), in.type(), cv::Scalar::all(threshold)), quiet, cv::CMP_LT);
        in.copyTo(dst, quiet);
    }
    return out;
}

QImage AutoEnhance(const QImage &picture, EnhanceMode mode, double clipPercent)
{
    if (picture.isNull())
        return {};
    const QImage src = CvImage::Rgb(picture);
    const cv::Mat in = CvImage::Wrap(src);
    if (mode == EnhanceMode::Lightness) {
        const Lut lut = stretchLut(histogram(lightness(in)), clipPercent);
        return applyTable(src, lut3(lut, lut, lut));
    }
    std::vector<cv::Mat> planes;
    cv::split(in, planes);
    return applyTable(src, lut3(stretchLut(histogram(planes[0]), clipPercent),
                                stretchLut(histogram(planes[1]), clipPercent),
                                stretchLut(histogram(planes[2]), clipPercent)));
}

QImage ApplyLuts(const QImage &picture, const Lut &red, const Lut &green, const Lut &blue)
{
    return applyTable(picture, lut3(red, green, blue));
}

Lut CurveLut(std::vector<QPoint> points)
{
    std::sort(points.begin(), points.end(), [](QPoint a, QPoint b) { return a.x() < b.x(); });
    // One point per input value: the last one given wins.
    std::vector<QPoint> p;
    for (QPoint q : points) {
        q = QPoint(std::clamp(q.x(), 0, 255), std::clamp(q.y(), 0, 255));
        if (!p.empty() && p.back().x() == q.x())
            p.back() = q;
        else
            p.push_back(q);
    }
    if (p.empty())
        return identityLut();
    if (p.size() == 1)
        return makeLut([y = p[0].y()](double) { return y; });

    // Monotone cubic (Fritsch-Carlson): smooth, and never overshoots between two points, so a
    // curve the user drew rising stays rising.
    const size_t k = p.size();
    std::vector<double> slope(k - 1), tangent(k);
    for (size_t i = 0; i + 1 < k; ++i)
        slope[i] = double(p[i + 1].y() - p[i].y()) / (p[i + 1].x() - p[i].x());
    tangent[0] = slope[0];
    tangent[k - 1] = slope[k - 2];
    for (size_t i = 1; i + 1 < k; ++i)
        tangent[i] = slope[i - 1] * slope[i] <= 0 ? 0.0 : (slope[i - 1] + slope[i]) / 2.0;
    for (size_t i = 0; i + 1 < k; ++i) {
        if (slope[i] == 0) {
            tangent[i] = tangent[i + 1] = 0;
            continue;
        }
        const double a = tangent[i] / slope[i], b = tangent[i + 1] / slope[i];
        const double s = a * a + b * b;
        if (s > 9) {
            const double t = 3 / std::sqrt(s);
            tangent[i] = t * a * slope[i];
            tangent[i + 1] = t * b * slope[i];
        }
    }
    return makeLut([&](double x) {
        if (x <= p.front().x())
            return double(p.front().y());
        if (x >= p.back().x())
            return double(p.back().y());
        size_t i = 0;
        while (p[i + 1].x() < x)
            ++i;
        const double h = p[i + 1].x() - p[i].x();
        const double t = (x - p[i].x()) / h;
        const double t2 = t * t, t3 = t2 * t;
        return (2 * t3 - 3 * t2 + 1) * p[i].y() + (t3 - 2 * t2 + t) * h * tangent[i]
               + (-2 * t3 + 3 * t2) * p[i + 1].y() + (t3 - t2) * h * tangent[i + 1];
    });
}

Lut LevelsLut(int inBlack, int inWhite, double gamma, int outBlack, int outWhite)
{
    gamma = std::max(gamma, 0.01);
    return makeLut([=](double v) {
        double t;
        if (inWhite <= inBlack)
            t = v >= inBlack ? 1.0 : 0.0;
        else
            t = std::clamp((v - inBlack) / (inWhite - inBlack), 0.0, 1.0);
        return outBlack + std::pow(t, 1.0 / gamma) * (outWhite - outBlack);
    });
}

std::array<int, 256> LightnessHistogram(const QImage &picture)
{
    if (picture.isNull())
        return {};
    const QImage src = CvImage::Rgb(picture);
    return histogram(lightness(CvImage::Wrap(src)));
}

QImage OtherColorOp(const QImage &picture, OtherColor op, int level)
{
    if (picture.isNull())
        return {};
    const QImage src = CvImage::Rgb(picture);
    const cv::Mat in = CvImage::Wrap(src);
    QImage out = CvImage::Blank(src);
    cv::Mat dst = CvImage::Wrap(out);
    level = std::clamp(level, 0, 255);
    switch (op) {
    case OtherColor::Negative:
        cv::bitwise_not(in, dst);
        break;
    case OtherColor::Grayscale:
        cv::cvtColor(lightness(in), dst, cv::COLOR_GRAY2RGB);
        break;
    case OtherColor::Sepia: {
        const cv::Matx33f tone(0.393f, 0.769f, 0.189f, //
                               0.349f, 0.686f, 0.168f, //
                               0.272f, 0.534f, 0.131f);
        cv::transform(in, dst, tone);
        break;
    }
    case OtherColor::Posterize: {
        const int steps = std::max(level, 2) - 1;
        const Lut lut = makeLut([steps](double v) { return std::round(v * steps / 255.0) * 255.0 / steps; });
        cv::LUT(in, lut3(lut, lut, lut), dst);
        break;
    }
    case OtherColor::Threshold: {
        cv::Mat bw;
        cv::threshold(lightness(in), bw, level - 1, 255, cv::THRESH_BINARY);
        cv::cvtColor(bw, dst, cv::COLOR_GRAY2RGB);
        break;
    }
    case OtherColor::Solarize: {
        const Lut lut = makeLut([level](double v) { return v >= level ? 255.0 - v : v; });
        cv::LUT(in, lut3(lut, lut, lut), dst);
        break;
    }
    }
    return out;
}

} // namespace ImageAdjust
