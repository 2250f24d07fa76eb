// The effects: filters, geometry and compositing.
#include "platform/editing/CvImage.h"
#include "platform/editing/ImageAdjust.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace ImageAdjust {
namespace {

// Makes a new picture for each effect: kernel filtering, relief lighting, a lens, morphology,
// rotation, resizing, a shadow, cropping and a few further looks. The input is brought to 24-bit
// RGB and left unwritten; OpenCV or a pixel loop then fills the memory of a fresh QImage through a
// matrix or its scan lines. A matrix wrapped round an output must already have the result's size
// and type, since OpenCV would otherwise allocate its own buffer and leave the QImage unfilled. No
// state is kept between calls, and a null picture gives a null one.
constexpr double kDegree = std::numbers::pi / 180.0;

// Our matrices hold R, G, B in that order.
cv::Scalar rgbScalar(const QColor &c)
{
    return cv::Scalar(c.red(), c.green(), c.blue());
}

// Lightness as floats in 0..1, so that slopes taken from it keep their sign and are not cut off at
// 255.
cv::Mat greyFloat(const cv::Mat &rgb)
{
    cv::Mat grey, f;
    cv::cvtColor(rgb, grey, cv::COLOR_RGB2GRAY);
    grey.convertTo(f, CV_32F, 1.0 / 255.0);
    return f;
}

// Each channel of rgb multiplied by factor (one float per pixel), into dst.
void multiplyBy(const cv::Mat &rgb, const cv::Mat &factor, cv::Mat &dst)
{
    cv::Mat f3, in;
    // cv::multiply wants both operands with the same number of channels, so the single factor is
    // repeated three times.
    cv::merge(std::vector<cv::Mat>{factor, factor, factor}, f3);
    rgb.convertTo(in, CV_32FC3);
    cv::multiply(in, f3, in);
    // The conversion back rounds and saturates: 200 times 1.5 becomes 255 and does not wrap round.
    in.convertTo(dst, CV_8UC3);
}

// A deep copy even when the format already fits, so the result shares no pixels with the caller's
// picture.
QImage copyOf(const QImage &picture)
{
    return CvImage::Rgb(picture).copy();
}

} // namespace

QImage UserFilter(const QImage &picture, const std::vector<int> &kernel, int size, int divisor, int bias)
{
    // The kernel is read row by row as size * size numbers; a shorter list would be read past its
    // end, so the picture comes back unfiltered instead. A longer list is accepted and its tail
    // ignored.
    if (picture.isNull() || size <= 0 || kernel.size() < size_t(size) * size_t(size))
        return copyOf(picture);
    const QImage src = CvImage::Rgb(picture);
    cv::Mat k(size, size, CV_32F);
    // A divisor of 0 counts as 1, which keeps the weights finite.
    const double d = divisor == 0 ? 1.0 : divisor;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
            k.at<float>(y, x) = float(kernel[size_t(y * size + x)] / d);
    QImage out = CvImage::Blank(src);
    cv::Mat dst = CvImage::Wrap(out);
    // Depth -1 keeps the output at 8 bits, so sums are saturated to 0..255 after the bias is
    // added. The kernel is laid on the picture as written, not mirrored, and edge pixels are
    // repeated outwards so that borders do not darken.
    cv::filter2D(CvImage::Wrap(src), dst, -1, k, cv::Point(-1, -1), bias, cv::BORDER_REPLICATE);
    return out;
}

QImage BumpMap(const QImage &picture, int azimuth, int elevation, double depth, int mixPercent)
{
    if (picture.isNull())
        return {};
    const QImage src = CvImage::Rgb(picture);
    cv::Mat grey, gx, gy;
    cv::cvtColor(CvImage::Wrap(src), grey, cv::COLOR_RGB2GRAY);
    // Signed 16 bits are needed because a 3x3 Sobel sum over bytes runs from -1020 to 1020.
    cv::Sobel(grey, gx, CV_16S, 1, 0, 3);
    cv::Sobel(grey, gy, CV_16S, 0, 1, 3);

    // The relief is the lightness (0..1); its slope is the Sobel sum over 8 * 255. The surface
    // normal is (-depth gx, -depth gy, 1), lit from the light's direction (screen y runs down, so
    // the light's y is turned round). A flat area keeps its brightness.
    const double el = std::clamp(elevation, 0, 90) * kDegree, az = azimuth * kDegree;
    const float lx = float(std::cos(el) * std::cos(az)), ly = float(-std::cos(el) * std::sin(az));
    const float lz = float(std::sin(el));
    const float k = float(depth * 10.0 / (8.0 * 255.0));
    const float mix = float(std::clamp(mixPercent, 0, 100) / 100.0);
    // Dividing by the light's height makes a flat pixel come out at factor 1: at 45 degrees its
    // shade is 0.707 and lit is 1.414 for a full mix. The floor of 0.25 limits the gain to 4, so
    // with the light lower than about 14.5 degrees flat areas do get darker.
    const float lit = mix / std::max(lz, 0.25f);

    QImage out = CvImage::Blank(src);
    for (int y = 0; y < src.height(); ++y) {
        const uchar *in = src.constScanLine(y);
        uchar *o = out.scanLine(y);
        const short *dx = gx.ptr<short>(y), *dy = gy.ptr<short>(y);
        for (int x = 0; x < src.width(); ++x) {
            const float nx = -k * dx[x], ny = -k * dy[x];
            // The dot product of normal and light over the normal's length. Slopes turned away
            // from the light would go negative and are held at black.
            const float shade = std::max(0.0f, (nx * lx + ny * ly + lz) / std::sqrt(nx * nx + ny * ny + 1.0f));
            // The mix blends the shading with a factor of 1: at 0 percent lit is 0 and the pixel
            // is unchanged.
            const float f = shade * lit + (1.0f - mix);
            for (int c = 0; c < 3; ++c)
                o[3 * x + c] = cv::saturate_cast<uchar>(in[3 * x + c] * f);
        }
    }
    return out;
}

QImage Lens(const QImage &picture, QPointF centre, double radius, int strength)
{
    QImage out = copyOf(picture);
    if (picture.isNull() || strength <= 0 || radius <= 0)
        return out;
    const cv::Mat in = CvImage::Wrap(CvImage::Rgb(picture));
    const double cx = centre.x() * (picture.width() - 1), cy = centre.y() * (picture.height() - 1);
    // The radius is a fraction of the shorter side, so the lens is a circle and a reduced copy
    // shows it in the same proportion.
    const double r = radius * std::min(picture.width(), picture.height());
    // Strength 50 gives power 1. A pixel halfway out is then sampled at a quarter of the radius,
    // which enlarges the middle.
    const double power = std::clamp(strength, 0, 100) / 50.0;
    // Only the lens's square changes; the rest is the copy already made.
    const cv::Rect box = cv::Rect(int(std::floor(cx - r)), int(std::floor(cy - r)), int(std::ceil(2 * r)) + 1,
                                  int(std::ceil(2 * r)) + 1)
                         & cv::Rect(0, 0, picture.width(), picture.height());
    if (box.empty())
        return out;
    cv::Mat mapX(box.height, box.width, CV_32F), mapY(box.height, box.width, CV_32F);
    for (int y = 0; y < box.height; ++y) {
        float *mx = mapX.ptr<float>(y), *my = mapY.ptr<float>(y);
        const double dy = box.y + y - cy;
        for (int x = 0; x < box.width; ++x) {
            const double dx = box.x + x - cx;
            const double d = std::sqrt(dx * dx + dy * dy);
            // The factor reaches 1 at the rim, so the lens joins its surroundings without a step.
            // The corners of the square outside the circle also use 1 and sample themselves.
            const double f = d < r ? std::pow(d / r, power) : 1.0;
            mx[x] = float(cx + dx * f);
            my[x] = float(cy + dy * f);
        }
    }
    // A view into out, of the same size as the maps, so remap writes straight into the result. The
    // maps hold coordinates in the whole picture, not in the box.
    cv::Mat target = CvImage::Wrap(out)(box);
    cv::remap(in, target, mapX, mapY, cv::INTER_LINEAR, cv::BORDER_REPLICATE);
    return out;
}

QImage MorphFilter(const QImage &picture, Morph op, int size)
{
    // A window of one pixel changes nothing, so the filter is skipped.
    if (picture.isNull() || size <= 1)
        return copyOf(picture);
    const QImage src = CvImage::Rgb(picture);
    // Indexed by the value of Morph, so the order here must follow that enum, and with it the
    // entries of the combo box in morphPage.
    static constexpr int ops[] = {cv::MORPH_ERODE, cv::MORPH_DILATE, cv::MORPH_OPEN, cv::MORPH_CLOSE};
    const cv::Mat kernel = cv::getStructuringElement(cv::MORPH_RECT, cv::Size(size, size));
    QImage out = CvImage::Blank(src);
    cv::Mat dst = CvImage::Wrap(out);
    cv::morphologyEx(CvImage::Wrap(src), dst, ops[int(op)], kernel, cv::Point(-1, -1), 1, cv::BORDER_REPLICATE);
    return out;
}

QImage Rotate(const QImage &picture, double angle, const QColor &background, bool antialias)
{
    if (picture.isNull())
        return {};
    const QImage src = CvImage::Rgb(picture);
    const cv::Mat in = CvImage::Wrap(src);
    // Brings the angle into one turn counted counterclockwise: -90 becomes 270, which the table
    // below maps to a quarter turn clockwise.
    angle = std::fmod(angle, 360.0);
    if (angle < 0)
        angle += 360.0;
    // Quarter turns move whole pixels, so they lose no sharpness and need no background.
    if (std::fmod(angle, 90.0) == 0.0) {
        if (angle == 0.0)
            return src.copy();
        static constexpr int turns[] = {cv::ROTATE_90_COUNTERCLOCKWISE, cv::ROTATE_180, cv::ROTATE_90_CLOCKWISE};
        cv::Mat turned;
        cv::rotate(in, turned, turns[int(angle / 90.0) - 1]);
        return CvImage::ToImage(turned);
    }
    const double a = angle * kDegree;
    const double c = std::abs(std::cos(a)), s = std::abs(std::sin(a));
    // The bounding box of the turned picture. The tiny subtraction stops rounding noise from
    // adding a row or column. For 100 x 50 at 30 degrees the sides are 111.6 and 93.3, giving 112
    // x 94.
    const int w = int(std::ceil(src.width() * c + src.height() * s - 1e-6));
    const int h = int(std::ceil(src.width() * s + src.height() * c - 1e-6));
    cv::Mat m = cv::getRotationMatrix2D(cv::Point2f(float(src.width() - 1) / 2.0f, float(src.height() - 1) / 2.0f),
                                        angle, 1.0);
    // The matrix turns about the old centre; half of the growth moves that centre to the middle of
    // the larger canvas. In the 100 x 50 example this adds 6 across and 22 down.
    m.at<double>(0, 2) += (w - src.width()) / 2.0;
    m.at<double>(1, 2) += (h - src.height()) / 2.0;
    QImage out(w, h, QImage::Format_RGB888);
    cv::Mat dst = CvImage::Wrap(out);
    cv::warpAffine(in, dst, m, dst.size(), antialias ? cv::INTER_LINEAR : cv::INTER_NEAREST, cv::BORDER_CONSTANT,
                   rgbScalar(background));
    return out;
}

QImage Resize(const QImage &picture, QSize size, ResizeQuality quality)
{
    if (picture.isNull())
        return {};
    // Sides of 0 or less are raised to 1, as an output picture without pixels could not be wrapped
    // or filled.
    size = size.expandedTo(QSize(1, 1));
    const QImage src = CvImage::Rgb(picture);
    if (size == src.size())
        return src.copy();
    static constexpr int modes[] = {cv::INTER_NEAREST, cv::INTER_LINEAR, cv::INTER_CUBIC, cv::INTER_LANCZOS4};
    int mode = modes[int(quality)];
    // Shrinking by bilinear or cubic skips pixels; averaging them is what a user expects.
    if (quality != ResizeQuality::Nearest && size.width() < src.width() && size.height() < src.height())
        mode = cv::INTER_AREA;
    QImage out(size, QImage::Format_RGB888);
    cv::Mat dst = CvImage::Wrap(out);
    cv::resize(CvImage::Wrap(src), dst, dst.size(), 0, 0, mode);
    return out;
}

QImage SoftShadow(const QImage &picture, int radius, int offsetX, int offsetY, const QColor &shadow,
                  const QColor &background, int intensityPercent)
{
    if (picture.isNull())
        return {};
    const QImage src = CvImage::Rgb(picture);
    radius = std::max(radius, 0);
    const int w = src.width() + 2 * radius + std::abs(offsetX);
    const int h = src.height() + 2 * radius + std::abs(offsetY);
    // A negative offset throws the shadow left or up, so the picture moves the other way to make
    // room. With radius 10 and offsetX -8 the picture starts at 18 and its shadow at 10.
    const int px = radius + std::max(0, -offsetX), py = radius + std::max(0, -offsetY);

    // The shadow of a rectangle blurred is the product of its blurred sides, which costs two
    // short lines instead of a blur over the whole canvas.
    cv::Mat across(1, w, CV_32F, cv::Scalar(0)), down(h, 1, CV_32F, cv::Scalar(0));
    across.colRange(px + offsetX, px + offsetX + src.width()).setTo(1.0);
    down.rowRange(py + offsetY, py + offsetY + src.height()).setTo(1.0);
    if (radius > 0) {
        const int k = 2 * radius + 1;
        // A kernel of 2 * radius + 1 reaches exactly radius pixels outwards, the margin left on
        // each side, so the blur is not cut by the canvas. The constant border counts everything
        // outside as no shadow.
        cv::GaussianBlur(across, across, cv::Size(k, 1), radius / 2.0, radius / 2.0, cv::BORDER_CONSTANT);
        cv::GaussianBlur(down, down, cv::Size(1, k), radius / 2.0, radius / 2.0, cv::BORDER_CONSTANT);
    }
    const float intensity = float(std::clamp(intensityPercent, 0, 100) / 100.0);
    const float bg[3] = {float(background.red()), float(background.green()), float(background.blue())};
    const float sh[3] = {float(shadow.red()), float(shadow.green()), float(shadow.blue())};

    QImage out(w, h, QImage::Format_RGB888);
    for (int y = 0; y < h; ++y) {
        uchar *row = out.scanLine(y);
        const float dy = down.at<float>(y, 0) * intensity;
        const float *ax = across.ptr<float>(0);
        for (int x = 0; x < w; ++x, row += 3) {
            const float a = dy * ax[x];
            // The shadow's share a blends from background to shadow colour; adding 0.5 turns the
            // cast's truncation into rounding.
            for (int c = 0; c < 3; ++c)
                row[c] = uchar(bg[c] + (sh[c] - bg[c]) * a + 0.5f);
        }
    }
    cv::Mat dst = CvImage::Wrap(out);
    // The picture goes on last because it covers the part of the shadow that lies beneath it.
    CvImage::Wrap(src).copyTo(dst(cv::Rect(px, py, src.width(), src.height())));
    return out;
}

QImage Crop(const QImage &picture, const QRect &rect)
{
    if (picture.isNull())
        return {};
    // A rectangle drawn backwards is turned round and then trimmed to the picture. If nothing is
    // left, the whole picture is returned, not an empty one.
    const QRect inside = rect.normalized().intersected(picture.rect());
    if (inside.isEmpty())
        return copyOf(picture);
    return CvImage::Rgb(picture).copy(inside);
}

QImage OtherEffectOp(const QImage &picture, OtherEffect op, int amount, double scale)
{
    if (picture.isNull())
        return {};
    const QImage src = CvImage::Rgb(picture);
    const cv::Mat in = CvImage::Wrap(src);
    const double a = std::clamp(amount, 0, 100) / 100.0;
    // The new picture's pixels are uninitialised, so every case below has to fill all of dst.
    QImage out = CvImage::Blank(src);
    cv::Mat dst = CvImage::Wrap(out);
    switch (op) {
    case OtherEffect::Edges: {
        cv::Mat grey = greyFloat(in), gx, gy, mag;
        cv::Sobel(grey, gx, CV_32F, 1, 0, 3);
        cv::Sobel(grey, gy, CV_32F, 0, 1, 3);
        cv::magnitude(gx, gy, mag);
        cv::Mat edges;
        // A sharp step from black to white has magnitude 4, so it reaches 255 even at amount 0.
        // Larger amounts bring out weaker edges, and the conversion saturates.
        mag.convertTo(edges, CV_8U, 255.0 * (0.25 + 2.0 * a));
        cv::cvtColor(edges, dst, cv::COLOR_GRAY2RGB);
        break;
    }
    case OtherEffect::Emboss: {
        // The weights sum to 0, so a flat area yields just the 128 added below, a middle grey; the
        // amount changes only the contrast of the relief.
        const cv::Mat kernel = (cv::Mat_<float>(3, 3) << -1, -1, 0, -1, 0, 1, 0, 1, 1) * float(0.5 + 2.0 * a);
        cv::Mat grey, relief;
        cv::cvtColor(in, grey, cv::COLOR_RGB2GRAY);
        cv::filter2D(grey, relief, -1, kernel, cv::Point(-1, -1), 128, cv::BORDER_REPLICATE);
        cv::cvtColor(relief, dst, cv::COLOR_GRAY2RGB);
        break;
    }
    case OtherEffect::Noise: {
        // A fixed seed: the preview shows the grain the full picture gets.
        cv::RNG rng(0x5eed);
        // Signed 16-bit values keep the negative half of the noise, and the sum is saturated only
        // when it goes back to bytes.
        cv::Mat noise(in.size(), CV_16SC3);
        rng.fill(noise, cv::RNG::NORMAL, 0, 64.0 * a);
        cv::Mat sum;
        in.convertTo(sum, CV_16SC3);
        sum += noise;
        sum.convertTo(dst, CV_8UC3);
        break;
    }
    case OtherEffect::Wave: {
        // Both lengths follow the scale, so a reduced preview shows the same shape: amount 50 at
        // scale 0.5 gives amplitude 5 and wavelength 30. The minimum of 2 keeps the divisions
        // below away from 0.
        const double amplitude = 20.0 * a * scale, wavelength = std::max(60.0 * scale, 2.0);
        cv::Mat mapX(in.size(), CV_32F), mapY(in.size(), CV_32F);
        for (int y = 0; y < in.rows; ++y) {
            float *mx = mapX.ptr<float>(y), *my = mapY.ptr<float>(y);
            const double shift = amplitude * std::sin(2 * std::numbers::pi * y / wavelength);
            for (int x = 0; x < in.cols; ++x) {
                mx[x] = float(x + shift);
                my[x] = float(y + amplitude * std::sin(2 * std::numbers::pi * x / wavelength));
            }
        }
        cv::remap(in, dst, mapX, mapY, cv::INTER_LINEAR, cv::BORDER_REFLECT);
        break;
    }
    case OtherEffect::Vignette: {
        cv::Mat factor(in.size(), CV_32F);
        const double cx = (in.cols - 1) / 2.0, cy = (in.rows - 1) / 2.0;
        // The squared distance to a corner, so the factor falls from 1 in the centre to 1 - a in
        // the corners. The lower limit of 1 in the loop avoids 0 / 0 for a single pixel.
        const double far2 = cx * cx + cy * cy;
        for (int y = 0; y < in.rows; ++y) {
            float *f = factor.ptr<float>(y);
            for (int x = 0; x < in.cols; ++x)
                f[x] = float(1.0 - a * ((x - cx) * (x - cx) + (y - cy) * (y - cy)) / std::max(far2, 1.0));
        }
        multiplyBy(in, factor, dst);
        break;
    }
    }
    return out;
}

} // namespace ImageAdjust
