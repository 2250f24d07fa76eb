#include "platform/imaging/ImageWriterEncoders.h"

#include <QThread>

#include <avif/avif.h>

#include <algorithm>
#include <memory>

namespace ImageWriter::Encoders {

namespace {

constexpr int kDefaultQuality = 90;
// libaom's still-picture speed that avifenc uses by default: 0 is slowest and smallest, 10 fastest.
constexpr int kSpeed = 6;

struct ImageDeleter {
    void operator()(avifImage *image) const { avifImageDestroy(image); }
};
struct EncoderDeleter {
    void operator()(avifEncoder *encoder) const { avifEncoderDestroy(encoder); }
};
struct OutputData : avifRWData {
    OutputData() : avifRWData AVIF_DATA_EMPTY {}
    ~OutputData() { avifRWDataFree(this); }
};

bool failed(QString &reason, const char *step, avifResult result)
{
    reason = QStringLiteral("the AVIF encoder failed (%1: %2)")
                 .arg(QLatin1String(step), QString::fromUtf8(avifResultToString(result)));
    return false;
}

} // namespace

bool avif(const QImage &picture, QIODevice &out, QString &reason, const Extras &extras)
{
    const bool deep = picture.format() == QImage::Format_RGBX64;
    const int quality = extras.quality > 0 ? std::min(extras.quality, 100) : kDefaultQuality;
    const bool lossless = quality == 100;
    // 10 bits hold an HDR picture (PQ and HLG are defined at 10 and 12; libaom's main profile
    // stops at 10).
    std::unique_ptr<avifImage, ImageDeleter> image(
        avifImageCreate(uint32_t(picture.width()), uint32_t(picture.height()), deep ? 10 : 8, AVIF_PIXEL_FORMAT_YUV444));
    if (!image) {
        reason = QStringLiteral("there is not enough memory to encode the picture");
        return false;
    }
    const ColourCoding colour = extras.colour.isSrgb() ? ColourCoding{} : extras.colour;
    image->colorPrimaries = avifColorPrimaries(colour.primaries);
    image->transferCharacteristics = avifTransferCharacteristics(colour.transfer);
    // Lossless keeps R'G'B' itself; otherwise BT.601 for SDR as avifenc does, and BT.2020's
    // own matrix for BT.2020 pictures.
    image->matrixCoefficients = lossless ? AVIF_MATRIX_COEFFICIENTS_IDENTITY
        : colour.primaries == 9          ? AVIF_MATRIX_COEFFICIENTS_BT2020_NCL
                                         : AVIF_MATRIX_COEFFICIENTS_BT601;
    image->yuvRange = AVIF_RANGE_FULL;

    avifRGBImage rgb;
    avifRGBImageSetDefaults(&rgb, image.get());
    rgb.format = deep ? AVIF_RGB_FORMAT_RGBA : AVIF_RGB_FORMAT_RGB;
    rgb.depth = deep ? 16 : 8;
    rgb.ignoreAlpha = AVIF_TRUE; // RGBX64's fourth channel is padding
    // libavif only reads the picture.
    rgb.pixels = const_cast<uint8_t *>(picture.constBits());
    rgb.rowBytes = uint32_t(picture.bytesPerLine());
    if (const avifResult r = avifImageRGBToYUV(image.get(), &rgb); r != AVIF_RESULT_OK)
        return failed(reason, "colour conversion", r);
    if (!extras.xmp.isEmpty())
        avifImageSetMetadataXMP(image.get(), reinterpret_cast<const uint8_t *>(extras.xmp.constData()),
                                size_t(extras.xmp.size()));

    std::unique_ptr<avifEncoder, EncoderDeleter> encoder(avifEncoderCreate());
    if (!encoder) {
        reason = QStringLiteral("there is not enough memory to encode the picture");
        return false;
    }
    encoder->codecChoice = AVIF_CODEC_CHOICE_AOM;
    encoder->maxThreads = std::max(1, QThread::idealThreadCount());
    encoder->speed = kSpeed;
    // The quality scale libavif itself later took: 100 lossless, each step 0.63 quantizer.
    const int quantizer = ((100 - quality) * 63 + 50) / 100;
    encoder->minQuantizer = encoder->maxQuantizer = quantizer;
    OutputData output;
    if (const avifResult r = avifEncoderWrite(encoder.get(), image.get(), &output); r != AVIF_RESULT_OK)
        return failed(reason, "AV1", r);
    return writeAll(out, reinterpret_cast<const char *>(output.data), qint64(output.size), reason);
}

} // namespace ImageWriter::Encoders
