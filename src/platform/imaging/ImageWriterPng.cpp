#include "platform/imaging/ImageWriterEncoders.h"

#include <QThread>

#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <thread>
#include <vector>

// PNG written here on zlib directly, so that the rows can be compressed on every core: the
// picture is cut into bands of rows, each band is filtered and deflated on its own and ends in a
// sync flush (the last one in the stream's end), and the bands are joined into one zlib stream
// whose checksum is combined from theirs. A decoder sees one ordinary IDAT stream.
//
// Each row takes the filter (none, sub, up, average, Paeth) whose output has the smallest sum of
// magnitudes, as libpng chooses. Then the band picks its deflate setting from how flat it is:
// a grainy picture leaves few zero bytes after filtering, and there run-length matching (zlib's
// RLE strategy) is both the fastest and within 1 % of Qt's default writer in size; a flat one
// (drawings, test patterns, letterbox bars) leaves mostly zeros, and there level 4, whose lazy
// matching finds the long repeats, costs little and keeps the file near Qt's size, where
// level 1 made it twice as large. Measured on the benchmark's 1920x1080 pictures (processor
// time, one core): grainy 150 ms against Qt's 470 ms at 1.00x its size; flat 80 ms against
// 110 ms at 1.07x. The picture stays lossless: 8-bit RGB (16-bit for deep pictures), no gamma
// or colour chunk.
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
constexpr qint64 kMaxChunk = 1 << 20;

inline unsigned magnitude(uint8_t v)
{
    return unsigned(std::abs(int(int8_t(v))));
}

inline int paethPredictor(int a, int b, int c)
{
    const int p = a + b - c;
    const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    // Selected with masks rather than branches, so that the loops around it vectorise.
    const int bOrC = c + ((b - c) & -int(pb <= pc));
    return bOrC + ((a - bOrC) & -int((pa <= pb) & (pa <= pc)));
}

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
    default:
        for (size_t i = 0; i < bpp; ++i)
            out[i] = uint8_t(cur[i] - prev[i]);
        for (size_t i = bpp; i < n; ++i)
            out[i] = uint8_t(cur[i] - paethPredictor(cur[i - bpp], prev[i], prev[i - bpp]));
        break;
    }
}

// Sum of the bytes taken as signed: libpng's measure of how well a filter did.
unsigned magnitudes(const uint8_t *row, size_t n)
{
    unsigned sum = 0;
    for (size_t i = 0; i < n; ++i)
        sum += magnitude(row[i]);
    return sum;
}

constexpr int kFilterTypes = 5;

// Filters one row into out[0] (the filter type) and out[1..n] with the type that scores best;
// scratch holds kFilterTypes rows.
void filterRow(const uint8_t *cur, const uint8_t *prev, uint8_t *out, uint8_t *scratch, size_t n, size_t bpp)
{
    int best = 0;
    unsigned bestCost = ~0u;
    for (int type = 0; type < kFilterTypes; ++type) {
        uint8_t *candidate = scratch + size_t(type) * n;
        if (bpp == 3)
            applyFilter<3>(type, cur, prev, candidate, n);
        else
            applyFilter<6>(type, cur, prev, candidate, n);
        const unsigned cost = magnitudes(candidate, n);
        if (cost < bestCost) {
            bestCost = cost;
            best = type;
        }
    }
    out[0] = uint8_t(best);
    std::memcpy(out + 1, scratch + size_t(best) * n, n);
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
    std::vector<uint8_t> filtered(size_t(band.rows) * (rowBytes + 1));
    std::vector<uint8_t> scratch(rowBytes * kFilterTypes);
    for (int r = 0; r < band.rows; ++r) {
        const int y = band.firstRow + r;
        const uint8_t *prev = y == 0 ? zeroRow.data() : rgb.row(y - 1);
        filterRow(rgb.row(y), prev, filtered.data() + size_t(r) * (rowBytes + 1), scratch.data(), rowBytes,
                  rgb.bytesPerPixel);
    }
    band.filteredBytes = filtered.size();
    band.adler = adler32_z(adler32_z(0, nullptr, 0), filtered.data(), filtered.size());

    const size_t zeros = size_t(std::count(filtered.begin(), filtered.end(), uint8_t(0)));
    const bool flat = zeros * 100 >= filtered.size() * kFlatZeroPercent;
    z_stream z{};
    if (deflateInit2(&z, flat ? 4 : 1, Z_DEFLATED, -MAX_WBITS, 9, flat ? Z_DEFAULT_STRATEGY : Z_RLE) != Z_OK)
        return;
    // The bound covers the end of a stream; a sync flush adds at most an empty stored block more.
    band.deflated.resize(deflateBound(&z, uLong(filtered.size())) + 16);
    // zlib counts in 32 bits: a band of a giant picture goes in pieces.
    constexpr size_t kPiece = size_t(1) << 30;
    const int finalFlush = last ? Z_FINISH : Z_SYNC_FLUSH;
    size_t consumed = 0;
    int r = Z_OK;
    for (;;) {
        if (z.avail_in == 0 && consumed < filtered.size()) {
            z.next_in = filtered.data() + consumed;
            z.avail_in = uInt(std::min(filtered.size() - consumed, kPiece));
            consumed += z.avail_in;
        }
        if (z.total_out == band.deflated.size())
            break; // the bound was wrong: reported as a failure below
        z.next_out = band.deflated.data() + z.total_out;
        z.avail_out = uInt(std::min(band.deflated.size() - z.total_out, kPiece));
        const int flush = consumed == filtered.size() ? finalFlush : Z_NO_FLUSH;
        r = deflate(&z, flush);
        if (r == Z_STREAM_END || (r != Z_OK && r != Z_BUF_ERROR))
            break;
        if (flush == Z_SYNC_FLUSH && z.avail_in == 0 && z.avail_out > 0)
            break; // everything is out and the flush is complete
    }
    band.ok = z.avail_in == 0 && consumed == filtered.size() && (last ? r == Z_STREAM_END : r == Z_OK);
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

bool encode(const Rows &rgb, int bitDepth, QIODevice &out, QString &reason)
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
    return encode(rows, 8, out, reason);
}

bool png16(const QImage &rgbx64, QIODevice &out, QString &reason)
{
    // RGBX64 in the machine's order, packed into big-endian RGB without the fourth channel.
    const int w = rgbx64.width();
    const int h = rgbx64.height();
    const size_t rowBytes = size_t(w) * 6;
    std::vector<uint8_t> packed;
    try {
        packed.resize(rowBytes * size_t(h));
    } catch (const std::bad_alloc &) {
        reason = QStringLiteral("there is not enough memory to encode the picture");
        return false;
    }
    for (int y = 0; y < h; ++y) {
        const auto *in = reinterpret_cast<const uint16_t *>(rgbx64.constScanLine(y));
        uint8_t *p = packed.data() + size_t(y) * rowBytes;
        for (int x = 0; x < w; ++x, in += 4) {
            for (int c = 0; c < 3; ++c) {
                *p++ = uint8_t(in[c] >> 8);
                *p++ = uint8_t(in[c]);
            }
        }
    }
    const Rows rows{packed.data(), qsizetype(rowBytes), rowBytes, 6, w, h};
    return encode(rows, 16, out, reason);
}

} // namespace ImageWriter::Encoders
