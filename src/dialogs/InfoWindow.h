#pragma once
#include <QFont>
#include <QRect>
#include <QString>

class QDialog;
class QLabel;
class QPushButton;
class QWidget;
class LinkLabel;

// Building blocks shared by the information windows.
namespace InfoWindow {

QFont Arial(int pixels, bool bold = false);

// A fixed-size dialog with the given client area, centred on the screen, Arial 14 pixels. Its title
// bar has a close button only, unless frame says otherwise.
void SetUp(QDialog *window, const char *name, const QString &caption, int clientWidth, int clientHeight,
           Qt::WindowFlags frame = Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);

QLabel *AddLabel(QWidget *parent, const char *name, const QString &text, QRect geometry);
// A link in font, underlined.
LinkLabel *AddLink(QWidget *parent, const char *name, const QString &text, QRect geometry, QFont font);
// The button that closes the window: pressed by Esc, and by Enter when no other button has the
// focus. Call once the window's other buttons exist.
QPushButton *AddCloseButton(QDialog *window, const char *name, const QString &caption, QRect geometry);
QPushButton *AddButton(QWidget *parent, const char *name, const QString &caption, QRect geometry);

} // namespace InfoWindow
