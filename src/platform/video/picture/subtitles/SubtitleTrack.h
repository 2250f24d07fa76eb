#pragma once
#include "platform/video/picture/subtitles/SubtitleCatalog.h"

#include <QImage>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <atomic>
#include <memory>
#include <vector>

// One line of a subtitle track, on the video's clock (the timestamps of its own streams, in
// 100-nanosecond units): shown on the frames that start in [start, end).
struct SubtitleLine {
    qint64 start = 0;
    qint64 end = 0;
    QString text; // plain text, override tags taken out, line breaks as '\n'; empty for bitmaps
};

// A bitmap line's picture: pieces placed on the canvas the track was made for.
struct SubtitleBitmap {
    QRect rect;   // on the canvas
    QImage image; // QImage::Format_ARGB32_Premultiplied, rect's size
};

struct SubtitleTrackData; // what the renderer needs; defined in SubtitleTrackData.h

// A subtitle source read whole: every line with its times, and what drawing them needs (the
// script's styles and fonts for text, the pictures for bitmap tracks). Immutable once loaded and
// shared between the threads that draw it.
class SubtitleTrack {
public:
    // Reads the source chosen from catalog (a stream of catalog.video, or a file). Blocks for as
    // long as reading takes (a stream: the whole video file is read through); abort, when set,
    // ends it soon. Null with error set when nothing can be read: a message for the user, in
    // English (error is a message key, with the one detail in detail: a file name or reason).
    static std::shared_ptr<const SubtitleTrack> Load(const SubtitleCatalog &catalog, const SubtitleChoice &choice,
                                                     QString &error, QString &detail,
                                                     const std::atomic<bool> *abort = nullptr);

    ~SubtitleTrack();
    SubtitleTrack(const SubtitleTrack &) = delete;
    SubtitleTrack &operator=(const SubtitleTrack &) = delete;

    bool bitmap() const;
    // In order of their start (lines of one start in the order of the source).
    const std::vector<SubtitleLine> &lines() const;
    // The index in lines() of the line drawn on a frame starting at clock (the track's clock,
    // 100-ns units): of the lines showing then, the one that started last; -1 when none shows.
    // Text lines count whole milliseconds, as they are drawn.
    ptrdiff_t lineAt(qint64 clock) const;
    // The encoding a text file was read in when it had to be guessed; else empty.
    QString guessedEncoding() const;
    // Lines left out because they were too long to draw (over 64 KiB of text).
    int droppedLines() const;

    const SubtitleTrackData &data() const { return *data_; }

private:
    SubtitleTrack();
    std::unique_ptr<SubtitleTrackData> data_;
};
