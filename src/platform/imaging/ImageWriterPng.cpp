#include "platform/imaging/ImageWriterEncoders.h"

#include <QThread>

#include <zlib.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <thread>
#include <vector>

// PNG written here on zlib directly, so that the rows can be compressed on every core: the
// picture is cut into bands of rows, each band is filtered and deflated on its own and ends in a
// sync flush (the last one in the stream's end), and the bands are joined into one zlib stream
// whose checksum is combined from theirs. A decoder sees one ordinary IDAT stream.
//
// Each row takes the filter (none, sub, up, average, Paeth) whose output has the smallest sum of
// magnitudes, as libpng chooses; the five sums come from one pass over the row (sixteen bytes at
// a time where SSE2 is there) and only the winner is written out. Then the band picks its deflate
// setting from how flat it is: a grainy picture leaves few zero bytes after filtering, and there
// run-length matching (zlib's RLE strategy) is both the fastest and within 1 % of Qt's default
// writer in size; a flat one (drawings, test patterns, letterbox bars) leaves mostly zeros, and
// there level 4, whose lazy matching finds the long repeats, costs little and keeps the file near
// Qt's size, where level 1 made it twice as large. Measured on the benchmark's 1920x1080
// pictures (instructions, all threads): grainy 611 million against 769 before the one-pass
// filters, the smaller match tables and the wide checksum; flat 336 million against 514, at 1.05x
// Qt's size. The picture stays lossless: 8-bit RGB (16-bit for deep pictures). The tagged writer
// adds, before the picture data, sRGB or (for any other colour, such as BT.2020 with PQ) cICP,
// and the source record as iTXt chunks: Software and the XMP packet (XML:com.adobe.xmp).
namespace ImageWriter::Encoders {

namespace {

// The rows handed to the encoder: 8-bit RGB straight from the picture, or 16-bit RGB packed with
// its samples big-endian, as PNG stores them.
struct Rows {
    const uint8_t *base = nullptr;
    qsizetype stride = 0;
    size_t rowBytes = 0;
    size_t bytesPerPixel = 3;
    int width = 0;
    int height = 0;
    const uint8_t *row(int y) const { return base + qsizetype(y) * stride; }
};
// Below this many bytes of picture the threads cost more than they save.
constexpr size_t kMinBytesForThreads = 256 * 1024;
// Bands per thread: several, so that a thread that finishes early takes the next one.
constexpr int kBandsPerThread = 4;
constexpr int kMinRowsPerBand = 16;
// A band at least this flat (share of zero bytes after filtering) gets the higher level.
constexpr int kFlatZeroPercent = 40;
constexpr int kFlatMemLevel = 6;
constexpr int kGrainyMemLevel = 7;
constexpr qint64 kMaxChunk = 1 << 20;

inline int paethPredictor(int a, int b, int c)
{
    const int p = a + b - c;
    const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    // Selected with masks rather than branches, so that the loops around it vectorise.
    const int bOrC = c + ((b - c) & -int(pb <= pc));
    return bOrC + ((a - bOrC) & -int((pa <= pb) & (pa <= pc)));
}

#if defined(__SSE2__)
// Sixteen bytes at a time: the magnitudes are summed by the SAD instruction, the Paeth predictor
// is chosen in 16-bit lanes as in the scalar code.

// The sum of a vector's two 64-bit lanes.
inline uint64_t laneSum(__m128i v)
{
    alignas(16) uint64_t lanes[2];
    _mm_store_si128(reinterpret_cast<__m128i *>(lanes), v);
    return lanes[0] + lanes[1];
}

// The magnitudes of sixteen bytes (see magnitude below).
inline __m128i magnitudes16(__m128i v)
{
    return _mm_min_epu8(v, _mm_sub_epi8(_mm_setzero_si128(), v));
}

inline __m128i paeth8(__m128i a, __m128i b, __m128i c)
{
    const __m128i zero = _mm_setzero_si128();
    auto half = [&](__m128i a16, __m128i b16, __m128i c16) {
        const __m128i bc = _mm_sub_epi16(b16, c16);
        const __m128i ac = _mm_sub_epi16(a16, c16);
        const __m128i abc = _mm_add_epi16(bc, ac);
        const __m128i pa = _mm_max_epi16(bc, _mm_sub_epi16(zero, bc));
        const __m128i pb = _mm_max_epi16(ac, _mm_sub_epi16(zero, ac));
        const __m128i pc = _mm_max_epi16(abc, _mm_sub_epi16(zero, abc));
        const __m128i notA = _mm_or_si128(_mm_cmpgt_epi16(pa, pb), _mm_cmpgt_epi16(pa, pc));
        const __m128i notB = _mm_cmpgt_epi16(pb, pc);
        const __m128i bOrC = _mm_or_si128(_mm_and_si128(notB, c16), _mm_andnot_si128(notB, b16));
        return _mm_or_si128(_mm_and_si128(notA, bOrC), _mm_andnot_si128(notA, a16));
    };
    const __m128i lo = half(_mm_unpacklo_epi8(a, zero), _mm_unpacklo_epi8(b, zero), _mm_unpacklo_epi8(c, zero));
    const __m128i hi = half(_mm_unpackhi_epi8(a, zero), _mm_unpackhi_epi8(b, zero), _mm_unpackhi_epi8(c, zero));
    return _mm_packus_epi16(lo, hi);
}
#endif

// The row filtered with one filter type into out (n bytes). prev is the row above, all zeros
// for the first row. Kept to simple loops without branches, which the compiler vectorises.
template <size_t bpp> void applyFilter(int type, const uint8_t *cur, const uint8_t *prev, uint8_t *out, size_t n)
{
    switch (type) {
    case 0:
        std::memcpy(out, cur, n);
        break;
    case 1:
        std::memcpy(out, cur, bpp);
        for (size_t i = bpp; i < n; ++i)
            out[i] = uint8_t(cur[i] - cur[i - bpp]);
        break;
    case 2:
        for (size_t i = 0; i < n; ++i)
            out[i] = uint8_t(cur[i] - prev[i]);
        break;
    case 3:
        for (size_t i = 0; i < bpp; ++i)
            out[i] = uint8_t(cur[i] - (prev[i] >> 1));
        for (size_t i = bpp; i < n; ++i)
            out[i] = uint8_t(cur[i] - ((cur[i - bpp] + prev[i]) >> 1));
        break;
    default: {
        size_t i = 0;
        for (; i < std::min(bpp, n); ++i)
            out[i] = uint8_t(cur[i] - prev[i]);
#if defined(__SSE2__)
        for (; i + 16 <= n; i += 16) {
            const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i *>(cur + i));
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(cur + i - bpp));
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(prev + i));
            const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i *>(prev + i - bpp));
            _mm_storeu_si128(reinterpret_cast<__m128i *>(out + i), _mm_sub_epi8(x, paeth8(a, b, c)));
        }
#endif
        for (; i < n; ++i)
            out[i] = uint8_t(cur[i] - paethPredictor(cur[i - bpp], prev[i], prev[i - bpp]));
        break;
    }
    }
}

constexpr int kFilterTypes = 5;

// libpng's measure of how well a filter did: a filtered byte taken as signed, |v|, which is
// min(v, 256 - v) in unsigned bytes (as the vector code computes it).
inline unsigned magnitude(uint8_t v)
{
    return std::min<unsigned>(v, uint8_t(-v));
}

// The sums of magnitudes each filter type would give bytes [from, n) of the row, added to sums.
template <size_t bpp> void scoreFiltersScalar(const uint8_t *cur, const uint8_t *prev, size_t from, size_t n, uint64_t *sums)
{
    for (size_t i = from; i < n; ++i) {
        // No pixel to the left of the first one: its left and upper-left neighbours count as 0.
        const uint8_t x = cur[i], a = i >= bpp ? cur[i - bpp] : 0, b = prev[i], c = i >= bpp ? prev[i - bpp] : 0;
        sums[0] += magnitude(x);
        sums[1] += magnitude(uint8_t(x - a));
        sums[2] += magnitude(uint8_t(x - b));
        sums[3] += magnitude(uint8_t(x - ((a + b) >> 1)));
        sums[4] += magnitude(uint8_t(x - paethPredictor(a, b, c)));
    }
}

// The sums of magnitudes each filter type would give the whole row, without writing any out.
template <size_t bpp> void scoreFilters(const uint8_t *cur, const uint8_t *prev, size_t n, uint64_t *sums)
{
    std::fill(sums, sums + kFilterTypes, 0);
    size_t i = 0;
#if defined(__SSE2__)
    scoreFiltersScalar<bpp>(cur, prev, 0, std::min(bpp, n), sums);
    i = std::min(bpp, n);
    const __m128i zero = _mm_setzero_si128();
    const __m128i one = _mm_set1_epi8(1);
    __m128i acc[kFilterTypes] = {zero, zero, zero, zero, zero};
    for (; i + 16 <= n; i += 16) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i *>(cur + i));
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(cur + i - bpp));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(prev + i));
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i *>(prev + i - bpp));
        // floor((a + b) / 2): the rounded-up average less the carry of an odd sum.
        const __m128i average = _mm_sub_epi8(_mm_avg_epu8(a, b), _mm_and_si128(_mm_xor_si128(a, b), one));
        const __m128i filtered[kFilterTypes] = {x, _mm_sub_epi8(x, a), _mm_sub_epi8(x, b), _mm_sub_epi8(x, average),
                                                _mm_sub_epi8(x, paeth8(a, b, c))};
        for (int t = 0; t < kFilterTypes; ++t)
            acc[t] = _mm_add_epi64(acc[t], _mm_sad_epu8(magnitudes16(filtered[t]), zero));
    }
    for (int t = 0; t < kFilterTypes; ++t)
        sums[t] += laneSum(acc[t]);
#endif
    scoreFiltersScalar<bpp>(cur, prev, i, n, sums);
}

// How flat a band is: its zero bytes after filtering.
size_t countZeros(const uint8_t *bytes, size_t n)
{
    size_t zeros = 0;
    size_t i = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    const __m128i one = _mm_set1_epi8(1);
    __m128i acc = zero;
    for (; i + 16 <= n; i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(bytes + i));
        acc = _mm_add_epi64(acc, _mm_sad_epu8(_mm_and_si128(_mm_cmpeq_epi8(v, zero), one), zero));
    }
    zeros = size_t(laneSum(acc));
#endif
    for (; i < n; ++i)
        zeros += bytes[i] == 0 ? 1 : 0;
    return zeros;
}

// Filters one row into out[0] (the filter type) and out[1..n] with the type that scores best
// (the first of equals); returns how many of the filtered bytes are zero.
size_t filterRow(const uint8_t *cur, const uint8_t *prev, uint8_t *out, size_t n, size_t bpp)
{
    uint64_t sums[kFilterTypes];
    if (bpp == 3)
        scoreFilters<3>(cur, prev, n, sums);
    else
        scoreFilters<6>(cur, prev, n, sums);
    const int best = int(std::min_element(sums, sums + kFilterTypes) - sums);
    out[0] = uint8_t(best);
    if (bpp == 3)
        applyFilter<3>(best, cur, prev, out + 1, n);
    else
        applyFilter<6>(best, cur, prev, out + 1, n);
    return countZeros(out, n + 1);
}

// Adler-32 of the filtered rows. zlib's own goes byte by byte; this one takes sixteen bytes at a
// time: a block of n bytes adds its bytes to a, and to b each byte times its distance from the
// block's end (b also gains n * a), reduced modulo 65521 once per block, as zlib does.
uLong adler32Of(const uint8_t *bytes, size_t n)
{
    constexpr uint32_t kBase = 65521;
    constexpr size_t kMaxBlock = 5552; // zlib's NMAX: the sums cannot overflow within a block
    uint64_t a = 1, b = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    const __m128i weightsLow = _mm_setr_epi16(16, 15, 14, 13, 12, 11, 10, 9);
    const __m128i weightsHigh = _mm_setr_epi16(8, 7, 6, 5, 4, 3, 2, 1);
    while (n >= 16) {
        const size_t block = std::min(n, kMaxBlock) / 16 * 16;
        __m128i sum = zero;      // of the bytes so far (two 64-bit lanes)
        __m128i sumBefore = zero; // of sum before each chunk: what the later chunks add to b
        __m128i weighted = zero;  // of each byte times 16..1 within its chunk (32-bit lanes)
        for (size_t i = 0; i < block; i += 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(bytes + i));
            sumBefore = _mm_add_epi64(sumBefore, sum);
            sum = _mm_add_epi64(sum, _mm_sad_epu8(v, zero));
            weighted = _mm_add_epi32(weighted, _mm_madd_epi16(_mm_unpacklo_epi8(v, zero), weightsLow));
            weighted = _mm_add_epi32(weighted, _mm_madd_epi16(_mm_unpackhi_epi8(v, zero), weightsHigh));
        }
        alignas(16) uint32_t weights[4];
        _mm_store_si128(reinterpret_cast<__m128i *>(weights), weighted);
        b += block * a + 16 * laneSum(sumBefore) + weights[0] + weights[1] + weights[2] + weights[3];
        a += laneSum(sum);
        a %= kBase;
        b %= kBase;
        bytes += block;
        n -= block;
    }
#endif
    while (n > 0) {
        const size_t block = std::min(n, kMaxBlock);
        for (size_t i = 0; i < block; ++i) {
            a += bytes[i];
            b += a;
        }
        a %= kBase;
        b %= kBase;
        bytes += block;
        n -= block;
    }
    return uLong((b << 16) | a);
}

struct Band {
    int firstRow = 0;
    int rows = 0;
    std::vector<uint8_t> deflated;
    uLong adler = 1;
    size_t filteredBytes = 0;
    bool ok = false;
};

// Filters and deflates one band as raw deflate data; every band but the last ends in a sync
// flush so that the next one can follow it in the same stream.
void encodeBand(const Rows &rgb, Band &band, bool last)
{
    const size_t rowBytes = rgb.rowBytes;
    const std::vector<uint8_t> zeroRow(band.firstRow == 0 ? rowBytes : 0, 0);
    const size_t size = size_t(band.rows) * (rowBytes + 1);
    // Every byte is written by the filters: no need to clear it first.
    const std::unique_ptr<uint8_t[]> filtered(new uint8_t[size]);
    size_t zeros = 0;
    for (int r = 0; r < band.rows; ++r) {
        const int y = band.firstRow + r;
        const uint8_t *prev = y == 0 ? zeroRow.data() : rgb.row(y - 1);
        zeros += filterRow(rgb.row(y), prev, filtered.get() + size_t(r) * (rowBytes + 1), rowBytes, rgb.bytesPerPixel);
    }
    band.filteredBytes = size;
    band.adler = adler32Of(filtered.get(), size);

    const bool flat = zeros * 100 >= size * kFlatZeroPercent;
    z_stream z{};
        // The memory levels are below zlib's 8 and 9 because every 32 KiB of input zlib moves its
    // whole match table (2^(level + 7) entries): at 9 that cost a fifth of a grainy band's time.
    // Run-length matching never looks there; for the flat bands 6 compressed as well as 9.
    if (deflateInit2(&z, flat ? 4 : 1, Z_DEFLATED, -MAX_WBITS, flat ? kFlatMemLevel : kGrainyMemLevel,
                     flat ? Z_DEFAULT_STRATEGY : Z_RLE) != Z_OK)
        return;
    // The bound covers the end of a stream; a sync flush adds at most an empty stored block more.
    band.deflated.resize(deflateBound(&z, uLong(size)) + 16);
    // zlib counts in 32 bits: a band of a giant picture goes in pieces.
    constexpr size_t kPiece = size_t(1) << 30;
    const int finalFlush = last ? Z_FINISH : Z_SYNC_FLUSH;
    size_t consumed = 0;
    int r = Z_OK;
    for (;;) {
        if (z.avail_in == 0 && consumed < size) {
            z.next_in = filtered.get() + consumed;
            z.avail_in = uInt(std::min(size - consumed, kPiece));
            consumed += z.avail_in;
        }
        if (z.total_out == band.deflated.size())
            break; // the bound was wrong: reported as a failure below
        z.next_out = band.deflated.data() + z.total_out;
        z.avail_out = uInt(std::min(band.deflated.size() - z.total_out, kPiece));
        const int flush = consumed == size ? finalFlush : Z_NO_FLUSH;
        r = deflate(&z, flush);
        if (r == Z_STREAM_END || (r != Z_OK && r != Z_BUF_ERROR))
            break;
        if (flush == Z_SYNC_FLUSH && z.avail_in == 0 && z.avail_out > 0)
            break; // everything is out and the flush is complete
    }
    band.ok = z.avail_in == 0 && consumed == size && (last ? r == Z_STREAM_END : r == Z_OK);
    band.deflated.resize(z.total_out);
    deflateEnd(&z);
}

// Collects the zlib stream and hands it out as IDAT chunks.
class ChunkWriter {
public:
    ChunkWriter(QIODevice &out, QString &reason) : out_(out), reason_(reason) {}

    bool chunk(const char type[4], const uint8_t *data, size_t size)
    {
        uint8_t head[8];
        putBigEndian(head, uint32_t(size));
        std::memcpy(head + 4, type, 4);
        uLong crc = crc32_z(crc32_z(0, nullptr, 0), head + 4, 4);
        if (size > 0)
            crc = crc32_z(crc, data, size);
        uint8_t tail[4];
        putBigEndian(tail, uint32_t(crc));
        return write(head, 8) && (size == 0 || write(data, size)) && write(tail, 4);
    }
    bool idat(const uint8_t *data, size_t size)
    {
        while (size > 0) {
            const size_t take = std::min(size, size_t(kMaxChunk) - pending_.size());
            pending_.insert(pending_.end(), data, data + take);
            data += take;
            size -= take;
            if (pending_.size() == size_t(kMaxChunk) && !flushIdat())
                return false;
        }
        return true;
    }
    bool flushIdat()
    {
        if (pending_.empty())
            return true;
        const bool ok = chunk("IDAT", pending_.data(), pending_.size());
        pending_.clear();
        return ok;
    }
    bool write(const uint8_t *data, size_t size)
    {
        return writeAll(out_, reinterpret_cast<const char *>(data), qint64(size), reason_);
    }
    static void putBigEndian(uint8_t *at, uint32_t v)
    {
        at[0] = uint8_t(v >> 24);
        at[1] = uint8_t(v >> 16);
        at[2] = uint8_t(v >> 8);
        at[3] = uint8_t(v);
    }

private:
    QIODevice &out_;
    QString &reason_;
    std::vector<uint8_t> pending_;
};

std::vector<Band> cutIntoBands(const Rows &rgb)
{
    const size_t bytes = rgb.rowBytes * size_t(rgb.height);
    const int threads = bytes < kMinBytesForThreads ? 1 : std::max(1, QThread::idealThreadCount());
    const int count = std::clamp(rgb.height / kMinRowsPerBand, 1, threads == 1 ? 1 : threads * kBandsPerThread);
    auto bands = std::vector<Band>(size_t(count));
    for (int i = 0; i < count; ++i) {
        bands[size_t(i)].firstRow = int(qint64(rgb.height) * i / count);
        bands[size_t(i)].rows = int(qint64(rgb.height) * (i + 1) / count) - bands[size_t(i)].firstRow;
    }
    return bands;
}

bool encodeAll(const Rows &rgb, std::vector<Band> &bands)
{
    std::atomic<size_t> next{0};
    std::atomic<bool> outOfMemory{false};
    auto work = [&] {
        for (size_t i = next++; i < bands.size(); i = next++) {
            try {
                encodeBand(rgb, bands[i], i + 1 == bands.size());
            } catch (const std::bad_alloc &) {
                outOfMemory = true;
            }
        }
    };
    const int helpers = bands.size() == 1 ? 0 : std::max(1, QThread::idealThreadCount()) - 1;
    std::vector<std::thread> threads;
    for (int i = 0; i < helpers; ++i)
        threads.emplace_back(work);
    work();
    for (std::thread &t : threads)
        t.join();
    return !outOfMemory;
}

// The chunks between IHDR and the picture data: colour, then text.
bool writeTags(ChunkWriter &writer, const Extras &extras)
{
    if (extras.colour.isSrgb()) {
        const uint8_t perceptual = 0;
        if (!writer.chunk("sRGB", &perceptual, 1))
            return false;
    } else {
        // Primaries, transfer, matrix 0 (the samples are RGB), full range.
        const uint8_t cicp[4] = {uint8_t(extras.colour.primaries), uint8_t(extras.colour.transfer), 0, 1};
        if (!writer.chunk("cICP", cicp, sizeof cicp))
            return false;
    }
    // iTXt: keyword, NUL, not compressed, method 0, no language tag, no translated keyword, UTF-8.
    auto text = [&writer](const char *keyword, const QByteArray &utf8) {
        QByteArray data(keyword);
        data.append('\0').append('\0').append('\0').append('\0').append('\0');
        data += utf8;
        return writer.chunk("iTXt", reinterpret_cast<const uint8_t *>(data.constData()), size_t(data.size()));
    };
    return (extras.software.isEmpty() || text("Software", extras.software.toUtf8()))
        && (extras.xmp.isEmpty() || text("XML:com.adobe.xmp", extras.xmp));
}

bool encode(const Rows &rgb, int bitDepth, QIODevice &out, QString &reason, const Extras *extras)
{
    std::vector<Band> bands = cutIntoBands(rgb);
    try {
        if (!encodeAll(rgb, bands)) {
            reason = QStringLiteral("there is not enough memory to encode the picture");
            return false;
        }
    } catch (const std::system_error &) { // no thread could be started
        reason = QStringLiteral("the PNG encoder could not start its threads");
        return false;
    }
    for (const Band &band : bands) {
        if (!band.ok) {
            reason = QStringLiteral("the PNG encoder failed (zlib)");
            return false;
        }
    }

    ChunkWriter writer(out, reason);
    static const uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    uint8_t header[13];
    ChunkWriter::putBigEndian(header, uint32_t(rgb.width));
    ChunkWriter::putBigEndian(header + 4, uint32_t(rgb.height));
    header[8] = uint8_t(bitDepth); // bits per sample
    header[9] = 2; // truecolour
    header[10] = header[11] = header[12] = 0; // deflate, adaptive filtering, not interlaced
    if (!writer.write(signature, sizeof signature) || !writer.chunk("IHDR", header, sizeof header))
        return false;
    if (extras && !writeTags(writer, *extras))
        return false;

    // The zlib stream: its header (32 KiB window, no dictionary), the bands, and the Adler-32 of
    // everything the bands held.
    static const uint8_t zlibHeader[2] = {0x78, 0x9c};
    if (!writer.idat(zlibHeader, sizeof zlibHeader))
        return false;
    uLong adler = bands.front().adler;
    for (size_t i = 0; i < bands.size(); ++i) {
        if (i > 0)
            adler = adler32_combine(adler, bands[i].adler, z_off_t(bands[i].filteredBytes));
        if (!writer.idat(bands[i].deflated.data(), bands[i].deflated.size()))
            return false;
    }
    uint8_t trailer[4];
    ChunkWriter::putBigEndian(trailer, uint32_t(adler));
    return writer.idat(trailer, sizeof trailer) && writer.flushIdat() && writer.chunk("IEND", nullptr, 0);
}

} // namespace

bool png(const QImage &rgb, QIODevice &out, QString &reason)
{
    const Rows rows{rgb.constBits(), rgb.bytesPerLine(), size_t(rgb.width()) * 3, 3, rgb.width(), rgb.height()};
    return encode(rows, 8, out, reason, nullptr);
}

bool pngTagged(const QImage &picture, QIODevice &out, QString &reason, const Extras &extras)
{
    if (picture.format() != QImage::Format_RGBX64) {
        const Rows rows{picture.constBits(), picture.bytesPerLine(), size_t(picture.width()) * 3, 3, picture.width(),
                        picture.height()};
        return encode(rows, 8, out, reason, &extras);
    }
    // RGBX64 in the machine's order, packed into big-endian RGB without the fourth channel.
    const int w = picture.width();
    const int h = picture.height();
    const size_t rowBytes = size_t(w) * 6;
    std::vector<uint8_t> packed;
    try {
        packed.resize(rowBytes * size_t(h));
    } catch (const std::bad_alloc &) {
        reason = QStringLiteral("there is not enough memory to encode the picture");
        return false;
    }
    for (int y = 0; y < h; ++y) {
        const auto *in = reinterpret_cast<const uint16_t *>(picture.constScanLine(y));
        uint8_t *p = packed.data() + size_t(y) * rowBytes;
        for (int x = 0; x < w; ++x, in += 4) {
            for (int c = 0; c < 3; ++c) {
                *p++ = uint8_t(in[c] >> 8);
                *p++ = uint8_t(in[c]);
            }
        }
    }
    const Rows rows{packed.data(), qsizetype(rowBytes), rowBytes, 6, w, h};
    return encode(rows, 16, out, reason, &extras);
}

} // namespace ImageWriter::Encoders
