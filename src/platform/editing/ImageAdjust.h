#pragma once
// platform/editing owns changing pictures: the processing on OpenCV (resample, flips,
// equalization, every adjustment and effect), the previews dialog with its pages and controls,
// the ImageView widget that shows a picture, and the Edit window's undo store. Writing files is
// platform/imaging's job.
#include <QColor>
#include <QImage>
#include <QPointF>
#include <QRect>
#include <array>
#include <vector>

// The colour adjustments and effects of the Edit window. Each takes a picture (any format; it is
// read as 24-bit RGB) and returns a new 24-bit RGB picture, leaving its argument untouched. A null
// picture gives a null picture. Sizes and distances are in pixels of the picture passed. Pure
// functions: any thread.
namespace ImageAdjust {

using Lut = std::array<uchar, 256>;

// Colour.

// contrast and brightness in -100..100; 0 and 0 change nothing. Contrast stretches the values
// away from the middle (-100 gives flat grey), brightness adds up to a full scale.
QImage Contrast(const QImage &picture, int contrast, int brightness);
// Hue turned by hue degrees; saturation and value (or lightness) scaled by (100 + x) percent,
// each in -100..100.
QImage HSV(const QImage &picture, int hue, int saturation, int value);
QImage HSL(const QImage &picture, int hue, int saturation, int lightness);
// red, green and blue in -255..255, added to each channel.
QImage RGB(const QImage &picture, int red, int green, int blue);

// Histogram equalization of the lightness (colours keep their hue) or of each channel apart.
enum class EqualizeMode { Lightness, EachChannel };
QImage Equalize(const QImage &picture, EqualizeMode mode);

// A Gaussian filter in the frequency domain; radius in percent of the highest frequency. The high
// pass keeps the mean brightness.
enum class FftFilter { LowPass, HighPass };
QImage FFT(const QImage &picture, FftFilter filter, double radiusPercent);

// out = 255 * (in / 255) ^ (1 / gamma) on the channels chosen; gamma > 1 brightens.
QImage Gamma(const QImage &picture, double gamma, bool red = true, bool green = true, bool blue = true);

// Unsharp mask: adds amount percent of the difference to a Gaussian blur of the given radius
// (its sigma), where that difference reaches threshold.
QImage Sharpen(const QImage &picture, int amountPercent, double radius, int threshold);

// Stretches the values so that clipPercent of the pixels fall below black and as many above white:
// by the lightness (one stretch for all channels, colours kept) or each channel apart (also evens
// out a colour cast).
enum class EnhanceMode { Lightness, EachChannel };
QImage AutoEnhance(const QImage &picture, EnhanceMode mode, double clipPercent);

// Looks each channel up in its table.
QImage ApplyLuts(const QImage &picture, const Lut &red, const Lut &green, const Lut &blue);
// The table of a curve through points (x, y in 0..255, any order), monotone between them and flat
// beyond the first and last.
Lut CurveLut(std::vector<QPoint> points);
// The table of levels: inputs from inBlack..inWhite mapped to outBlack..outWhite with a midtone
// gamma (> 1 brightens).
Lut LevelsLut(int inBlack, int inWhite, double gamma, int outBlack, int outWhite);
// Counts of each value of the lightness (0.299 R + 0.587 G + 0.114 B).
std::array<int, 256> LightnessHistogram(const QImage &picture);

enum class OtherColor { Negative, Grayscale, Sepia, Posterize, Threshold, Solarize };
// level (0..255) is the threshold of Threshold and Solarize and the number of levels of Posterize
// (2 and up).
QImage OtherColorOp(const QImage &picture, OtherColor op, int level);

// The automatic equalization of the Edit window's menu: the lightness is equalized, colours kept.
QImage HistAutoEqualize(const QImage &picture);

// Effects.

// kernel is size x size numbers, row by row; each pixel becomes the weighted sum divided by divisor
// (0 counts as 1), plus bias. Edges repeat the border pixels.
QImage UserFilter(const QImage &picture, const std::vector<int> &kernel, int size, int divisor, int bias);

// Light from azimuth degrees (0 from the right, counter-clockwise) at elevation degrees over a
// relief made of the lightness, depth 1..100; mix percent of the shading is applied.
QImage BumpMap(const QImage &picture, int azimuth, int elevation, double depth, int mixPercent);

// A magnifying lens: centre as fractions of width and height, radius as a fraction of the shorter
// side, strength 0..100 (0 changes nothing).
QImage Lens(const QImage &picture, QPointF centre, double radius, int strength);

enum class Morph { Erode, Dilate, Open, Close };
// Minimum, maximum or their combinations over a square window of size pixels (1 changes nothing).
QImage MorphFilter(const QImage &picture, Morph op, int size);

// Turned counter-clockwise by angle degrees onto a canvas that holds the whole picture, filled with
// background; quarter turns are exact.
QImage Rotate(const QImage &picture, double angle, const QColor &background, bool antialias);

enum class ResizeQuality { Nearest, Bilinear, Bicubic, Lanczos };
QImage Resize(const QImage &picture, QSize size, ResizeQuality quality);

// The picture over a blurred shadow of the given radius and offset, on a canvas of background that
// grows to hold both; intensity in percent.
QImage SoftShadow(const QImage &picture, int radius, int offsetX, int offsetY, const QColor &shadow,
                  const QColor &background, int intensityPercent);

// The part of the picture inside rect (clipped to the picture).
QImage Crop(const QImage &picture, const QRect &rect);

enum class OtherEffect { Edges, Emboss, Noise, Wave, Vignette };
// amount 0..100; scale is the picture's size relative to the one the user sees the numbers for,
// so a reduced preview looks like the full result.
QImage OtherEffectOp(const QImage &picture, OtherEffect op, int amount, double scale = 1.0);

} // namespace ImageAdjust
