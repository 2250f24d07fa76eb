#pragma once
#include <QImage>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <functional>
#include <optional>

// The header block a contact sheet starts with: what the video is (file name, size, length,
// resolution and display shape, frame rate, video and audio codecs), in lines of text above the
// tiles.
namespace SheetHeader {

struct Facts {
    QString fileName;  // base name only, never the folder
    qint64 bytes = 0;
    qint64 duration = 0; // 100-nanosecond units
    QSize size;          // stored pixels
    QString shape;       // display aspect ratio, "16:9", "2.39:1"
    double frameRate = 0;
    QString videoCodec;
    QString audioCodec;  // empty: no sound
};

// Reads the facts from the file's headers (libavformat); std::nullopt when it cannot be opened.
// duration is the length the video graph found, which the header states. Any thread.
std::optional<Facts> Read(const QString &path, qint64 duration);

// The header's lines; each label passes through translate when one is given.
QStringList Lines(const Facts &facts, const std::function<QString(const QString &)> &translate = {});

// The sheet with a block of lines written above it, in the sheet's colours; the sheet unchanged
// when text cannot be drawn (no QGuiApplication: text needs the font database).
QImage Add(const QImage &sheet, const QStringList &lines);

} // namespace SheetHeader
