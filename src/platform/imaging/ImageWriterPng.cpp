#include "platform/imaging/ImageWriterEncoders.h"

#include <spng.h>

#include <memory>
#include <vector>

// PNG through libspng rather than Qt's libpng writer. Measured on 1920x1080 frames (a grainy
// gradient like a camera's, a fractal with fine texture, a flat test pattern; median of 5):
// zlib level 1 with every row "up"-filtered encodes 3.1x to 5x faster than Qt's default, the
// files 9 % to 19 % larger. Adaptive filtering (libpng's choice) gains 1 % to 4 % in size for
// twice the time; the RLE strategy is faster still on grain but passes 20 % extra size there;
// levels 2 and 3 change little. The picture stays lossless: 8-bit RGB (16-bit for deep pictures),
// no gamma or colour chunk.
namespace ImageWriter::Encoders {

namespace {

constexpr int kCompressionLevel = 1;
constexpr int kFilter = SPNG_FILTER_CHOICE_UP;

struct SpngContextFree {
    void operator()(spng_ctx *ctx) const { spng_ctx_free(ctx); }
};

struct Sink {
    QIODevice *out;
    QString reason;
};

int writeToDevice(spng_ctx *, void *user, void *data, size_t length)
{
    auto *sink = static_cast<Sink *>(user);
    return writeAll(*sink->out, static_cast<const char *>(data), qint64(length), sink->reason) ? 0 : SPNG_IO_ERROR;
}

// Rows of 8-bit RGB go to the encoder as they are; rows of 16-bit RGBX lose their fourth channel
// (the encoder takes 16-bit samples in the machine's byte order and stores them big-endian).
bool encode(const QImage &picture, int bitDepth, QIODevice &out, QString &reason)
{
    std::unique_ptr<spng_ctx, SpngContextFree> ctx(spng_ctx_new(SPNG_CTX_ENCODER));
    if (!ctx) {
        reason = QStringLiteral("there is not enough memory to encode the picture");
        return false;
    }
    Sink sink{&out, {}};
    spng_ihdr header{};
    header.width = uint32_t(picture.width());
    header.height = uint32_t(picture.height());
    header.bit_depth = uint8_t(bitDepth);
    header.color_type = SPNG_COLOR_TYPE_TRUECOLOR;
    const int width = picture.width();
    const size_t rowBytes = size_t(width) * 3 * (bitDepth / 8);
    std::vector<uint8_t> packed(bitDepth == 16 ? rowBytes : 0); // uint16_t-aligned by the allocator
    // Row by row: QImage pads its rows to four bytes, the encoder wants them packed.
    int r = spng_set_png_stream(ctx.get(), writeToDevice, &sink);
    if (r == 0)
        r = spng_set_option(ctx.get(), SPNG_IMG_COMPRESSION_LEVEL, kCompressionLevel);
    if (r == 0)
        r = spng_set_option(ctx.get(), SPNG_FILTER_CHOICE, kFilter);
    if (r == 0)
        r = spng_set_ihdr(ctx.get(), &header);
    if (r == 0)
        r = spng_encode_image(ctx.get(), nullptr, 0, SPNG_FMT_PNG, SPNG_ENCODE_PROGRESSIVE | SPNG_ENCODE_FINALIZE);
    for (int y = 0; r == 0 && y < picture.height(); ++y) {
        if (bitDepth == 8) {
            r = spng_encode_row(ctx.get(), picture.constScanLine(y), rowBytes);
            continue;
        }
        const auto *in = reinterpret_cast<const uint16_t *>(picture.constScanLine(y));
        auto *p = reinterpret_cast<uint16_t *>(packed.data());
        for (int x = 0; x < width; ++x, in += 4, p += 3) {
            p[0] = in[0];
            p[1] = in[1];
            p[2] = in[2];
        }
        r = spng_encode_row(ctx.get(), packed.data(), rowBytes);
    }
    if (r == 0 || r == SPNG_EOI)
        return true;
    reason = !sink.reason.isEmpty() ? sink.reason
                                    : QStringLiteral("the PNG encoder failed (%1)").arg(QString::fromUtf8(spng_strerror(r)));
    return false;
}

} // namespace

bool png(const QImage &rgb, QIODevice &out, QString &reason)
{
    return encode(rgb, 8, out, reason);
}

bool png16(const QImage &rgbx64, QIODevice &out, QString &reason)
{
    return encode(rgbx64, 16, out, reason);
}

} // namespace ImageWriter::Encoders
