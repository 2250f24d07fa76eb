#include "cli/SnapOptions.h"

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
        } else if (arg == QLatin1String("--geometry")) {
            const auto text = value();
            if (!text)
                return std::nullopt;
            int geometry = 0;
            // "display": the stored picture at its display shape, the sample aspect applied.
            const bool display = text->trimmed().toLower() == QLatin1String("display");
            if (!display && !ParseGeometry(*text, geometry, options.geomX, options.geomY)) {
                error = QStringLiteral("--geometry: \"%1\" is not one of as-is, display, 4:3, 16:9, 47:20 or X:Y")
                            .arg(*text);
                return std::nullopt;
            }
            options.geometry = geometry;
            if (display || geometry == 0)
                options.displayAspect = display;
        } else if (arg == QLatin1String("--depth")) {
            const auto text = value();
            if (!text)
                return std::nullopt;
            if (*text != QLatin1String("8") && *text != QLatin1String("16")) {
                error = QStringLiteral("--depth: \"%1\" is not 8 or 16").arg(*text);
                return std::nullopt;
            }
            options.depth = text->toInt();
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
    if (options.at.empty() && options.frames.empty() && !options.every) {
        error = QStringLiteral("nothing to take: give --at, --every or --frame");
        return std::nullopt;
    }
    if ((options.from || options.to) && !options.every) {
        error = QStringLiteral("--from and --to go with --every");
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
        if (options.every || options.at.size() + options.frames.size() != 1) {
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
  TIME is seconds (12.5), milliseconds (1500ms) or h:mm:ss.fff (1:02:03.250;
  m:ss.fff also works). Times given out of order are taken in one pass and the
  pictures are named in time order.

WHERE:
  -o FILE               write the one frame asked for to FILE, in the format of
                        its extension; an existing FILE is replaced
  --folder DIR          write running names into DIR (default: the current
                        folder): NAME_1.FORMAT, NAME_2.FORMAT, ... taking the
                        first numbers that are free; no file is ever replaced
  --name NAME           base name of running names (default: snapshot)
  --format TAG          jpg tif gif pcx png bmp tga pxm ppm pgm pbm jp2 j2k wmf
                        emf pdf ps wbmp dcx (default: png)

SHAPE:
  --geometry G          as-is (default), display, 4:3, 16:9, 47:20 or X:Y (for
                        example 3:2): the height is stretched to width / ratio,
                        the width kept, as the program's Geometry option does;
                        display is the picture at its display shape (anamorphic
                        video widened: DVD 720x576 at 16:9 gives 1024x576)
  --flip-vertical, --flip-horizontal
  --depth 16            PNG and TIFF with 16 bits per channel when the video has
                        more than 8 bits per sample (default 8)

  --use-settings        take the folder, name, format, geometry, flips and
                        picture options (deinterlacing, display shape, tone
                        mapping) from Tessarine's saved options; options given
                        here win. Without it, interlaced frames are deinterlaced
                        and the picture keeps its stored shape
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
)");
}
