#include "platform/imaging/ImageWriterEncoders.h"

#include <jxl/encode.h>
#include <jxl/thread_parallel_runner.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace ImageWriter::Encoders {

namespace {

constexpr int kDefaultQuality = 90;
constexpr int kEffort = 7; // cjxl's default

struct EncoderDeleter {
    void operator()(JxlEncoder *encoder) const { JxlEncoderDestroy(encoder); }
};
struct RunnerDeleter {
    void operator()(void *runner) const { JxlThreadParallelRunnerDestroy(runner); }
};

// cjxl's scale from quality to the butteraugli distance: 90 is 1.0, 100 would be 0.1 (we go
// lossless there instead), below 30 the distance grows faster.
float distanceFor(int quality)
{
    if (quality >= 30)
        return 0.1f + float(100 - quality) * 0.09f;
    return 6.4f + float(std::pow(2.5, (30 - quality) / 5.0)) / 6.25f;
}

JxlColorEncoding colourEncoding(const ColourCoding &colour)
{
    JxlColorEncoding encoding;
    JxlColorEncodingSetToSRGB(&encoding, JXL_FALSE);
    if (colour.isSrgb())
        return encoding;
    encoding.primaries = colour.primaries == 9 ? JXL_PRIMARIES_2100
        : colour.primaries == 12               ? JXL_PRIMARIES_P3
                                               : JXL_PRIMARIES_SRGB;
    switch (colour.transfer) {
    case 16: encoding.transfer_function = JXL_TRANSFER_FUNCTION_PQ; break;
    case 18: encoding.transfer_function = JXL_TRANSFER_FUNCTION_HLG; break;
    case 8: encoding.transfer_function = JXL_TRANSFER_FUNCTION_LINEAR; break;
    case 1: case 6: case 14: case 15: encoding.transfer_function = JXL_TRANSFER_FUNCTION_709; break;
    default: break; // sRGB
    }
    // HDR is mastered for a reference display: relative colorimetric, as for PQ in BT.2100.
    if (colour.isHdr())
        encoding.rendering_intent = JXL_RENDERING_INTENT_RELATIVE;
    return encoding;
}

bool failed(QString &reason, const char *step)
{
    reason = QStringLiteral("the JPEG XL encoder failed (%1)").arg(QLatin1String(step));
    return false;
}

} // namespace

bool jxl(const QImage &picture, QIODevice &out, QString &reason, const Extras &extras)
{
    const bool deep = picture.format() == QImage::Format_RGBX64;
    const int quality = extras.quality > 0 ? std::min(extras.quality, 100) : kDefaultQuality;
    const bool lossless = quality == 100;
    const int w = picture.width();
    const int h = picture.height();

    std::unique_ptr<JxlEncoder, EncoderDeleter> encoder(JxlEncoderCreate(nullptr));
    std::unique_ptr<void, RunnerDeleter> runner(
        JxlThreadParallelRunnerCreate(nullptr, JxlThreadParallelRunnerDefaultNumWorkerThreads()));
    if (!encoder || !runner) {
        reason = QStringLiteral("there is not enough memory to encode the picture");
        return false;
    }
    if (JxlEncoderSetParallelRunner(encoder.get(), JxlThreadParallelRunner, runner.get()) != JXL_ENC_SUCCESS)
        return failed(reason, "threads");
    if (!extras.xmp.isEmpty() && JxlEncoderUseBoxes(encoder.get()) != JXL_ENC_SUCCESS)
        return failed(reason, "boxes");

    JxlBasicInfo info;
    JxlEncoderInitBasicInfo(&info);
    info.xsize = uint32_t(w);
    info.ysize = uint32_t(h);
    // What the samples are worth: 16 for a deep picture, lossless or not. (Declared as 12, PQ's
    // and HLG's widest, Debian's djxl writes such a file's PNG with its samples wrapped around.)
    info.bits_per_sample = deep ? 16 : 8;
    info.num_color_channels = 3;
    info.uses_original_profile = lossless ? JXL_TRUE : JXL_FALSE;
    // The brightness the signal's top stands for: PQ is absolute up to 10 000 nits, HLG is
    // relative and graded for 1 000-nit displays. Left at the SDR default, the lossy encoder
    // would cut everything brighter off.
    if (extras.colour.transfer == 16)
        info.intensity_target = 10000;
    else if (extras.colour.transfer == 18)
        info.intensity_target = 1000;
    if (JxlEncoderSetBasicInfo(encoder.get(), &info) != JXL_ENC_SUCCESS)
        return failed(reason, "picture size");
    const JxlColorEncoding encoding = colourEncoding(extras.colour);
    if (JxlEncoderSetColorEncoding(encoder.get(), &encoding) != JXL_ENC_SUCCESS)
        return failed(reason, "colour encoding");

    JxlEncoderFrameSettings *settings = JxlEncoderFrameSettingsCreate(encoder.get(), nullptr);
    if (!settings || JxlEncoderFrameSettingsSetOption(settings, JXL_ENC_FRAME_SETTING_EFFORT, kEffort) != JXL_ENC_SUCCESS)
        return failed(reason, "settings");
    const JxlEncoderStatus set = lossless ? JxlEncoderSetFrameLossless(settings, JXL_TRUE)
                                          : JxlEncoderSetFrameDistance(settings, distanceFor(quality));
    if (set != JXL_ENC_SUCCESS)
        return failed(reason, "quality");

    // RGB888 rows are padded to four bytes, which the format's alignment describes; RGBX64 is
    // packed into 16-bit RGB, as the encoder takes no padding channel.
    std::vector<uint16_t> packed;
    JxlPixelFormat format{3, JXL_TYPE_UINT8, JXL_NATIVE_ENDIAN, 4};
    const void *pixels = picture.constBits();
    size_t bytes = size_t(picture.bytesPerLine()) * size_t(h);
    if (deep) {
        packed.resize(size_t(w) * size_t(h) * 3);
        for (int y = 0; y < h; ++y) {
            const auto *in = reinterpret_cast<const uint16_t *>(picture.constScanLine(y));
            uint16_t *p = packed.data() + size_t(y) * size_t(w) * 3;
            for (int x = 0; x < w; ++x, in += 4, p += 3)
                std::memcpy(p, in, 3 * sizeof(uint16_t));
        }
        format = {3, JXL_TYPE_UINT16, JXL_NATIVE_ENDIAN, 0};
        pixels = packed.data();
        bytes = packed.size() * sizeof(uint16_t);
    }
    if (JxlEncoderAddImageFrame(settings, &format, pixels, bytes) != JXL_ENC_SUCCESS)
        return failed(reason, "picture");
    if (!extras.xmp.isEmpty()
        && JxlEncoderAddBox(encoder.get(), "xml ", reinterpret_cast<const uint8_t *>(extras.xmp.constData()),
                            size_t(extras.xmp.size()), JXL_FALSE) != JXL_ENC_SUCCESS)
        return failed(reason, "XMP box");
    JxlEncoderCloseInput(encoder.get());

    std::vector<uint8_t> buffer(size_t(1) << 16);
    for (;;) {
        uint8_t *next = buffer.data();
        size_t avail = buffer.size();
        const JxlEncoderStatus status = JxlEncoderProcessOutput(encoder.get(), &next, &avail);
        if (!writeAll(out, reinterpret_cast<const char *>(buffer.data()), qint64(next - buffer.data()), reason))
            return false;
        if (status == JXL_ENC_SUCCESS)
            return true;
        if (status != JXL_ENC_NEED_MORE_OUTPUT)
            return failed(reason, "encoding");
        // Bigger blocks for a big picture: fewer rounds.
        if (buffer.size() < (size_t(1) << 22))
            buffer.resize(buffer.size() * 2);
    }
}

} // namespace ImageWriter::Encoders
