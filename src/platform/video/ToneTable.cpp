#include "platform/video/ToneTable.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// The grid: 65 points along each axis (every 16 codes of a 10-bit video). The colour axes need as
// many as brightness: a step of Cr moves R' by half as much again as the same step of Y. Against
// the exact path this grid gives a mean difference of 0.15 levels on a grainy test picture and 0.4
// on a gamut-filling gradient (33 points: 0.25 and 1.2; 129: 0.1 and 0.15, but 18 MB of tables).
constexpr int kLumaShift = 10;   // a 16-bit Y sample >> kLumaShift is its grid cell
constexpr int kChromaShift = 10; // likewise for Cb and Cr
constexpr int kFracBits = 10;    // the position within a cell, in steps of 1/1024
constexpr uint32_t kLumaPoints = (65536 >> kLumaShift) + 1;
constexpr uint32_t kChromaPoints = (65536 >> kChromaShift) + 1;
constexpr uint32_t kCrStride = 1;
constexpr uint32_t kCbStride = kChromaPoints;
constexpr uint32_t kYStride = kChromaPoints * kChromaPoints;
constexpr uint32_t kPoints = kLumaPoints * kYStride;
constexpr uint32_t kFracMask = (1u << kFracBits) - 1;
constexpr uint32_t kOne = 1u << kFracBits;

// The tetrahedron of the cell that holds a pixel: its four corners (grid points) and their
// weights, which add up to kOne.
struct Corners {
    uint32_t point[4];
    uint32_t weight[4];
};

[[gnu::always_inline]] inline Corners cornersOf(uint32_t y, uint32_t cb, uint32_t cr)
{
    // Sort keys: the position along an axis above the axis's stride, so that sorting the keys
    // orders the axes by position. Without branches: the positions in a grainy picture are
    // random, and mispredicted branches would cost more than the whole interpolation.
    constexpr int kKeyShift = 20;
    constexpr uint32_t kStrideMask = (1u << kKeyShift) - 1;
    static_assert(kYStride <= kStrideMask);
    const uint32_t a = ((y >> (kLumaShift - kFracBits)) & kFracMask) << kKeyShift | kYStride;
    const uint32_t b = ((cb >> (kChromaShift - kFracBits)) & kFracMask) << kKeyShift | kCbStride;
    const uint32_t c = ((cr >> (kChromaShift - kFracBits)) & kFracMask) << kKeyShift | kCrStride;
    const uint32_t high = std::max(a, b), low = std::min(a, b);
    const uint32_t first = std::max(high, c), middle = std::min(high, c);
    const uint32_t second = std::max(middle, low), third = std::min(middle, low);
    const uint32_t f1 = first >> kKeyShift, f2 = second >> kKeyShift, f3 = third >> kKeyShift;

    const uint32_t base = (y >> kLumaShift) * kYStride + (cb >> kChromaShift) * kCbStride + (cr >> kChromaShift) * kCrStride;
    const uint32_t p1 = base + (first & kStrideMask);
    return {{base, p1, p1 + (second & kStrideMask), base + kYStride + kCbStride + kCrStride},
            {kOne - f1, f1 - f2, f2 - f3, f3}};
}

#if defined(__SSE2__)

// The interpolated R, G, B (and the unused fourth value) in 32-bit lanes, scaled by kOne.
[[gnu::always_inline]] inline __m128i interpolate(const int16_t *table, uint32_t y, uint32_t cb, uint32_t cr)
{
    const Corners k = cornersOf(y, cb, cr);
    const auto load = [table](uint32_t point) { return _mm_loadl_epi64(reinterpret_cast<const __m128i *>(table + 4 * point)); };
    // Pairs of corners interleaved, so that one multiply-add weighs two corners at once.
    const __m128i w01 = _mm_set1_epi32(int32_t(k.weight[0] | k.weight[1] << 16));
    const __m128i w23 = _mm_set1_epi32(int32_t(k.weight[2] | k.weight[3] << 16));
    const __m128i c01 = _mm_unpacklo_epi16(load(k.point[0]), load(k.point[1]));
    const __m128i c23 = _mm_unpacklo_epi16(load(k.point[2]), load(k.point[3]));
    return _mm_add_epi32(_mm_madd_epi16(c01, w01), _mm_madd_epi16(c23, w23));
}

#else

struct Sum {
    int32_t v[3];
};

[[gnu::always_inline]] inline Sum interpolate(const int16_t *table, uint32_t y, uint32_t cb, uint32_t cr)
{
    const Corners k = cornersOf(y, cb, cr);
    Sum s{};
    for (int i = 0; i < 4; ++i) {
        const int16_t *e = table + 4 * k.point[i];
        for (int c = 0; c < 3; ++c)
            s.v[c] += int32_t(e[c]) * int32_t(k.weight[i]);
    }
    return s;
}

#endif

// 8-bit levels with 7 bits of fraction: the most that interpolation keeps within 16 bits.
constexpr int kEightBitFraction = 7;

} // namespace

void ToneTable::build(const ToneMapper &mapper, const YuvMatrix &matrix)
{
    if (built_ && mapper.setup() == setup_ && matrix == matrix_)
        return;
    setup_ = mapper.setup();
    matrix_ = matrix;
    built_ = true;
    eightBit_.assign(size_t(kPoints) * 4, 0);
    deep_.assign(size_t(kPoints) * 4, 0);
    const YuvMatrix &m = matrix;
    for (uint32_t iy = 0; iy < kLumaPoints; ++iy) {
        const float l = (float(iy << kLumaShift) - m.black) * m.luma;
        for (uint32_t ib = 0; ib < kChromaPoints; ++ib) {
            const float cb = float(ib << kChromaShift) - 32768.0f;
            for (uint32_t ir = 0; ir < kChromaPoints; ++ir) {
                const float cr = float(ir << kChromaShift) - 32768.0f;
                uint16_t rgb[3];
                mapper.mapPixel(l + m.crToR * cr, l + m.crToG * cr + m.cbToG * cb, l + m.cbToB * cb, rgb);
                const size_t at = 4 * size_t(iy * kYStride + ib * kCbStride + ir * kCrStride);
                for (int c = 0; c < 3; ++c) {
                    eightBit_[at + c] = int16_t(std::lround(rgb[c] * (255.0 * (1 << kEightBitFraction) / 65535)));
                    deep_[at + c] = int16_t(rgb[c] >> 1);
                }
            }
        }
    }
}

void ToneTable::mapRow(const uint16_t *y, const uint16_t *cb, const uint16_t *cr, uint8_t *out, int width) const
{
    const int16_t *table = eightBit_.data();
    constexpr int kShift = kFracBits + kEightBitFraction;
#if defined(__SSE2__)
    const __m128i round = _mm_set1_epi32(1 << (kShift - 1));
    for (int x = 0; x < width; ++x) {
        const __m128i v = _mm_srai_epi32(_mm_add_epi32(interpolate(table, y[x], cb[x], cr[x]), round), kShift);
        const __m128i words = _mm_packs_epi32(v, v);
        const uint32_t rgbx = uint32_t(_mm_cvtsi128_si32(_mm_packus_epi16(words, words)));
        // Four bytes at a time, the fourth overwritten by the next pixel; the last pixel exactly.
        if (x + 1 < width) {
            std::memcpy(out + 3 * x, &rgbx, 4);
        } else {
            out[3 * x] = uint8_t(rgbx);
            out[3 * x + 1] = uint8_t(rgbx >> 8);
            out[3 * x + 2] = uint8_t(rgbx >> 16);
        }
    }
#else
    for (int x = 0; x < width; ++x) {
        const Sum s = interpolate(table, y[x], cb[x], cr[x]);
        for (int c = 0; c < 3; ++c)
            out[3 * x + c] = uint8_t(std::clamp((s.v[c] + (1 << (kShift - 1))) >> kShift, 0, 255));
    }
#endif
}

void ToneTable::mapRow(const uint16_t *y, const uint16_t *cb, const uint16_t *cr, uint16_t *out, int width) const
{
    const int16_t *table = deep_.data();
#if defined(__SSE2__)
    const __m128i round = _mm_set1_epi32(1 << (kFracBits - 1));
    const __m128i opaque = _mm_set_epi16(0, 0, 0, 0, -1, 0, 0, 0);
    for (int x = 0; x < width; ++x) {
        const __m128i v = _mm_srai_epi32(_mm_add_epi32(interpolate(table, y[x], cb[x], cr[x]), round), kFracBits);
        const __m128i fifteen = _mm_packs_epi32(v, v);
        // 15 bits to 16, full scale to full scale: v * 65535 / 32767, exactly for the ends.
        const __m128i sixteen = _mm_or_si128(_mm_slli_epi16(fifteen, 1), _mm_srli_epi16(fifteen, 14));
        _mm_storel_epi64(reinterpret_cast<__m128i *>(out + 4 * x), _mm_or_si128(sixteen, opaque));
    }
#else
    for (int x = 0; x < width; ++x) {
        const Sum s = interpolate(table, y[x], cb[x], cr[x]);
        for (int c = 0; c < 3; ++c) {
            const int v = std::clamp((s.v[c] + (1 << (kFracBits - 1))) >> kFracBits, 0, 32767);
            out[4 * x + c] = uint16_t(v << 1 | v >> 14);
        }
        out[4 * x + 3] = 0xffff;
    }
#endif
}
