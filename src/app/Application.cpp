#include "app/Application.h"

#include <QApplication>
#include <QMessageBox>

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
