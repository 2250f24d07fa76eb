#pragma once
#include <QImage>
#include <QtGlobal>

class VideoGraph;

// The best frame near a time, for thumbnails and sheets: of the frames around it, the sharpest
// one that shows something (not black, not one flat colour, not dimmed by a fade).
namespace BestFrame {

// The stretch looked through when none is given: a second, half of it on each side of the time.
constexpr qint64 kDefaultSpan = 10'000'000;
// Longer stretches are refused: each one is decoded frame by frame.
constexpr qint64 kMaxSpan = 600'000'000;
// Frames are rated on samples of this many columns (fewer when the video is narrower).
constexpr int kReducedWidth = 640;

struct Rating {
    bool usable = false; // false for a black or a blank (flat) frame
    double score = 0;    // detail weighed by brightness spread: higher is better; 0 when unusable
};

// Rates a reduced frame as VideoGraph::GetReducedSample gives it (its top third is brightness).
// Detail is the mean step between neighbouring brightness samples; a fade lowers both detail
// and spread, so a faded frame scores well below the same frame unfaded.
Rating Rate(const QImage &reduced);

// Leaves graph holding the best frame whose time lies within span around time (span / 2 on each
// side), kept inside [low, high]: the highest score, nearer frames preferred among close ones;
// the frame showing at time when none is usable. Steps through the stretch frame by frame.
// Returns that frame's start; false in ok when no frame could be decoded. Blocks; the graph's
// thread.
qint64 Seek(VideoGraph &graph, qint64 time, qint64 span, qint64 low, qint64 high, bool &ok);

} // namespace BestFrame
