#pragma once
#include "platform/video/picture/subtitles/SubtitleRenderer.h"
#include "platform/video/picture/subtitles/SubtitleTrack.h"

#include <QString>
#include <memory>

struct SnapOptions;

// The subtitles --subtitles and --each-subtitle take from one video.
struct SnapSubtitles {
    std::shared_ptr<const SubtitleTrack> track;
    std::shared_ptr<SubtitleRenderer> renderer; // with --subtitles: draws the lines; else null
};

// Finds the track options name for video (a track number from 1, a language, a file, or without
// a value the video's default track, else its first, else the first file beside it) and reads
// it. False with a one-line message in error when there is none or it cannot be read. Blocks
// while the track is read (for a stream, the whole video). Any thread.
bool LoadSnapSubtitles(const QString &video, const SnapOptions &options, SnapSubtitles &subtitles, QString &error);
