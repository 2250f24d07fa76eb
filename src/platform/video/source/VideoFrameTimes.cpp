/*
 * Refuses anything but an openable regular file before the media source gets the name, then
 * returns the source's frame starts as qint64 values; a failure at any step ends in std::nullopt.
 */
#include "platform/video/source/VideoFrameTimes.h"

#include "platform/files/FileNames.h"
#include "platform/video/source/MediaSource.h"
#include "platform/video/source/VideoFile.h"

std::optional<std::vector<qint64>> ReadFrameStarts(const QString &path, const std::atomic<bool> *stop)
{
    if (!IsOpenableVideoFile(path))
        return std::nullopt;
    MediaSource source(stop);
    if (!source.open(EncodeFileName(path).toStdString(), false))
        return std::nullopt;
    std::vector<int64_t> starts;
    if (!source.frameStarts(starts))
        return std::nullopt;
    return std::vector<qint64>(starts.begin(), starts.end());
}
