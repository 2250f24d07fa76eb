#include "platform/video/picture/RgbRows.h"

#include "platform/video/picture/Avx2.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixdesc.h>
}


// The arithmetic, the same in both paths: a sample less its offset, moved up 7 bits, times a
// coefficient with 13 bits of fraction, rounded to 5 bits of fraction as x86's "multiply high
// with round and scale" does; the three terms summed in 16 bits and rounded to a level. Every
// coefficient of the usual matrices stays below 4, so nothing overflows 16 bits.
namespace {

constexpr int kCoefficientFraction = 13;
constexpr int kSampleShift = 7;
constexpr int kSumFraction = 5; // 7 + 13 - 15

inline int16_t productOf(int sample, int16_t coefficient)
{
    return int16_t((int32_t(sample * (1 << kSampleShift)) * coefficient + (1 << 14)) >> 15);
}

inline uint8_t levelOf(int sum)
{
    return uint8_t(std::clamp((sum + (1 << (kSumFraction - 1))) >> kSumFraction, 0, 255));
}

void convertPlain(const RgbRows::Coefficients &k, const uint8_t *y, const uint8_t *cb, const uint8_t *cr, uint8_t *out,
                  int from, int width)
{
    for (int x = from; x < width; ++x, out += 3) {
        const int l = productOf(y[x] - k.black, k.luma);
        const int b = cb[x >> 1] - 128, r = cr[x >> 1] - 128;
        out[0] = levelOf(int16_t(l + productOf(r, k.crToR)));
        out[1] = levelOf(int16_t(l + int16_t(productOf(b, k.cbToG) + productOf(r, k.crToG))));
        out[2] = levelOf(int16_t(l + productOf(b, k.cbToB)));
    }
}

#if defined(TESSARINE_AVX2)

// Per 128-bit lane: 16 bytes each of R, G and B to 48 bytes of R, G, B triples, in three blocks
// each taking bytes of all three (a shuffle's other bytes zero).
struct TripleMasks {
    alignas(32) int8_t at[3][3][32]; // channel, block, byte
    constexpr TripleMasks() : at{}
    {
        for (int channel = 0; channel < 3; ++channel)
            for (int block = 0; block < 3; ++block)
                for (int i = 0; i < 16; ++i) {
                    const int byte = block * 16 + i;
                    at[channel][block][i] = at[channel][block][i + 16] = int8_t(byte % 3 == channel ? byte / 3 : -1);
                }
    }
};
constexpr TripleMasks kTripleMasks;

// Sums of one channel for the even and the odd pixels (16-bit lanes) as bytes in pixel order,
// clamped to 0 .. 255.
__attribute__((target("avx2"), always_inline)) inline __m256i levelsAvx2(__m256i even, __m256i odd)
{
    const __m256i zero = _mm256_setzero_si256(), top = _mm256_set1_epi16(255);
    even = _mm256_min_epi16(_mm256_max_epi16(_mm256_srai_epi16(even, kSumFraction), zero), top);
    odd = _mm256_min_epi16(_mm256_max_epi16(_mm256_srai_epi16(odd, kSumFraction), zero), top);
    return _mm256_or_si256(even, _mm256_slli_epi16(odd, 8));
}

// 16 bytes of R, G, B triples in each 128-bit lane, taking their bytes from R, G and B as the
// masks say.
__attribute__((target("avx2"), always_inline)) inline __m256i tripleBlock(__m256i r, __m256i g, __m256i b, __m256i rm,
                                                                          __m256i gm, __m256i bm)
{
    return _mm256_or_si256(_mm256_or_si256(_mm256_shuffle_epi8(r, rm), _mm256_shuffle_epi8(g, gm)),
                           _mm256_shuffle_epi8(b, bm));
}

__attribute__((target("avx2"), always_inline)) inline __m256i luma16(__m256i samples, __m256i black, __m256i luma,
                                                                     __m256i round)
{
    return _mm256_add_epi16(
        _mm256_mulhrs_epi16(_mm256_slli_epi16(_mm256_sub_epi16(samples, black), kSampleShift), luma), round);
}

// Thirty-two pixels a step, taken as their even and their odd pixels: a pair shares its chroma
// sample, so the chroma terms are worked out once for both, and bytes become 16-bit lanes (and
// back) by masks and shifts rather than by shuffles, which most processors run on one port only.
// Returns how many pixels it converted (a whole number of steps).
__attribute__((target("avx2"))) int convertAvx2(const RgbRows::Coefficients &k, const uint8_t *y, const uint8_t *cb,
                                                const uint8_t *cr, uint8_t *out, int width)
{
    const __m256i black = _mm256_set1_epi16(k.black);
    const __m256i middle = _mm256_set1_epi16(128);
    const __m256i luma = _mm256_set1_epi16(k.luma);
    const __m256i crToR = _mm256_set1_epi16(k.crToR);
    const __m256i cbToB = _mm256_set1_epi16(k.cbToB);
    const __m256i crToG = _mm256_set1_epi16(k.crToG);
    const __m256i cbToG = _mm256_set1_epi16(k.cbToG);
    const __m256i round = _mm256_set1_epi16(1 << (kSumFraction - 1));
    const __m256i lowBytes = _mm256_set1_epi16(0x00ff);
    __m256i masks[3][3];
    for (int channel = 0; channel < 3; ++channel)
        for (int block = 0; block < 3; ++block)
            masks[channel][block] = _mm256_load_si256(reinterpret_cast<const __m256i *>(kTripleMasks.at[channel][block]));
    int x = 0;
    for (; x + 32 <= width; x += 32) {
        const __m256i yy = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(y + x));
        const __m256i lEven = luma16(_mm256_and_si256(yy, lowBytes), black, luma, round);
        const __m256i lOdd = luma16(_mm256_srli_epi16(yy, 8), black, luma, round);
        const __m256i b = _mm256_slli_epi16(
            _mm256_sub_epi16(_mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i *>(cb + x / 2))), middle),
            kSampleShift);
        const __m256i r = _mm256_slli_epi16(
            _mm256_sub_epi16(_mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i *>(cr + x / 2))), middle),
            kSampleShift);
        const __m256i toR = _mm256_mulhrs_epi16(r, crToR);
        const __m256i toG = _mm256_add_epi16(_mm256_mulhrs_epi16(b, cbToG), _mm256_mulhrs_epi16(r, crToG));
        const __m256i toB = _mm256_mulhrs_epi16(b, cbToB);
        const __m256i R = levelsAvx2(_mm256_add_epi16(lEven, toR), _mm256_add_epi16(lOdd, toR));
        const __m256i G = levelsAvx2(_mm256_add_epi16(lEven, toG), _mm256_add_epi16(lOdd, toG));
        const __m256i B = levelsAvx2(_mm256_add_epi16(lEven, toB), _mm256_add_epi16(lOdd, toB));
        const __m256i block0 = tripleBlock(R, G, B, masks[0][0], masks[1][0], masks[2][0]);
        const __m256i block1 = tripleBlock(R, G, B, masks[0][1], masks[1][1], masks[2][1]);
        const __m256i block2 = tripleBlock(R, G, B, masks[0][2], masks[1][2], masks[2][2]);
        // The low lanes hold the first 16 pixels' 48 bytes, the high lanes the next 16's.
        __m128i *o = reinterpret_cast<__m128i *>(out + 3 * x);
        _mm_storeu_si128(o, _mm256_castsi256_si128(block0));
        _mm_storeu_si128(o + 1, _mm256_castsi256_si128(block1));
        _mm_storeu_si128(o + 2, _mm256_castsi256_si128(block2));
        _mm_storeu_si128(o + 3, _mm256_extracti128_si256(block0, 1));
        _mm_storeu_si128(o + 4, _mm256_extracti128_si256(block1, 1));
        _mm_storeu_si128(o + 5, _mm256_extracti128_si256(block2, 1));
    }
    return x;
}

#endif

int16_t fixed(double coefficient)
{
    return int16_t(std::lround(coefficient * (1 << kCoefficientFraction)));
}

} // namespace

bool RgbRows::supports(const AVFrame *frame)
{
    switch (frame->format) {
    case AV_PIX_FMT_YUV420P:
    case AV_PIX_FMT_YUVJ420P:
    case AV_PIX_FMT_YUV422P:
    case AV_PIX_FMT_YUVJ422P:
        return frame->data[0] && frame->data[1] && frame->data[2];
    default:
        return false;
    }
}

RgbRows::RgbRows(const AVFrame *frame, const YuvMatrix &matrix) : frame_(frame)
{
    const AVPixFmtDescriptor *desc = av_pix_fmt_desc_get(AVPixelFormat(frame->format));
    chromaRowShift_ = desc ? desc->log2_chroma_h : 0;
    // The matrix works on samples moved up to 16 bits, giving 0 .. 1: per 8-bit sample and level.
    constexpr double perSample = 256.0 * 255.0;
    k_.black = int16_t(std::lround(matrix.black / 256.0));
    k_.luma = fixed(matrix.luma * perSample);
    k_.crToR = fixed(matrix.crToR * perSample);
    k_.cbToB = fixed(matrix.cbToB * perSample);
    k_.crToG = fixed(matrix.crToG * perSample);
    k_.cbToG = fixed(matrix.cbToG * perSample);
}

void RgbRows::convert(int y, uint8_t *out) const
{
    const AVFrame *f = frame_;
    const uint8_t *luma = f->data[0] + std::ptrdiff_t(y) * f->linesize[0];
    const std::ptrdiff_t chromaRow = y >> chromaRowShift_;
    const uint8_t *cb = f->data[1] + chromaRow * f->linesize[1];
    const uint8_t *cr = f->data[2] + chromaRow * f->linesize[2];
    int done = 0;
#if defined(TESSARINE_AVX2)
    if (hasAvx2())
        done = convertAvx2(k_, luma, cb, cr, out, f->width);
#endif
    convertPlain(k_, luma, cb, cr, out + 3 * done, done, f->width);
}
