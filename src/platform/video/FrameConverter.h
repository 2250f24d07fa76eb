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
    // Writes the frame's brightness, area-averaged down to width columns (height in proportion,
    // at least 1), into gray as QImage::Format_Grayscale8; not turned. For comparing frames.
    bool reduceLuma(const AVFrame *frame, int width, QImage &gray);

private:
    SwsContext *sws_ = nullptr;
    SwsContext *reduceSws_ = nullptr;
    int lastFormat_ = -1;
    int lastColorspace_ = -1;
    int lastFullRange_ = -1;
    std::vector<uint8_t> upright_; // the unturned picture when it has to be turned
};
