#pragma once
#include <QStringList>

class QTextStream;

// The tessarine-snap command: reads the arguments (without the program's name), takes the
// frames asked for and writes them, printing each written path to out and messages to err.
// progressBar: draw a progress bar on err (when err is a terminal). Returns the exit status:
// 0 all written, 1 a wrong video, time or folder or a failed write, 2 a wrong command line.
// Needs a QCoreApplication; no display.
int RunSnap(const QStringList &arguments, QTextStream &out, QTextStream &err, bool progressBar);
