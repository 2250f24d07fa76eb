/*
 * Slides a window of three rows over the raw RGB bytes and adds up the zigzags: values 10, 30, 10
 * give steps of -20 and 20, which add 400.
 */
#include "Combing.h"

double combing(const QImage &image)
{
    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    // Without three rows there is no triple, and the divisor below would not be positive.
    if (rgb.height() < 3)
        return 0;
    double sum = 0;
    for (int y = 0; y + 2 < rgb.height(); ++y) {
        const uchar *a = rgb.constScanLine(y), *b = rgb.constScanLine(y + 1), *c = rgb.constScanLine(y + 2);
        for (int x = 0; x < rgb.width() * 3; ++x) {
            const double d1 = double(a[x]) - b[x], d2 = double(b[x]) - c[x];
            if (d1 * d2 < 0)
                sum -= d1 * d2;
        }
    }
    return sum / (double(rgb.width()) * 3 * (rgb.height() - 2));
}
