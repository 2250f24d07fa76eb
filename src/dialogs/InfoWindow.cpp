/*
 * Provides the steps from which an information window is built: SetUp first fixes the dialog's
 * frame, font, size and position, then the Add functions place its contents, with AddCloseButton
 * last. Each Add function gives its widget a parent, an object name and a rectangle in the
 * parent's coordinates. The parent owns the widget, so the returned pointer is only good while the
 * parent lives.
 */
#include "dialogs/InfoWindow.h"

#include "platform/controls/DialogKeys.h"
#include "platform/controls/LinkLabel.h"

#include <QDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>

namespace InfoWindow {

QFont Arial(int pixels, bool bold)
{
    QFont f(QStringLiteral("Arial"));
    f.setPixelSize(pixels);
    f.setBold(bold);
    return f;
}

void SetUp(QDialog *window, const char *name, const QString &caption, int clientWidth, int clientHeight,
           Qt::WindowFlags frame)
{
    // Replaces all the window's flags and hides a window already shown, so it belongs before
    // show(). CustomizeWindowHint drops the default title bar buttons, which leaves those named in
    // frame.
    window->setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint
                           | Qt::WindowTitleHint | frame);
    window->setObjectName(QLatin1String(name));
    window->setWindowTitle(caption);
    window->setFont(Arial(14));
    window->setFixedSize(clientWidth, clientHeight);
    window->setSizeGripEnabled(false);
    const QWidget *owner = window->parentWidget();
    // The parent's screen is preferred to the primary one; with no screen at all the window is not
    // moved.
    if (const QScreen *screen = owner ? owner->screen() : QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        // In a work area of 1920 x 1040 at the origin the centre is (959, 519), so a window of 443
        // x 286 goes to (738, 376).
        window->move(area.center() - QPoint(clientWidth / 2, clientHeight / 2));
    }
}

QLabel *AddLabel(QWidget *parent, const char *name, const QString &text, QRect geometry)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(name));
    label->setGeometry(geometry);
    return label;
}

LinkLabel *AddLink(QWidget *parent, const char *name, const QString &text, QRect geometry, QFont font)
{
    auto *link = new LinkLabel(text, parent);
    link->setObjectName(QLatin1String(name));
    link->setGeometry(geometry);
    // font is this function's own copy, so the caller's font gets no underline.
    font.setUnderline(true);
    link->setFont(font);
    return link;
}

QPushButton *AddButton(QWidget *parent, const char *name, const QString &caption, QRect geometry)
{
    auto *button = new QPushButton(caption, parent);
    button->setObjectName(QLatin1String(name));
    button->setGeometry(geometry);
    return button;
}

QPushButton *AddCloseButton(QDialog *window, const char *name, const QString &caption, QRect geometry)
{
    QPushButton *button = AddButton(window, name, caption, geometry);
    QObject::connect(button, &QPushButton::clicked, window, &QDialog::accept);
    // Nothing to cancel in these windows: Esc closes them like OK.
    UseDialogKeys(window, button, button);
    return button;
}

} // namespace InfoWindow
