#include "app/Application.h"
#include "app/MainWindow.h"
#include "settings/Settings.h"

#include <QApplication>
#include <exception>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tessarine"));
    SetApplicationTitle(QStringLiteral("Tessarine"));
    try {
        TForm_Tessarine window;
        const QStringList args = QApplication::arguments();
        if (args.size() > 1)
            window.CommandLineFile = args.at(1);
        window.show();
        return QApplication::exec();
    } catch (const std::exception &e) {
        ShowErrorBox(QString::fromUtf8(e.what()));
    } catch (...) {
        ShowErrorBox(QString());
    }
    return 1;
}
