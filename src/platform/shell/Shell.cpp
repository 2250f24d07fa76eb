#include "platform/shell/Shell.h"

#include <QDesktopServices>
#include <QUrl>

namespace Shell {

void OpenFolder(const QString &path)
{
    QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

void OpenUrl(const QString &url)
{
    QDesktopServices::openUrl(QUrl(url));
}

} // namespace Shell
