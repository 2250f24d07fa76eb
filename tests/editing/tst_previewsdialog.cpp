// The previews dialog on real widgets: its pages, previews that follow the controls, the full
// result, and its keys.
#include "lang/LangChanger.h"
#include "platform/editing/ImageAdjust.h"
#include "platform/editing/PreviewControls.h"
#include "platform/editing/PreviewPage.h"
#include "platform/editing/PreviewsDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QTabBar>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QTabWidget>
#include <QScreen>
#include <QStyleOptionSlider>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QToolButton>
#include <QtTest>

#include <algorithm>
#include <cmath>

namespace {

// The order matters: tabs appear in list order, so pagesAndTexts compares captions by position and
// translatedCaptionReachesItsTab expects peHSV at index 1. A page inserted before it shifts both.
const QList<PreviewEffect> kColour{peContrast, peHSV,         peHSL,        peRGB,    peEqualize, peFFT,
                                   peGamma,    peSharpen,     peAutoEnhance, peColorCurve, peLevels, peOtherColor};
const QList<PreviewEffect> kEffects{peUserFilt, peBumpMap,    peLens, peMorph,       peRotate,
                                    peResize,   peSoftShadow, peCrop, peOtherEffects};

// Red grows with x, green with y and blue stays at 128, so a picture that is shifted, turned or
// cropped wrongly no longer compares equal. Integer division keeps both ramps below 255: at width
// 80, x = 40 gives red 127 and the last column gives 251.
QImage picture(int w, int h)
{
    QImage img(w, h, QImage::Format_RGB888);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.setPixel(x, y, qRgb(x * 255 / w, y * 255 / h, 128));
    return img;
}

QStringList tabTexts(const QTabWidget *tabs)
{
    QStringList texts;
    for (int i = 0; i < tabs->count(); ++i)
        texts << tabs->tabText(i);
    return texts;
}

// Searches the whole subtree by object name. A missing widget returns null, and since most callers
// use the pointer at once, the warning is what names the culprit before the test goes down.
template <typename T>
T *child(QWidget *parent, const QString &name)
{
    T *w = parent->findChild<T *>(name);
    if (!w)
        qWarning() << "no" << name;
    return w;
}

// What every control of a page shows, in one list: two states of a page compare equal exactly
// when the user would see the same page.
QStringList pageState(QWidget *page)
{
    // Two states are compared by position, which works because findChildren walks an unchanged
    // widget tree in the same order each time. Labels, containers and the editors inside number
    // fields match no branch and add nothing.
    QStringList state;
    for (auto *w : page->findChildren<QWidget *>()) {
        const QString name = w->objectName() + "=";
        if (auto *slider = qobject_cast<QSlider *>(w))
            state << name + QString::number(slider->value());
        else if (auto *field = qobject_cast<QAbstractSpinBox *>(w))
            state << name + field->text();
        else if (auto *combo = qobject_cast<QComboBox *>(w))
            state << name + QString::number(combo->currentIndex());
        else if (auto *box = qobject_cast<QCheckBox *>(w))
            state << name + (box->isChecked() ? "on" : "off");
        else if (auto *colour = qobject_cast<ColorButton *>(w))
            state << name + colour->Color().name();
        else if (auto *curve = qobject_cast<CurveEditor *>(w)) {
            // One entry per point, so adding or removing a point changes the length of the list
            // even if the remaining points stay put.
            for (QPoint p : curve->Points())
                state << name + QString("%1,%2").arg(p.x()).arg(p.y());
        }
    }
    return state;
}

// Changes every control of a page the way a user could.
void changeEveryControl(QWidget *page)
{
    // Ten steps up, or ten down when the field already stands at its maximum, where going up would
    // be clamped to no change. A field at 95 of 100 with step 1 ends at 100, one at 100 ends at
    // 90.
    for (auto *field : page->findChildren<QDoubleSpinBox *>())
        field->setValue(field->value() + (field->value() < field->maximum() ? 10 : -10) * field->singleStep());
    for (auto *field : page->findChildren<QSpinBox *>())
        field->setValue(field->value() + 3);
    // Moves to the next entry and wraps from the last to the first. The count is the divisor, so a
    // combo on a page must have at least one entry; with exactly one it stays where it is.
    for (auto *combo : page->findChildren<QComboBox *>())
        combo->setCurrentIndex((combo->currentIndex() + 1) % combo->count());
    for (auto *box : page->findChildren<QCheckBox *>())
        box->toggle();
    for (auto *colour : page->findChildren<ColorButton *>())
        colour->SetColor(QColor(12, 200, 34));
    // A bent curve on the channel the combo now shows, and one on the combined channel.
    for (auto *curve : page->findChildren<CurveEditor *>()) {
        // This has to come after the combo loop above. A channel combo that stood at 0 is at 1 by
        // now, so this curve goes to channel 1 and the next one to channel 0, and a reset that
        // forgets either channel is noticed.
        curve->SetPoints({{0, 0}, {128, 200}, {255, 255}});
        if (auto *channel = page->findChild<QComboBox *>("ComboBoxCurveChannel")) {
            channel->setCurrentIndex(0);
            curve->SetPoints({{0, 40}, {255, 255}});
        }
    }
}

} // namespace

// Qt Test runs the private slots in the order they are declared. A slot ending in _data is not a
// test itself but fills the table for the slot of the same name, which then runs once per row.
// Each test builds its own dialog, so none depends on what another one left behind.
class TestPreviewsDialog : public QObject {
    Q_OBJECT
private slots:
    void pagesAndTexts();
    void resultFollowsTheControlsAtOnce();
    void everyPageShowsAResult();
    void largePicturesPreviewAReducedCopy();
    void cropRectangleDraggedOnTheSource();
    void resizeKeepsTheAspect();
    void curveDrawnWithTheMouse();
    void keys_data();
    void keys();
    void translatedCaptionReachesItsTab();
    void slidersSitAtTheirNumbers();
    void aPageLeftReturnsToItsStartValues();
    void okAppliesThePageShownAndNothingElse();
    void everyTabFits_data();
    void everyTabFits();
};

void TestPreviewsDialog::pagesAndTexts()
{
    const QImage src = picture(80, 60);
    TFormPreviews colour(src, kColour, true);
    QCOMPARE(colour.windowTitle(), "Previews");
    QCOMPARE(tabTexts(colour.PageControl1),
             (QStringList{"Contrast", "HSV", "HSL", "RGB", "Equalization", "FFT", "Gamma Correction", "Sharpen",
                          "Auto-Enhance", "Color Curve", "Levels", "Other Color"}));
    QCOMPARE(colour.LabelSource->text(), "Source:");
    QCOMPARE(colour.LabelResult->text(), "Result:");
    QCOMPARE(colour.ButtonOK->text(), "OK");
    QCOMPARE(colour.ButtonCancel->text(), "Cancel");
    QVERIFY(colour.windowFlags() & Qt::WindowMaximizeButtonHint);
    QVERIFY(colour.isSizeGripEnabled());

    TFormPreviews effects(src, kEffects, true);
    QCOMPARE(tabTexts(effects.PageControl1),
             (QStringList{"User filter", "Bump map", "Lens", "Morph filters", "Rotate", "Resize", "Soft Shadow",
                          "Cropping", "Other Effects"}));

    // Every control carries a name of its own within its dialog, so a translation can find it.
    for (QDialog *d : {static_cast<QDialog *>(&colour), static_cast<QDialog *>(&effects)}) {
        QSet<QString> names;
        for (QWidget *w : d->findChildren<QWidget *>()) {
            // Only widgets that show a text or hold a value need a name here; frames, pages and
            // other containers are passed over.
            if (!(qobject_cast<QLabel *>(w) || qobject_cast<QAbstractButton *>(w) || qobject_cast<QAbstractSlider *>(w)
                  || qobject_cast<QAbstractSpinBox *>(w) || qobject_cast<QComboBox *>(w)))
                continue;
            // Helpers that Qt creates for itself are left out: widgets it names with a qt_ prefix,
            // and the children of a tab bar, such as its scroll buttons.
            if (w->objectName().startsWith("qt_") || qobject_cast<QTabBar *>(w->parentWidget()))
                continue;
            QVERIFY2(!w->objectName().isEmpty(), qPrintable(w->metaObject()->className()));
            // The set is filled only after this check, so the second widget with a given name is
            // the one reported. It starts empty for each dialog, because the colour and effect
            // dialogs may share names.
            QVERIFY2(!names.contains(w->objectName()), qPrintable(w->objectName()));
            names << w->objectName();
        }
    }
}

void TestPreviewsDialog::resultFollowsTheControlsAtOnce()
{
    // At 80 by 60 the picture is well under the 640 pixel preview limit, so the preview is
    // computed from the full source and can be compared pixel for pixel with ImageAdjust run on
    // src.
    const QImage src = picture(80, 60);
    TFormPreviews dialog(src, kColour, true);
    QCOMPARE(dialog.ImageResult->Picture(), src); // contrast 0 changes nothing
    auto *slider = child<QSlider>(&dialog, "TrackBarContrast");
    QVERIFY(slider);
    slider->setValue(80);
    // No event loop in between: the preview has followed.
    QCOMPARE(dialog.ImageResult->Picture(), ImageAdjust::Contrast(src, 80, 0));
    QCOMPARE(child<QDoubleSpinBox>(&dialog, "EditContrast")->value(), 80.0);
    // The number field drives the slider and the preview as well.
    child<QDoubleSpinBox>(&dialog, "EditContrast")->setValue(-40);
    QCOMPARE(slider->value(), -40);
    QCOMPARE(dialog.ImageResult->Picture(), ImageAdjust::Contrast(src, -40, 0));
    QCOMPARE(dialog.Result(), ImageAdjust::Contrast(src, -40, 0));

    // Another page shows its own adjustment; the source is never touched.
    dialog.PageControl1->setCurrentWidget(dialog.Page(peGamma));
    child<QDoubleSpinBox>(dialog.Page(peGamma), "EditGamma")->setValue(2.0);
    child<QCheckBox>(dialog.Page(peGamma), "CheckBoxBlue")->setChecked(false);
    // The three flags are the colour channels with blue last, so only that one is off, matching
    // the box cleared above.
    QCOMPARE(dialog.ImageResult->Picture(), ImageAdjust::Gamma(src, 2.0, true, true, false));
    QCOMPARE(dialog.ImageSource->Picture(), src);
}

void TestPreviewsDialog::everyPageShowsAResult()
{
    const QImage src = picture(90, 50);
    for (const auto &pages : {kColour, kEffects}) {
        TFormPreviews dialog(src, pages, true);
        for (int i = 0; i < dialog.PageControl1->count(); ++i) {
            dialog.PageControl1->setCurrentIndex(i);
            // Move the page's first slider a little, as a user would.
            if (auto *slider = dialog.PageControl1->widget(i)->findChild<QSlider *>())
                slider->setValue(slider->value() + std::max(1, (slider->maximum() - slider->minimum()) / 20));
            // This only asks that each page yields a picture at all, for the preview and for OK
            // alike. Exact pixels are compared in the tests for single pages, such as contrast,
            // gamma and cropping.
            QVERIFY2(!dialog.ImageResult->Picture().isNull(), qPrintable(dialog.PageControl1->tabText(i)));
            QVERIFY(!dialog.Result().isNull());
        }
    }
}

void TestPreviewsDialog::largePicturesPreviewAReducedCopy()
{
    // The long side of 1920 is three times the 640 limit, so the preview works on a copy of 640 by
    // 360. The numbers below follow from that factor of three.
    const QImage src = picture(1920, 1080);
    TFormPreviews dialog(src, kEffects, true);
    dialog.PageControl1->setCurrentWidget(dialog.Page(peRotate));
    child<QDoubleSpinBox>(&dialog, "EditAngle")->setValue(90);
    const QImage preview = dialog.ImageResult->Picture();
    QVERIFY(preview.width() <= 640 && preview.height() <= 640);
    // The turned preview is 360 by 640, and 360 * 16 = 640 * 9 = 5760. Cross-multiplying compares
    // the proportions without any division or rounding.
    QCOMPARE(preview.width() * 16, preview.height() * 9);
    // OK applies to the whole picture: a quarter turn swaps its sides.
    QCOMPARE(dialog.Result().size(), QSize(1080, 1920));

    // Sizes count in the whole picture's pixels; the preview scales them down.
    dialog.PageControl1->setCurrentWidget(dialog.Page(peSoftShadow));
    // The page's start values add a softness of 10 on both sides and an offset of 8, so the result
    // is 1948 by 1108.
    QCOMPARE(dialog.Result().size(), QSize(1920 + 20 + 8, 1080 + 20 + 8));
    const QImage shadowPreview = dialog.ImageResult->Picture();
    // 10 / 3 rounds to 3 and 8 / 3 rounds to 3, which gives 640 + 6 + 3 = 649. Unscaled sizes
    // would give 668 and make the shadow look three times too large in the preview.
    QCOMPARE(shadowPreview.width(), 640 + 2 * 3 + 3); // softness and offset in thirds, rounded
}

void TestPreviewsDialog::cropRectangleDraggedOnTheSource()
{
    const QImage src = picture(400, 300);
    TFormPreviews dialog(src, kEffects, true);
    dialog.resize(820, 680);
    dialog.PageControl1->setCurrentWidget(dialog.Page(peCrop));
    // The whole picture to begin with.
    QCOMPARE(dialog.Result().size(), src.size());
    QCOMPARE(dialog.ImageSource->Mark(), QRectF(0, 0, 400, 300));

    child<QDoubleSpinBox>(&dialog, "EditCropLeft")->setValue(50);
    child<QDoubleSpinBox>(&dialog, "EditCropWidth")->setValue(120);
    child<QDoubleSpinBox>(&dialog, "EditCropHeight")->setValue(80);
    // The top was never set and is still 0. The mark on the source pane must describe the same
    // rectangle, counted in picture pixels.
    QCOMPARE(dialog.Result(), src.copy(50, 0, 120, 80));
    QCOMPARE(dialog.ImageSource->Mark(), QRectF(50, 0, 120, 80));

    // Dragging over the source picks a new rectangle.
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    PreviewPane *pane = dialog.ImageSource;
    // Repeats the pane's own mapping: the picture is scaled to fit and centred, with empty bands
    // on the longer side. In a pane of 400 by 400, s is 1 and the origin is (0, 50), so picture
    // point (100, 100) lies at (100, 150). If the pane ever places its picture differently, this
    // must change with it.
    const double s = std::min(pane->width() / 400.0, pane->height() / 300.0);
    const QPointF origin((pane->width() - 400 * s) / 2, (pane->height() - 300 * s) / 2);
    const QPoint from = (origin + QPointF(100 * s, 100 * s)).toPoint();
    const QPoint to = (origin + QPointF(300 * s, 250 * s)).toPoint();
    QTest::mousePress(pane, Qt::LeftButton, {}, from);
    // Built by hand so that it describes a drag: no button changes during the move, but the left
    // one is reported as held.
    QMouseEvent move(QEvent::MouseMove, QPointF(to), pane->mapToGlobal(QPointF(to)), Qt::NoButton, Qt::LeftButton, {});
    QApplication::sendEvent(pane, &move);
    QTest::mouseRelease(pane, Qt::LeftButton, {}, to);
    const QSize cropped = dialog.Result().size();
    // Dragging from (100, 100) to (300, 250) should give 200 by 150. Both ends are rounded to
    // whole widget pixels, and at s = 0.5 half a widget pixel is one picture pixel, so each side
    // can be off by about two.
    QVERIFY2(std::abs(cropped.width() - 200) <= 3 && std::abs(cropped.height() - 150) <= 3,
             qPrintable(QString("%1x%2").arg(cropped.width()).arg(cropped.height())));
}

void TestPreviewsDialog::resizeKeepsTheAspect()
{
    TFormPreviews dialog(picture(400, 300), kEffects, true);
    dialog.PageControl1->setCurrentWidget(dialog.Page(peResize));
    auto *width = child<QDoubleSpinBox>(&dialog, "EditResizeWidth");
    auto *height = child<QDoubleSpinBox>(&dialog, "EditResizeHeight");
    QCOMPARE(width->value(), 400.0);
    QCOMPARE(height->value(), 300.0);
    // The height follows from the 4:3 start size: 200 * 300 / 400 = 150.
    width->setValue(200);
    QCOMPARE(height->value(), 150.0);
    QCOMPARE(dialog.Result().size(), QSize(200, 150));
    // With the box cleared the sides are independent, so a height of 500 must leave the width at
    // 200.
    child<QCheckBox>(&dialog, "CheckBoxKeepAspect")->setChecked(false);
    height->setValue(500);
    QCOMPARE(width->value(), 200.0);
    QCOMPARE(dialog.Result().size(), QSize(200, 500));
}

void TestPreviewsDialog::curveDrawnWithTheMouse()
{
    const QImage src = picture(80, 60);
    TFormPreviews dialog(src, kColour, true);
    dialog.PageControl1->setCurrentWidget(dialog.Page(peColorCurve));
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    auto *editor = child<CurveEditor>(&dialog, "CurveEditor1");
    const int side = std::min(editor->width(), editor->height()) - 8;
    // An untouched curve is the straight diagonal and passes through the centre, so a press there
    // lands on the line and adds a third point between the two ends.
    const QPoint middle(editor->width() / 2, editor->height() / 2);
    // Lifting the middle of the curve brightens the picture; the ends stay where they are.
    QTest::mousePress(editor, Qt::LeftButton, {}, middle);
    QMouseEvent move(QEvent::MouseMove, QPointF(middle - QPoint(0, side / 4)), editor->mapToGlobal(QPointF(middle)),
                     Qt::NoButton, Qt::LeftButton, {});
    QApplication::sendEvent(editor, &move);
    QTest::mouseRelease(editor, Qt::LeftButton, {}, middle - QPoint(0, side / 4));
    QCOMPARE(editor->Points().size(), size_t(3));
    const QRgb before = src.pixel(40, 30), after = dialog.ImageResult->Picture().pixel(40, 30);
    // Green at (40, 30) starts at 30 * 255 / 60 = 127. Lifting the point by a quarter of the
    // square raises the curve there by roughly 64 levels, so a gain of 30 leaves ample room for
    // rounding and for the shape of the curve.
    QVERIFY(qGreen(after) > qGreen(before) + 30);
    // A move with no press pending changes nothing; the right button takes the point away again.
    QApplication::sendEvent(editor, &move);
    // The event sent just before is the drag's own, reused after the release, and it still reports
    // the left button as held. The editor therefore has to go by the press it remembers, not by
    // the buttons in the event. A stray change there would move the point away from where this
    // click looks for it.
    QTest::mouseClick(editor, Qt::RightButton, {}, middle - QPoint(0, side / 4));
    QCOMPARE(editor->Points().size(), size_t(2));
    QCOMPARE(dialog.ImageResult->Picture(), src);
}

void TestPreviewsDialog::keys_data()
{
    QTest::addColumn<QString>("focus");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("result");
    QTest::newRow("Enter on a slider presses OK") << "TrackBarContrast" << int(Qt::Key_Return) << int(QDialog::Accepted);
    // Key_Enter is the key on the number pad and Key_Return the main one; both have to work.
    QTest::newRow("Enter on a number field presses OK") << "EditBrightness" << int(Qt::Key_Enter) << int(QDialog::Accepted);
    QTest::newRow("Enter on Cancel presses Cancel") << "ButtonCancel" << int(Qt::Key_Return) << int(QDialog::Rejected);
    QTest::newRow("Enter on OK") << "ButtonOK" << int(Qt::Key_Return) << int(QDialog::Accepted);
    QTest::newRow("Esc cancels") << "TrackBarContrast" << int(Qt::Key_Escape) << int(QDialog::Rejected);
}

void TestPreviewsDialog::keys()
{
    QFETCH(QString, focus);
    QFETCH(int, key);
    QFETCH(int, result);
    TFormPreviews dialog(picture(60, 40), kColour, true);
    // A fresh dialog already has the result 0, which equals Rejected. Starting from -1 makes the
    // Cancel and Esc rows pass only if the key really ended the dialog.
    dialog.setResult(-1);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    dialog.activateWindow();
    auto *target = child<QWidget>(&dialog, focus);
    QVERIFY(target);
    target->setFocus();
    // The Cancel button had the focus once; the default must come back to OK when it leaves.
    if (focus != "ButtonCancel") {
        // A button in a dialog can take over as the default while it has the focus, which is why
        // the focus goes through Cancel and back before the key is pressed.
        dialog.ButtonCancel->setFocus();
        target->setFocus();
    }
    // The focus counts only once the window is active, and activation may arrive later through the
    // event loop, so this polls instead of checking once.
    QTRY_VERIFY(target->hasFocus());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key(key));
    QCOMPARE(dialog.result(), result);
    QVERIFY(!dialog.isVisible());
}

void TestPreviewsDialog::translatedCaptionReachesItsTab()
{
    TFormPreviews dialog(picture(60, 40), kColour, true);
    // A page's window title is its caption. Setting it after construction must reach the tab,
    // because translation happens on a finished dialog.
    dialog.Page(peHSV)->setWindowTitle("Tönung");
    QCOMPARE(dialog.PageControl1->tabText(1), "Tönung");
}

void TestPreviewsDialog::slidersSitAtTheirNumbers()
{
    for (const auto &pages : {kColour, kEffects}) {
        TFormPreviews dialog(picture(400, 300), pages, true);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        for (int i = 0; i < dialog.PageControl1->count(); ++i) {
            dialog.PageControl1->setCurrentIndex(i);
            QWidget *page = dialog.PageControl1->widget(i);
            // Lets the pending layout of the newly shown page finish; the handle's position below
            // is computed from the slider's real size.
            QApplication::processEvents();
            for (auto *slider : page->findChildren<QSlider *>()) {
                // Slider and field are paired by name alone: TrackBarContrast leaves Contrast,
                // which leads to EditContrast. A new slider needs a field that follows the same
                // pattern.
                const QString role = slider->objectName().mid(QString("TrackBar").size());
                auto *field = page->findChild<QDoubleSpinBox *>("Edit" + role);
                QVERIFY2(field, qPrintable(role));
                // The slider counts steps of the number's last decimal.
                const double step = std::pow(10.0, -field->decimals());
                const QString where = dialog.PageControl1->tabText(i) + " / " + role;
                // With two decimals a slider at 150 stands for 1.50. Half a step of tolerance
                // absorbs floating point error but still catches a slider that is one position
                // off.
                QVERIFY2(std::abs(slider->value() * step - field->value()) < step / 2,
                         qPrintable(where + QString(": slider %1, number %2").arg(slider->value()).arg(field->value())));

                // A click on the track beside the handle moves the number by one page step from
                // the value shown (towards the end that has room).
                const double shown = field->value();
                const bool up = slider->value() < slider->maximum();
                // The slider's own method for filling this option is protected, so the fields that
                // decide where the style draws the handle are copied by hand.
                QStyleOptionSlider option;
                option.initFrom(slider);
                option.orientation = slider->orientation();
                option.minimum = slider->minimum();
                option.maximum = slider->maximum();
                option.sliderPosition = option.sliderValue = slider->value();
                option.pageStep = slider->pageStep();
                const QRect handle =
                    slider->style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, slider);
                // Halfway between the handle and the end of the track. With the handle's right
                // edge at 60 in a slider 200 wide, the click lands at 130. This takes the sliders
                // to be horizontal with larger values to the right.
                const QPoint at(up ? (handle.right() + slider->width()) / 2 : handle.left() / 2, handle.center().y());
                QVERIFY2(up ? at.x() > handle.right() : at.x() < handle.left(), qPrintable(where));
                QTest::mousePress(slider, Qt::LeftButton, {}, at);
                QTest::mouseRelease(slider, Qt::LeftButton, {}, at);
                // The page step counts slider positions, so it is multiplied by the step, and the
                // field's range cuts it off: from 95 with a page step of 10 and a maximum of 100,
                // the click gives 100.
                const double expected = std::clamp(shown + (up ? 1 : -1) * slider->pageStep() * step, field->minimum(),
                                                   field->maximum());
                // With a page step of 0 the expected number would equal the old one, and a click
                // that does nothing would pass the next check.
                QVERIFY2(slider->pageStep() >= 1, qPrintable(where));
                QVERIFY2(std::abs(field->value() - expected) < step / 2,
                         qPrintable(where + QString(": %1 became %2, not %3").arg(shown).arg(field->value()).arg(expected)));
                QVERIFY2(std::abs(slider->value() * step - field->value()) < step / 2, qPrintable(where));
            }
        }
    }
}

void TestPreviewsDialog::aPageLeftReturnsToItsStartValues()
{
    for (const auto &pages : {kColour, kEffects}) {
        TFormPreviews dialog(picture(120, 90), pages, true);
        for (int i = 0; i < dialog.PageControl1->count(); ++i) {
            QWidget *page = dialog.PageControl1->widget(i);
            const QString tab = dialog.PageControl1->tabText(i);
            dialog.PageControl1->setCurrentIndex(i);
            const QStringList start = pageState(page);
            const QImage startResult = dialog.Result();
            changeEveryControl(page);
            // Guards the test itself: if nothing had changed, the comparison after coming back
            // would prove nothing.
            QVERIFY2(pageState(page) != start, qPrintable(tab));
            // Away and back: the page shows what it showed when the dialog opened, and does it.
            dialog.PageControl1->setCurrentIndex((i + 1) % dialog.PageControl1->count());
            // The neighbour was chosen modulo the page count, so the last page goes to the first
            // and back. With a single page the dialog would never leave it and nothing would be
            // reset.
            dialog.PageControl1->setCurrentIndex(i);
            QCOMPARE(pageState(page), start);
            QVERIFY2(dialog.Result() == startResult, qPrintable(tab));
            // Runs the page's own adjustment on the source pane's picture, so a preview left over
            // from the changed controls is caught even when the controls themselves have been
            // reset. The effect is read back from the number each page keeps in its "effect"
            // property.
            QVERIFY2(dialog.ImageResult->Picture() == dialog.Page(PreviewEffect(page->property("effect").toInt()))
                                                          ->Apply(dialog.ImageSource->Picture(), 1.0),
                     qPrintable(tab));
        }
    }
}

void TestPreviewsDialog::okAppliesThePageShownAndNothingElse()
{
    // Contrast set, then a look at HSV: HSV is what OK applies, and Contrast no longer claims a
    // setting that would be thrown away.
    const QImage src = picture(80, 60);
    TFormPreviews dialog(src, kColour, true);
    child<QDoubleSpinBox>(&dialog, "EditContrast")->setValue(50);
    QCOMPARE(dialog.Result(), ImageAdjust::Contrast(src, 50, 0));
    dialog.PageControl1->setCurrentWidget(dialog.Page(peHSV));
    // HSV at its start values changes nothing, so the source itself comes back; a trace of the
    // contrast of 50 would show here.
    QCOMPARE(dialog.Result(), src);
    QCOMPARE(child<QDoubleSpinBox>(&dialog, "EditContrast")->value(), 0.0);
    QCOMPARE(child<QSlider>(&dialog, "TrackBarContrast")->value(), 0);
    dialog.PageControl1->setCurrentWidget(dialog.Page(peContrast));
    // Going back must not revive the 50 either: both the preview and the result start from the
    // plain source again.
    QCOMPARE(dialog.ImageResult->Picture(), src);
    QCOMPARE(dialog.Result(), src);
}

void TestPreviewsDialog::everyTabFits_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QList<PreviewEffect>>("pages");
    for (const QString &language : {QString("English"), QString("Russian")}) {
        QTest::addRow("%s, colour pages", qPrintable(language)) << language << kColour;
        QTest::addRow("%s, effect pages", qPrintable(language)) << language << kEffects;
    }
}

void TestPreviewsDialog::everyTabFits()
{
    QFETCH(QString, language);
    QFETCH(QList<PreviewEffect>, pages);
    TFormPreviews dialog(picture(120, 90), pages, true);
    // Declared before the changer and so destroyed after it: the copied file stays in place for as
    // long as the changer exists.
    QTemporaryDir folder;
    TLangChanger changer;
    if (language != "English") {
        // A copy: the engine may write to the file it reads.
        const QString copy = folder.filePath(language + ".lng");
        QVERIFY(QFile::copy(QString(TESSARINE_SOURCE_DIR) + "/resources/lang/" + language + ".lng", copy));
        changer.SetLangFile(copy);
        changer.TranslateForm(&dialog);
        // The first tab is Contrast or User filter depending on the page list. If either English
        // caption is still there, the translation did not take hold and the widths below would be
        // measured on the wrong texts.
        QVERIFY(dialog.PageControl1->tabText(0) != "Contrast" && dialog.PageControl1->tabText(0) != "User filter");
    }
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QApplication::processEvents();
    const QTabBar *bar = dialog.PageControl1->tabBar();
    const int last = bar->count() - 1;
    // A rectangle's right edge is its last pixel, so in a bar 800 wide a tab ending at 799 just
    // fits. The left edge of the first tab drops below 0 when the bar has been scrolled.
    QVERIFY2(bar->tabRect(0).left() >= 0 && bar->tabRect(last).right() < bar->width(),
             qPrintable(QString("tabs end at %1 in a bar of %2, window %3 wide")
                            .arg(bar->tabRect(last).right())
                            .arg(bar->width())
                            .arg(dialog.width())));
    // No scroll arrows in the way.
    for (const QWidget *arrow : bar->findChildren<QToolButton *>())
        QVERIFY(!arrow->isVisible());
    // The frame counts too, since the window's borders also have to fit into the space the screen
    // leaves free.
    QVERIFY(dialog.frameGeometry().width() <= dialog.screen()->availableGeometry().width());
}

int main(int argc, char *argv[])
{
    // A screen as wide as a common monitor (wider than the suite's own and the platform's), so the
    // dialog is sized by its tabs rather than held back by the screen.
    QTemporaryFile screens(QDir::tempPath() + "/tessarine-screens-XXXXXX.json");
    // Applies only to the offscreen platform; on others, or if the file cannot be created, the
    // tests run on the screen they find.
    if (qEnvironmentVariable("QT_QPA_PLATFORM").startsWith("offscreen") && screens.open()) {
        screens.write(R"({"screens": [{"name": "wide", "x": 0, "y": 0, "width": 1920, "height": 1080,)"
                      R"( "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})");
        // The file stays open, so without the flush the text could still sit in the buffer and the
        // platform would read an empty file.
        screens.flush();
        // This has to happen before the application object is made, because its constructor picks
        // the platform and reads the screens. That is why the test has a main of its own instead
        // of the usual macro.
        qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + screens.fileName().toLocal8Bit());
    }
    QApplication app(argc, argv);
    TestPreviewsDialog test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_previewsdialog.moc"
