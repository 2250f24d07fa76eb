#pragma once
#include "cli/SnapNames.h"
#include "platform/video/playback/VideoGraph.h"

#include <QByteArray>
#include <QImage>
#include <QString>

#include <functional>
#include <future>
#include <map>
#include <optional>
#include <vector>

class SnapReport;
struct SnapOutput;

// Writes one video's pictures through the run's output (-o FILE, -o - or names), in whatever
// order they are taken, as if they had been taken in the order asked:
// - Names are claimed in the order asked, so running numbers and the _2 of a taken name follow
//   it. A picture taken before one asked ahead of it waits, written, in a file of the folder that
//   has no name (which the system drops when the process ends, however it ends) until that one
//   is named; where the file system has no unnamed files, it waits encoded in memory instead.
//   What waits is bounded by a budget of open files and of memory shared by all videos of the
//   process; once it is used up, full() tells the caller to take wanted() next.
// - Each line (a path, a --json object, a failure's --json object) is printed as soon as it and
//   every one asked before it are done.
// Each picture is encoded and written on a second thread while the caller seeks and decodes the
// next. Used by one thread, the one taking the video's frames; the output outlives the writer.
class PictureWriter {
public:
    // A picture's --json line, given the path it was written to.
    using JsonLine = std::function<QString(const QString &path)>;

    PictureWriter(const QString &video, const SnapOutput &output, SnapReport &report);
    ~PictureWriter(); // waits for the picture being written; what still waits is dropped: close() first

    // Starts writing picture, once the one before is written; false (and nothing started) when
    // that one failed. slot: its place in the order asked, each used once; asked: the time named
    // in a failure. frameTime, index: the frame's own start and index for the source record (-1
    // unknown).
    bool write(const QImage &picture, const SnapNameFields &fields, size_t slot, std::optional<qint64> asked,
               const VideoGraph::SampleCoding &coding, qint64 frameTime, qint64 index, JsonLine jsonLine);
    // A request that gave no picture: the message goes to standard error at once, its --json line
    // to its place. asked: the time it concerns, none for the whole video.
    void failed(size_t slot, std::optional<qint64> asked, const QString &message);

    // Whether pictures of this video wait for their names and the budget for them is used up.
    bool full() const;
    // The first place in the order asked that has no picture yet: the one the names wait for.
    size_t wanted() const { return wanted_; }

    // Waits for the picture being written; false when a write failed (reported).
    bool finish();
    // The video is done (or given up): names the pictures still waiting, in the order asked, and
    // prints every line left in order. False when any write failed (reported).
    bool close();

    // What pictures waiting for their names may take, process-wide.
    struct Budget {
        int files = 0;     // unnamed files held open
        qint64 bytes = 0;  // encoded pictures in memory
    };
    // For tests; returns the budget it replaces.
    static Budget SetWaitingBudget(Budget budget);

private:
    struct Request {
        std::optional<qint64> asked;
        JsonLine jsonLine;
    };
    struct Waiting {
        ImageWriter::UnnamedPicture file; // or, where it is empty:
        QByteArray encoded;
        SnapNameFields fields;
    };
    // What writing one picture came to: a name, an error, or its bytes to wait with.
    struct Outcome {
        size_t slot = 0;
        QString name;
        QString error;
        std::optional<Waiting> waiting;
    };

    bool settle(const Outcome &outcome);
    void resolve(size_t slot, std::optional<QString> line);
    // Counts a picture that starts (+1) or stops (-1) waiting against the budget.
    void count(const Waiting &waiting, int sign);
    // Names a waiting picture; the path, or an empty text with error set.
    QString name(Waiting &waiting, QString &error) const;

    const QString &video_;
    const SnapOutput &output_;
    SnapReport &report_;
    std::optional<std::future<std::vector<Outcome>>> pending_;
    std::map<size_t, Request> requests_;                // written or waiting, not yet settled
    std::map<size_t, Waiting> waiting_;                 // encoded, waiting for their names
    Budget share_{};                            // this video's share of the budget
    std::map<size_t, std::optional<QString>> settled_; // lines not yet printed (none: nothing to print)
    size_t printed_ = 0;                                // every place before it is printed
    size_t wanted_ = 0;
    // The folder's file system has shown it has no unnamed files: later pictures that wait go
    // straight to memory instead of being encoded into a temporary file first. Set and read only
    // by the one write in flight.
    bool inMemory_ = false;
};
