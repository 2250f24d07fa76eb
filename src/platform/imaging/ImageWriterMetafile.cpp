#include "platform/imaging/ImageWriterEncoders.h"

#include <uemf.h>
#include <uwmf.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

// Both metafiles hold the picture as one 24-bit device-independent bitmap drawn 1:1 at a
// reference resolution of 96 dpi. libuemf builds the records; we add them up, fill in the
// header's totals and write them in order, so no copy of the whole file is ever assembled.
namespace ImageWriter::Encoders {

namespace {

constexpr int kDpi = 96;
constexpr int kPixelsPerMetre = 3780; // 96 dpi

struct FreeDeleter {
    void operator()(void *p) const { std::free(p); }
};
using Record = std::unique_ptr<char, FreeDeleter>;

uint32_t dibStride(const QImage &rgb)
{
    return (uint32_t(rgb.width()) * 3 + 3) & ~3u;
}

// A row of the picture as a DIB stores it: BGR, padded to four bytes (the padding left alone).
void dibRow(const QImage &rgb, int y, char *target)
{
    const uchar *source = rgb.constScanLine(y);
    for (int x = 0; x < rgb.width(); ++x, source += 3, target += 3) {
        target[0] = char(source[2]);
        target[1] = char(source[1]);
        target[2] = char(source[0]);
    }
}

// Bottom-up rows, as a DIB stores them.
std::vector<char> toDib(const QImage &rgb, uint32_t &stride)
{
    const int height = rgb.height();
    stride = dibStride(rgb);
    std::vector<char> bits(size_t(stride) * size_t(height), 0);
    for (int y = 0; y < height; ++y)
        dibRow(rgb, y, bits.data() + size_t(height - 1 - y) * stride);
    return bits;
}

// The same rows written out as they are made, a megabyte at a time: no copy of the whole bitmap.
bool writeDib(const QImage &rgb, QIODevice &out, QString &reason)
{
    const uint32_t stride = dibStride(rgb);
    const int rows = std::max(1, int((1u << 20) / stride));
    std::vector<char> chunk(size_t(stride) * size_t(rows), 0);
    for (int y = rgb.height() - 1; y >= 0;) {
        int n = 0;
        for (; n < rows && y >= 0; ++n, --y)
            dibRow(rgb, y, chunk.data() + size_t(n) * stride);
        if (!writeAll(out, chunk.data(), qint64(n) * stride, reason))
            return false;
    }
    return true;
}

Record dibInfo(const QImage &rgb, uint32_t size)
{
    const U_BITMAPINFOHEADER header =
        bitmapinfoheader_set(rgb.width(), rgb.height(), 1, U_BCBM_COLOR24, U_BI_RGB, size,
                             kPixelsPerMetre, kPixelsPerMetre, 0, 0);
    return Record(reinterpret_cast<char *>(bitmapinfo_set(header, nullptr)));
}

bool writeRecords(const std::vector<Record> &records, const std::vector<uint32_t> &sizes,
                  QIODevice &out, QString &reason)
{
    for (size_t i = 0; i < records.size(); ++i) {
        if (!writeAll(out, records[i].get(), sizes[i], reason))
            return false;
    }
    return true;
}

// libuemf gives a null record when it could not allocate one.
bool allMade(const std::vector<Record> &records)
{
    return std::all_of(records.begin(), records.end(), [](const Record &record) { return bool(record); });
}

bool outOfMemory(QString &reason, const char *kind)
{
    reason = QStringLiteral("the %1 encoder ran out of memory").arg(QLatin1String(kind));
    return false;
}

} // namespace

bool wmf(const QImage &rgb, QIODevice &out, QString &reason)
{
    const int width = rgb.width();
    const int height = rgb.height();
    // Coordinates in a Windows metafile are signed 16-bit numbers.
    if (width > 32767 || height > 32767) {
        reason = QStringLiteral("a Windows metafile cannot hold a picture wider or taller than "
                                "32767 pixels");
        return false;
    }
    // The bitmap goes to the file straight from the picture (writeDib): the record is made
    // without it (libuemf then leaves out its header too), and its size made to include both.
    const uint32_t bitsSize = dibStride(rgb) * uint32_t(height);
    Record info = dibInfo(rgb, bitsSize);
    if (!info)
        return outOfMemory(reason, "WMF");

    U_PAIRF inches{float(width) / kDpi, float(height) / kDpi};
    const U_POINT16 origin = point16_set(0, 0);
    const U_POINT16 size = point16_set(int16_t(width), int16_t(height));
    std::vector<Record> records;
    records.emplace_back(U_WMRHEADER_set(&inches, kDpi));
    records.emplace_back(U_WMRSETMAPMODE_set(U_MM_ANISOTROPIC));
    records.emplace_back(U_WMRSETWINDOWORG_set(origin));
    records.emplace_back(U_WMRSETWINDOWEXT_set(size));
    records.emplace_back(U_WMRSETSTRETCHBLTMODE_set(U_COLORONCOLOR));
    records.emplace_back(U_WMRSTRETCHDIB_set(origin, size, origin, size, U_DIB_RGB_COLORS,
                                             U_SRCCOPY,
                                             reinterpret_cast<const U_BITMAPINFO *>(info.get()),
                                             0, nullptr));
    constexpr size_t kBitmapRecord = 5;
    records.emplace_back(U_WMREOF_set());
    if (!allMade(records))
        return outOfMemory(reason, "WMF");
    uint32_t bitmapWords = 0;
    std::memcpy(&bitmapWords, records[kBitmapRecord].get(), sizeof bitmapWords);
    const uint32_t bitmapHead = bitmapWords * 2; // the record without its bitmap
    bitmapWords += (U_SIZE_BITMAPINFOHEADER + bitsSize) / 2; // 24 bits: no colour table
    std::memcpy(records[kBitmapRecord].get(), &bitmapWords, sizeof bitmapWords);

    // Record sizes are counted in 16-bit words; the placeable header in front of the metafile
    // header is not part of the metafile proper and is not counted.
    std::vector<uint32_t> sizes;
    uint32_t words = 0;
    uint32_t largest = 0;
    for (size_t i = 0; i < records.size(); ++i) {
        uint32_t recordWords = 0;
        if (i == 0) {
            recordWords = U_SIZE_WMRHEADER / 2;
            sizes.push_back(U_SIZE_WMRPLACEABLE + U_SIZE_WMRHEADER);
        } else {
            std::memcpy(&recordWords, records[i].get(), sizeof recordWords);
            sizes.push_back(i == kBitmapRecord ? bitmapHead : recordWords * 2);
        }
        words += recordWords;
        largest = std::max(largest, recordWords);
    }

    auto *placeable = reinterpret_cast<U_WMRPLACEABLE *>(records[0].get());
    // Set the frame in whole pixels (the inch conversion above may round) and its checksum.
    placeable->Dst.left = 0;
    placeable->Dst.top = 0;
    placeable->Dst.right = int16_t(width);
    placeable->Dst.bottom = int16_t(height);
    placeable->Inch = kDpi;
    uint16_t words16[10];
    std::memcpy(words16, placeable, sizeof words16);
    uint16_t checksum = 0;
    for (uint16_t word : words16)
        checksum ^= word;
    placeable->Checksum = checksum;

    // The metafile header follows the 22-byte placeable header, so its fields are unaligned.
    char *header = records[0].get() + U_SIZE_WMRPLACEABLE;
    const uint16_t sizeWords[2] = {uint16_t(words & 0xFFFF), uint16_t(words >> 16)};
    const uint16_t objects = 0;
    std::memcpy(header + offsetof(U_WMRHEADER, Sizew), sizeWords, sizeof sizeWords);
    std::memcpy(header + offsetof(U_WMRHEADER, nObjects), &objects, sizeof objects);
    std::memcpy(header + offsetof(U_WMRHEADER, maxSize), &largest, sizeof largest);
    for (size_t i = 0; i < records.size(); ++i) {
        if (!writeAll(out, records[i].get(), sizes[i], reason))
            return false;
        if (i == kBitmapRecord
            && (!writeAll(out, info.get(), U_SIZE_BITMAPINFOHEADER, reason) || !writeDib(rgb, out, reason)))
            return false;
    }
    return true;
}

bool emf(const QImage &rgb, QIODevice &out, QString &reason)
{
    const int width = rgb.width();
    const int height = rgb.height();
    // Record and file sizes are 32-bit.
    if ((uint64_t(width) * 3 + 3) / 4 * 4 * uint64_t(height) > UINT32_MAX - 4096) {
        reason = QStringLiteral("the picture is too large for an enhanced metafile");
        return false;
    }
    uint32_t stride = 0;
    std::vector<char> bits = toDib(rgb, stride);
    const uint32_t bitsSize = uint32_t(bits.size());
    Record info = dibInfo(rgb, bitsSize);
    if (!info)
        return outOfMemory(reason, "EMF");

    // The reference device is the picture itself at 96 dpi; bounds in pixels, frame in 0.01 mm,
    // both inclusive.
    const U_RECTL bounds = rectl_set(pointl_set(0, 0), pointl_set(width - 1, height - 1));
    const auto hundredthsOfMm = [](int pixels) {
        return int32_t(std::lround(pixels * 2540.0 / kDpi));
    };
    const U_RECTL frame = rectl_set(pointl_set(0, 0), pointl_set(hundredthsOfMm(width) - 1,
                                                                 hundredthsOfMm(height) - 1));
    const U_SIZEL device = sizel_set(width, height);
    const U_SIZEL millimetres = sizel_set(std::max(1, int(std::lround(width * 25.4 / kDpi))),
                                          std::max(1, int(std::lround(height * 25.4 / kDpi))));
    const U_POINTL origin = pointl_set(0, 0);
    const U_POINTL size = pointl_set(width, height);

    EMFTRACK track{}; // only the end record's palette count is kept in it
    std::vector<Record> records;
    records.emplace_back(U_EMRHEADER_set(bounds, frame, nullptr, 0, nullptr, device, millimetres, 0));
    records.emplace_back(U_EMRSETSTRETCHBLTMODE_set(U_COLORONCOLOR));
    records.emplace_back(U_EMRSTRETCHDIBITS_set(bounds, origin, size, origin, size,
                                                U_DIB_RGB_COLORS, U_SRCCOPY,
                                                reinterpret_cast<PU_BITMAPINFO>(info.get()),
                                                bitsSize, bits.data()));
    records.emplace_back(U_EMREOF_set(0, nullptr, &track));
    bits = {};
    if (!allMade(records))
        return outOfMemory(reason, "EMF");

    std::vector<uint32_t> sizes;
    uint64_t total = 0;
    for (const Record &record : records) {
        sizes.push_back(reinterpret_cast<const U_EMR *>(record.get())->nSize);
        total += sizes.back();
    }
    if (total > UINT32_MAX) {
        reason = QStringLiteral("the picture is too large for an enhanced metafile");
        return false;
    }
    auto *header = reinterpret_cast<U_EMRHEADER *>(records[0].get());
    header->nBytes = uint32_t(total);
    header->nRecords = uint32_t(records.size());
    header->nHandles = 1; // slot 0 is reserved; the picture needs no objects
    header->nPalEntries = 0;
    return writeRecords(records, sizes, out, reason);
}

} // namespace ImageWriter::Encoders
