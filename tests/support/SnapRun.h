#pragma once
#include <QString>
#include <QStringList>

class QIODevice;

// One tessarine-snap command line run in-process through RunSnap (no progress bar).
struct SnapRun {
    int status = -1;
    QStringList written; // what it printed on standard output, one entry a line
    QString errors;      // what it printed on standard error
};

// pictureOut: standard output for -o -.
SnapRun snap(const QStringList &args, QIODevice *pictureOut = nullptr);
