#pragma once
#include "platform/editing/PreviewsDialog.h"
#include "platform/editing/UndoStore.h"

#include <QDialog>
#include <functional>

class QAction;
class QMenu;
class QMenuBar;
class QPushButton;
class ImageView;

// The Edit window: flips, colour adjustments, effects and equalization on its own copy of a
// picture, with an undo store of up to six copies. Shown modally; exec() returns Accepted only
// when the user leaves through "Save". Created for one snapshot and destroyed after it.
class TFormEdit : public QDialog {
    Q_OBJECT
public:
    explicit TFormEdit(QWidget *owner = nullptr);
    ~TFormEdit() override;

    ImageView *ImageEnView1 = nullptr;
    QWidget *Panel1 = nullptr;
    QPushButton *ButtonSave = nullptr;
    QMenuBar *MainMenu1 = nullptr;
    QMenu *FlipRotate1 = nullptr;
    QAction *Vertical1 = nullptr;
    QAction *Horizontal1 = nullptr;
    QAction *N1 = nullptr;
    QAction *ColorAdjust1 = nullptr;
    QAction *N2 = nullptr;
    QAction *Effects1 = nullptr;
    QAction *N3 = nullptr;
    QAction *AutoEqualize1 = nullptr;
    QAction *N4 = nullptr;
    QAction *Undo1 = nullptr;

    // The undo store of the view's picture.
    UndoStore Undo;

    // Called with each window this one opens, before it is shown (the owner's translation).
    std::function<void(QWidget *)> TranslateWindow;

    // Hands in the picture to edit; the window works on a copy of its own.
    void Assign(const QImage &picture);
    const QImage &Picture() const;

    void Vertical1Click();
    void Horizontal1Click();
    void ColorAdjust1Click();
    void Effects1Click();
    void AutoEqualize1Click();
    void Undo1Click();

    // The pages each previews command offers, in order.
    static const QList<PreviewEffect> ColorPages;
    static const QList<PreviewEffect> EffectPages;

signals:
    // A command changed the picture; sent before the command returns.
    void PictureEdited();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void buildMenu();
    void doPreviews(const QList<PreviewEffect> &pages);
    void pictureChanged();
    // Changes the picture in place under the busy cursor and shows the result.
    void edit(const std::function<void(QImage &)> &change);
};

// The Edit window while it exists.
extern TFormEdit *FormEdit;
