#pragma once
#include "platform/imaging/ImageWriter.h"

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QtGlobal>

#include <functional>
#include <map>
#include <mutex>
#include <optional>

// What a picture's name may be made of.
struct SnapNameFields {
    QString video; // the video's file name without its extension
    qint64 time = 0; // the frame's own start, 100-nanosecond units
    qint64 frame = -1; // its display-order index
    qint64 n = 0;      // its place in the video's list, from 1
    qint64 line = -1;  // the number of its subtitle line, from 1 (--each-subtitle: the line it is
                       // taken for; the window: the line showing on it); -1 for none
};

// Names and writes the pictures of one run into one folder: running names NAME_n.EXT (the first
// free numbers, going on from the last one taken instead of scanning from 1 again), or names made
// from a template. Every name is claimed atomically when its file is complete, so nothing in the
// folder is replaced, also when other runs or threads write there at the same time. Thread-safe.
class SnapNames {
public:
    // folder ends in '/'. An empty nameTemplate means running names from saveName.
    SnapNames(QString folder, QString saveName, QString nameTemplate, QString extension,
              ImageWriter::WriteOptions options);

    // The first {field} of a template that is none of {video}, {time}, {frame}, {n}, {line},
    // {date}.
    static std::optional<QString> UnknownField(const QString &nameTemplate);
    // Checks a template for the command line: an empty text when it is fine, else the message.
    static QString TemplateError(const QString &nameTemplate);
    // Whether the template uses {line}.
    static bool TemplateHasLine(const QString &nameTemplate);
    // Whether the template uses a field that needs the frame's own time or index.
    static bool TemplateNeedsFrameTimes(const QString &nameTemplate);
    // The template filled in (without the extension); {date} is today as yyyy-mm-dd.
    static QString Expand(const QString &nameTemplate, const SnapNameFields &fields);
    // The frame's time as h-mm-ss.mmm, safe in file names.
    static QString TimeForName(qint64 units);

    // Writes the picture under its name; the full path taken, or an empty text with error set.
    QString write(const QImage &picture, const SnapNameFields &fields, QString &error);
    // As write, with this picture's own writing options (its source record and colour).
    QString write(const QImage &picture, const SnapNameFields &fields, QString &error,
                  const ImageWriter::WriteOptions &options);

    // As write, for a picture ImageWriter::EncodeToBytes has encoded in this run's format.
    QString write(const QByteArray &encoded, const SnapNameFields &fields, QString &error);
    // Writes the picture into an unnamed file in the folder its name will be in, for the write
    // below to name later; false with error set.
    bool writeUnnamed(const QImage &picture, const SnapNameFields &fields, const ImageWriter::WriteOptions &options,
                      ImageWriter::UnnamedPicture &out, QString &error);
    // As write, for a picture writeUnnamed has written.
    QString write(ImageWriter::UnnamedPicture &picture, const SnapNameFields &fields, QString &error);

private:
    using Save = std::function<ImageWriter::Result(const ImageWriter::NameCandidates &names)>;
    // Gives the picture its name through save, which writes it under the first free candidate.
    QString claim(const SnapNameFields &fields, QString &error, const Save &save);

    const QString folder_;
    const QString saveName_;
    const QString template_;
    const QString extension_;
    const ImageWriter::WriteOptions options_;
    std::mutex m_;
    quint64 nextNumber_ = 1; // running names: where the next claim starts
};
