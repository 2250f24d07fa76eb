/*
 * Encodes an RGB888 picture losslessly as JPEG 2000, either in the JP2 box format or as a raw
 * codestream; the two entry points differ only in the codec constant they pass on. The pixels are
 * first split into one integer plane per colour, since OpenJPEG does not take interleaved bytes.
 * The library then writes through three callbacks into a growing memory buffer. The output device
 * is touched only once compression has ended without error, in one sequential write.
 */
#include "platform/imaging/ImageWriterEncoders.h"

#include <QThread>

#include <openjpeg.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

namespace ImageWriter::Encoders {

namespace {

// OpenJPEG's output stream over memory: the JP2 writer skips ahead and seeks back to fill in
// box lengths, which a plain sequential device would not allow.
struct MemoryStream {
    // Its size is the furthest point reached so far, not the current position, so seeking back to
    // patch a length never cuts off the end.
    std::vector<char> bytes;
    size_t position = 0;

    // Only ever grows the buffer; a gap left by a skip or a seek is filled with zeros until
    // something is written there.
    void reach(size_t end)
    {
        if (end > bytes.size())
            bytes.resize(end);
    }
};

OPJ_SIZE_T streamWrite(void *buffer, OPJ_SIZE_T size, void *user)
{
    auto *stream = static_cast<MemoryStream *>(user);
    stream->reach(stream->position + size);
    std::memcpy(stream->bytes.data() + stream->position, buffer, size);
    stream->position += size;
    return size;
}

// A negative size moves back, but not past the start: from position 10, -4 leads to 6, while -11
// returns -1, OpenJPEG's sign of failure, and leaves the position as it was.
OPJ_OFF_T streamSkip(OPJ_OFF_T size, void *user)
{
    auto *stream = static_cast<MemoryStream *>(user);
    if (size < 0 && size_t(-size) > stream->position)
        return -1;
    stream->position = size_t(OPJ_OFF_T(stream->position) + size);
    stream->reach(stream->position);
    return size;
}

OPJ_BOOL streamSeek(OPJ_OFF_T position, void *user)
{
    auto *stream = static_cast<MemoryStream *>(user);
    if (position < 0)
        return OPJ_FALSE;
    stream->position = size_t(position);
    stream->reach(stream->position);
    return OPJ_TRUE;
}

// Keeps only the first message, which is nearest to the cause. The text is trimmed because
// OpenJPEG ends its messages with a line break.
void keepMessage(const char *message, void *user)
{
    auto *text = static_cast<QString *>(user);
    if (text->isEmpty())
        *text = QString::fromLocal8Bit(message).trimmed();
}

struct CodecDeleter {
    void operator()(opj_codec_t *codec) const { opj_destroy_codec(codec); }
};
struct ImageDeleter {
    void operator()(opj_image_t *image) const { opj_image_destroy(image); }
};
struct StreamDeleter {
    void operator()(opj_stream_t *stream) const { opj_stream_destroy(stream); }
};

// Returns an image the caller must destroy, or null when OpenJPEG cannot allocate it.
opj_image_t *toOpenJpeg(const QImage &rgb)
{
    const int width = rgb.width();
    const int height = rgb.height();
    opj_image_cmptparm_t components[3];
    std::memset(components, 0, sizeof components);
    for (auto &component : components) {
        component.dx = 1;
        component.dy = 1;
        component.w = OPJ_UINT32(width);
        component.h = OPJ_UINT32(height);
        component.prec = 8;
        component.sgnd = 0;
    }
    opj_image_t *image = opj_image_create(3, components, OPJ_CLRSPC_SRGB);
    if (!image)
        return nullptr;
    image->x0 = 0;
    image->y0 = 0;
    image->x1 = OPJ_UINT32(width);
    image->y1 = OPJ_UINT32(height);
    OPJ_INT32 *red = image->comps[0].data;
    OPJ_INT32 *green = image->comps[1].data;
    OPJ_INT32 *blue = image->comps[2].data;
    for (int y = 0; y < height; ++y) {
        // Fetched anew for each row because QImage pads rows to 4 bytes: at width 5 a row has 15
        // bytes of pixels but takes 16. The planes have no padding, so their index is simply y *
        // width + x.
        const uchar *pixel = rgb.constScanLine(y);
        const size_t row = size_t(y) * size_t(width);
        for (int x = 0; x < width; ++x, pixel += 3) {
            red[row + x] = pixel[0];
            green[row + x] = pixel[1];
            blue[row + x] = pixel[2];
        }
    }
    return image;
}

bool writeJpeg2000(const QImage &rgb, OPJ_CODEC_FORMAT format, QIODevice &out, QString &reason)
{
    QString message;
    // Prefers the library's own message; the step name serves only when the library reported none.
    const auto fail = [&](const char *step) {
        reason = QStringLiteral("the JPEG 2000 encoder failed (%1)")
                     .arg(message.isEmpty() ? QLatin1String(step) : message);
        return false;
    };

    std::unique_ptr<opj_image_t, ImageDeleter> image(toOpenJpeg(rgb));
    if (!image)
        return fail("out of memory");

    opj_cparameters_t parameters;
    opj_set_default_encoder_parameters(&parameters);
    // One quality layer at rate 0 with the reversible 5/3 wavelet: lossless.
    parameters.tcp_numlayers = 1;
    parameters.tcp_rates[0] = 0;
    parameters.cp_disto_alloc = 1;
    parameters.irreversible = 0;
    // Turns on the colour transform across the three components; with the reversible wavelet it is
    // the integer one, so it loses nothing.
    parameters.tcp_mct = 1;
    // Each resolution level halves the picture; a small picture cannot have the default six.
    const int shortSide = std::min(rgb.width(), rgb.height());
    // With a short side of 20, six levels need 32 pixels and are too many; five need 16 and stay.
    // A side of 1 ends at one level.
    while (parameters.numresolution > 1 && (1 << (parameters.numresolution - 1)) > shortSide)
        --parameters.numresolution;

    std::unique_ptr<opj_codec_t, CodecDeleter> codec(opj_create_compress(format));
    if (!codec)
        return fail("no encoder");
    // Set before the setup call so that its errors are caught too. The handler holds a pointer to
    // message, which is declared earlier and so outlives the codec.
    opj_set_error_handler(codec.get(), keepMessage, &message);
    if (!opj_setup_encoder(codec.get(), &parameters, image.get()))
        return fail("setup");
    // Has to come after the setup and before compression starts.
    opj_codec_set_threads(codec.get(), std::max(1, QThread::idealThreadCount()));

    MemoryStream memory;
    // Large pictures compress to megabytes; reserving a first guess saves regrowing.
    memory.bytes.reserve(size_t(rgb.width()) * size_t(rgb.height()) * 2);
    std::unique_ptr<opj_stream_t, StreamDeleter> stream(
        opj_stream_create(OPJ_J2K_STREAM_CHUNK_SIZE, OPJ_FALSE));
    if (!stream)
        return fail("out of memory");
    // No free function is given, as the buffer belongs to this function and is still read after
    // the stream is gone.
    opj_stream_set_user_data(stream.get(), &memory, nullptr);
    opj_stream_set_write_function(stream.get(), streamWrite);
    opj_stream_set_skip_function(stream.get(), streamSkip);
    opj_stream_set_seek_function(stream.get(), streamSeek);

    if (!opj_start_compress(codec.get(), image.get(), stream.get()))
        return fail("start");
    if (!opj_encode(codec.get(), stream.get()))
        return fail("encode");
    if (!opj_end_compress(codec.get(), stream.get()))
        return fail("end");
    stream.reset();
    return writeAll(out, memory.bytes.data(), qint64(memory.bytes.size()), reason);
}

} // namespace

bool jp2(const QImage &rgb, QIODevice &out, QString &reason)
{
    return writeJpeg2000(rgb, OPJ_CODEC_JP2, out, reason);
}

bool j2k(const QImage &rgb, QIODevice &out, QString &reason)
{
    return writeJpeg2000(rgb, OPJ_CODEC_J2K, out, reason);
}

} // namespace ImageWriter::Encoders
