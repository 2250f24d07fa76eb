#include "platform/video/source/VideoFile.h"

#include "platform/files/FileNames.h"

#include <sys/stat.h>
#include <unistd.h>

VideoFileCheck CheckVideoFile(const QString &path)
{
    if (path.isEmpty())
        return VideoFileCheck::NoName;
    // By the name's bytes: a name that is not UTF-8 must be found as well.
    const QByteArray name = EncodeFileName(path);
    struct stat st {};
    if (::stat(name.constData(), &st) != 0)
        return VideoFileCheck::NotFound;
    if (!S_ISREG(st.st_mode))
        return VideoFileCheck::NotAFile;
    if (::access(name.constData(), R_OK) != 0)
        return VideoFileCheck::NotReadable;
    return VideoFileCheck::Ok;
}
