// The Edit window's slowest page for bench/run: the FFT page's full apply (what OK does) on a
// 1920x1080 frame, through the real previews dialog. Median wall time against the 300 ms a user
// waits without wondering; the processor time beside it shows how much of the wall time the
// machine's load took (two cores: about twice the wall time when both are ours).
#include "BenchCommon.h"

#include "platform/editing/PreviewsDialog.h"

#include <QApplication>

#include <vector>

namespace {

// A frame-like picture: smooth gradients with detail on top.
QImage frame()
{
    QImage img(1920, 1080, QImage::Format_RGB888);
    for (int y = 0; y < img.height(); ++y) {
        uchar *row = img.scanLine(y);
        for (int x = 0; x < img.width(); ++x) {
            row[3 * x] = uchar(x * 255 / 1919);
            row[3 * x + 1] = uchar(y * 255 / 1079);
            row[3 * x + 2] = uchar(((x / 16 + y / 16) % 2) * 120 + (x * y) % 64);
        }
    }
    return img;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QImage picture = frame();
    TFormPreviews dialog(picture, {peFFT}, true);
    (void)dialog.Result(); // first run: the transform's tables and the threads are made
    std::vector<double> wall, cpu;
    for (int i = 0; i < 9; ++i) {
        const double start = Bench::nowMs(), startCpu = Bench::cpuSeconds();
        (void)dialog.Result();
        wall.push_back(Bench::nowMs() - start);
        cpu.push_back((Bench::cpuSeconds() - startCpu) * 1e3);
    }
    const double ms = Bench::median(wall);
    Bench::row("Edit window FFT page apply, 1920x1080 (ms)",
               QStringLiteral("%1 ms (processor %2 ms)").arg(ms, 0, 'f', 0).arg(Bench::median(cpu), 0, 'f', 0),
               "budget 300 ms", ms / 300.0, "<= 1.00", ms <= 300.0);
    return 0;
}
