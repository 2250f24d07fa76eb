#pragma once
#include <QDialog>
#include <QImage>
#include <QList>
#include <QPointer>

class QLabel;
class QPushButton;
class QTabWidget;
class PreviewPage;
class PreviewPane;

// The adjustments and effects the previews dialog offers, one page each.
enum PreviewEffect {
    peContrast, peHSV, peHSL, peRGB, peEqualize, peFFT, peGamma, peSharpen, peAutoEnhance, peColorCurve,
    peLevels, peOtherColor,
    peUserFilt, peBumpMap, peLens, peMorph, peRotate, peResize, peSoftShadow, peCrop, peOtherEffects
};

// The modal "Previews" window (named like the program's windows, so language files reach it as
// "FormPreviews"): one page of controls per adjustment, the picture under "Source:"
// and the adjustment of the page shown under "Result:", following every change of a control at
// once. Previews work on a reduced copy; Result() applies the page to the whole picture. A page
// the user leaves takes its start values again, so the page shown is the only one holding
// settings, and they are what OK applies. The window is widened when first shown until its whole
// tab row fits (as far as the screen allows). The dialog never changes the picture it was given.
// UI thread only.
class TFormPreviews : public QDialog {
    Q_OBJECT
public:
    // sizeable: a border the user can drag and a maximize box.
    TFormPreviews(const QImage &picture, const QList<PreviewEffect> &pages, bool sizeable, QWidget *parent = nullptr);

    QTabWidget *PageControl1 = nullptr;
    QLabel *LabelSource = nullptr;
    PreviewPane *ImageSource = nullptr;
    QLabel *LabelResult = nullptr;
    PreviewPane *ImageResult = nullptr;
    QPushButton *ButtonOK = nullptr;
    QPushButton *ButtonCancel = nullptr;

    // The page shown and the adjustment it makes.
    PreviewPage *CurrentPage() const;
    PreviewPage *Page(PreviewEffect effect) const;
    // The whole picture with the shown page's adjustment: what OK applies.
    QImage Result() const;
    // Recomputes the "Result:" preview; changes of the controls call it themselves.
    void RefreshResult();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void showSourceMark();
    QSize screenRoom() const;
    void fitTabs();

    QImage picture_;
    QImage reduced_;
    double scale_ = 1.0;
    QList<PreviewEffect> effects_;
    QPointer<PreviewPage> shown_;
    bool fitted_ = false;
};
