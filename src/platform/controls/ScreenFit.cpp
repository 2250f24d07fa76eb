#include "platform/controls/ScreenFit.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QLayout>
#include <QMainWindow>
#include <QPointer>
#include <QScreen>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace {

// The timer of a window shown that waits for its frame.
const char *const kFrameWatch = "ScreenFitFrameWatch";
// The scroll area that a window too large for the screen gets.
const char *const kScroll = "ScreenFitScroll";

bool IsFitted(const QWidget *widget)
{
    if (!widget->isWindow() || widget->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen))
        return false;
    const Qt::WindowType type = widget->windowType();
    return type == Qt::Window || type == Qt::Dialog || type == Qt::Sheet;
}

// The window's own frame; none before the window manager has given it one. Asked of the
// platform window: the widget learns of a frame only when the window moves.
QMargins MarginsOf(const QWidget *window)
{
    const QWindow *handle = window->windowHandle();
    return handle && window->isVisible() ? handle->frameMargins() : QMargins();
}

bool HasFrame(const QWidget *window) { return !MarginsOf(window).isNull(); }

// The frame window will get: its own once the window manager has given it one, else the one
// another window shown has (they share the window manager), else a common one. Guessing none
// would not do: some window managers take a window as large as the screen for a full-screen
// one and give it no frame at all, and then it could never be fitted again.
QMargins FrameOf(const QWidget *window, const QScreen *screen)
{
    if (HasFrame(window) || window->windowFlags() & Qt::FramelessWindowHint)
        return MarginsOf(window);
    for (const QWidget *other : QApplication::topLevelWidgets())
        if (other != window && other->isVisible() && IsFitted(other) && HasFrame(other))
            return MarginsOf(other);
    // Borders and a title bar in the window manager's own (device) pixels.
    const qreal ratio = screen ? screen->devicePixelRatio() : 1.0;
    const auto side = int(std::ceil(4 / ratio));
    return {side, int(std::ceil(28 / ratio)), side, side};
}

// The least size window can take: its own minimum, or its layout's.
QSize LeastSize(const QWidget *window)
{
    const QSize least = window->minimumSize();
    return window->layout() ? least.expandedTo(window->layout()->totalMinimumSize()) : least;
}

// Moves window's controls into a scroll area that fills it, and makes it size: a window laid
// out by hand keeps the places of its controls, a laid-out one its layout.
void ScrollContents(QWidget *window, const QSize &size)
{
    QWidget *focus = window->focusWidget();
    const bool fixed = window->minimumSize() == window->maximumSize();
    auto *scroll = new QScrollArea(window);
    scroll->setObjectName(QLatin1String(kScroll));
    scroll->setFrameShape(QFrame::NoFrame);
    auto *contents = new QWidget;
    contents->setObjectName(QStringLiteral("ScreenFitContents"));
    // Set first, so the controls never leave the window: their tab order stays as it is.
    scroll->setWidget(contents);
    if (QLayout *layout = window->layout()) {
        scroll->setWidgetResizable(true);
        contents->setLayout(layout); // taken from window with the controls it holds
    } else {
        contents->setFixedSize(window->size());
        for (QWidget *child : window->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
            if (child == scroll || child->isWindow())
                continue;
            const bool hidden = child->testAttribute(Qt::WA_WState_ExplicitShowHide) && child->isHidden();
            const QRect geometry = child->geometry();
            child->setParent(contents);
            child->setGeometry(geometry);
            child->setVisible(!hidden);
        }
    }
    auto *column = new QVBoxLayout(window);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(scroll);
    window->setMinimumSize(0, 0);
    window->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    if (fixed)
        window->setFixedSize(size);
    else
        window->resize(size);
    scroll->show();
    if (focus)
        focus->setFocus();
}

} // namespace

void ScreenFit::Install()
{
    static QPointer<ScreenFit> installed;
    if (installed || !qApp)
        return;
    installed = new ScreenFit(qApp);
    qApp->installEventFilter(installed);
}

void ScreenFit::Fit(QWidget *window, const QScreen *screen)
{
    if (!screen || screen->availableGeometry().isEmpty())
        return;
    const QRect area = screen->availableGeometry();
    const QMargins frame = FrameOf(window, screen);
    const QSize room = area.size().shrunkBy(frame).expandedTo(QSize(1, 1));
    // Before the window is shown its layout may not have made it as large as it must be.
    const QSize size = window->size().expandedTo(LeastSize(window));
    if (size.width() > room.width() || size.height() > room.height()) {
        const QSize fitted = size.boundedTo(room);
        const QSize least = LeastSize(window);
        // A main window shrinks (its own layout makes room); so does a window that scrolls already.
        if ((least.width() > fitted.width() || least.height() > fitted.height()) && !qobject_cast<QMainWindow *>(window)
            && !window->findChild<QScrollArea *>(QLatin1String(kScroll), Qt::FindDirectChildrenOnly))
            ScrollContents(window, fitted);
        else
            window->resize(fitted);
    }
    QWindow *handle = window->isVisible() ? window->windowHandle() : nullptr;
    // Before the window is on the screen, pos() is taken for where its frame will start.
    const QRect outer(handle ? handle->framePosition() : window->pos(), window->size().grownBy(frame));
    if (area.contains(outer))
        return;
    const QPoint to(std::clamp(outer.x(), area.left(), std::max(area.left(), area.right() + 1 - outer.width())),
                    std::clamp(outer.y(), area.top(), std::max(area.top(), area.bottom() + 1 - outer.height())));
    if (handle)
        handle->setFramePosition(to);
    else
        window->move(to);
}

bool ScreenFit::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::Show || !watched->isWidgetType())
        return false;
    auto *window = static_cast<QWidget *>(watched);
    if (!IsFitted(window))
        return false;
    Fit(window, window->screen() ? window->screen() : QGuiApplication::primaryScreen());
    // Once the frame has come, once more with it. No event tells of it (the window need not
    // move), so it is looked for while the window is on the screen, for a few seconds at most.
    delete window->findChild<QTimer *>(QLatin1String(kFrameWatch), Qt::FindDirectChildrenOnly);
    auto *watch = new QTimer(window);
    watch->setObjectName(QLatin1String(kFrameWatch));
    watch->setInterval(50);
    // A window hidden meanwhile is fitted again when it is shown again; one never exposed is
    // given up on as one whose frame never comes, so that no watch ticks on for good.
    connect(watch, &QTimer::timeout, window, [window, watch, looks = 0]() mutable {
        if (!window->isVisible()) {
            watch->deleteLater();
            return;
        }
        const bool exposed = window->windowHandle() && window->windowHandle()->isExposed();
        if (exposed && HasFrame(window))
            Fit(window, window->screen() ? window->screen() : QGuiApplication::primaryScreen());
        if ((exposed && HasFrame(window)) || ++looks >= 100)
            watch->deleteLater();
    });
    watch->start();
    return false;
}
