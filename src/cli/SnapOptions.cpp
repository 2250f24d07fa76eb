#include "cli/SnapOptions.h"

#include "cli/SceneFrames.h"
#include "cli/SnapTime.h"

#include <QRegularExpression>

namespace {

std::optional<qint64> parseTime(const QString &option, const QString &value, QString &error)
{
    const auto units = SnapTime::ParseSnapTime(value.toStdString());
    if (!units)
        error = QStringLiteral("%1: \"%2\" is not a time; write seconds (12.5), milliseconds (1500ms) or "
                               "h:mm:ss.fff (0:01:02.500)")
                    .arg(option, value);
    return units;
}

} // namespace

bool ParseGeometry(const QString &text, int &geometry, int &geomX, int &geomY)
{
    const QString value = text.trimmed().toLower();
    if (value == QLatin1String("as-is") || value == QLatin1String("asis") || value == QLatin1String("as is")) {
        geometry = 0;
        return true;
    }
    static const QRegularExpression ratio(QStringLiteral("^(\\d{1,6})\\s*:\\s*(\\d{1,6})$"));
    const QRegularExpressionMatch m = ratio.match(value);
    if (!m.hasMatch())
        return false;
    const int x = m.captured(1).toInt();
    const int y = m.captured(2).toInt();
    if (x <= 0 || y <= 0)
        return false;
    // The three named ratios are the program's own entries; any other pair is its X : Y entry.
    const struct {
        int x, y, geometry;
    } named[] = {{4, 3, 1}, {16, 9, 2}, {47, 20, 3}};
    for (const auto &n : named) {
        if (n.x == x && n.y == y) {
            geometry = n.geometry;
            return true;
        }
    }
    geometry = 4;
    geomX = x;
    geomY = y;
    return true;
}

std::optional<SnapOptions> ParseSnapOptions(const QStringList &arguments, QString &error)
{
    SnapOptions options;
    QStringList positional;
    bool optionsEnded = false;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        QString arg = arguments.at(i);
        if (optionsEnded || !arg.startsWith('-') || arg == QLatin1String("-")) {
            positional << arg;
            continue;
        }
        if (arg == QLatin1String("--")) {
            optionsEnded = true;
            continue;
        }
        // --name=value is the same as --name value.
        std::optional<QString> inlineValue;
        if (arg.startsWith(QLatin1String("--")) && arg.contains('=')) {
            inlineValue = arg.section('=', 1);
            arg = arg.section('=', 0, 0);
        }
        auto value = [&]() -> std::optional<QString> {
            if (inlineValue)
                return inlineValue;
            if (i + 1 >= arguments.size()) {
                error = QStringLiteral("%1 needs a value").arg(arg);
                return std::nullopt;
            }
            return arguments.at(++i);
        };
        auto flag = [&](bool &target) {
            if (inlineValue) {
                error = QStringLiteral("%1 takes no value").arg(arg);
                return false;
            }
            target = true;
            return true;
        };

        if (arg == QLatin1String("-h") || arg == QLatin1String("--help")) {
            if (!flag(options.help))
                return std::nullopt;
        } else if (arg == QLatin1String("--version")) {
            if (!flag(options.version))
                return std::nullopt;
        } else if (arg == QLatin1String("--flip-vertical")) {
            if (!flag(options.flipVertical))
                return std::nullopt;
        } else if (arg == QLatin1String("--flip-horizontal")) {
            if (!flag(options.flipHorizontal))
                return std::nullopt;
        } else if (arg == QLatin1String("--use-settings")) {
            if (!flag(options.useSettings))
                return std::nullopt;
        } else if (arg == QLatin1String("--at") || arg == QLatin1String("--every") || arg == QLatin1String("--from")
                   || arg == QLatin1String("--to")) {
            const auto text = value();
            if (!text)
                return std::nullopt;
            const auto units = parseTime(arg, *text, error);
            if (!units)
                return std::nullopt;
            if (arg == QLatin1String("--at")) {
                options.at.push_back(*units);
            } else if (arg == QLatin1String("--every")) {
                if (*units <= 0) {
                    error = QStringLiteral("--every: the interval must be longer than 0");
                    return std::nullopt;
                }
                options.every = *units;
            } else if (arg == QLatin1String("--from")) {
                options.from = *units;
            } else {
                options.to = *units;
            }
        } else if (arg == QLatin1String("--frame")) {
            const auto text = value();
            if (!text)
                return std::nullopt;
            bool ok = false;
            const qint64 index = text->toLongLong(&ok);
            if (!ok || index < 0 || text->startsWith('+') || text->trimmed() != *text) {
                error = QStringLiteral("--frame: \"%1\" is not a frame number (0 is the first frame)").arg(*text);
                return std::nullopt;
            }
            options.frames.push_back(index);
        } else if (arg == QLatin1String("-o") || arg == QLatin1String("--output")) {
            const auto text = value();
            if (!text)
                return std::nullopt;
            if (text->isEmpty()) {
                error = QStringLiteral("%1: the file name is empty").arg(arg);
                return std::nullopt;
            }
            options.outputFile = *text;
        } else if (arg == QLatin1String("--folder") || arg == QLatin1String("--name")
                   || arg == QLatin1String("--format")) {
            const auto text = value();
            if (!text)
                return std::nullopt;
            (arg == QLatin1String("--folder") ? options.folder
             : arg == QLatin1String("--name") ? options.name
                                              : options.format) = *text;
        } else if (arg == QLatin1String("--sheet")) {
            const auto text = value();
            if (!text)
                return std::nullopt;
            options.sheet = ContactSheet::ParseGrid(*text);
            if (!options.sheet) {
                error = QStringLiteral("--sheet: \"%1\" is not COLSxROWS (for example 4x4; 1 to %2 each)")
                            .arg(*text)
                            .arg(ContactSheet::kMaxTiles);
                return std::nullopt;
            }
        } else if (arg == QLatin1String("--width")) {
            const auto text = value();
            if (!text)
                return std::nullopt;
            bool ok = false;
            const int width = text->toInt(&ok);
            if (!ok || text->startsWith('+') || width < ContactSheet::kMinWidth || width > ContactSheet::kMaxWidth) {
                error = QStringLiteral("--width: \"%1\" is not a width from %2 to %3 pixels")
                            .arg(*text)
                            .arg(ContactSheet::kMinWidth)
                            .arg(ContactSheet::kMaxWidth);
                return std::nullopt;
            }
            options.width = width;
        } else if (arg == QLatin1String("--scenes")) {
            // The threshold is optional: a number right after the option is taken as it.
            std::optional<QString> text = inlineValue;
            if (!text && i + 1 < arguments.size() && SceneFrames::ParseThreshold(arguments.at(i + 1)))
                text = arguments.at(++i);
            options.scenes = text ? SceneFrames::ParseThreshold(*text) : SceneFrames::kDefaultThreshold;
            if (!options.scenes) {
                error = QStringLiteral("--scenes: \"%1\" is not a threshold from 0 to 1").arg(*text);
                return std::nullopt;
            }
        } else if (arg == QLatin1String("--geometry")) {
            const auto text = value();
            if (!text)
                return std::nullopt;
            int geometry = 0;
            if (!ParseGeometry(*text, geometry, options.geomX, options.geomY)) {
                error = QStringLiteral("--geometry: \"%1\" is not one of as-is, 4:3, 16:9, 47:20 or X:Y").arg(*text);
                return std::nullopt;
            }
            options.geometry = geometry;
        } else {
            error = QStringLiteral("unknown option %1 (see --help)").arg(arg);
            return std::nullopt;
        }
    }
    if (options.help || options.version)
        return options;

    if (positional.isEmpty()) {
        error = QStringLiteral("no video given (see --help)");
        return std::nullopt;
    }
    if (positional.size() > 1) {
        error = QStringLiteral("one video at a time; \"%1\" is one too many").arg(positional.at(1));
        return std::nullopt;
    }
    options.video = positional.constFirst();
    const bool framesGiven = !options.at.empty() || !options.frames.empty() || options.every;
    if (!framesGiven && !options.sheet && !options.scenes) {
        error = QStringLiteral("nothing to take: give --at, --every, --frame, --sheet or --scenes");
        return std::nullopt;
    }
    if (int(framesGiven) + int(options.sheet.has_value()) + int(options.scenes.has_value()) > 1) {
        error = QStringLiteral("--sheet and --scenes choose their own frames: give one of --sheet, --scenes or "
                               "--at/--every/--frame");
        return std::nullopt;
    }
    if ((options.from || options.to) && !options.every && !options.sheet && !options.scenes) {
        error = QStringLiteral("--from and --to go with --every, --sheet or --scenes");
        return std::nullopt;
    }
    if (options.width && !options.sheet) {
        error = QStringLiteral("--width goes with --sheet");
        return std::nullopt;
    }
    if (options.sheet && !ContactSheet::FitsColumns(options.sheet->columns, options.width.value_or(ContactSheet::kDefaultWidth))) {
        error = QStringLiteral("--sheet: %1 columns do not fit in a sheet %2 pixels wide; give a larger --width")
                    .arg(options.sheet->columns)
                    .arg(options.width.value_or(ContactSheet::kDefaultWidth));
        return std::nullopt;
    }
    if (options.from && options.to && *options.to < *options.from) {
        error = QStringLiteral("--to comes before --from");
        return std::nullopt;
    }
    if (!options.outputFile.isEmpty()) {
        if (options.folder || options.name || options.format) {
            error = QStringLiteral("-o names the file itself; leave out --folder, --name and --format");
            return std::nullopt;
        }
        if (!options.sheet && (options.every || options.scenes || options.at.size() + options.frames.size() != 1)) {
            error = QStringLiteral("-o writes one frame; use --folder for more");
            return std::nullopt;
        }
    }
    return options;
}

QString SnapHelpText()
{
    return QStringLiteral(R"(Usage: tessarine-snap VIDEO WHAT [WHERE] [SHAPE]

Takes still pictures out of a video, frame-accurately, without a window. The
frame taken for a time is the one showing at that time, as in Tessarine.

WHAT (may be combined and repeated):
  --at TIME             the frame showing at TIME
  --every SECONDS       one frame every SECONDS, from the start (or --from) to
                        the end (or --to, included); SECONDS is a TIME
  --from TIME, --to TIME
  --frame N             frame N, counted from 0 in display order at the video's
                        frame rate
  --sheet COLSxROWS     one picture of COLS x ROWS frames spread evenly over the
                        video (or --from/--to), in rows, each with its time
                        under it; a video with fewer frames gives fewer tiles
  --width W             the sheet's width in pixels (default 1920)
  --scenes [THRESHOLD]  the first frame of every shot: the first frame, then
                        each frame that differs from the one before by more
                        than THRESHOLD, from --from to --to. THRESHOLD is 0 to
                        1 (default 0.25; lower finds more): the mean change of
                        brightness and colour, 1 for 100 of the 255 levels,
                        where it stands out from the change before it
  TIME is seconds (12.5), milliseconds (1500ms) or h:mm:ss.fff (1:02:03.250;
  m:ss.fff also works). Times given out of order are taken in one pass and the
  pictures are named in time order.

WHERE:
  -o FILE               write the one frame asked for (or the sheet) to FILE, in
                        the format of its extension; an existing FILE is replaced
  --folder DIR          write running names into DIR (default: the current
                        folder): NAME_1.FORMAT, NAME_2.FORMAT, ... taking the
                        first numbers that are free; no file is ever replaced
  --name NAME           base name of running names (default: snapshot)
  --format TAG          jpg tif gif pcx png bmp tga pxm ppm pgm pbm jp2 j2k wmf
                        emf pdf ps wbmp dcx (default: png)

SHAPE:
  --geometry G          as-is (default), 4:3, 16:9, 47:20 or X:Y (for example
                        3:2): the height is stretched to width / ratio, the
                        width kept, as the program's Geometry option does
  --flip-vertical, --flip-horizontal
                        (on a sheet, each tile is shaped and flipped)

  --use-settings        take the folder, name, format, geometry and flips from
                        Tessarine's saved options; options given here win
  -h, --help            this text
  --version             the version

Each written file's full path is printed on its own line. A progress bar is
shown on standard error when it is a terminal and more than five frames are
taken. Nothing is written when the command line, the video, a time or the
folder is wrong.

Exit status: 0 when every frame was written; 1 when the video, a time or the
output was wrong or a write failed; 2 for a mistake in the command line.

Examples:
  tessarine-snap clip.mp4 --at 12.5 -o shot.png
  tessarine-snap clip.mp4 --every 1 --from 0:01:00 --to 0:02:00 --folder shots
  tessarine-snap clip.mp4 --frame 0 --frame 1500 --format tif --geometry 16:9
  tessarine-snap clip.mp4 --sheet 4x4 -o sheet.jpg
  tessarine-snap clip.mp4 --scenes 0.3 --folder shots
)");
}
