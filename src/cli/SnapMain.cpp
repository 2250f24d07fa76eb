// Entry of tessarine-snap, the command line that takes frames out of videos without a window.
#include "cli/SnapCommand.h"
#include "platform/files/FileNames.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QFile>
#include <QTextStream>

#include <cerrno>
#include <cstring>
#include <memory>
#include <fcntl.h>
#include <unistd.h>

int main(int argc, char *argv[])
{
    // A standard stream that was closed would be taken by the next file opened (a picture being
    // written), and the lines meant for it would go into that file. Each closed one gets
    // /dev/null opened for reading, so that writing to it fails as writing to it would have.
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (::fcntl(fd, F_GETFD) < 0 && errno == EBADF && ::open("/dev/null", O_RDONLY) != fd)
            return 1;
    }
    // A contact sheet's header is text, which needs Qt's font database and so a GUI
    // application; on the offscreen platform it needs no display.
    bool sheet = false;
    bool noHeader = false;
    for (int i = 1; i < argc; ++i) {
        sheet = sheet || std::strcmp(argv[i], "--sheet") == 0 || std::strncmp(argv[i], "--sheet=", 8) == 0;
        noHeader = noHeader || std::strcmp(argv[i], "--no-header") == 0;
    }
    if (sheet && !noHeader)
        qputenv("QT_QPA_PLATFORM", "offscreen");
    std::unique_ptr<QCoreApplication> application =
        sheet && !noHeader ? std::make_unique<QGuiApplication>(argc, argv) : std::make_unique<QCoreApplication>(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tessarine-snap"));
    // As bytes, the way the window takes its file name: a name that is not UTF-8 stays the same
    // name, in videos, folders and templates alike.
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << DecodeFileName(QByteArray(argv[i]));
    // Unbuffered, so that a write that fails (a full disk) fails where it is made and is seen.
    // The same descriptor takes a picture written with -o -: paths are never printed then.
    QFile standardOutput;
    QFile standardError;
    const auto mode = QIODevice::WriteOnly | QIODevice::Unbuffered;
    if (!standardOutput.open(STDOUT_FILENO, mode, QFileDevice::DontCloseHandle)
        || !standardError.open(STDERR_FILENO, mode, QFileDevice::DontCloseHandle))
        return 1;
    QTextStream out(&standardOutput);
    QTextStream err(&standardError);
    return RunSnap(arguments, out, err, ::isatty(STDERR_FILENO) == 1, &standardOutput);
}
