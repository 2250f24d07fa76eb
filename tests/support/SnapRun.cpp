/*
 * Runs the snap command with its output streams writing into strings.
 */
#include "SnapRun.h"

#include "cli/SnapCommand.h"

#include <QTextStream>

SnapRun snap(const QStringList &args, QIODevice *pictureOut)
{
    QString out;
    QString err;
    QTextStream outStream(&out);
    QTextStream errStream(&err);
    SnapRun run;
    run.status = RunSnap(args, outStream, errStream, false, pictureOut);
    // The streams buffer, so both must be flushed before the strings are read.
    outStream.flush();
    errStream.flush();
    run.written = out.split('\n', Qt::SkipEmptyParts);
    run.errors = err;
    return run;
}
