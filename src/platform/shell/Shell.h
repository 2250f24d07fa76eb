#pragma once
#include <QString>

// Hands folders, web pages and mail addresses to the desktop's default handlers. Results are
// not reported.
namespace Shell {
void OpenFolder(const QString &path);
void OpenUrl(const QString &url);
} // namespace Shell
