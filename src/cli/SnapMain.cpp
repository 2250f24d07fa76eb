// Entry of tessarine-snap, the command line that takes frames out of a video without a window.
#include "cli/SnapCommand.h"

#include <QCoreApplication>
#include <QTextStream>

#include <cstdio>
#include <unistd.h>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tessarine-snap"));
    QTextStream out(stdout);
    QTextStream err(stderr);
    return RunSnap(QCoreApplication::arguments().mid(1), out, err, ::isatty(STDERR_FILENO) == 1);
}
