#pragma once
#include <QString>

// The folder the program's own files (language files, help text) are read from.
//
// In a build tree or a self-contained folder they lie beside the executable. An installed
// program lives in <prefix>/bin, where such files do not belong; they are installed in
// <prefix>/share/tessarine instead, and that folder is taken when it exists. Relative to the
// executable, so any prefix (/usr, /usr/local, a user's own) works without a compiled-in path.
QString ProgramFilesFolder();

// The rule above for an executable in executableFolder (an absolute path, without a trailing
// '/'). Reads the file system; any thread.
QString ProgramFilesFolderFor(const QString &executableFolder);
