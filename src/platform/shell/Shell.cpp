#include "platform/shell/Shell.h"

#include <QDesktopServices>
#include <QUrl>
#include <utility>

namespace Shell {

namespace {

Handler &replacement()
{
    static Handler handler;
    return handler;
}

void open(Target target, const QString &text)
{
    if (const Handler &handler = replacement()) {
        handler(target, text);
        return;
    }
    // Tolerant parsing: spaces and parentheses in a mail subject are encoded, not refused.
    QDesktopServices::openUrl(target == Target::Folder ? QUrl::fromLocalFile(text)
                                                       : QUrl(text, QUrl::TolerantMode));
}

} // namespace

Handler SetHandler(Handler handler)
{
    return std::exchange(replacement(), std::move(handler));
}

void OpenFolder(const QString &path)
{
    open(Target::Folder, path);
}

void OpenUrl(const QString &url)
{
    open(Target::Address, url);
}

} // namespace Shell
