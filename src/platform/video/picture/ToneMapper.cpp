#include "platform/video/picture/ToneMapper.h"

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/mastering_display_metadata.h>
#include <libavutil/rational.h>
}

#include <algorithm>
#include <bit>
#include <cmath>

namespace {

// Linear light is counted in units of 100 nits (SDR reference white), as the curve expects.
constexpr double kUnitNits = 100;
constexpr double kDefaultPeakNits = 1000;
constexpr double kMinPeakNits = 100;
constexpr double kMaxPeakNits = 10000;

// BT.2020 luminance weights, for the desaturation of very bright colours.
constexpr float kLumaR = 0.2627f, kLumaG = 0.6780f, kLumaB = 0.0593f;
// Colours brighter than this (in units) are pulled towards grey before the curve, so that a
// saturated highlight keeps its hue instead of turning a cartoon primary.
constexpr float kDesaturateAbove = 2.0f;

// Linear BT.2020 RGB to linear BT.709 RGB (ITU-R BT.2087).
constexpr float kToBt709[3][3] = {
    {1.6604910f, -0.5876411f, -0.0728499f},
    {-0.1245505f, 1.1328999f, -0.0083494f},
    {-0.0181508f, -0.1005789f, 1.1187297f},
};

double pqToNits(double code)
{
    // SMPTE ST 2084 EOTF.
    constexpr double m1 = 2610.0 / 16384, m2 = 2523.0 / 4096 * 128;
    constexpr double c1 = 3424.0 / 4096, c2 = 2413.0 / 4096 * 32, c3 = 2392.0 / 4096 * 32;
    const double e = std::pow(code, 1 / m2);
    return 10000 * std::pow(std::max(e - c1, 0.0) / (c2 - c3 * e), 1 / m1);
}

double hlgToScene(double code)
{
    // ARIB STD-B67 inverse OETF: relative scene light, 0 .. 1.
    constexpr double a = 0.17883277, b = 1 - 4 * a, c = 0.55991073;
    return code <= 0.5 ? code * code / 3 : (std::exp((code - c) / a) + b) / 12;
}

double hlgToDisplay(double code)
{
    // HLG on its nominal 1000-nit display: system gamma 1.2, applied to each channel rather than
    // to the luminance as BT.2100 has it. That is how the reference conversion (zimg) does it, the
    // colours differ only in saturated highlights, and it folds into this table.
    constexpr double kDisplayPeak = 1000 / kUnitNits, kSystemGamma = 1.2;
    return kDisplayPeak * std::pow(hlgToScene(code), kSystemGamma);
}

double bt709Encode(double linear)
{
    // The inverse of the BT.1886 display (gamma 2.4), as the reference conversion encodes.
    return std::pow(std::clamp(linear, 0.0, 1.0), 1 / 2.4);
}

float hable(float x)
{
    constexpr float a = 0.15f, b = 0.50f, c = 0.10f, d = 0.20f, e = 0.02f, f = 0.30f;
    return (x * (x * a + b * c) + d * e) / (x * (x * a + b) + d * f) - e / f;
}

} // namespace

bool ToneMapper::setupFor(const AVFrame *frame, Setup &setup)
{
    if (frame->color_trc == AVCOL_TRC_SMPTE2084)
        setup.transfer = Transfer::PQ;
    else if (frame->color_trc == AVCOL_TRC_ARIB_STD_B67)
        setup.transfer = Transfer::HLG;
    else
        return false;
    double peak = 0;
    if (const AVFrameSideData *sd = av_frame_get_side_data(frame, AV_FRAME_DATA_CONTENT_LIGHT_LEVEL))
        peak = reinterpret_cast<const AVContentLightMetadata *>(sd->data)->MaxCLL;
    if (peak <= 0) {
        if (const AVFrameSideData *sd = av_frame_get_side_data(frame, AV_FRAME_DATA_MASTERING_DISPLAY_METADATA)) {
            const auto *mastering = reinterpret_cast<const AVMasteringDisplayMetadata *>(sd->data);
            if (mastering->has_luminance && mastering->max_luminance.den != 0)
                peak = av_q2d(mastering->max_luminance);
        }
    }
    // Damaged or absurd metadata (0, negative, NaN, beyond PQ's range) falls back to a sane peak.
    if (!(peak > 0))
        peak = kDefaultPeakNits;
    setup.peakNits = std::clamp(peak, kMinPeakNits, kMaxPeakNits);
    return true;
}

namespace {

// A float-indexed table: entry k covers the floats whose bits, shifted right by Shift, equal
// first + k. Values below the first octave take entry 0, values above the last the last entry.
template <int Shift> struct FloatIndex {
    static constexpr int kPerOctave = 1 << (23 - Shift);
    uint32_t first = 0;
    uint32_t count = 0;

    constexpr FloatIndex(int lowestExponent, int octaves)
        : first((uint32_t(127 + lowestExponent) << 23) >> Shift), count(uint32_t(octaves * kPerOctave) + 1)
    {
    }
    // The middle of entry k's range.
    float centre(uint32_t k) const
    {
        const float lo = std::bit_cast<float>((first + k) << Shift);
        const float hi = std::bit_cast<float>((first + k + 1) << Shift);
        return k + 1 == count ? lo : (lo + hi) / 2;
    }
    // Without branches: the values of a grainy picture would defeat the branch predictor.
    uint32_t operator()(float v) const
    {
        // Negative values and NaN become a tiny positive value: entry 0.
        const uint32_t key = std::bit_cast<uint32_t>(std::max(1e-30f, v)) >> Shift;
        return std::min(std::max(key, first) - first, count - 1);
    }
};

// Linear light for the output: 2^-24 (black, for 16 bits too) up to 1 (white).
constexpr FloatIndex<13> kGammaIndex(-24, 24);
// The curve's input: 2^-20 up to 2^12 units (PQ signals up to 1.25, after the primaries move).
constexpr FloatIndex<14> kCurveIndex(-20, 32);
// Signals are looked up in steps of 1/16384 from 0 (and below) to 1.25 (and above): PQ and HLG
// both go on beyond 1, as the reference conversion lets them.
constexpr float kSignalSteps = 16384;
constexpr float kSignalMax = 1.25f;

} // namespace

void ToneMapper::configure(const Setup &setup)
{
    if (configured_ && setup == setup_)
        return;
    setup_ = setup;
    configured_ = true;

    toLinear_.resize(size_t(kSignalMax * kSignalSteps) + 1);
    for (size_t i = 0; i < toLinear_.size(); ++i) {
        const double code = i / double(kSignalSteps);
        toLinear_[i] = float(setup.transfer == Transfer::PQ ? pqToNits(code) / kUnitNits : hlgToDisplay(code));
    }
    const float peak = float(setup.peakNits / kUnitNits);
    const float normalise = 1 / hable(peak);
    curveGain_.resize(kCurveIndex.count);
    for (uint32_t k = 0; k < kCurveIndex.count; ++k) {
        const float signal = kCurveIndex.centre(k);
        curveGain_[k] = hable(signal) * normalise / signal;
    }
    toGamma_.resize(kGammaIndex.count);
    for (uint32_t k = 0; k < kGammaIndex.count; ++k)
        toGamma_[k] = uint16_t(std::lround(bt709Encode(kGammaIndex.centre(k)) * 65535));
    toGamma_[0] = 0;
}

template <typename Store> void ToneMapper::mapPixels(Planes in, int width, Store store) const
{
    const float *lin = toLinear_.data();
    const float *gain = curveGain_.data();
    const uint16_t *gamma = toGamma_.data();
    for (int x = 0; x < width; ++x) {
        const auto linear = [lin](float v) { return lin[int(std::min(std::max(0.0f, v), kSignalMax) * kSignalSteps + 0.5f)]; };
        const float r = linear(in.r[x]), g = linear(in.g[x]), b = linear(in.b[x]);
        float rr = kToBt709[0][0] * r + kToBt709[0][1] * g + kToBt709[0][2] * b;
        float gg = kToBt709[1][0] * r + kToBt709[1][1] * g + kToBt709[1][2] * b;
        float bb = kToBt709[2][0] * r + kToBt709[2][1] * g + kToBt709[2][2] * b;
        const float luma = kLumaR * rr + kLumaG * gg + kLumaB * bb;
        if (luma > kDesaturateAbove) {
            const float t = (luma - kDesaturateAbove) / luma;
            rr += (luma - rr) * t;
            gg += (luma - gg) * t;
            bb += (luma - bb) * t;
        }
        // One factor for all three channels, from the brightest: the hue stays as it was.
        const float scale = gain[kCurveIndex(std::max(rr, std::max(gg, bb)))];
        store(x, gamma[kGammaIndex(rr * scale)], gamma[kGammaIndex(gg * scale)], gamma[kGammaIndex(bb * scale)]);
    }
}

void ToneMapper::mapRow(Planes in, uint8_t *out, int width) const
{
    mapPixels(in, width, [out](int x, uint16_t r, uint16_t g, uint16_t b) {
        uint8_t *p = out + 3 * x;
        // 16 to 8 bits, rounded: v * 255 / 65535 = v / 257.
        p[0] = uint8_t((r + 128) / 257);
        p[1] = uint8_t((g + 128) / 257);
        p[2] = uint8_t((b + 128) / 257);
    });
}

void ToneMapper::mapRow(Planes in, uint16_t *out, int width) const
{
    mapPixels(in, width, [out](int x, uint16_t r, uint16_t g, uint16_t b) {
        uint16_t *p = out + 4 * x;
        p[0] = r;
        p[1] = g;
        p[2] = b;
        p[3] = 0xffff;
    });
}
