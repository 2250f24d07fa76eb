#include "platform/video/source/VideoFrameTimes.h"

#include "platform/files/FileNames.h"
#include "platform/video/source/MediaSource.h"
#include "platform/video/source/VideoFile.h"

#include <atomic>

std::optional<std::vector<qint64>> ReadFrameStarts(const QString &path)
{
    if (!IsOpenableVideoFile(path))
        return std::nullopt;
    const std::atomic<bool> never{false};
    MediaSource source(&never);
    if (!source.open(EncodeFileName(path).toStdString(), false))
        return std::nullopt;
    std::vector<int64_t> starts;
    if (!source.frameStarts(starts))
        return std::nullopt;
    return std::vector<qint64>(starts.begin(), starts.end());
}
