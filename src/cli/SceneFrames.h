#pragma once
#include <QImage>
#include <QString>
#include <QtGlobal>

#include <functional>
#include <optional>

class VideoGraph;

// Scene frames: the first frame of every shot of a video, found by comparing each frame with
// the one before.
namespace SceneFrames {

// Scores run from 0 (the same picture) to 1 (a mean difference of 100 or more of the 255
// levels of brightness and colour).
constexpr double kDefaultThreshold = 0.25;
// Frames are compared on samples of this many columns: for a cut, as good as every pixel.
constexpr int kReducedWidth = 320;

// Reads a THRESHOLD: a decimal number from 0 to 1 ("0.3", ".25", "1"); std::nullopt otherwise.
std::optional<double> ParseThreshold(const QString &text);

// How much each frame of a sequence differs from the one before it. The score is the mean
// difference of brightness and colour to the previous frame, but no more than how far that
// difference jumps from the one before: a cut stands out, steady fast motion or noise does not.
class ChangeScore {
public:
    // Score of a reduced frame (as VideoGraph::GetReducedSample gives it: Y, Cb and Cr planes
    // stacked, the first weighing four times the others) against the one given before it; 0
    // for the first. A frame of another size than the one before counts as a cut (1).
    double next(const QImage &reduced);

private:
    QImage previous_;
    double previousDifference_ = 0;
};

// Called with each shot's first frame as a snapshot takes it (before reshaping and flips) and
// that frame's start; returns false to stop.
using ShotFn = std::function<bool(const QImage &frame, qint64 start)>;

// Steps an open graph frame by frame from the frame showing at from to the last frame starting
// at or before to (the end when none), and hands onShot the frame at from and every frame whose
// score is above threshold. True when the stretch was gone through; false when onShot stopped it
// (error left empty) or a frame could not be decoded (with a message in error).
bool Find(VideoGraph &graph, double threshold, qint64 from, std::optional<qint64> to, const ShotFn &onShot,
          QString &error);

} // namespace SceneFrames
