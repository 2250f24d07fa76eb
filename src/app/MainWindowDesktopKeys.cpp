// Keys a desktop user expects, beside the designed ones and shown in the menus: Ctrl+O opens,
// Ctrl+Q quits, F11 switches full screen on and off (Esc leaves it), Ctrl+0 fits the picture to
// the view and Ctrl+1 shows it at 100 %.
#include "app/MainWindow.h"

#include <QAction>
#include <QMenu>
#include <QSpinBox>

void TForm_Tessarine::buildDesktopKeys()
{
    auto item = [this](QMenu *menu, QAction *before, const char *name, const QString &caption, const QKeySequence &key,
                       auto handler) {
        auto *action = new QAction(caption, this);
        action->setObjectName(QLatin1String(name));
        action->setShortcut(key);
        action->setShortcutContext(Qt::WindowShortcut);
        menu->insertAction(before, action);
        connect(action, &QAction::triggered, this, handler);
        return action;
    };
    Open1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
    Open1->setShortcutContext(Qt::WindowShortcut);
    Quit1 = item(File1, nullptr, "Quit1", QStringLiteral("Quit"), QKeySequence(Qt::CTRL | Qt::Key_Q), [this] { close(); });
    FullScreen1 = item(Mode1, nullptr, "FullScreen1", QStringLiteral("Full screen"), QKeySequence(Qt::Key_F11),
                       [this] { SetFullScreen(!isFullScreen()); });
    FullScreen1->setCheckable(true);
    Fit1 = item(Mode1, nullptr, "Fit1", QStringLiteral("Fit"), QKeySequence(Qt::CTRL | Qt::Key_0), [this] { ButtonFitClick(); });
    ActualSize1 = item(Mode1, nullptr, "ActualSize1", QStringLiteral("Zoom 100 %"), QKeySequence(Qt::CTRL | Qt::Key_1),
                       [this] {
                           TrackBarZoom->setValue(100);
                           TrackBarZoomChange(); // also when the spin edit showed 100 already
                       });
    // Esc is only taken while the window is full screen; otherwise it stays with whatever has it.
    LeaveFullScreen1 = new QAction(this);
    LeaveFullScreen1->setObjectName(QStringLiteral("LeaveFullScreen1"));
    LeaveFullScreen1->setShortcut(QKeySequence(Qt::Key_Escape));
    LeaveFullScreen1->setShortcutContext(Qt::WindowShortcut);
    LeaveFullScreen1->setEnabled(false);
    addAction(LeaveFullScreen1);
    connect(LeaveFullScreen1, &QAction::triggered, this, [this] { SetFullScreen(false); });
}

void TForm_Tessarine::SetFullScreen(bool on)
{
    if (on == isFullScreen())
        return;
    if (on)
        showFullScreen();
    else
        showNormal();
    FullScreen1->setChecked(on);
    LeaveFullScreen1->setEnabled(on);
}
