/*
 * Paints a fixed RGB picture in layers, each over the last: gradients, then a checkerboard and
 * thin vertical lines, colour bars along the bottom, and finally the four corner pixels, which the
 * bars would otherwise cover.
 */
#include "TestPattern.h"

QImage testPattern(int width, int height)
{
    QImage picture(width, height, QImage::Format_RGB888);
    // Spreads 0 to n - 1 over 0 to 255: with n = 160, 80 gives 128. A single pixel gives 0 instead
    // of dividing by zero.
    const auto ramp = [](int i, int n) { return n > 1 ? uchar(i * 255 / (n - 1)) : uchar(0); };
    for (int y = 0; y < height; ++y) {
        uchar *pixel = picture.scanLine(y);
        for (int x = 0; x < width; ++x, pixel += 3) {
            pixel[0] = ramp(x, width);
            pixel[1] = ramp(y, height);
            // x + y peaks at width + height - 2, so blue reaches 255 in the bottom right corner.
            pixel[2] = ramp(x + y, width + height - 1);
        }
    }
    const auto set = [&](int x, int y, QRgb colour) {
        uchar *pixel = picture.scanLine(y) + 3 * x;
        pixel[0] = uchar(qRed(colour));
        pixel[1] = uchar(qGreen(colour));
        pixel[2] = uchar(qBlue(colour));
    };
    for (int y = height / 8; y < height / 2; ++y) {
        for (int x = width / 16; x < width / 4; ++x)
            set(x, y, ((x / 8 + y / 8) & 1) ? 0xFFFFFF : 0x000000);
        for (int x = width / 2; x < width; ++x) {
            if (x % 16 == 15)
                set(x, y, 0xFF0080);
        }
    }
    const QRgb bars[] = {0xFFFFFF, 0xFFFF00, 0x00FFFF, 0x00FF00, 0xFF00FF, 0xFF0000, 0x0000FF, 0x000000};
    // At width 160 each bar is 20 pixels wide, and x = 159 gives index 7, the last.
    for (int y = height * 7 / 8; y < height; ++y) {
        for (int x = 0; x < width; ++x)
            set(x, y, bars[x * 8 / width]);
    }
    set(0, 0, 0xFF0000);
    set(width - 1, 0, 0x00FF00);
    set(0, height - 1, 0x0000FF);
    set(width - 1, height - 1, 0xFFFFFF);
    return picture;
}
