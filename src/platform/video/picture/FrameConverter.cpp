#include "platform/video/picture/FrameConverter.h"

#include "platform/video/picture/RgbRows.h"
#include "platform/video/picture/YuvRows.h"

#include <algorithm>
#include <cstring>
#include <thread>

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <vector>

FrameConverter::~FrameConverter()
{
    sws_freeContext(rgb_.sws);
    sws_freeContext(planarSws_);
    sws_freeContext(reduceSws_);
}

namespace {

bool isFullRange(const AVFrame *frame)
{
    if (frame->color_range == AVCOL_RANGE_JPEG)
        return true;
    switch (frame->format) {
    case AV_PIX_FMT_YUVJ420P:
    case AV_PIX_FMT_YUVJ422P:
    case AV_PIX_FMT_YUVJ444P:
    case AV_PIX_FMT_YUVJ440P:
    case AV_PIX_FMT_YUVJ411P:
        return true;
    default:
        return false;
    }
}

int swsColorspace(const AVFrame *frame)
{
    switch (frame->colorspace) {
    case AVCOL_SPC_BT709:
        return SWS_CS_ITU709;
    case AVCOL_SPC_FCC:
        return SWS_CS_FCC;
    case AVCOL_SPC_SMPTE240M:
        return SWS_CS_SMPTE240M;
    case AVCOL_SPC_BT2020_NCL:
    case AVCOL_SPC_BT2020_CL:
        return SWS_CS_BT2020;
    case AVCOL_SPC_BT470BG:
    case AVCOL_SPC_SMPTE170M:
        return SWS_CS_ITU601;
    default:
        // Untagged: what players assume, BT.709 for HD and BT.601 below.
        return frame->height >= 720 ? SWS_CS_ITU709 : SWS_CS_ITU601;
    }
}

// Copies a w x h RGB24 picture with rows srcStride bytes apart, turned clockwise by quarterTurns,
// into dst.
void turn(const uint8_t *src, qsizetype srcStride, int w, int h, int quarterTurns, QImage &dst)
{
    for (int y = 0; y < dst.height(); ++y) {
        uint8_t *out = dst.scanLine(y);
        for (int x = 0; x < dst.width(); ++x) {
            int sx = 0, sy = 0;
            switch (quarterTurns) {
            case 1: // clockwise: the left column becomes the top row
                sx = y;
                sy = h - 1 - x;
                break;
            case 2:
                sx = w - 1 - x;
                sy = h - 1 - y;
                break;
            default: // counter-clockwise
                sx = w - 1 - y;
                sy = x;
                break;
            }
            const uint8_t *p = src + qsizetype(sy) * srcStride + sx * 3;
            out[3 * x] = p[0];
            out[3 * x + 1] = p[1];
            out[3 * x + 2] = p[2];
        }
    }
}

// Copies a w x h picture of Bytes-byte pixels turned clockwise by quarterTurns into dst.
template <int Bytes> void turnPixels(const uint8_t *src, int w, int h, int quarterTurns, QImage &dst)
{
    const qsizetype srcStride = qsizetype(w) * Bytes;
    for (int y = 0; y < dst.height(); ++y) {
        uint8_t *out = dst.scanLine(y);
        for (int x = 0; x < dst.width(); ++x, out += Bytes) {
            const int sx = quarterTurns == 1 ? y : quarterTurns == 2 ? w - 1 - x : w - 1 - y;
            const int sy = quarterTurns == 1 ? h - 1 - x : quarterTurns == 2 ? h - 1 - y : x;
            std::memcpy(out, src + sy * srcStride + qsizetype(sx) * Bytes, Bytes);
        }
    }
}

// From this size on a picture's rows are shared out between two threads: a 4K snapshot, and the
// frames of 1080p playback, which has to keep up with 30 of them a second.
constexpr qint64 kParallelFromPixels = 1 << 20;

// Runs rows(first, end) over the rows 0 .. h, in two bands at once for large pictures.
template <typename Rows> void forRowBands(int w, int h, Rows &&rows)
{
    if (qint64(w) * h < kParallelFromPixels || std::thread::hardware_concurrency() < 2) {
        rows(0, h);
        return;
    }
    const int middle = h / 2;
    std::thread other([&rows, middle, h] { rows(middle, h); });
    rows(0, middle);
    other.join();
}

// Rows of the 16-bit planes are padded to this many bytes: swscale's vector code may write up to
// the end of an aligned block.
constexpr int kPlaneAlign = 64;

// Row length in bytes that libswscale's RGB24 output needs: its SIMD paths write whole blocks of 8
// pixels and, given rows too short for the last block, leave the width's last (w mod 8) pixels
// unwritten (black columns on an 854-pixel video). They also work in pairs of blocks: at a width
// of an odd number of blocks each row is followed by 24 bytes of a block past its end, written
// over by the next row, and past the end of the picture by the last.
qsizetype swsRowBytes(int w)
{
    return (qsizetype(w + 15) & ~qsizetype(15)) * 3;
}
// Its stores of a block also reach a little past the block's 24 bytes: room after the last row.
constexpr size_t kSwsSlack = 64;

} // namespace

bool FrameConverter::isDeep(const AVFrame *frame)
{
    const AVPixFmtDescriptor *desc = av_pix_fmt_desc_get(AVPixelFormat(frame->format));
    return desc && desc->comp[0].depth > 8;
}

bool FrameConverter::toPlanes(const AVFrame *frame)
{
    const int w = frame->width;
    const int h = frame->height;
    const AVPixFmtDescriptor *desc = av_pix_fmt_desc_get(AVPixelFormat(frame->format));
    if (!desc)
        return false;
    // swscale's own YUV to 16-bit RGB misses full scale (studio white comes out as 65283) and
    // clips what lies outside the RGB cube, which HDR's tone curve still has to see. So for YUV it
    // only upsamples the chroma and widens the samples to 16 bits (an exact shift), and the matrix
    // is applied here, to the digital levels of BT.601/709/2020.
    const bool yuv = !(desc->flags & AV_PIX_FMT_FLAG_RGB) && desc->nb_components >= 3;
    const AVPixelFormat target = yuv ? AV_PIX_FMT_YUV444P16 : AV_PIX_FMT_GBRP16;
    SwsContext *ctx = sws_getCachedContext(planarSws_, w, h, AVPixelFormat(frame->format), w, h, target, SWS_BILINEAR,
                                           nullptr, nullptr, nullptr);
    if (!ctx)
        return false;
    planarSws_ = ctx;
    const int stride = (w * 2 + kPlaneAlign - 1) / kPlaneAlign * kPlaneAlign;
    planeStride_ = stride / 2;
    const size_t plane = size_t(planeStride_) * size_t(h);
    planes_.resize(3 * plane);
    uint8_t *dst[4] = {reinterpret_cast<uint8_t *>(planes_.data()), reinterpret_cast<uint8_t *>(planes_.data() + plane),
                       reinterpret_cast<uint8_t *>(planes_.data() + 2 * plane), nullptr};
    int dstStride[4] = {stride, stride, stride, 0};
    if (sws_scale(planarSws_, frame->data, frame->linesize, 0, h, dst, dstStride) != h)
        return false;

    yuv_ = yuv;
    if (yuv)
        matrix_ = matrixFor(frame);
    return true;
}

YuvMatrix FrameConverter::matrixFor(const AVFrame *frame)
{
    const AVPixFmtDescriptor *desc = av_pix_fmt_desc_get(AVPixelFormat(frame->format));
    // Digital levels in 16 bits: the samples are shifted up by 16 - depth.
    const int depth = desc->comp[0].depth;
    const int shift = 16 - depth;
    const bool full = isFullRange(frame);
    const float lumaRange = full ? float(((1 << depth) - 1) << shift) : float(219 << 8);
    const float chromaRange = full ? lumaRange : float(224 << 8);
    float kr = 0.2126f, kb = 0.0722f;
    switch (swsColorspace(frame)) {
    case SWS_CS_FCC: kr = 0.30f, kb = 0.11f; break;
    case SWS_CS_SMPTE240M: kr = 0.212f, kb = 0.087f; break;
    case SWS_CS_BT2020: kr = 0.2627f, kb = 0.0593f; break;
    case SWS_CS_ITU601: kr = 0.299f, kb = 0.114f; break;
    default: break;
    }
    const float kg = 1 - kr - kb;
    YuvMatrix m;
    m.black = full ? 0.0f : float(16 << 8);
    m.luma = 1 / lumaRange;
    m.crToR = 2 * (1 - kr) / chromaRange;
    m.cbToB = 2 * (1 - kb) / chromaRange;
    m.crToG = -2 * (1 - kr) * kr / kg / chromaRange;
    m.cbToG = -2 * (1 - kb) * kb / kg / chromaRange;
    return m;
}

void FrameConverter::rowToFloat(int y, int w, float *r, float *g, float *b) const
{
    const size_t plane = planes_.size() / 3;
    const uint16_t *p0 = planes_.data() + qsizetype(y) * planeStride_;
    const uint16_t *p1 = p0 + plane;
    const uint16_t *p2 = p1 + plane;
    if (!yuv_) { // G, B, R
        constexpr float kScale = 1.0f / 65535;
        for (int x = 0; x < w; ++x) {
            g[x] = p0[x] * kScale;
            b[x] = p1[x] * kScale;
            r[x] = p2[x] * kScale;
        }
        return;
    }
    const YuvMatrix m = matrix_;
    for (int x = 0; x < w; ++x) { // Y, Cb, Cr
        const float l = (p0[x] - m.black) * m.luma;
        const float cb = p1[x] - 32768.0f, cr = p2[x] - 32768.0f;
        r[x] = l + m.crToR * cr;
        g[x] = l + m.crToG * cr + m.cbToG * cb;
        b[x] = l + m.cbToB * cb;
    }
}

template <typename Fill>
bool FrameConverter::fillImage(int w, int h, int quarterTurns, QImage::Format format, QImage &image, Fill &&fill)
{
    const QSize size = quarterTurns % 2 ? QSize(h, w) : QSize(w, h);
    if (image.size() != size || image.format() != format || image.isDetached() == false)
        image = QImage(size, format);
    if (image.isNull())
        return false;
    const int pixelBytes = format == QImage::Format_RGBX64 ? 8 : 3;
    uint8_t *out = image.bits();
    qsizetype outStride = image.bytesPerLine();
    if (quarterTurns != 0) {
        turnBuffer_.resize(size_t(w) * h * pixelBytes);
        out = turnBuffer_.data();
        outStride = qsizetype(w) * pixelBytes;
    }
    forRowBands(w, h, [&](int first, int end) { fill(first, end, out, outStride); });
    if (quarterTurns == 0)
        return true;
    if (pixelBytes == 8)
        turnPixels<8>(turnBuffer_.data(), w, h, quarterTurns, image);
    else
        turnPixels<3>(turnBuffer_.data(), w, h, quarterTurns, image);
    return true;
}

bool FrameConverter::fromPlanes(int w, int h, int quarterTurns, const ToneMapper *mapper, QImage::Format format,
                                QImage &image)
{
    const bool deep = format == QImage::Format_RGBX64;
    return fillImage(w, h, quarterTurns, format, image, [&](int first, int end, uint8_t *out, qsizetype outStride) {
        // One row of R'G'B' at a time, as floats: values outside 0 .. 1 (colours beyond the cube
        // the matrix can give) reach the tone curve as they are.
        std::vector<float> row(size_t(w) * 3);
        float *r = row.data(), *g = r + w, *b = g + w;
        const auto sample = [](float v) { return uint16_t(std::clamp(v, 0.0f, 1.0f) * 65535 + 0.5f); };
        for (int y = first; y < end; ++y) {
            rowToFloat(y, w, r, g, b);
            uint8_t *line = out + y * outStride;
            if (mapper && deep) {
                mapper->mapRow({r, g, b}, reinterpret_cast<uint16_t *>(line), w);
            } else if (mapper) {
                mapper->mapRow({r, g, b}, line, w);
            } else {
                auto *p = reinterpret_cast<uint16_t *>(line);
                for (int x = 0; x < w; ++x, p += 4) {
                    p[0] = sample(r[x]);
                    p[1] = sample(g[x]);
                    p[2] = sample(b[x]);
                    p[3] = 0xffff;
                }
            }
        }
    });
}

bool FrameConverter::toneMapped(const AVFrame *frame, int quarterTurns, QImage::Format format, QImage &image)
{
    const int w = frame->width;
    const int h = frame->height;
    const bool deep = format == QImage::Format_RGBX64;
    // One row of Y, Cb, Cr through the table into an output row.
    const auto mapRow = [this, w, deep](const uint16_t *y, const uint16_t *cb, const uint16_t *cr, uint8_t *line) {
        if (deep)
            table_.mapRow(y, cb, cr, reinterpret_cast<uint16_t *>(line), w);
        else
            table_.mapRow(y, cb, cr, line, w);
    };
    if (YuvRows::supports(frame)) {
        // The usual case (decoders give planar Y'CbCr): read straight from the frame.
        table_.build(mapper_, matrixFor(frame));
        return fillImage(w, h, quarterTurns, format, image, [&](int first, int end, uint8_t *out, qsizetype outStride) {
            YuvRows rows(frame);
            std::vector<uint16_t> samples(size_t(w) * 3);
            uint16_t *y = samples.data(), *cb = y + w, *cr = cb + w;
            for (int row = first; row < end; ++row) {
                rows.read(row, y, cb, cr);
                mapRow(y, cb, cr, out + row * outStride);
            }
        });
    }
    if (!toPlanes(frame))
        return false;
    if (!yuv_) // RGB sources take the exact path
        return fromPlanes(w, h, quarterTurns, &mapper_, format, image);
    table_.build(mapper_, matrix_);
    const size_t plane = planes_.size() / 3;
    return fillImage(w, h, quarterTurns, format, image, [&](int first, int end, uint8_t *out, qsizetype outStride) {
        for (int row = first; row < end; ++row) {
            const uint16_t *y = planes_.data() + qsizetype(row) * planeStride_;
            mapRow(y, y + plane, y + 2 * plane, out + row * outStride);
        }
    });
}

bool FrameConverter::convertDeep(const AVFrame *frame, int quarterTurns, QImage &image)
{
    const int w = frame->width;
    const int h = frame->height;
    if (w <= 0 || h <= 0 || frame->format < 0)
        return false;
    quarterTurns &= 3;
    ToneMapper::Setup setup;
    if (toneMap_ == ToneMapMode::Auto && ToneMapper::setupFor(frame, setup)) {
        mapper_.configure(setup);
        return toneMapped(frame, quarterTurns, QImage::Format_RGBX64, image);
    }
    return toPlanes(frame) && fromPlanes(w, h, quarterTurns, nullptr, QImage::Format_RGBX64, image);
}

bool FrameConverter::convert(const AVFrame *frame, int quarterTurns, QImage &image)
{
    const int w = frame->width;
    const int h = frame->height;
    if (w <= 0 || h <= 0 || frame->format < 0)
        return false;
    quarterTurns &= 3;
    ToneMapper::Setup setup;
    if (toneMap_ == ToneMapMode::Auto && ToneMapper::setupFor(frame, setup)) {
        mapper_.configure(setup);
        return toneMapped(frame, quarterTurns, QImage::Format_RGB888, image);
    }
    if (RgbRows::supports(frame)) {
        // The usual case (decoders give planar 8-bit Y'CbCr): converted here, not by libswscale.
        const RgbRows rows(frame, matrixFor(frame));
        return fillImage(w, h, quarterTurns, QImage::Format_RGB888, image,
                         [&](int first, int end, uint8_t *out, qsizetype outStride) {
                             for (int y = first; y < end; ++y)
                                 rows.convert(y, out + y * outStride);
                         });
    }
    const int fullRange = isFullRange(frame) ? 1 : 0;
    const int colorspace = swsColorspace(frame);
    if (!prepareRgb(rgb_, frame, colorspace, fullRange))
        return false;

    const QSize size = quarterTurns % 2 ? QSize(h, w) : QSize(w, h);
    if (image.size() != size || image.format() != QImage::Format_RGB888 || image.isDetached() == false)
        image = QImage(size, QImage::Format_RGB888);
    if (image.isNull())
        return false;

    // Straight into the image when its rows are long enough for libswscale, else into rows that
    // are, then copied (or turned) into the image.
    const qsizetype rowBytes = swsRowBytes(w);
    const bool direct = quarterTurns == 0 && image.bytesPerLine() >= rowBytes;
    if (!direct)
        upright_.resize(size_t(rowBytes) * h + kSwsSlack);
    uint8_t *const out = direct ? image.bits() : upright_.data();
    const int outStride = direct ? int(image.bytesPerLine()) : int(rowBytes);
    uint8_t *dst[4] = {out, nullptr, nullptr, nullptr};
    const int dstStride[4] = {outStride, 0, 0, 0};
    if (sws_scale(rgb_.sws, frame->data, frame->linesize, 0, h, dst, dstStride) != h)
        return false;
    if (direct)
        return true;
    if (quarterTurns == 0) {
        for (int y = 0; y < h; ++y)
            memcpy(image.scanLine(y), upright_.data() + y * rowBytes, size_t(w) * 3);
    } else {
        turn(upright_.data(), rowBytes, w, h, quarterTurns, image);
    }
    return true;
}

bool FrameConverter::prepareRgb(RgbContext &context, const AVFrame *frame, int colorspace, int fullRange)
{
    // Not sws_getCachedContext: it makes a new context for every full-range (yuvj) frame, which
    // malloc may place where the old one was, so that a new context could not be told from the
    // old and kept libswscale's default matrix.
    const int w = frame->width;
    const int h = frame->height;
    if (!context.sws || context.width != w || context.height != h || context.format != frame->format) {
        sws_freeContext(context.sws);
        context = RgbContext();
        context.sws = sws_getContext(w, h, AVPixelFormat(frame->format), w, h, AV_PIX_FMT_RGB24, SWS_BILINEAR, nullptr,
                                     nullptr, nullptr);
        if (!context.sws)
            return false;
        context.width = w;
        context.height = h;
        context.format = frame->format;
    }
    if (context.colorspace != colorspace || context.fullRange != fullRange) {
        const int *coefficients = sws_getCoefficients(colorspace);
        sws_setColorspaceDetails(context.sws, coefficients, fullRange, sws_getCoefficients(SWS_CS_DEFAULT), 1, 0,
                                 1 << 16, 1 << 16);
        context.colorspace = colorspace;
        context.fullRange = fullRange;
    }
    return true;
}

namespace {

// Picks every step-th byte of a row, from the first: out[x] = in[first + step * x] for x < count,
// reading no byte at or past in[width]. Scene scans sample every frame of a video this way, and
// frames usually reduce by a whole factor (1280 and 640 columns to 320), so the strides of 2 and
// 4 go sixteen samples at a time.
void sampleRow(const uint8_t *in, int width, int first, int step, uchar *out, int count)
{
    int x = 0;
#if defined(__SSE2__)
    const uint8_t *from = in + first;
    const int blockBytes = 16 * step;
    if (step == 2) {
        const __m128i low = _mm_set1_epi16(0x00ff);
        for (; first + (x + 16) * step <= width; x += 16, from += blockBytes) {
            const __m128i a = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i *>(from)), low);
            const __m128i b = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i *>(from + 16)), low);
            _mm_storeu_si128(reinterpret_cast<__m128i *>(out + x), _mm_packus_epi16(a, b));
        }
    } else if (step == 4) {
        const __m128i low = _mm_set1_epi32(0xff);
        for (; first + (x + 16) * step <= width; x += 16, from += blockBytes) {
            __m128i v[4];
            for (int i = 0; i < 4; ++i)
                v[i] = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i *>(from + 16 * i)), low);
            const __m128i words = _mm_packs_epi32(v[0], v[1]);
            const __m128i moreWords = _mm_packs_epi32(v[2], v[3]);
            _mm_storeu_si128(reinterpret_cast<__m128i *>(out + x), _mm_packus_epi16(words, moreWords));
        }
    }
#else
    Q_UNUSED(width);
#endif
    for (; x < count; ++x)
        out[x] = in[first + step * x];
}

// Picks the samples of 8-bit planar YUV straight from the planes; false for any other layout.
bool sampleYuvPlanes(const AVFrame *frame, int outW, int outH, QImage &planes)
{
    const AVPixFmtDescriptor *desc = av_pix_fmt_desc_get(AVPixelFormat(frame->format));
    if (!desc || desc->nb_components < 3 || (desc->flags & (AV_PIX_FMT_FLAG_RGB | AV_PIX_FMT_FLAG_PAL))
        || !(desc->flags & AV_PIX_FMT_FLAG_PLANAR))
        return false;
    for (int c = 0; c < 3; ++c) {
        if (desc->comp[c].plane != c || desc->comp[c].depth != 8 || desc->comp[c].step != 1 || desc->comp[c].offset != 0)
            return false;
    }
    const int w = frame->width;
    const int h = frame->height;
    std::vector<int> columns(static_cast<size_t>(outW));
    for (int c = 0; c < 3; ++c) {
        const int xShift = c ? desc->log2_chroma_w : 0;
        const int yShift = c ? desc->log2_chroma_h : 0;
        for (int x = 0; x < outW; ++x)
            columns[size_t(x)] = int((qint64(2 * x + 1) * w) / (2 * outW)) >> xShift;
        // Evenly spaced when the width is a whole multiple of the reduced one.
        const int step = outW > 1 ? columns[1] - columns[0] : 1;
        bool even = step > 0;
        for (int x = 1; even && x < outW; ++x)
            even = columns[size_t(x)] == columns[0] + step * x;
        const int planeWidth = AV_CEIL_RSHIFT(w, xShift);
        for (int y = 0; y < outH; ++y) {
            const int sy = int((qint64(2 * y + 1) * h) / (2 * outH)) >> yShift;
            const uint8_t *in = frame->data[c] + qint64(sy) * frame->linesize[c];
            uchar *out = planes.scanLine(c * outH + y);
            if (even) {
                sampleRow(in, planeWidth, columns[0], step, out, outW);
            } else {
                for (int x = 0; x < outW; ++x)
                    out[x] = in[columns[size_t(x)]];
            }
        }
    }
    return true;
}

} // namespace

bool FrameConverter::reduce(const AVFrame *frame, int width, QImage &planes)
{
    const int w = frame->width;
    const int h = frame->height;
    if (w <= 0 || h <= 0 || frame->format < 0 || width <= 0)
        return false;
    const int outW = std::min(width, w);
    const int outH = std::max(1, int(qint64(h) * outW / w));
    if (planes.size() != QSize(outW, 3 * outH) || planes.format() != QImage::Format_Grayscale8 || !planes.isDetached())
        planes = QImage(outW, 3 * outH, QImage::Format_Grayscale8);
    if (planes.isNull())
        return false;
    if (sampleYuvPlanes(frame, outW, outH, planes))
        return true;
    reduceSws_ = sws_getCachedContext(reduceSws_, w, h, AVPixelFormat(frame->format), outW, outH, AV_PIX_FMT_YUV444P,
                                      SWS_POINT, nullptr, nullptr, nullptr);
    if (!reduceSws_)
        return false;
    const int stride = int(planes.bytesPerLine());
    uint8_t *dst[4] = {planes.scanLine(0), planes.scanLine(outH), planes.scanLine(2 * outH), nullptr};
    int dstStride[4] = {stride, stride, stride, 0};
    return sws_scale(reduceSws_, frame->data, frame->linesize, 0, h, dst, dstStride) == outH;
}
