#include "platform/files/ProgramFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

QString ProgramFilesFolder()
{
    return ProgramFilesFolderFor(QCoreApplication::applicationDirPath());
}

QString ProgramFilesFolderFor(const QString &executableFolder)
{
    // Only an executable in a folder named bin is taken for an installed one: a build tree's
    // bin has no share/tessarine beside it, and a self-contained folder is never called bin.
    if (QDir(executableFolder).dirName() == QLatin1String("bin")) {
        const QString shared = QDir::cleanPath(executableFolder + QStringLiteral("/../share/tessarine"));
        if (QFileInfo(shared).isDir())
            return shared;
    }
    return executableFolder;
}
