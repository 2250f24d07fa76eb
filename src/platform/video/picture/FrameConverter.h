#pragma once
// Conversion of decoded pictures to 24-bit RGB (or 16 bits per channel), turned upright, HDR
// pictures tone-mapped to SDR. One converter per thread.

#include <QImage>
#include <vector>

#include "platform/video/picture/PictureOptions.h"
#include "platform/video/picture/ToneMapper.h"
#include "platform/video/picture/ToneTable.h"

struct AVFrame;
struct SwsContext;

class FrameConverter {
public:
    FrameConverter() = default;
    ~FrameConverter();
    FrameConverter(const FrameConverter &) = delete;
    FrameConverter &operator=(const FrameConverter &) = delete;

    // Writes frame into image as QImage::Format_RGB888, turned by quarterTurns clockwise quarter
    // turns (0..3). image is reallocated only when its size or format differs (or it is shared).
    // Any pixel format libswscale reads is accepted; false when it cannot convert.
    // PQ and HLG frames are tone-mapped to SDR BT.709 unless the mode is Never.
    bool convert(const AVFrame *frame, int quarterTurns, QImage &image);
    // Writes samples of the frame on a grid of width columns (h rows in proportion, at least 1)
    // into planes, a QImage::Format_Grayscale8 of 3 h rows: brightness (Y), then the blue and the
    // red colour difference (Cb, Cr), each width x h; not turned. Each sample is the pixel
    // nearest its grid point, not an average, so fine texture keeps its contrast: for comparing
    // frames, a difference of samples estimates the difference of the whole pictures.
    bool reduce(const AVFrame *frame, int width, QImage &planes);

    // As convert, but into QImage::Format_RGBX64 with 16 bits per channel taken from the decoded
    // samples (never through 8 bits); tone-mapped HDR frames keep 16 bits through the curve.
    bool convertDeep(const AVFrame *frame, int quarterTurns, QImage &image);

    // Whether the frame's samples have more than 8 bits.
    static bool isDeep(const AVFrame *frame);

    // Auto by default.
    void setToneMap(ToneMapMode mode) { toneMap_ = mode; }

private:
    // The frame in 16-bit planes (planes_) at full size, and how to make R'G'B' of them (yuv_,
    // matrix_); false when it cannot convert.
    bool toPlanes(const AVFrame *frame);
    // How the frame's Y'CbCr, its samples shifted up to 16 bits, becomes R'G'B'.
    static YuvMatrix matrixFor(const AVFrame *frame);
    // Row y of planes_ as R'G'B', 0 .. 1 within the RGB cube.
    void rowToFloat(int y, int w, float *r, float *g, float *b) const;
    // image made w x h (turned) in format, its unturned rows first .. end written by
    // fill(first, end, rows, stride) on one or two threads at once.
    template <typename Fill>
    bool fillImage(int w, int h, int quarterTurns, QImage::Format format, QImage &image, Fill &&fill);
    // planes_ mapped (or copied) into image in format, turned; mapper null for no tone mapping.
    bool fromPlanes(int w, int h, int quarterTurns, const ToneMapper *mapper, QImage::Format format, QImage &image);
    // The frame tone-mapped (mapper_ configured) into image in format, turned.
    bool toneMapped(const AVFrame *frame, int quarterTurns, QImage::Format format, QImage &image);

    ToneMapMode toneMap_ = ToneMapMode::Auto;
    ToneMapper mapper_;
    ToneTable table_; // the mapper's curve for Y'CbCr frames
    SwsContext *planarSws_ = nullptr; // to 16-bit planes, for tone mapping and deep pictures
    std::vector<uint16_t> planes_; // three planes of w x h: swscale's YUV444P16 or GBRP16
    qsizetype planeStride_ = 0;    // in samples
    bool yuv_ = false;             // planes_ hold Y, Cb, Cr; else G, B, R
    YuvMatrix matrix_;
    std::vector<uint8_t> turnBuffer_;


    // To 24-bit RGB.
    struct RgbContext {
        SwsContext *sws = nullptr;
        int width = 0;
        int height = 0;
        int format = -1;
        int colorspace = -1;
        int fullRange = -1;
    };
    // context set up for frame's size and format, matrix and range.
    static bool prepareRgb(RgbContext &context, const AVFrame *frame, int colorspace, int fullRange);
    RgbContext rgb_;
    SwsContext *reduceSws_ = nullptr;
    std::vector<uint8_t> upright_; // the unturned picture when it has to be turned
};
