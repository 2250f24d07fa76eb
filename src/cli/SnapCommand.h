#pragma once
#include <QStringList>

class QIODevice;
class QTextStream;

// The tessarine-snap command: reads the arguments (without the program's name), takes the
// frames asked for out of each video and writes them, printing each written path (or JSON
// line) to out and messages to err, a video's lines together and in the videos' order.
// progressBar: draw a progress bar on err (when err is a terminal). pictureOut: where -o -
// writes the picture (standard output); without it -o - is refused. Returns the exit status:
// 0 all written, 1 a wrong video, time or folder or a failed write, 2 a wrong command line.
// Needs a QCoreApplication; no display.
int RunSnap(const QStringList &arguments, QTextStream &out, QTextStream &err, bool progressBar,
            QIODevice *pictureOut = nullptr);
