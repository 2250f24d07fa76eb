/*
 * Tests name, existence, file kind and read permission in that order and returns the first
 * failure, without looking at the contents.
 */
#include "platform/video/VideoFile.h"

#include <QFileInfo>

VideoFileCheck CheckVideoFile(const QString &path)
{
    if (path.isEmpty())
        return VideoFileCheck::NoName;
    const QFileInfo info(path);
    if (!info.exists())
        return VideoFileCheck::NotFound;
    if (!info.isFile())
        return VideoFileCheck::NotAFile;
    if (!info.isReadable())
        return VideoFileCheck::NotReadable;
    return VideoFileCheck::Ok;
}
