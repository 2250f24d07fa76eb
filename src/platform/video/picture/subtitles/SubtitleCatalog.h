#pragma once
#include "platform/video/picture/subtitles/SubtitleFiles.h"

#include <QSize>
#include <QString>
#include <QtGlobal>
#include <vector>

// A subtitle stream inside a video file.
struct SubtitleStream {
    int stream = -1;  // the stream's index among all streams of the file
    int number = 0;   // its place among the file's subtitle streams, from 0
    QString language; // as the container tags it ("eng", "ru"); may be empty
    QString title;    // may be empty
    QString codec;    // libavcodec's short name ("subrip", "ass", "hdmv_pgs_subtitle")
    bool bitmap = false;
    bool isDefault = false;
    bool forced = false;
};

// What subtitles a video offers: its own streams and the files beside it, and what the loader
// needs to time file lines on the video's clock and to place bitmaps of unknown canvas.
struct SubtitleCatalog {
    QString video;
    std::vector<SubtitleStream> streams; // in the file's order
    std::vector<SubtitleFile> files;     // see FindSubtitleFiles
    qint64 containerStart = 0; // where the file's clock starts, 100-nanosecond units (file lines count from there)
    QSize videoSize;           // stored size of the video picture; empty when the video has none
    bool opened = false;       // the video could be read at all
};

// Probes the video (bounded to a few seconds) and reads its folder. Blocks; any thread.
SubtitleCatalog ReadSubtitleCatalog(const QString &videoPath);

// How a subtitle source is chosen: one of the streams, or a file (beside the video or any other).
struct SubtitleChoice {
    enum class Kind { None, Stream, File };
    Kind kind = Kind::None;
    int stream = -1; // Kind::Stream: index among all streams of the video
    QString file;    // Kind::File
    bool operator==(const SubtitleChoice &) const = default;
};

// The choice a list of preferred languages ("ru,en": ISO 639 codes of two or three letters,
// compared without regard to case and between the two kinds, "ru" = "rus") makes when a video
// opens: the first language in that order that a stream or a file beside the video has (streams
// before files); with no language given, a stream flagged default or forced; else none.
SubtitleChoice PreferredSubtitles(const SubtitleCatalog &catalog, const QString &languages);

// Whether two language tags name the same language ("en" and "eng", "ru" and "rus").
bool SameLanguage(const QString &a, const QString &b);
