// The pages of "Color Adjust ...": each opens with values that leave the picture as it is, where
// the adjustment has such values.
#include "platform/editing/ImageAdjust.h"
#include "platform/editing/PreviewControls.h"
#include "platform/editing/PreviewPage.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QPushButton>
#include <array>
#include <memory>

namespace {

using namespace ImageAdjust;

// Builds the controls of each colour adjustment and binds them to the function that does the work.
// A builder creates a PreviewPage, adds its controls and stores an Apply function that captures
// pointers to them, so the values are read when Apply runs, not when the page is built. Apply gets
// a picture and the scale of the preview; only sharpening needs the scale here. The curve page
// also keeps curves of its own, shared between its handlers, and the levels page takes the picture
// for its histogram. CreateColorPage chooses the builder.
PreviewPage *contrastPage(QWidget *parent)
{
    auto *page = new PreviewPage("PageContrast", "Contrast", parent);
    auto *contrast = page->AddSlider("Contrast", "Contrast:", -100, 100, 0);
    auto *brightness = page->AddSlider("Brightness", "Brightness:", -100, 100, 0);
    page->Apply = [=](const QImage &p, double) { return Contrast(p, int(contrast->Value()), int(brightness->Value())); };
    return page;
}

// HSV and HSL share their controls; only the third one and the colour space differ.
PreviewPage *huePage(const char *name, const char *caption, const char *third, bool lightness, QWidget *parent)
{
    // The name feeds the object names: "HSV" gives PageHSV, HSVHue, HSVSaturation and, with third
    // as "Value", HSVValue. Changing it renames the controls for any code that finds them by name.
    auto *page = new PreviewPage(QString("Page") + name, caption, parent);
    // Both pages sit in one dialog, so their controls' names carry the page's.
    auto *hue = page->AddSlider(QString(name) + "Hue", "Hue:", -180, 180, 0);
    auto *saturation = page->AddSlider(QString(name) + "Saturation", "Saturation:", -100, 100, 0);
    auto *level = page->AddSlider(QString(name) + third, QString(third) + ":", -100, 100, 0);
    page->Apply = [=](const QImage &p, double) {
        const int h = int(hue->Value()), s = int(saturation->Value()), l = int(level->Value());
        // The flag picks the colour space, so it has to agree with the caption and third label
        // passed by CreateColorPage.
        return lightness ? HSL(p, h, s, l) : HSV(p, h, s, l);
    };
    return page;
}

PreviewPage *rgbPage(QWidget *parent)
{
    auto *page = new PreviewPage("PageRGB", "RGB", parent);
    auto *red = page->AddSlider("Red", "Red:", -255, 255, 0);
    auto *green = page->AddSlider("Green", "Green:", -255, 255, 0);
    auto *blue = page->AddSlider("Blue", "Blue:", -255, 255, 0);
    // The three shifts are passed on as signed whole numbers, and 0 for each is the opening state.
    page->Apply = [=](const QImage &p, double) {
        return RGB(p, int(red->Value()), int(green->Value()), int(blue->Value()));
    };
    return page;
}

PreviewPage *equalizePage(QWidget *parent)
{
    auto *page = new PreviewPage("PageEqualize", "Equalization", parent);
    auto *mode = page->AddCombo("Equalize", "Equalize:", {"Lightness (colours kept)", "Each channel apart"});
    // Only index 1 selects separate channels. Any other index, including the -1 of a combo box
    // without a selection, falls back to lightness.
    page->Apply = [=](const QImage &p, double) {
        return Equalize(p, mode->currentIndex() == 1 ? EqualizeMode::EachChannel : EqualizeMode::Lightness);
    };
    return page;
}

PreviewPage *fftPage(QWidget *parent)
{
    auto *page = new PreviewPage("PageFFT", "FFT", parent);
    auto *filter = page->AddCombo("Filter", "Filter:", {"Low pass (softer)", "High pass (finer details)"});
    auto *radius = page->AddSlider("FFTRadius", "Radius (%):", 1, 100, 25);
    // The radius is a percentage, not a pixel count, so it is handed on without the scale.
    page->Apply = [=](const QImage &p, double) {
        return FFT(p, filter->currentIndex() == 1 ? FftFilter::HighPass : FftFilter::LowPass, radius->Value());
    };
    return page;
}

PreviewPage *gammaPage(QWidget *parent)
{
    auto *page = new PreviewPage("PageGamma", "Gamma Correction", parent);
    auto *gamma = page->AddSlider("Gamma", "Gamma:", 0.1, 5.0, 1.0, 2);
    auto *red = page->AddCheck("Red", "Red", true);
    auto *green = page->AddCheck("Green", "Green", true);
    auto *blue = page->AddCheck("Blue", "Blue", true);
    // The check boxes limit the correction to chosen channels; all three are ticked at first, and
    // the gamma of 1.0 is what makes the opening state neutral.
    page->Apply = [=](const QImage &p, double) {
        return Gamma(p, gamma->Value(), red->isChecked(), green->isChecked(), blue->isChecked());
    };
    return page;
}

PreviewPage *sharpenPage(QWidget *parent)
{
    auto *page = new PreviewPage("PageSharpen", "Sharpen", parent);
    auto *amount = page->AddSlider("Amount", "Amount (%):", 0, 500, 100);
    auto *radius = page->AddSlider("SharpenRadius", "Radius (pixels):", 0.1, 20.0, 1.0, 1);
    auto *threshold = page->AddSlider("Threshold", "Threshold:", 0, 255, 0);
    // The radius counts pixels of the whole picture, so it shrinks with a reduced copy: 4 pixels
    // at scale 0.25 become 1. Without this the preview would look more strongly sharpened than the
    // result. Amount and threshold are not lengths and stay as they are.
    page->Apply = [=](const QImage &p, double scale) {
        return Sharpen(p, int(amount->Value()), radius->Value() * scale, int(threshold->Value()));
    };
    return page;
}

PreviewPage *autoEnhancePage(QWidget *parent)
{
    auto *page = new PreviewPage("PageAutoEnhance", "Auto-Enhance", parent);
    auto *mode = page->AddCombo("Method", "Method:", {"Stretch the lightness", "Stretch each channel (removes a colour cast)"});
    auto *clip = page->AddSlider("Clip", "Clip (%):", 0.0, 10.0, 0.5, 1);
    // The clip value keeps its fraction, unlike the sliders cast to int on other pages: it opens
    // at 0.5, which a cast would turn into 0.
    page->Apply = [=](const QImage &p, double) {
        return AutoEnhance(p, mode->currentIndex() == 1 ? EnhanceMode::EachChannel : EnhanceMode::Lightness,
                           clip->Value());
    };
    return page;
}

// The order is a rule for both pages that use it: index 0 stands for all channels together, and 1
// to 3 for red, green and blue, which channelLuts and the stored curves count on.
const QStringList kChannels{"RGB", "Red", "Green", "Blue"};

// Tables for red, green and blue from one for all three and one for the chosen channel (0 all).
std::array<Lut, 3> channelLuts(const Lut &all, int channel, const Lut &own)
{
    std::array<Lut, 3> luts{all, all, all};
    if (channel > 0) {
        Lut &l = luts[size_t(channel - 1)];
        // The shared table is applied first and the channel's own to its result. If all maps 100
        // to 150 and own maps 150 to 140, the chosen channel takes 100 to 140 while the other two
        // take it to 150.
        for (size_t i = 0; i < 256; ++i)
            l[i] = own[all[i]];
    }
    return luts;
}

PreviewPage *colorCurvePage(QWidget *parent)
{
    auto *page = new PreviewPage("PageColorCurve", "Color Curve", parent);
    auto *channel = page->AddCombo("CurveChannel", "Channel:", kChannels);
    auto *editor = new CurveEditor(page);
    editor->setObjectName("CurveEditor1");
    page->AddRow(editor);
    auto *reset = new QPushButton("Reset", page);
    reset->setObjectName("ButtonReset");
    page->Grid()->addWidget(reset, page->NextRow(), 0);

    // One curve for all channels together and one for each channel, applied after it.
    const std::vector<QPoint> straight{{0, 0}, {255, 255}};
    // Slot 0 is the curve for all channels, slots 1 to 3 those of red, green and blue. The shared
    // pointer lets every lambda below work on the same four curves; capturing the array by value
    // would give each its own copy. It also keeps them alive after this function returns.
    auto curves = std::make_shared<std::array<std::vector<QPoint>, 4>>();
    curves->fill(straight);
    QObject::connect(channel, &QComboBox::currentIndexChanged, editor, [=](int index) {
        // Showing another channel's curve is not an edit. The blocker keeps the editor's signal
        // from the handler below, which would store the points and announce a change.
        const QSignalBlocker quiet(editor);
        editor->SetPoints((*curves)[size_t(std::max(index, 0))]);
    });
    // An edit is stored under the channel on show before the page announces it, since Apply reads
    // the stored curves and not the editor.
    QObject::connect(editor, &CurveEditor::Changed, page, [=] {
        (*curves)[size_t(std::max(channel->currentIndex(), 0))] = editor->Points();
        emit page->Changed();
    });
    // Only the curve on show is straightened; the other three stay as they are.
    QObject::connect(reset, &QPushButton::clicked, editor, [=] { editor->SetPoints(straight); });
    // The curves of the channels not shown live here, not in a control.
    page->ResetState = [=] { curves->fill(straight); };
    page->Apply = [=](const QImage &p, double) {
        const Lut all = CurveLut((*curves)[0]);
        std::array<Lut, 3> luts{all, all, all};
        // Each pass builds the tables for one channel and takes just that channel's entry, so red,
        // green and blue each get the shared curve followed by their own.
        for (int c = 1; c <= 3; ++c)
            luts[size_t(c - 1)] = channelLuts(all, c, CurveLut((*curves)[size_t(c)]))[size_t(c - 1)];
        return ApplyLuts(p, luts[0], luts[1], luts[2]);
    };
    return page;
}

PreviewPage *levelsPage(QWidget *parent)
{
    auto *page = new PreviewPage("PageLevels", "Levels", parent);
    auto *channel = page->AddCombo("LevelsChannel", "Channel:", kChannels);
    auto *histogram = new HistogramView(page);
    histogram->setObjectName("Histogram1");
    page->AddRow(histogram);
    auto *inBlack = page->AddSlider("InputBlack", "Input black:", 0, 255, 0);
    auto *inWhite = page->AddSlider("InputWhite", "Input white:", 0, 255, 255);
    auto *gamma = page->AddSlider("Midtones", "Midtones:", 0.1, 9.99, 1.0, 2);
    auto *outBlack = page->AddSlider("OutputBlack", "Output black:", 0, 255, 0);
    auto *outWhite = page->AddSlider("OutputWhite", "Output white:", 0, 255, 255);
    // The histogram is counted when a picture is set, not on each Apply, so it shows the picture
    // before the adjustment.
    page->SetPicture = [=](const QImage &p) { histogram->SetCounts(LightnessHistogram(p)); };
    page->Apply = [=](const QImage &p, double) {
        const Lut lut = LevelsLut(int(inBlack->Value()), int(inWhite->Value()), gamma->Value(),
                                  int(outBlack->Value()), int(outWhite->Value()));
        // The identity table, which stands in for the shared one when a single channel is chosen:
        // that channel then gets lut alone and the other two pass through unchanged.
        Lut same;
        for (int i = 0; i < 256; ++i)
            same[size_t(i)] = uchar(i);
        const int c = channel->currentIndex();
        // An index of 0, or -1 for no selection, applies the levels to all three channels.
        const std::array<Lut, 3> luts = c <= 0 ? std::array<Lut, 3>{lut, lut, lut} : channelLuts(same, c, lut);
        return ApplyLuts(p, luts[0], luts[1], luts[2]);
    };
    return page;
}

PreviewPage *otherColorPage(QWidget *parent)
{
    auto *page = new PreviewPage("PageOtherColor", "Other Color", parent);
    auto *op = page->AddCombo("Operation", "Operation:",
                              {"Negative", "Grayscale", "Sepia", "Posterize", "Threshold", "Solarize"});
    auto *level = page->AddSlider("Level", "Level:", 0, 255, 128);
    page->Apply = [=](const QImage &p, double) {
        // The index is cast straight to the enum, so the entries above must stay in the order of
        // OtherColor's values. The level is passed for every operation, whichever is chosen.
        return OtherColorOp(p, OtherColor(std::max(op->currentIndex(), 0)), int(level->Value()));
    };
    return page;
}

} // namespace

// Returns nullptr for an effect that has no page here, so a caller has to test the result before
// using it.
PreviewPage *CreateColorPage(PreviewEffect effect, QWidget *parent)
{
    switch (effect) {
    case peContrast: return contrastPage(parent);
    case peHSV: return huePage("HSV", "HSV", "Value", false, parent);
    case peHSL: return huePage("HSL", "HSL", "Lightness", true, parent);
    case peRGB: return rgbPage(parent);
    case peEqualize: return equalizePage(parent);
    case peFFT: return fftPage(parent);
    case peGamma: return gammaPage(parent);
    case peSharpen: return sharpenPage(parent);
    case peAutoEnhance: return autoEnhancePage(parent);
    case peColorCurve: return colorCurvePage(parent);
    case peLevels: return levelsPage(parent);
    case peOtherColor: return otherColorPage(parent);
    default: return nullptr;
    }
}
