#pragma once
// Conversion of decoded pictures to 24-bit RGB, turned upright. One converter per thread.

#include <QImage>
#include <vector>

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
    bool convert(const AVFrame *frame, int quarterTurns, QImage &image);
    // Writes samples of the frame on a grid of width columns (h rows in proportion, at least 1)
    // into planes, a QImage::Format_Grayscale8 of 3 h rows: brightness (Y), then the blue and the
    // red colour difference (Cb, Cr), each width x h; not turned. Each sample is the pixel
    // nearest its grid point, not an average, so fine texture keeps its contrast: for comparing
    // frames, a difference of samples estimates the difference of the whole pictures.
    bool reduce(const AVFrame *frame, int width, QImage &planes);

private:
    SwsContext *sws_ = nullptr;
    SwsContext *reduceSws_ = nullptr;
    int lastFormat_ = -1;
    int lastColorspace_ = -1;
    int lastFullRange_ = -1;
    std::vector<uint8_t> upright_; // the unturned picture when it has to be turned
};
