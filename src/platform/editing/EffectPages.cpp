// The pages of "Effects ...". Numbers in pixels count in the whole picture's pixels; a preview on
// a reduced copy scales them down with it.
#include "platform/editing/ImageAdjust.h"
#include "platform/editing/PreviewControls.h"
#include "platform/editing/PreviewPage.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QSpinBox>
#include <array>
#include <cmath>
#include <memory>

namespace {

using namespace ImageAdjust;

// Builds the controls of each effect and binds them to the image function behind it. A builder
// adds controls to a PreviewPage and stores an Apply function that reads them when it runs;
// lengths in pixels are multiplied by the scale it is given, while percentages and angles pass
// unchanged. The filter, resize and crop pages also set several controls at once, and hold back
// signals or mark the update so that the controls do not react to each other halfway.
// CreateEffectPage picks the builder.
int scaled(double pixels, double scale, int least = 0)
{
    // Rounds to the nearest pixel, then applies the minimum: 3 pixels at scale 0.25 give 1, while
    // 1 pixel gives 0 unless least is 1.
    return std::max(least, int(std::lround(pixels * scale)));
}

// One ready-made 3x3 filter: the weights row by row, the divisor they are divided by and the bias
// added to the sum.
struct Preset {
    const char *name;
    std::array<int, 9> kernel;
    int divisor;
    int bias;
};

// The weights' sum over the divisor sets the brightness of flat areas: Blur has 16 / 16, Sharpen
// and Emboss add up to 1, and Edges adds up to 0, so flat areas turn black. Identity must stay
// first because the page loads index 0 when it opens.
const std::array<Preset, 5> kPresets{{
    {"Identity", {0, 0, 0, 0, 1, 0, 0, 0, 0}, 1, 0},
    {"Blur", {1, 2, 1, 2, 4, 2, 1, 2, 1}, 16, 0},
    {"Sharpen", {0, -1, 0, -1, 5, -1, 0, -1, 0}, 1, 0},
    {"Edges", {-1, -1, -1, -1, 8, -1, -1, -1, -1}, 1, 0},
    {"Emboss", {-2, -1, 0, -1, 1, 1, 0, 1, 2}, 1, 0},
}};

PreviewPage *userFilterPage(QWidget *parent)
{
    auto *page = new PreviewPage("PageUserFilt", "User filter", parent);
    QStringList names;
    for (const Preset &p : kPresets)
        names << p.name;
    auto *preset = page->AddCombo("Preset", "Preset:", names);

    auto *grid = new QWidget(page);
    grid->setObjectName("KernelGrid");
    auto *cells = new QGridLayout(grid);
    cells->setContentsMargins(0, 0, 0, 0);
    // Shared so that the load and Apply lambdas outlive this function with access to the same
    // cells. Index i is row i / 3 and column i % 3, the order UserFilter reads.
    auto kernel = std::make_shared<std::array<QSpinBox *, 9>>();
    for (int i = 0; i < 9; ++i) {
        auto *cell = new QSpinBox(grid);
        cell->setObjectName(QString("EditKernel%1%2").arg(i / 3).arg(i % 3));
        cell->setRange(-99, 99);
        // Without keyboard tracking a typed number counts once it is complete, so entering -12
        // does not run the filter for the digits on the way.
        cell->setKeyboardTracking(false);
        cell->setMaximumWidth(80);
        cells->addWidget(cell, i / 3, i % 3);
        (*kernel)[size_t(i)] = cell;
        QObject::connect(cell, &QSpinBox::valueChanged, page, &PreviewPage::Changed);
    }
    cells->setColumnStretch(3, 1);
    page->AddRow(grid);
    auto *divisor = page->AddSlider("Divisor", "Divisor:", 1, 100, 1);
    auto *bias = page->AddSlider("Bias", "Bias:", -255, 255, 0);

    // A preset fills every number at once and the preview follows once.
    auto load = [=](int index) {
        // Clamping turns the -1 of an empty selection into the first preset.
        const Preset &p = kPresets[size_t(std::clamp(index, 0, int(kPresets.size()) - 1))];
        {
            // The page is blocked, not the cells: they still take and show their values, but the
            // changes they forward do not leave the page. The braces end the block before the emit
            // below, which would otherwise be swallowed too.
            const QSignalBlocker quiet(page);
            for (int i = 0; i < 9; ++i)
                (*kernel)[size_t(i)]->setValue(p.kernel[size_t(i)]);
            divisor->SetValue(p.divisor);
            bias->SetValue(p.bias);
        }
        emit page->Changed();
    };
    // The spin boxes start at 0, a kernel that would turn the picture black, so the identity is
    // loaded before the page is used.
    load(0);
    QObject::connect(preset, &QComboBox::currentIndexChanged, page, load);

    page->Apply = [=](const QImage &p, double) {
        std::vector<int> k;
        for (QSpinBox *cell : *kernel)
            k.push_back(cell->value());
        // The 3 has to match the nine cells. The divisor slider starts at 1, so this page does not
        // offer a division by 0.
        return UserFilter(p, k, 3, int(divisor->Value()), int(bias->Value()));
    };
    return page;
}

PreviewPage *bumpMapPage(QWidget *parent)
{
    auto *page = new PreviewPage("PageBumpMap", "Bump map", parent);
    auto *azimuth = page->AddSlider("Azimuth", "Light direction:", 0, 359, 135);
    auto *elevation = page->AddSlider("Elevation", "Light height:", 0, 90, 45);
    auto *depth = page->AddSlider("Depth", "Depth:", 1, 100, 10);
    auto *mix = page->AddSlider("Mix", "Mix (%):", 0, 100, 100);
    page->Apply = [=](const QImage &p, double scale) {
        // A reduced copy has steeper slopes per pixel: the depth shrinks with it.
        return BumpMap(p, int(azimuth->Value()), int(elevation->Value()), depth->Value() * scale, int(mix->Value()));
    };
    return page;
}

PreviewPage *lensPage(QWidget *parent)
{
    auto *page = new PreviewPage("PageLens", "Lens", parent);
    auto *x = page->AddSlider("CenterX", "Centre across (%):", 0, 100, 50);
    auto *y = page->AddSlider("CenterY", "Centre down (%):", 0, 100, 50);
    auto *radius = page->AddSlider("LensRadius", "Radius (%):", 1, 100, 40);
    auto *strength = page->AddSlider("Refraction", "Refraction:", 0, 100, 50);
    // Percentages become fractions of the picture, so position and size fit a reduced copy without
    // the scale.
    page->Apply = [=](const QImage &p, double) {
        return Lens(p, QPointF(x->Value() / 100.0, y->Value() / 100.0), radius->Value() / 100.0,
                    int(strength->Value()));
    };
    return page;
}

PreviewPage *morphPage(QWidget *parent)
{
    auto *page = new PreviewPage("PageMorph", "Morph filters", parent);
    auto *op = page->AddCombo("MorphFilter", "Filter:",
                              {"Erode (shrinks light areas)", "Dilate (grows light areas)", "Open", "Close"});
    auto *size = page->AddSlider("Size", "Window size (pixels):", 1, 31, 3);
    page->Apply = [=](const QImage &p, double scale) {
        // At least one pixel is kept, and MorphFilter returns a plain copy for one. A window of 3
        // at scale 0.3 rounds to 1, so such a small preview shows no effect although the full
        // picture gets one.
        return MorphFilter(p, Morph(std::max(op->currentIndex(), 0)), scaled(size->Value(), scale, 1));
    };
    return page;
}

PreviewPage *rotatePage(QWidget *parent)
{
    auto *page = new PreviewPage("PageRotate", "Rotate", parent);
    auto *angle = page->AddSlider("Angle", "Angle (degrees):", -360, 360, 0, 1);
    auto *background = page->AddColor("RotateBackground", "Background ...", Qt::black);
    auto *smooth = page->AddCheck("Antialias", "Smooth edges", true);
    // An angle is the same at any size, so the scale is left out.
    page->Apply = [=](const QImage &p, double) {
        return Rotate(p, angle->Value(), background->Color(), smooth->isChecked());
    };
    return page;
}

PreviewPage *resizePage(QWidget *parent)
{
    auto *page = new PreviewPage("PageResize", "Resize", parent);
    auto *width = page->AddSlider("ResizeWidth", "Width (pixels):", 1, 16384, 1);
    auto *height = page->AddSlider("ResizeHeight", "Height (pixels):", 1, 16384, 1);
    auto *keep = page->AddCheck("KeepAspect", "Keep aspect ratio", true);
    auto *quality = page->AddCombo("Quality", "Quality:", {"Nearest pixel", "Bilinear", "Bicubic", "Lanczos"});
    quality->setCurrentIndex(2);

    // The size of the picture last set, shared because SetPicture writes it and the follow
    // handlers read it later. It starts at 1 x 1 and is never smaller, which keeps the divisions
    // for the ratio away from 0.
    auto original = std::make_shared<QSize>(1, 1);
    auto following = std::make_shared<bool>(false);
    // With the aspect kept, each side follows the other; the follower's own change is not passed on.
    auto follow = [=](SliderField *from, SliderField *to, bool fromWidth) {
        QObject::connect(from, &SliderField::Changed, page, [=] {
            // The flag stops the pair from chasing each other. For a 4000 x 30 picture, width 1000
            // gives height 7.5, rounded to 8; passed back, that would push the width to 1067.
            if (!keep->isChecked() || *following)
                return;
            const double ratio = fromWidth ? double(original->height()) / original->width()
                                           : double(original->width()) / original->height();
            *following = true;
            // The follower is rounded and kept at 1 or more, so a very flat picture does not end
            // up with a side of 0.
            to->SetValue(std::max(1.0, std::round(from->Value() * ratio)));
            *following = false;
        });
    };
    follow(width, height, true);
    follow(height, width, false);
    page->SetPicture = [=](const QImage &p) {
        *original = p.size().expandedTo(QSize(1, 1));
        *following = true;
        // Both sides are set from the picture itself. The flag is raised meanwhile, so the height
        // is not first worked out from the width.
        width->SetValue(original->width());
        height->SetValue(original->height());
        *following = false;
    };
    page->Apply = [=](const QImage &p, double scale) {
        // The target is given for the whole picture. With a copy at scale 0.25, a target of 2000 x
        // 1000 becomes 500 x 250.
        const QSize target(scaled(width->Value(), scale, 1), scaled(height->Value(), scale, 1));
        return Resize(p, target, ResizeQuality(std::max(quality->currentIndex(), 0)));
    };
    return page;
}

PreviewPage *softShadowPage(QWidget *parent)
{
    auto *page = new PreviewPage("PageSoftShadow", "Soft Shadow", parent);
    auto *radius = page->AddSlider("ShadowRadius", "Softness (pixels):", 0, 100, 10);
    auto *dx = page->AddSlider("OffsetX", "Offset across (pixels):", -100, 100, 8);
    auto *dy = page->AddSlider("OffsetY", "Offset down (pixels):", -100, 100, 8);
    auto *intensity = page->AddSlider("Intensity", "Intensity (%):", 0, 100, 60);
    auto *shadow = page->AddColor("Shadow", "Shadow colour ...", Qt::black);
    auto *background = page->AddColor("ShadowBackground", "Background ...", Qt::white);
    page->Apply = [=](const QImage &p, double scale) {
        // The offsets are rounded directly because scaled() would lift negative ones to its
        // minimum of 0: -8 at scale 0.5 must stay a shadow to the left, at -4.
        return SoftShadow(p, scaled(radius->Value(), scale), int(std::lround(dx->Value() * scale)),
                          int(std::lround(dy->Value() * scale)), shadow->Color(), background->Color(),
                          int(intensity->Value()));
    };
    return page;
}

PreviewPage *cropPage(QWidget *parent)
{
    auto *page = new PreviewPage("PageCrop", "Cropping", parent);
    auto *left = page->AddSlider("CropLeft", "Left:", 0, 16383, 0);
    auto *top = page->AddSlider("CropTop", "Top:", 0, 16383, 0);
    auto *width = page->AddSlider("CropWidth", "Width:", 1, 16384, 1);
    auto *height = page->AddSlider("CropHeight", "Height:", 1, 16384, 1);
    // The rectangle in pixels of the whole picture. Apply and SourceMark both use it, so the mark
    // and the crop come from the same four numbers.
    auto rect = [=] {
        return QRect(int(left->Value()), int(top->Value()), int(width->Value()), int(height->Value()));
    };
    // The whole picture to begin with: OK without a change crops nothing.
    page->SetPicture = [=](const QImage &p) {
        // The ranges are fitted to the new picture before the values are set, so that its whole
        // rectangle lies within them.
        left->SetRange(0, p.width() - 1);
        top->SetRange(0, p.height() - 1);
        width->SetRange(1, p.width());
        height->SetRange(1, p.height());
        page->SetSourceMark(p.rect());
    };
    page->SourceMark = rect;
    page->SetSourceMark = [=](const QRect &r) {
        {
            // Four values change as one step: the page stays silent until all are set, then
            // announces a single rectangle and not three half-updated ones before it.
            const QSignalBlocker quiet(page);
            left->SetValue(r.left());
            top->SetValue(r.top());
            width->SetValue(r.width());
            height->SetValue(r.height());
        }
        emit page->Changed();
    };
    page->Apply = [=](const QImage &p, double scale) {
        const QRect r = rect();
        // Each number is rounded by itself, and left plus width may also reach past the picture's
        // edge; Crop trims the excess. In a picture 4000 wide, left 3000 with width 2000 leaves
        // 1000. Width and height keep at least one pixel.
        return Crop(p, QRect(scaled(r.left(), scale), scaled(r.top(), scale), scaled(r.width(), scale, 1),
                             scaled(r.height(), scale, 1)));
    };
    return page;
}

PreviewPage *otherEffectsPage(QWidget *parent)
{
    auto *page = new PreviewPage("PageOtherEffects", "Other Effects", parent);
    auto *op = page->AddCombo("Effect", "Effect:", {"Edges", "Emboss", "Noise", "Wave", "Vignette"});
    auto *amount = page->AddSlider("Amount", "Amount (%):", 0, 100, 50);
    page->Apply = [=](const QImage &p, double scale) {
        // The entries above must follow the order of OtherEffect, because the index is cast to it.
        // The scale is handed on whole, as OtherEffectOp itself decides which lengths depend on
        // it.
        return OtherEffectOp(p, OtherEffect(std::max(op->currentIndex(), 0)), int(amount->Value()), scale);
    };
    return page;
}

} // namespace

// Returns nullptr for an effect without a page here, so the result must be tested before use.
PreviewPage *CreateEffectPage(PreviewEffect effect, QWidget *parent)
{
    switch (effect) {
    case peUserFilt: return userFilterPage(parent);
    case peBumpMap: return bumpMapPage(parent);
    case peLens: return lensPage(parent);
    case peMorph: return morphPage(parent);
    case peRotate: return rotatePage(parent);
    case peResize: return resizePage(parent);
    case peSoftShadow: return softShadowPage(parent);
    case peCrop: return cropPage(parent);
    case peOtherEffects: return otherEffectsPage(parent);
    default: return nullptr;
    }
}
