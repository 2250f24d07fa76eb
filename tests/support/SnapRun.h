#pragma once
#include <QString>
#include <QStringList>

class QIODevice;

// One tessarine-snap run in this process, through RunSnap.
struct SnapRun {
    int status = -1;
    QStringList written; // the lines printed on standard output
    QString errors;
};
SnapRun snap(const QStringList &args, QIODevice *pictureOut = nullptr);
