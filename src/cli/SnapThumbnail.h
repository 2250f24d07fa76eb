#pragma once
#include <QImage>
#include <QString>

#include <optional>

class QTextStream;
class VideoGraph;

// Thumbnails for file managers (tessarine-snap --thumbnail SIZE -o FILE VIDEO, as the desktop's
// thumbnailer entry runs it): one picture of a frame near a tenth of the video that shows
// something, its longer side SIZE pixels, always PNG.
namespace SnapThumbnail {

constexpr int kMinSize = 8;
constexpr int kMaxSize = 4096;

// Where frames are looked for, as shares of the length, in turn: a tenth first, as file
// managers do, then further in (a black or blank opening is what this is for), then the one
// place left before it.
constexpr double kCandidates[] = {0.10, 0.15, 0.20, 0.30, 0.40, 0.50, 0.65, 0.80, 0.05};

// The stretch around each candidate the best frame is chosen from (100-ns units): shorter than
// --best's default, as a file manager waits for every thumbnail of a folder.
constexpr qint64 kSpan = 4'000'000;

// How much a reduced frame (as VideoGraph::GetReducedSample gives it: Y, Cb and Cr planes
// stacked) shows, for choosing among frames that are all blank: the largest standard deviation
// of its planes plus a tenth of its mean brightness, in levels of 255. A smooth gradient or a
// plain coloured card beats black, which gives about 1.6.
double Presence(const QImage &reduced);

// Leaves an open graph holding the best frame (BestFrame) near the first candidate whose best
// frame is neither black nor blank; when every one is, the candidate's frame with the most
// Presence. False when no candidate could be decoded. Blocks; the graph's thread.
bool PickFrame(VideoGraph &graph);

// The size of a picture of frameSize scaled so its longer side is size (the shorter one at
// least 1 pixel).
QSize ScaledSize(const QSize &frameSize, int size);

// Writes the thumbnail of video to output: nothing (and an existing file untouched) when it
// fails. Messages go to err. Returns the exit status: 0 written, 1 not. Uses and sets the
// process's Settings (the default transform, at the display shape). Needs a QCoreApplication.
int Write(const QString &video, const QString &output, int size, QTextStream &err);

} // namespace SnapThumbnail
