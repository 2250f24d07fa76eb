#pragma once
#include "platform/imaging/ImageWriter.h"

#include <QString>

class QIODevice;
class SnapNames;
struct SnapOptions;

// Where a video's results go. Called from the thread that takes the video's frames.
class SnapReport {
public:
    virtual ~SnapReport() = default;
    virtual void printed(const QString &line) = 0; // a line for standard output: a path or a JSON object
    virtual void failed(const QString &message) = 0; // a line for standard error, without the program's name
    virtual void planned(size_t pictures) = 0;       // the pictures this video will give
    virtual void advanced() = 0;                     // one of them is done
};

// How every video of a run is written; shared, read-only while videos are taken.
struct SnapOutput {
    const SnapOptions *options = nullptr;
    QString file;                  // -o, absolute; "-" for pictureOut; empty for names
    SnapNames *names = nullptr;    // when file is empty
    QString extension;             // the format written, lower case
    QIODevice *pictureOut = nullptr; // standard output, for -o -
    ImageWriter::WriteOptions writeOptions; // the quality; each picture adds its colour and source
    bool embedSource = true;                // the source record goes into each picture
};

// Takes the frames options ask for out of one video and writes them as output says. Returns the
// exit status for this video: 0 all written, 1 a wrong video or time or a failed write, 2 a
// shape the program cannot apply to this video. Nothing is written when a time is wrong. Uses the
// process's Settings (read only) for the frame transform. Any thread; one call per video.
int TakeVideoFrames(const QString &video, const SnapOutput &output, SnapReport &report);
