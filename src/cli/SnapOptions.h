#pragma once
#include "cli/ContactSheet.h"
#include "cli/SnapTime.h"

#include <QRect>
#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <optional>
#include <vector>

// A time from the command line, with the text the user wrote for messages.
struct SnapTimeArg {
    SnapTime::TimePoint point;
    QString text;
};

// One --at or --frame, in the order given.
struct SnapPick {
    enum class Kind { At, Frame };
    Kind kind = Kind::At;
    SnapTimeArg at;   // Kind::At
    qint64 frame = 0; // Kind::Frame: 0-based display-order index
};

// What a tessarine-snap command line asks for, read but not yet checked against the videos or
// the file system.
struct SnapOptions {
    QStringList videos;           // in the order given
    std::vector<SnapPick> picks;  // --at and --frame, in the order given
    std::optional<qint64> every;  // --every, > 0
    std::optional<qint64> count;  // --count, > 0
    std::optional<SnapTimeArg> from;
    std::optional<SnapTimeArg> to;
    std::optional<ContactSheet::Grid> sheet; // --sheet
    bool noHeader = false;                   // --no-header: a sheet without its header block
    std::optional<double> scenes;            // --scenes, its threshold
    std::optional<int> thumbnail;            // --thumbnail, its size in pixels
    std::optional<qint64> best;              // --best, the span looked through
    // --subtitles: the track, language or file given (empty: the video's own choice).
    std::optional<QString> subtitles;
    bool eachSubtitle = false; // --each-subtitle: a frame per line of that track

    QString outputFile; // -o; "-" for standard output
    std::optional<QString> folder;
    std::optional<QString> name;
    std::optional<QString> nameTemplate;
    std::optional<QString> format; // as given; compared without regard to case
    bool json = false;
    std::optional<int> jobs; // -j
    std::optional<int> width; // with --sheet, the sheet's width
    std::optional<int> height;
    std::optional<int> quality;
    bool noMetadata = false; // --no-metadata: no source record in the pictures

    std::optional<int> geometry; // 0 As Is .. 4 X:Y
    std::optional<bool> displayAspect; // --geometry display (true) or as-is (false)
    int geomX = 0;
    int geomY = 0;
    QString geometryText; // as given, for messages
    bool flipVertical = false;
    bool flipHorizontal = false;
    std::optional<int> depth; // --depth: 8 or 16 bits per channel
    std::optional<int> toneMap; // --tone-map: 0 auto, 1 never
    bool cropAuto = false;    // --crop auto: black bars found in each video
    std::optional<QRect> crop; // --crop W:H:X:Y, in the pixels of the frames taken
    bool useSettings = false;

    bool help = false;
    bool version = false;

    bool toStandardOutput() const { return outputFile == QLatin1String("-"); }
    // Whether frames are asked for by time, index or subtitle line (not a sheet or scenes, which
    // choose their own).
    bool asksForFrames() const { return !picks.empty() || every || count || eachSubtitle; }
};

// Reads the arguments after the program's name. On a mistake returns std::nullopt with a
// one-line message in error.
std::optional<SnapOptions> ParseSnapOptions(const QStringList &arguments, QString &error);

// Reads a --geometry value: "as-is", "4:3", "16:9", "47:20" or any X:Y of two positive whole
// numbers (blanks around the colon allowed). False for anything else.
bool ParseGeometry(const QString &text, int &geometry, int &geomX, int &geomY);

// Reads a --crop value other than "auto": W:H:X:Y, four whole numbers, W and H above 0.
std::optional<QRect> ParseCrop(const QString &text);

// The text of --help.
QString SnapHelpText();
