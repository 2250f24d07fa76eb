#include "app/Application.h"

#include <QMessageBox>
#include <exception>

namespace {
QString &title()
{
    static QString t = QStringLiteral("Tessarine");
    return t;
}
} // namespace

QString ApplicationTitle() { return title(); }

void SetApplicationTitle(const QString &t) { title() = t; }

void ShowErrorBox(const QString &text)
{
    QMessageBox::critical(QApplication::activeWindow(), QStringLiteral("Tessarine"), text);
}

TApplication::TApplication(int &argc, char **argv) : QApplication(argc, argv) {}

bool TApplication::notify(QObject *receiver, QEvent *event)
{
    // Qt lets an exception pass through its event handling only up to here; this is the one place
    // where a command's error can be caught and the event loop kept running.
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception &e) {
        ShowErrorBox(QString::fromUtf8(e.what()));
    } catch (...) {
        ShowErrorBox(QString());
    }
    return false;
}
