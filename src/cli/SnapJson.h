#pragma once
#include <QString>
#include <QtGlobal>

#include <optional>

// The lines --json prints: one compact JSON object each, keys in a fixed order, times in
// seconds (100-nanosecond units written with up to 7 decimals).
namespace SnapJson {

// The subtitle line a picture was taken for (--each-subtitle).
struct Line {
    qint64 number = 0; // from 1
    QString text;
    qint64 start = 0; // position, like the frame's time
    qint64 end = 0;
};

struct Picture {
    QString video;     // as given on the command line
    qint64 timeAsked = 0;
    qint64 frameTime = 0;
    qint64 frame = -1;
    QString path;
    int width = 0;
    int height = 0;
    std::optional<Line> line;
    bool damaged = false; // the decoder flagged the frame as damaged in the file
};

// A contact sheet: one picture of many frames, so no time or frame of its own.
struct Sheet {
    QString video;
    QString grid; // COLSxROWS
    QString path;
    int width = 0;
    int height = 0;
};

QString PictureLine(const Picture &picture);
QString SheetLine(const Sheet &sheet);
// timeAsked: none when the failure concerns the whole video.
QString FailureLine(const QString &video, std::optional<qint64> timeAsked, const QString &error);

} // namespace SnapJson
