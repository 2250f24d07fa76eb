/*
 * Edits one picture that lives in the view's bitmap. The editing commands store a copy in Undo
 * first and then change the bitmap through edit, which refreshes the view and emits PictureEdited.
 * The previews commands put a dialog in between and replace the bitmap only when it is accepted.
 * The caller hands the picture in with Assign before showing the window and reads Picture after
 * exec; leaving without Save does not roll the bitmap back, so the result code decides whether to
 * use it.
 */
#include "snapshot/EditWindow.h"

#include "platform/controls/BusyCursor.h"
#include "platform/controls/DialogKeys.h"
#include "platform/editing/ImageAdjust.h"
#include "platform/editing/ImageProc.h"
#include "platform/editing/ImageView.h"

#include <QGuiApplication>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QVBoxLayout>

TFormEdit *FormEdit = nullptr;

namespace {

// The client size leaves out the menu bar, whose height the constructor adds to it.
constexpr int kClientWidth = 764;
constexpr int kClientHeight = 539;
// The 29 pixel button starts at (48 - 29) / 2 = 9 in the panel, which leaves 10 pixels below it.
constexpr int kPanelHeight = 48;
constexpr int kUndoLimit = 6;

} // namespace

const QList<PreviewEffect> TFormEdit::ColorPages{peContrast, peHSV,      peHSL,         peRGB,
                                                 peEqualize, peFFT,      peGamma,       peSharpen,
                                                 peAutoEnhance, peColorCurve, peLevels, peOtherColor};
const QList<PreviewEffect> TFormEdit::EffectPages{peUserFilt, peBumpMap,    peLens, peMorph,       peRotate,
                                                  peResize,   peSoftShadow, peCrop, peOtherEffects};

TFormEdit::TFormEdit(QWidget *owner) : QDialog(owner)
{
    FormEdit = this;
    setObjectName("FormEdit");
    setWindowTitle("Editing");
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint
                   | Qt::WindowCloseButtonHint);
    QFont font("Arial");
    font.setPixelSize(14);
    setFont(font);

    ImageEnView1 = new ImageView(this);
    ImageEnView1->setObjectName("ImageEnView1");
    ImageEnView1->SetMouseScroll(true);

    Panel1 = new QWidget(this);
    Panel1->setObjectName("Panel1");
    Panel1->setFixedHeight(kPanelHeight);
    ButtonSave = new QPushButton("Save", Panel1);
    ButtonSave->setObjectName("ButtonSave");
    // The panel's height never changes, so a fixed place keeps the button at its left and
    // bottom edges.
    ButtonSave->setGeometry(8, (kPanelHeight - 29) / 2, 92, 29);
    connect(ButtonSave, &QPushButton::clicked, this, &QDialog::accept);

    // The menu bar has to exist before the layout takes it and before resize asks for its height.
    buildMenu();
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->setMenuBar(MainMenu1);
    // The stretch of 1 gives the view all the spare height, since the panel is fixed.
    column->addWidget(ImageEnView1, 1);
    column->addWidget(Panel1);

    // No cancel button: Esc abandons the edits as the close box does.
    UseDialogKeys(this, ButtonSave);
    resize(kClientWidth, kClientHeight + MainMenu1->sizeHint().height());
    // Centring uses the window's own size, so it comes after resize.
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());

    Undo.SetUndoLimit(kUndoLimit);
}

TFormEdit::~TFormEdit()
{
    // The pointer is cleared only if it still names this window; a window created later has put
    // itself there and must stay.
    if (FormEdit == this)
        FormEdit = nullptr;
}

void TFormEdit::buildMenu()
{
    MainMenu1 = new QMenuBar(this);
    MainMenu1->setObjectName("MainMenu1");
    // Stores the new action in the member passed by reference. A null handler gives an entry that
    // triggers nothing, which is what the dividers need.
    auto item = [this](QAction *&action, const char *name, const char *caption, void (TFormEdit::*handler)()) {
        action = MainMenu1->addAction(caption);
        action->setObjectName(name);
        if (handler)
            connect(action, &QAction::triggered, this, handler);
    };
    // The dividers do nothing; disabled, the bar neither highlights nor steps onto them.
    auto divider = [&](QAction *&action, const char *name) {
        item(action, name, "|", nullptr);
        action->setEnabled(false);
    };

    FlipRotate1 = MainMenu1->addMenu("Flip");
    FlipRotate1->setObjectName("FlipRotate1");
    Vertical1 = FlipRotate1->addAction("Vertical", this, &TFormEdit::Vertical1Click);
    Vertical1->setObjectName("Vertical1");
    Horizontal1 = FlipRotate1->addAction("Horizontal", this, &TFormEdit::Horizontal1Click);
    Horizontal1->setObjectName("Horizontal1");
    divider(N1, "N1");
    item(ColorAdjust1, "ColorAdjust1", "Color Adjust ...", &TFormEdit::ColorAdjust1Click);
    divider(N2, "N2");
    item(Effects1, "Effects1", "Effects ...", &TFormEdit::Effects1Click);
    divider(N3, "N3");
    item(AutoEqualize1, "AutoEqualize1", "Auto Equalize", &TFormEdit::AutoEqualize1Click);
    divider(N4, "N4");
    item(Undo1, "Undo1", "Undo", &TFormEdit::Undo1Click);
}

// QImage shares its pixels until one side writes, so this is cheap and the caller's picture stays
// unchanged by later edits. Neither Undo nor PictureEdited is touched.
void TFormEdit::Assign(const QImage &picture)
{
    ImageEnView1->Bitmap() = picture;
    ImageEnView1->Update();
}

// Refers to the view's own bitmap, so it changes with every edit and ends with the window; copy it
// to keep it.
const QImage &TFormEdit::Picture() const
{
    return ImageEnView1->Bitmap();
}

void TFormEdit::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Spontaneous events come from the window system, for instance when a minimized window is
    // restored; the zoom the user chose is kept then.
    if (event->spontaneous())
        return;
    // A picture larger than the view opens whole; a smaller one at its own size.
    const QImage &picture = ImageEnView1->Bitmap();
    // The view is roughly 764 by 491 at the initial size: a 1920 by 1080 picture is fitted, a 640
    // by 360 one is not.
    const QSize area = ImageEnView1->viewport()->size();
    if (picture.width() > area.width() || picture.height() > area.height())
        ImageEnView1->Fit();
}

// The view is refreshed before the signal, so whoever receives it finds the new picture on show.
void TFormEdit::pictureChanged()
{
    ImageEnView1->Update();
    emit PictureEdited();
}

// The change gets the live bitmap and no undo copy is taken here, so callers must save one first.
// The busy cursor also lasts through the handlers of PictureEdited.
void TFormEdit::edit(const std::function<void(QImage &)> &change)
{
    // A large picture takes a noticeable while on some pages: the busy cursor says so until the
    // view shows the result.
    const BusyCursor busy;
    change(ImageEnView1->Bitmap());
    pictureChanged();
}

void TFormEdit::Vertical1Click()
{
    // Flip overwrites the bitmap in place, so the copy has to be stored before it.
    Undo.SaveUndo(ImageEnView1->Bitmap());
    edit([](QImage &picture) { ImageProc::Flip(picture, ImageProc::fdVertical); });
}

void TFormEdit::Horizontal1Click()
{
    Undo.SaveUndo(ImageEnView1->Bitmap());
    edit([](QImage &picture) { ImageProc::Flip(picture, ImageProc::fdHorizontal); });
}

void TFormEdit::ColorAdjust1Click()
{
    // The copy is stored before the dialog opens, so even a cancelled dialog leaves one.
    Undo.SaveUndo(ImageEnView1->Bitmap());
    doPreviews(ColorPages);
}

void TFormEdit::Effects1Click()
{
    Undo.SaveUndo(ImageEnView1->Bitmap());
    doPreviews(EffectPages);
}

void TFormEdit::doPreviews(const QList<PreviewEffect> &pages)
{
    TFormPreviews dialog(ImageEnView1->Bitmap(), pages, true, this);
    if (TranslateWindow)
        TranslateWindow(&dialog);
    // Leaving here sends no PictureEdited, as the bitmap has not been replaced.
    if (dialog.exec() != QDialog::Accepted)
        return;
    // The result is read while the dialog still exists; edit calls the function before it returns.
    edit([&dialog](QImage &picture) { picture = dialog.Result(); });
}

void TFormEdit::AutoEqualize1Click()
{
    Undo.SaveUndo(ImageEnView1->Bitmap());
    edit([](QImage &picture) { picture = ImageAdjust::HistAutoEqualize(picture); });
}

// When the store restores nothing, the command ends without a refresh or a signal. ClearUndo is
// reached only after a successful restore into the bitmap.
void TFormEdit::Undo1Click()
{
    if (!Undo.Undo(ImageEnView1->Bitmap()))
        return;
    Undo.ClearUndo();
    pictureChanged();
}
