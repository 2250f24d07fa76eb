#pragma once
#include "cli/SnapVideo.h"

#include <QString>

#include <mutex>
#include <vector>

class QTextStream;

// Writes text to stream: names in it that are not UTF-8 (held as escapes, see FileNames.h) go
// out as their own bytes, so a script gets back the very names it gave. False when the stream's
// device refused the bytes (a full disk, a closed descriptor); a stream on a string takes all.
bool WriteText(QTextStream &stream, const QString &text);

// The progress bar on standard error: drawn once more than a few pictures are planned.
class SnapProgress {
public:
    SnapProgress(QTextStream &err, bool enabled) : err_(err), enabled_(enabled) {}
    void add(size_t pictures) { total_ += pictures; }
    void clear();
    void advance();
    void show();

private:
    QTextStream &err_;
    const bool enabled_;
    size_t total_ = 0;
    size_t done_ = 0;
    bool drawn_ = false;
};

// The videos' reports in the videos' order, whichever finishes first: what a video says is
// printed at once while every video before it is done, and held back until then otherwise.
// Remembers the first line standard output did not take. Thread-safe.
class OrderedReports {
public:
    OrderedReports(size_t videos, QTextStream &out, QTextStream &err, bool progressBar);

    // What one video says; used by the thread that takes that video.
    class ForVideo : public SnapReport {
    public:
        ForVideo(OrderedReports &reports, size_t video) : reports_(reports), video_(video) {}
        void printed(const QString &line) override { reports_.add(video_, {line, false}); }
        void failed(const QString &message) override { reports_.add(video_, {message, true}); }
        void planned(size_t pictures) override;
        void advanced() override;

    private:
        OrderedReports &reports_;
        const size_t video_;
    };

    // The video has said everything: its lines, and those of the videos after it that are done
    // already, are printed if every video before it is done.
    void finished(size_t video);
    void close();
    // Why standard output lost a line (the device's error text); empty when it lost none.
    QString outputError() const;

private:
    struct Line {
        QString text;
        bool error;
    };
    void add(size_t video, const Line &line);
    void print(const Line &line);

    mutable std::mutex m_;
    QTextStream &out_;
    QTextStream &err_;
    SnapProgress progress_;
    std::vector<std::vector<Line>> held_;
    std::vector<bool> done_;
    size_t current_ = 0;
    QString outputError_;
};
