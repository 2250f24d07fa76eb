#pragma once
#include <QObject>

class QScreen;
class QWidget;

// Keeps the application's windows on the screen at any scale: when a window (main window,
// dialog, message box) is shown, it is made no larger than the available area of its screen,
// frame included, and moved into that area; a window that already lies inside it is left where
// it is. A window of fixed size that is larger than the area keeps its controls where they are,
// inside a scroll area that fills it. Popups and tool tips are left alone.
//
// The window manager's frame is known only once the window is on the screen, so a window is
// fitted again when its frame has come. UI thread only.
class ScreenFit : public QObject {
public:
    // Watches every window of the application from now on; calling it again does nothing.
    static void Install();

    // Fits window into the available area of screen with the frame margins it has or, before it
    // has a frame, the ones guessed for it.
    static void Fit(QWidget *window, const QScreen *screen);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    using QObject::QObject;
};
