#pragma once
#include "cli/ContactSheet.h"

#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <optional>
#include <vector>

// What a tessarine-snap command line asks for, read but not yet checked against the video or
// the file system.
struct SnapOptions {
    QString video;
    std::vector<qint64> at;      // --at, in 100-nanosecond units, in the order given
    std::vector<qint64> frames;  // --frame, 0-based display-order indexes
    std::optional<qint64> every; // --every, > 0
    std::optional<qint64> from;
    std::optional<qint64> to;
    std::optional<ContactSheet::Grid> sheet; // --sheet
    std::optional<int> width;                // --width, of the sheet
    std::optional<double> scenes;            // --scenes, its threshold

    QString outputFile; // -o
    std::optional<QString> folder;
    std::optional<QString> name;
    std::optional<QString> format; // as given; compared without regard to case
    std::optional<int> geometry;   // 0 As Is .. 4 X:Y
    int geomX = 0;
    int geomY = 0;
    bool flipVertical = false;
    bool flipHorizontal = false;
    bool useSettings = false;

    bool help = false;
    bool version = false;
};

// Reads the arguments after the program's name. On a mistake returns std::nullopt with a
// one-line message in error.
std::optional<SnapOptions> ParseSnapOptions(const QStringList &arguments, QString &error);

// Reads a --geometry value: "as-is", "4:3", "16:9", "47:20" or any X:Y of two positive whole
// numbers (blanks around the colon allowed). False for anything else.
bool ParseGeometry(const QString &text, int &geometry, int &geomX, int &geomY);

// The text of --help.
QString SnapHelpText();
