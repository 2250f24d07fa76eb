#include "app/Application.h"
#include "app/MainWindow.h"

#include <exception>

int main(int argc, char *argv[])
{
    TApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tessarine"));
    SetApplicationTitle(QStringLiteral("Tessarine"));
    // Errors inside commands are caught by the application object; what reaches here comes from
    // building or closing the window, and ends the program after its box.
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
