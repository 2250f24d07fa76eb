#pragma once
#include <QImage>
#include <QRect>
#include <QString>
#include <QtGlobal>

#include <functional>
#include <optional>
#include <vector>

class VideoGraph;

// A contact sheet: one picture of frames spread evenly over a stretch of a video, in rows, each
// with the frame's own time written under it.
namespace ContactSheet {

constexpr int kDefaultWidth = 1920;
constexpr int kMaxTiles = 100; // columns, and rows
constexpr int kMinWidth = 64;
constexpr int kMaxWidth = 16384;

struct Grid {
    int columns = 0;
    int rows = 0;
};

// Reads COLSxROWS ("4x4", "5X3"), each from 1 to kMaxTiles; std::nullopt for anything else.
std::optional<Grid> ParseGrid(const QString &text);

// Whether a sheet this wide has room for this many columns of tiles a few pixels wide.
bool FitsColumns(int columns, int width);

// The times asked for count tiles over [from, end): the middle of each of count equal parts,
// so the first and last tiles stay clear of the stretch's ends.
std::vector<qint64> TileTimes(qint64 from, qint64 end, int count);

// Where everything goes on a sheet of the given width for tiles of frameSize's shape.
struct Layout {
    QSize sheet;
    QSize tile;             // the picture of one frame
    std::vector<QRect> tiles;   // in reading order
    std::vector<QRect> captions; // the strip under each tile that holds its time
    int textScale = 1;      // pixels per dot of the digits
};
// Empty (a null sheet size) when the tiles would be narrower than a few pixels or the sheet
// taller than a picture can be.
Layout LayOut(int columns, int tileCount, int width, QSize frameSize);

struct Tile {
    QImage picture; // the frame as a snapshot would write it
    qint64 time = 0; // the frame's own start
};

// Draws the tiles into the layout's places, in reading order; a null image when the layout is
// empty or has fewer places.
QImage Compose(const std::vector<Tile> &tiles, const Layout &layout);

// Takes the frames for a columns x rows sheet of [from, end) from an open graph, each reshaped
// and flipped like a snapshot, and composes the sheet. A frame met twice (a video with fewer
// frames than tiles) is shown once, so a short video gives a sheet with fewer tiles. False with
// a message in error when a frame cannot be decoded or the sheet cannot be laid out. best: when
// above 0, each tile shows the best frame (BestFrame) within that span around its time, the
// spans kept from overlapping; otherwise the frame at its time. area: the part of each frame kept
// (black bars cut off), empty for all of it. progress, when given, is told how many of the
// tiles are taken after each; when it returns false the sheet is given up (false, error empty).
using Progress = std::function<bool(int done, int count)>;
bool Make(VideoGraph &graph, Grid grid, qint64 from, qint64 end, int width, QImage &sheet, QString &error,
          qint64 best = 0, const QRect &area = {}, const Progress &progress = {});

} // namespace ContactSheet
