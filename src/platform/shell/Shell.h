#pragma once
#include <QString>
#include <functional>

// Hands folders, web pages and mail addresses to the desktop's default handlers. Results are
// not reported.
namespace Shell {

enum class Target { Folder, Address };

// Receives every request: a folder path, or an address ("https://...", "mailto:...") exactly as
// the program composed it.
using Handler = std::function<void(Target, const QString &)>;

// Puts handler in the desktop's place (tests); an empty handler puts the desktop back. Returns the
// handler it replaces (empty when that was the desktop).
Handler SetHandler(Handler handler);

void OpenFolder(const QString &path);
void OpenUrl(const QString &url);

} // namespace Shell
