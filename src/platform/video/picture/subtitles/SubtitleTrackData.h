#pragma once
// The inside of a loaded track, for the loader that fills it and the renderer that draws it.
#include "platform/video/picture/subtitles/SubtitleTrack.h"

#include <QByteArray>

struct SubtitleTrackData {
    bool bitmap = false;
    std::vector<SubtitleLine> lines;
    QString guessedEncoding;
    int droppedLines = 0;

    // Text: the script header (styles, resolution) and its events as libass takes them, with
    // their times in milliseconds on the video's clock; fonts attached to the video.
    QByteArray header;
    struct Event {
        qint64 startMs = 0;
        qint64 durationMs = 0;
        QByteArray chunk; // "ReadOrder,Layer,Style,Name,MarginL,MarginR,MarginV,Effect,Text"
    };
    std::vector<Event> events;
    struct Font {
        QByteArray name;
        QByteArray data;
    };
    std::vector<Font> fonts;

    // Bitmaps: one picture per line, index for index with lines; the canvas they were made on.
    std::vector<std::vector<SubtitleBitmap>> pictures;
    QSize canvas;
};
