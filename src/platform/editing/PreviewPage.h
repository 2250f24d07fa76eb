#pragma once
#include "platform/editing/PreviewsDialog.h"

#include <QImage>
#include <QRect>
#include <QWidget>
#include <functional>
#include <vector>

class QCheckBox;
class QComboBox;
class QGridLayout;
class ColorButton;
class SliderField;

// One page of the previews dialog: its controls in a grid, and what it does to a picture. Its
// caption is its window title, so a translation that changes it reaches the tab.
class PreviewPage : public QWidget {
    Q_OBJECT
    // The caption as language files name it.
    Q_PROPERTY(QString Caption READ windowTitle WRITE setWindowTitle)
public:
    PreviewPage(const QString &name, const QString &caption, QWidget *parent);

    // The adjustment with the controls' values on picture, which is scale times the size of the
    // picture the dialog edits (pixel numbers on the page count in that picture's pixels).
    std::function<QImage(const QImage &picture, double scale)> Apply;
    // Called once with the whole picture before the page is shown (sizes, histograms).
    std::function<void(const QImage &picture)> SetPicture;
    // A rectangle to outline on the source, in the whole picture's pixels, and the user's redrawn
    // one; only pages that choose a part of the picture have them.
    std::function<QRect()> SourceMark;
    std::function<void(const QRect &)> SetSourceMark;

    // Remembers what every control shows now, as the values the page starts with.
    void KeepStartValues();
    // Puts every control back to the values KeepStartValues() kept, without emitting Changed().
    void RestoreStartValues();
    // Called by RestoreStartValues() for what a page holds beside its controls.
    std::function<void()> ResetState;

    // Controls in rows: a caption and the control beside it. Their changes emit Changed().
    SliderField *AddSlider(const QString &role, const QString &caption, double minimum, double maximum,
                           double value, int decimals = 0);
    QComboBox *AddCombo(const QString &role, const QString &caption, const QStringList &items);
    QCheckBox *AddCheck(const QString &role, const QString &caption, bool checked);
    ColorButton *AddColor(const QString &role, const QString &caption, const QColor &color);
    // Any other control, spanning the grid's width.
    void AddRow(QWidget *widget);
    QGridLayout *Grid() const { return grid_; }
    // The first free row of Grid().
    int NextRow() const;

signals:
    void Changed();

private:
    QGridLayout *grid_;
    // Each control with the value it starts with.
    std::vector<std::function<void()>> restore_;
};

// The page of one effect, with its caption.
PreviewPage *CreateColorPage(PreviewEffect effect, QWidget *parent);
PreviewPage *CreateEffectPage(PreviewEffect effect, QWidget *parent);
