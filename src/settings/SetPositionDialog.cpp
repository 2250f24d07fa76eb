/*
 * Builds a fixed-size dialog whose number field can be typed into but not pasted into. The
 * constructor does the work: it publishes the object through FormSetPosition, places the controls
 * by pixel position and shuts off the field's context menu and drops, while NoClipboard filters
 * its keys and middle clicks. Ok ends in QDialog::accept, which leaves the number in PosEdit1 for
 * the caller to read before the dialog is destroyed.
 */
#include "settings/SetPositionDialog.h"

#include "platform/controls/DialogKeys.h"
#include "platform/controls/SpinEdit.h"

#include <QEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>

TFormSetPosition *FormSetPosition = nullptr;

namespace {

constexpr int kClientWidth = 326;
constexpr int kClientHeight = 108;

// Sized in pixels, not points, so that the text stays in proportion to the controls' pixel
// geometry.
QFont arial(int pixels)
{
    QFont f(QStringLiteral("Arial"));
    f.setPixelSize(pixels);
    return f;
}

bool isClipboardKey(const QKeyEvent *key)
{
    return key->matches(QKeySequence::Copy) || key->matches(QKeySequence::Cut)
           || key->matches(QKeySequence::Paste) || key->matches(QKeySequence::Undo)
           || key->matches(QKeySequence::Redo);
}

// Keeps the field free of clipboard commands: the keys for cut, copy, paste, undo and redo do
// nothing, and neither does pasting the selection with the middle mouse button (X11).
class NoClipboard : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::ShortcutOverride:
        case QEvent::KeyPress:
            if (isClipboardKey(static_cast<QKeyEvent *>(event))) {
                // Accepting the override keeps the key from any shortcut elsewhere; swallowing
                // the press keeps it from the field.
                event->accept();
                return event->type() == QEvent::KeyPress;
            }
            return false;
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
            // QLineEdit pastes the selection on the release, so filtering the press alone would
            // not do.
            return static_cast<QMouseEvent *>(event)->button() == Qt::MiddleButton;
        default:
            return false;
        }
    }
};

} // namespace

TFormSetPosition::TFormSetPosition(QWidget *parent) : QDialog(parent)
{
    FormSetPosition = this;
    setObjectName(QStringLiteral("FormSetPosition"));
    setWindowTitle(QStringLiteral("Set Position"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint
                   | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setFont(arial(14));
    setFixedSize(kClientWidth, kClientHeight);

    PosEdit1 = new SpinEdit(this);
    PosEdit1->setObjectName(QStringLiteral("PosEdit1"));
    PosEdit1->setGeometry(20, 20, 149, 24);
    PosEdit1->setContextMenuPolicy(Qt::NoContextMenu);
    // The inner line edit receives events itself, so the menu, drop and filter settings go on both
    // it and the SpinEdit around it.
    QLineEdit *field = PosEdit1->findChild<QLineEdit *>();
    field->setContextMenuPolicy(Qt::NoContextMenu);
    field->setAcceptDrops(false);
    PosEdit1->setAcceptDrops(false);
    auto *guard = new NoClipboard(PosEdit1);
    PosEdit1->installEventFilter(guard);
    field->installEventFilter(guard);

    Label1 = new QLabel(QStringLiteral("Milliseconds"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setGeometry(187, 30, 76, 16);

    Button1 = new QPushButton(QStringLiteral("Ok"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setGeometry(118, 69, 92, 31);
    // No cancel button: Esc cancels as the close box does.
    UseDialogKeys(this, Button1);
    connect(Button1, &QPushButton::clicked, this, &QDialog::accept);

    QWidget::setTabOrder(PosEdit1, Button1);
    PosEdit1->setFocus();

    // Centred on the parent's screen if there is a parent, in the area left free by task bars. The
    // fixed size is already set here: a 1920x1040 area at the origin has its centre at (959, 519),
    // which puts the window at (796, 465).
    if (const QScreen *screen = parent ? parent->screen() : QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        move(area.center() - QPoint(width() / 2, height() / 2));
    }
}

TFormSetPosition::~TFormSetPosition()
{
    // A dialog made later has taken over the pointer, which must then be left alone.
    if (FormSetPosition == this)
        FormSetPosition = nullptr;
}
