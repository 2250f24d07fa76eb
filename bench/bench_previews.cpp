// Time of each previews page at 1920x1080 (run by hand): the refresh of "Result:" after a control
// changes (budget 30 ms, painting included), the full apply on OK (budget 300 ms), opening the
// dialog, and the Edit window's Auto Equalize. Medians; the load average is printed because the
// machine may be shared.
#include "platform/editing/ImageAdjust.h"
#include "platform/editing/PreviewControls.h"
#include "platform/editing/PreviewPage.h"
#include "platform/editing/PreviewsDialog.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QSlider>
#include <QTabWidget>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

double medianMs(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

QByteArray loadAverage()
{
    QFile f("/proc/loadavg");
    return f.open(QIODevice::ReadOnly) ? f.readAll().trimmed() : QByteArray("?");
}

// A frame-like picture: smooth gradients with detail on top.
QImage testFrame()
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

template <typename F>
double timeMs(F f)
{
    QElapsedTimer t;
    t.start();
    f();
    return t.nsecsElapsed() / 1e6;
}

void benchPage(const QImage &frame, PreviewEffect effect)
{
    double openMs = 0;
    TFormPreviews *dialog = nullptr;
    openMs = timeMs([&] { dialog = new TFormPreviews(frame, {effect}, true); });
    dialog->show();
    QApplication::processEvents();
    QWidget *page = dialog->PageControl1->currentWidget();
    auto *slider = page->findChild<QSlider *>();
    auto *combo = page->findChild<QComboBox *>();

    // A user's drag: the control moves a step at a time around where it stands, and the result is
    // painted each time.
    const int base = slider ? slider->value() : 0;
    const int step = slider ? std::max(1, (slider->maximum() - slider->minimum()) / 64) : 0;
    std::vector<double> refresh;
    for (int i = 0; i < 16; ++i) {
        refresh.push_back(timeMs([&] {
            if (slider) {
                slider->setValue(std::clamp(base + (i % 8 - 3) * step, slider->minimum(), slider->maximum()));
            } else if (combo) {
                combo->setCurrentIndex(i % combo->count());
            }
            dialog->ImageResult->repaint();
        }));
    }
    std::vector<double> apply;
    const int runs = effect == peFFT ? 3 : 5;
    for (int i = 0; i < runs; ++i)
        apply.push_back(timeMs([&] { (void)dialog->Result(); }));
    std::printf("%-18s open %7.1f ms   preview refresh %6.2f ms   full apply %7.1f ms\n",
                qPrintable(dialog->PageControl1->tabText(0)), openMs, medianMs(refresh), medianMs(apply));
    delete dialog;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QImage frame = testFrame();
    std::printf("1920x1080, load average before: %s\n", loadAverage().constData());
    const PreviewEffect all[] = {peContrast, peHSV,       peHSL,    peRGB,        peEqualize, peFFT,    peGamma,
                                 peSharpen,  peAutoEnhance, peColorCurve, peLevels, peOtherColor, peUserFilt, peBumpMap,
                                 peLens,     peMorph,     peRotate, peResize,     peSoftShadow, peCrop,  peOtherEffects};
    for (PreviewEffect e : all)
        benchPage(frame, e);
    std::vector<double> equalize;
    for (int i = 0; i < 5; ++i)
        equalize.push_back(timeMs([&] { (void)ImageAdjust::HistAutoEqualize(frame); }));
    std::printf("%-18s full apply %7.1f ms\n", "Auto Equalize", medianMs(equalize));
    std::printf("load average after: %s\n", loadAverage().constData());
    return 0;
}
