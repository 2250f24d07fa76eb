#pragma once
#include <QString>

// The one check every way of opening a video (command line, open dialog, drop) makes before any
// player sees the name: only an existing, readable regular file (links followed) may be opened.
// A named pipe blocks its reader until something writes to it, a device can stream forever and a
// folder is no video, so these are refused here. Never blocks: it reads the file's attributes only.
enum class VideoFileCheck { Ok, NoName, NotFound, NotAFile, NotReadable };

VideoFileCheck CheckVideoFile(const QString &path);

inline bool IsOpenableVideoFile(const QString &path)
{
    return CheckVideoFile(path) == VideoFileCheck::Ok;
}
