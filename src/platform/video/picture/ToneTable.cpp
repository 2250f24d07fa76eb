#include "platform/video/picture/ToneTable.h"

#include "platform/video/picture/Avx2.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <system_error>
#include <thread>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// The grid: a point every 1024 16-bit samples (16 codes of a 10-bit video) along each axis. The
// colour axes need as many as brightness: a step of Cr moves R' by half as much again as the
// same step of Y. Against the exact path this gives a mean difference of 0.15 levels on a grainy
// test picture and 0.4 on a gamut-filling gradient (33 points an axis: 0.25 and 1.2; 129: 0.1
// and 0.15, but 17 MB a table).
// Cb and Cr: grid cell = sample >> kChromaShift, so neutral (32768) is a grid point. Y: scaled so
// that black and white of the video's range both fall on grid points (LumaAxis): with 10-bit
// studio white between two points, interpolating across the bend of the curve there left white
// a level short of 255.
constexpr int kFracBits = 10; // the position within a cell, in steps of 1/1024
constexpr uint32_t kOne = 1u << kFracBits;
constexpr uint32_t kFracMask = kOne - 1;
constexpr int kChromaShift = kFracBits;
constexpr uint32_t kChromaPoints = (65536 >> kChromaShift) + 1;
constexpr uint32_t kCrStride = 1;
constexpr uint32_t kCbStride = kChromaPoints;
constexpr uint32_t kYStride = kChromaPoints * kChromaPoints;
// Sort keys: the position along an axis above the axis's stride.
constexpr int kKeyShift = 20;
constexpr uint32_t kStrideMask = (1u << kKeyShift) - 1;
static_assert(kYStride + kCbStride + kCrStride <= kStrideMask);

// Where a 16-bit Y sample lies along the luma axis, in 1/kOne of a cell: a whole number of cells
// from black to white, a whole number below black. In quarter samples, so that the product stays
// within 32 bits.
struct LumaAxis {
    int32_t black, scale, origin;
    int32_t operator()(uint32_t y) const { return std::max(0, origin + ((((int32_t(y) - black) >> 2) * scale) >> 14)); }
};

// The tetrahedron of the cell that holds a pixel: its four corners (grid points) and their
// weights, which add up to kOne.
struct Corners {
    uint32_t point[4];
    uint32_t weight[4];
};

[[gnu::always_inline]] inline Corners cornersOf(const LumaAxis &axis, uint32_t y, uint32_t cb, uint32_t cr)
{
    // Sorting the keys orders the axes by position, without branches: the positions in a grainy
    // picture are random, and mispredicted branches would cost more than the interpolation.
    const uint32_t t = uint32_t(axis(y));
    const uint32_t a = (t & kFracMask) << kKeyShift | kYStride;
    const uint32_t b = (cb & kFracMask) << kKeyShift | kCbStride;
    const uint32_t c = (cr & kFracMask) << kKeyShift | kCrStride;
    const uint32_t high = std::max(a, b), low = std::min(a, b);
    const uint32_t first = std::max(high, c), middle = std::min(high, c);
    const uint32_t second = std::max(middle, low), third = std::min(middle, low);
    const uint32_t f1 = first >> kKeyShift, f2 = second >> kKeyShift, f3 = third >> kKeyShift;

    const uint32_t base = (t >> kFracBits) * kYStride + (cb >> kChromaShift) * kCbStride + (cr >> kChromaShift) * kCrStride;
    const uint32_t p1 = base + (first & kStrideMask);
    return {{base, p1, p1 + (second & kStrideMask), base + kYStride + kCbStride + kCrStride},
            {kOne - f1, f1 - f2, f2 - f3, f3}};
}

#if defined(__SSE2__)

// The interpolated R, G, B (and the unused fourth value) in 32-bit lanes, scaled by kOne.
[[gnu::always_inline]] inline __m128i interpolate(const int16_t *table, const LumaAxis &axis, uint32_t y, uint32_t cb,
                                                  uint32_t cr)
{
    const Corners k = cornersOf(axis, y, cb, cr);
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

[[gnu::always_inline]] inline Sum interpolate(const int16_t *table, const LumaAxis &axis, uint32_t y, uint32_t cb,
                                              uint32_t cr)
{
    const Corners k = cornersOf(axis, y, cb, cr);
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

// The packed table: R, G and B as 8-bit levels with 2 bits of fraction, 10 bits each, in one
// 32-bit word, so that one gather fetches a corner for 8 pixels at once.
constexpr int kPackedFraction = 2;
constexpr int kPackedBits = 10;

#if defined(TESSARINE_AVX2)

// One channel of two corners in the 16-bit halves of each lane (the second corner's moved up
// already), ready for one multiply-add to weigh both.
__attribute__((target("avx2"), always_inline)) inline __m256i pairAvx2(__m256i lowField, __m256i highField, __m256i lowCorner,
                                                                       __m256i highCorner)
{
    // And and or rather than a blend: blends compete with the fetches' inserts for one port.
    return _mm256_or_si256(_mm256_and_si256(lowCorner, lowField), _mm256_and_si256(highCorner, highField));
}

// Eight table entries. Loaded one by one: the gather instruction is slower on processors whose
// microcode guards it against leaking data (GDS), and barely faster elsewhere.
__attribute__((target("avx2"), always_inline)) inline __m256i fetchAvx2(const uint32_t *table, __m256i index)
{
    alignas(32) uint32_t at[8];
    _mm256_store_si256(reinterpret_cast<__m256i *>(at), index);
    return _mm256_setr_epi32(int(table[at[0]]), int(table[at[1]]), int(table[at[2]]), int(table[at[3]]), int(table[at[4]]),
                             int(table[at[5]]), int(table[at[6]]), int(table[at[7]]));
}

__attribute__((target("avx2"), always_inline)) inline __m256i levelAvx2(__m256i sum, __m256i round, int shift)
{
    return _mm256_srli_epi32(_mm256_add_epi32(sum, round), shift);
}

// Pixels 8 at a time: the corners found and weighed in eight lanes, fetched by gathers. Maps the
// first pixels of the row and returns how many: the rest (a few) is left to the caller, as the
// stores reach a little past the last pixel they write.
__attribute__((target("avx2"))) int mapEightBitAvx2(const uint32_t *table, const LumaAxis &axis, const uint16_t *y,
                                                      const uint16_t *cb, const uint16_t *cr, uint8_t *out, int width)
{
    const __m256i black = _mm256_set1_epi32(axis.black);
    const __m256i scale = _mm256_set1_epi32(axis.scale);
    const __m256i origin = _mm256_set1_epi32(axis.origin);
    const __m256i fracMask = _mm256_set1_epi32(int(kFracMask));
    const __m256i strideMask = _mm256_set1_epi32((1 << kKeyShift) - 1);
    const __m256i yStride = _mm256_set1_epi32(int(kYStride));
    const __m256i cbStride = _mm256_set1_epi32(int(kCbStride));
    const __m256i crStride = _mm256_set1_epi32(int(kCrStride));
    const __m256i diagonal = _mm256_set1_epi32(int(kYStride + kCbStride + kCrStride));
    const __m256i one = _mm256_set1_epi32(int(kOne));
    const __m256i lowField = _mm256_set1_epi32(0x000003ff);
    const __m256i highField = _mm256_set1_epi32(0x03ff0000);
    constexpr int kShift = kFracBits + kPackedFraction;
    const __m256i round = _mm256_set1_epi32(1 << (kShift - 1));
    // R, G, B of each 32-bit pixel to 12 bytes a 128-bit lane.
    const __m256i compact = _mm256_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1, //
                                             0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
    int x = 0;
    for (; x + 10 <= width; x += 8) {
        const __m256i vy = _mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i *>(y + x)));
        const __m256i t = _mm256_max_epi32(
            _mm256_add_epi32(origin, _mm256_srai_epi32(_mm256_mullo_epi32(_mm256_srai_epi32(_mm256_sub_epi32(vy, black), 2), scale), 14)),
            _mm256_setzero_si256());
        const __m256i vb = _mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i *>(cb + x)));
        const __m256i vr = _mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i *>(cr + x)));
        // As LumaAxis and cornersOf, lane by lane.
        const __m256i a = _mm256_or_si256(_mm256_slli_epi32(_mm256_and_si256(t, fracMask), kKeyShift), yStride);
        const __m256i b = _mm256_or_si256(_mm256_slli_epi32(_mm256_and_si256(vb, fracMask), kKeyShift), cbStride);
        const __m256i c = _mm256_or_si256(_mm256_slli_epi32(_mm256_and_si256(vr, fracMask), kKeyShift), crStride);
        const __m256i high = _mm256_max_epu32(a, b), low = _mm256_min_epu32(a, b);
        const __m256i first = _mm256_max_epu32(high, c), middle = _mm256_min_epu32(high, c);
        const __m256i second = _mm256_max_epu32(middle, low), third = _mm256_min_epu32(middle, low);
        const __m256i f1 = _mm256_srli_epi32(first, kKeyShift);
        const __m256i f2 = _mm256_srli_epi32(second, kKeyShift);
        const __m256i f3 = _mm256_srli_epi32(third, kKeyShift);
        const __m256i base = _mm256_add_epi32(
            _mm256_add_epi32(_mm256_mullo_epi32(_mm256_srli_epi32(t, kFracBits), yStride),
                             _mm256_mullo_epi32(_mm256_srli_epi32(vb, kChromaShift), cbStride)),
            _mm256_srli_epi32(vr, kChromaShift));
        const __m256i p1 = _mm256_add_epi32(base, _mm256_and_si256(first, strideMask));
        const __m256i p2 = _mm256_add_epi32(p1, _mm256_and_si256(second, strideMask));
        const __m256i p3 = _mm256_add_epi32(base, diagonal);
        // Weights in pairs, as int16 halves of a lane: (w0, w1) and (w2, w3).
        const __m256i w01 = _mm256_or_si256(_mm256_sub_epi32(one, f1), _mm256_slli_epi32(_mm256_sub_epi32(f1, f2), 16));
        const __m256i w23 = _mm256_or_si256(_mm256_sub_epi32(f2, f3), _mm256_slli_epi32(f3, 16));
        const __m256i c0 = fetchAvx2(table, base);
        const __m256i c1 = fetchAvx2(table, p1);
        const __m256i c2 = fetchAvx2(table, p2);
        const __m256i c3 = fetchAvx2(table, p3);
        const __m256i r = _mm256_add_epi32(_mm256_madd_epi16(pairAvx2(lowField, highField, c0, _mm256_slli_epi32(c1, 16)), w01),
                                           _mm256_madd_epi16(pairAvx2(lowField, highField, c2, _mm256_slli_epi32(c3, 16)), w23));
        const __m256i g = _mm256_add_epi32(
            _mm256_madd_epi16(pairAvx2(lowField, highField, _mm256_srli_epi32(c0, kPackedBits), _mm256_slli_epi32(c1, 16 - kPackedBits)), w01),
            _mm256_madd_epi16(pairAvx2(lowField, highField, _mm256_srli_epi32(c2, kPackedBits), _mm256_slli_epi32(c3, 16 - kPackedBits)), w23));
        const __m256i bl = _mm256_add_epi32(
            _mm256_madd_epi16(pairAvx2(lowField, highField, _mm256_srli_epi32(c0, 2 * kPackedBits), _mm256_srli_epi32(c1, 2 * kPackedBits - 16)), w01),
            _mm256_madd_epi16(pairAvx2(lowField, highField, _mm256_srli_epi32(c2, 2 * kPackedBits), _mm256_srli_epi32(c3, 2 * kPackedBits - 16)), w23));
        const __m256i rgbx = _mm256_or_si256(_mm256_or_si256(levelAvx2(r, round, kShift), _mm256_slli_epi32(levelAvx2(g, round, kShift), 8)),
                                             _mm256_slli_epi32(levelAvx2(bl, round, kShift), 16));
        const __m256i packed = _mm256_shuffle_epi8(rgbx, compact);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out + 3 * x), _mm256_castsi256_si128(packed));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out + 3 * x + 12), _mm256_extracti128_si256(packed, 1));
    }
    return x;
}

#endif

} // namespace

void ToneTable::build(const ToneMapper &mapper, const YuvMatrix &matrix)
{
    if (built_ && mapper.setup() == setup_ && matrix == matrix_)
        return;
    setup_ = mapper.setup();
    matrix_ = matrix;
    built_ = true;
    const YuvMatrix &m = matrix;

    // The luma axis: black and white as the matrix has them (studio or full range).
    const int32_t black = std::clamp(int32_t(std::lround(m.black)), 0, 65535);
    // (At least a cell apart, so that the scale below stays near 2^16 and its products within
    // 32 bits, whatever the matrix.)
    const int32_t white = std::clamp(int32_t(std::lround(m.black + 1 / m.luma)), black + int32_t(kOne), 65535 + int32_t(kOne));
    const int64_t quarters = (white - black) >> 2;
    const int64_t cells = std::max<int64_t>(1, std::llround((white - black) / double(kOne)));
    // Rounded up: white then comes out exactly at its grid point, as the excess stays below 1.
    const int32_t scale = int32_t(((cells << 24) + quarters - 1) / quarters);
    const auto position = [black, scale](int32_t y) { return int32_t((int64_t((y - black) >> 2) * scale) >> 14); };
    const int32_t belowBlack = -position(0); // from sample 0 to black
    luma_[0] = black;
    luma_[1] = scale;
    luma_[2] = int32_t((belowBlack + kOne - 1) / kOne * kOne);
    const LumaAxis axis{luma_[0], luma_[1], luma_[2]};
    lumaPoints_ = uint32_t(axis(65535)) / kOne + 2;

    const size_t points = size_t(lumaPoints_) * kYStride;
    eightBit_.assign(points * 4, 0);
    deep_.assign(points * 4, 0);
    packed_.assign(points, 0);
    // Some 280 000 exact evaluations: shared between two threads, as the first frame of a video
    // waits for them.
    const auto fill = [&](uint32_t firstLuma, uint32_t endLuma) {
        float r[kChromaPoints], g[kChromaPoints], b[kChromaPoints];
        uint16_t rgbx[4 * kChromaPoints];
        for (uint32_t iy = firstLuma; iy < endLuma; ++iy) {
            // The sample at this grid point, and its brightness.
            const double sample = black + (double(iy) * kOne - axis.origin) * 4 * 16384 / scale;
            const float l = float((sample - m.black) * m.luma);
            for (uint32_t ib = 0; ib < kChromaPoints; ++ib) {
                const float cb = float(ib << kChromaShift) - 32768.0f;
                for (uint32_t ir = 0; ir < kChromaPoints; ++ir) {
                    const float cr = float(ir << kChromaShift) - 32768.0f;
                    r[ir] = l + m.crToR * cr;
                    g[ir] = l + m.crToG * cr + m.cbToG * cb;
                    b[ir] = l + m.cbToB * cb;
                }
                mapper.mapRow({r, g, b}, rgbx, int(kChromaPoints));
                for (uint32_t ir = 0; ir < kChromaPoints; ++ir) {
                    const size_t point = size_t(iy * kYStride + ib * kCbStride + ir * kCrStride);
                    uint32_t packed = 0;
                    for (int c = 0; c < 3; ++c) {
                        const uint32_t v = rgbx[4 * ir + c];
                        eightBit_[4 * point + c] = int16_t((v * (255 << kEightBitFraction) + 32767) / 65535);
                        deep_[4 * point + c] = int16_t(v >> 1);
                        packed |= (v * (255 << kPackedFraction) + 32767) / 65535 << (kPackedBits * c);
                    }
                    packed_[point] = packed;
                }
            }
        }
    };
    const uint32_t half = lumaPoints_ / 2;
    std::thread other;
    try {
        other = std::thread(fill, half, lumaPoints_);
    } catch (const std::system_error &) {
        fill(half, lumaPoints_); // no thread to be had: all on this one
    }
    fill(0, half);
    if (other.joinable())
        other.join();
}

void ToneTable::mapRow(const uint16_t *y, const uint16_t *cb, const uint16_t *cr, uint8_t *out, int width) const
{
    const int16_t *table = eightBit_.data();
    const LumaAxis axis{luma_[0], luma_[1], luma_[2]};
    constexpr int kShift = kFracBits + kEightBitFraction;
    int first = 0;
#if defined(TESSARINE_AVX2)
    if (hasAvx2())
        first = mapEightBitAvx2(packed_.data(), axis, y, cb, cr, out, width);
#endif
#if defined(__SSE2__)
    const __m128i round = _mm_set1_epi32(1 << (kShift - 1));
    for (int x = first; x < width; ++x) {
        const __m128i v = _mm_srai_epi32(_mm_add_epi32(interpolate(table, axis, y[x], cb[x], cr[x]), round), kShift);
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
    for (int x = first; x < width; ++x) {
        const Sum s = interpolate(table, axis, y[x], cb[x], cr[x]);
        for (int c = 0; c < 3; ++c)
            out[3 * x + c] = uint8_t(std::clamp((s.v[c] + (1 << (kShift - 1))) >> kShift, 0, 255));
    }
#endif
}

void ToneTable::mapRow(const uint16_t *y, const uint16_t *cb, const uint16_t *cr, uint16_t *out, int width) const
{
    const int16_t *table = deep_.data();
    const LumaAxis axis{luma_[0], luma_[1], luma_[2]};
#if defined(__SSE2__)
    const __m128i round = _mm_set1_epi32(1 << (kFracBits - 1));
    const __m128i opaque = _mm_set_epi16(0, 0, 0, 0, -1, 0, 0, 0);
    for (int x = 0; x < width; ++x) {
        const __m128i v = _mm_srai_epi32(_mm_add_epi32(interpolate(table, axis, y[x], cb[x], cr[x]), round), kFracBits);
        const __m128i fifteen = _mm_packs_epi32(v, v);
        // 15 bits to 16, full scale to full scale: v * 65535 / 32767, exactly for the ends.
        const __m128i sixteen = _mm_or_si128(_mm_slli_epi16(fifteen, 1), _mm_srli_epi16(fifteen, 14));
        _mm_storel_epi64(reinterpret_cast<__m128i *>(out + 4 * x), _mm_or_si128(sixteen, opaque));
    }
#else
    for (int x = 0; x < width; ++x) {
        const Sum s = interpolate(table, axis, y[x], cb[x], cr[x]);
        for (int c = 0; c < 3; ++c) {
            const int v = std::clamp((s.v[c] + (1 << (kFracBits - 1))) >> kFracBits, 0, 32767);
            out[4 * x + c] = uint16_t(v << 1 | v >> 14);
        }
        out[4 * x + 3] = 0xffff;
    }
#endif
}
