#include "Version.h"
#include "app/Application.h"
#include "app/MainWindow.h"
#include "platform/files/FileNames.h"

#include <cstdio>
#include <cstring>
#include <exception>

int main(int argc, char *argv[])
{
    // Answered before the application object exists, so it needs no display (packaging checks
    // and scripts run it on machines without one).
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("tessarine %s\n", TESSARINE_FILE_VERSION);
        return 0;
    }
    TApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tessarine"));
    SetApplicationTitle(QStringLiteral("Tessarine"));
    // Errors inside commands are caught by the application object; what reaches here comes from
    // building or closing the window, and ends the program after its box.
    try {
        TForm_Tessarine window;
        // From the bytes, not arguments(): a name that is not UTF-8 must still open. The
        // application object has taken its own options out of argv already.
        if (argc > 1)
            window.CommandLineFile = DecodeFileName(QByteArray(argv[1]));
        window.show();
        return QApplication::exec();
    } catch (const std::exception &e) {
        ShowErrorBox(QString::fromUtf8(e.what()));
    } catch (...) {
        ShowErrorBox(QString());
    }
    return 1;
}
