// Entry of tessarine-snap, the command line that takes frames out of videos without a window.
#include "cli/SnapCommand.h"

#include <QCoreApplication>
#include <QFile>
#include <QTextStream>

#include <cstdio>
#include <unistd.h>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tessarine-snap"));
    QTextStream out(stdout);
    QTextStream err(stderr);
    // The same descriptor for a picture written with -o -: paths are never printed then.
    QFile pictureOut;
    if (!pictureOut.open(STDOUT_FILENO, QIODevice::WriteOnly | QIODevice::Unbuffered, QFileDevice::DontCloseHandle))
        return 1;
    return RunSnap(QCoreApplication::arguments().mid(1), out, err, ::isatty(STDERR_FILENO) == 1, &pictureOut);
}
