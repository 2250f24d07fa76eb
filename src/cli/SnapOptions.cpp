/*
 * Turns the argument list into a SnapOptions in two steps. ParseSnapOptions walks the arguments
 * once, finds each option's row in a table, works out whether the next argument belongs to it, and
 * lets the row's function check and store the value; what is not an option is a video. Then
 * combinationError judges the set as a whole, since a single row cannot know what the others will
 * ask for. A failure in either step leaves a message in error and ends the parsing. ParseGeometry
 * and ParseCrop serve the table but can also be called on their own.
 */
#include "cli/SnapOptions.h"

#include "cli/BestFrame.h"
#include "cli/SceneFrames.h"
#include "cli/SnapThumbnail.h"
#include "cli/SnapTime.h"
#include "platform/video/picture/subtitles/SubtitleFiles.h"

#include <QRegularExpression>

#include <algorithm>

namespace {

// Upper end for --width and --height; it fits an int, so the rule can narrow the parsed number
// without losing anything.
constexpr int kMaxSide = 32768;
constexpr qint64 kMaxCount = 1'000'000;

// For options that take a duration (--every, --best). A share of the length or a time before the
// end is not offered here, as the message shows; parseTimeArg accepts those.
std::optional<qint64> parseTime(const QString &option, const QString &value, QString &error)
{
    const auto units = SnapTime::ParseSnapTime(value.toStdString());
    if (!units)
        error = QStringLiteral("%1: \"%2\" is not a time; write seconds (12.5), milliseconds (1500ms) or "
                               "h:mm:ss.fff (0:01:02.500)")
                    .arg(option, value);
    return units;
}

// For options that take a point in the video. The video's length is not known while parsing, so
// "50%" or "-5" stays a relative point here and is not turned into a time.
std::optional<SnapTimeArg> parseTimeArg(const QString &option, const QString &value, QString &error)
{
    const auto point = SnapTime::ParseTimePoint(value.toStdString());
    if (!point) {
        error = QStringLiteral("%1: \"%2\" is not a time; write seconds (12.5), milliseconds (1500ms), "
                               "h:mm:ss.fff (0:01:02.500), a share of the length (50%) or a time before the end (-5)")
                    .arg(option, value);
        return std::nullopt;
    }
    // The text as typed travels along with the parsed point.
    return SnapTimeArg{*point, value};
}

// A whole number from low to high, written plainly (no sign, no blanks).
std::optional<qint64> parseWhole(const QString &option, const QString &value, qint64 low, qint64 high, QString &error)
{
    bool ok = false;
    // toLongLong accepts a sign and blanks around the number, so these are tested separately
    // below. A number too large for 64 bits clears ok and gets the same message as one out of
    // range.
    const qint64 number = value.toLongLong(&ok);
    if (!ok || value.startsWith('+') || value.startsWith('-') || value.trimmed() != value || number < low
        || number > high) {
        error = QStringLiteral("%1: \"%2\" is not a whole number from %3 to %4").arg(option, value).arg(low).arg(high);
        return std::nullopt;
    }
    return number;
}

// Whether an option takes a value. An optional one takes "--x=value", or the next argument when
// that starts like a number (a digit, or a point and a digit: a video's name seldom does), so
// "--x clip.mp4" leaves the video be.
// --subtitles takes the next argument when it reads as a track number, a language code or a
// subtitle file's name.
enum class Takes { Nothing, Value, OptionalNumber, OptionalSubtitles };

// One option of the table below: its names, what it takes, and what it sets (value is empty
// when an optional value was not given). A new option is one more row.
struct OptionRule {
    // The names are matched whole, including their dashes.
    QStringList names;
    Takes takes;
    // option is the name as typed, without any "=value", which lets one row serve two names such
    // as --from and --to. Returning false stops the parsing, and error must then hold the message.
    bool (*apply)(SnapOptions &options, const QString &option, const QString &value, QString &error);
};

// ".5" and "12" qualify; "." alone does not, as no digit follows, and neither does "-5". A video
// whose name starts with a digit can be kept apart by putting "--" before it.
bool startsLikeNumber(const QString &text)
{
    const qsizetype digit = text.startsWith('.') ? 1 : 0;
    return text.size() > digit && text.at(digit).isDigit();
}

// "2", "en" and "rus" match the pattern, and "film.srt" is left to the file name test. A video
// named with just two or three letters and no extension would be read as a language, so it has to
// come before the option or after "--".
bool readsAsSubtitles(const QString &text)
{
    static const QRegularExpression trackOrLanguage(QStringLiteral("^(\\d+|[A-Za-z]{2,3})$"));
    return trackOrLanguage.match(text).hasMatch() || IsSubtitleFileName(text);
}

// The table is built on the first call and lives until the program ends, so the pointers ruleFor
// hands out stay valid. The functions capture nothing, which is what lets them be stored as plain
// function pointers. In the one-line rows the assignment itself is the result: a flag set to true,
// or an optional that has just been given a value and so converts to true even when the text is
// empty.
const std::vector<OptionRule> &optionRules()
{
    static const std::vector<OptionRule> rules{
        {{"-h", "--help"}, Takes::Nothing, [](SnapOptions &o, const QString &, const QString &, QString &) { return o.help = true; }},
        {{"--version"}, Takes::Nothing, [](SnapOptions &o, const QString &, const QString &, QString &) { return o.version = true; }},
        {{"--flip-vertical"}, Takes::Nothing,
         [](SnapOptions &o, const QString &, const QString &, QString &) { return o.flipVertical = true; }},
        {{"--flip-horizontal"}, Takes::Nothing,
         [](SnapOptions &o, const QString &, const QString &, QString &) { return o.flipHorizontal = true; }},
        {{"--use-settings"}, Takes::Nothing,
         [](SnapOptions &o, const QString &, const QString &, QString &) { return o.useSettings = true; }},
        {{"--no-header"}, Takes::Nothing,
         [](SnapOptions &o, const QString &, const QString &, QString &) { return o.noHeader = true; }},
        {{"--json"}, Takes::Nothing, [](SnapOptions &o, const QString &, const QString &, QString &) { return o.json = true; }},
        {{"--no-metadata"}, Takes::Nothing,
         [](SnapOptions &o, const QString &, const QString &, QString &) { return o.noMetadata = true; }},
        {{"--at"}, Takes::Value,
         [](SnapOptions &o, const QString &option, const QString &value, QString &error) {
             const auto at = parseTimeArg(option, value, error);
             // --at and --frame append to the same list, so repeated and mixed picks keep the
             // order in which they were typed.
             if (at)
                 o.picks.push_back({SnapPick::Kind::At, *at, 0});
             return at.has_value();
         }},
        {{"--from", "--to"}, Takes::Value,
         [](SnapOptions &o, const QString &option, const QString &value, QString &error) {
             // Given twice, the later one replaces the earlier. A failed parse stores an empty
             // optional, which does no harm because the parsing ends there.
             const auto at = parseTimeArg(option, value, error);
             (option == QLatin1String("--from") ? o.from : o.to) = at;
             return at.has_value();
         }},
        {{"--every"}, Takes::Value,
         [](SnapOptions &o, const QString &option, const QString &value, QString &error) {
             const auto units = parseTime(option, value, error);
             // Tested only when the text was a time, so that the message from parseTime is not
             // overwritten. An interval of 0 would never move on from the first frame.
             if (units && *units <= 0)
                 error = QStringLiteral("--every: the interval must be longer than 0");
             o.every = units;
             return units && *units > 0;
         }},
        {{"--count"}, Takes::Value,
         [](SnapOptions &o, const QString &option, const QString &value, QString &error) {
             // The lower end of 1 rules out a request for no frames; parseWhole writes the
             // message.
             o.count = parseWhole(option, value, 1, kMaxCount, error);
             return o.count.has_value();
         }},
        {{"--sheet"}, Takes::Value,
         [](SnapOptions &o, const QString &option, const QString &value, QString &error) {
             // The grid's own limits are ParseGrid's business; the message repeats the upper one
             // from ContactSheet.
             o.sheet = ContactSheet::ParseGrid(value);
             if (!o.sheet)
                 error = QStringLiteral("%1: \"%2\" is not COLSxROWS (for example 4x4; 1 to %3 each)")
                             .arg(option, value)
                             .arg(ContactSheet::kMaxTiles);
             return o.sheet.has_value();
         }},
        {{"--scenes"}, Takes::OptionalNumber,
         [](SnapOptions &o, const QString &option, const QString &value, QString &error) {
             // An empty value stands for "not given" and picks the default, so "--scenes" and
             // "--scenes=" mean the same.
             o.scenes = value.isEmpty() ? SceneFrames::kDefaultThreshold : SceneFrames::ParseThreshold(value);
             if (!o.scenes)
                 error = QStringLiteral("%1: \"%2\" is not a threshold from 0 to 1").arg(option, value);
             return o.scenes.has_value();
         }},
        {{"--thumbnail"}, Takes::Value,
         [](SnapOptions &o, const QString &option, const QString &value, QString &error) {
             // The limits come from SnapThumbnail, so the accepted range follows when they change
             // there.
             const auto size = parseWhole(option, value, SnapThumbnail::kMinSize, SnapThumbnail::kMaxSize, error);
             o.thumbnail = size ? std::optional<int>(int(*size)) : std::nullopt;
             return size.has_value();
         }},
        {{"--best"}, Takes::OptionalNumber,
         [](SnapOptions &o, const QString &option, const QString &value, QString &error) {
             // No value means the default span. With a value that is no time, best stays empty,
             // the range test below is skipped and parseTime's message stands.
             o.best = value.isEmpty() ? std::optional<qint64>(BestFrame::kDefaultSpan) : parseTime(option, value, error);
             if (o.best && (*o.best <= 0 || *o.best > BestFrame::kMaxSpan)) {
                 error = QStringLiteral("%1: the stretch must be longer than 0 and at most %2 seconds")
                             .arg(option)
                             .arg(BestFrame::kMaxSpan / 10'000'000);
                 // Emptied so that the return below reports the failure: has_value() is the one
                 // result for both kinds of mistake.
                 o.best.reset();
             }
             return o.best.has_value();
         }},
        {{"--subtitles"}, Takes::OptionalSubtitles,
         [](SnapOptions &o, const QString &option, const QString &value, QString &error) {
             static const QRegularExpression zero(QStringLiteral("^0+$"));
             // "0" and "00" are refused because tracks count from 1. An empty value does not match
             // and goes on.
             if (zero.match(value).hasMatch()) {
                 error = QStringLiteral("%1: tracks are counted from 1").arg(option);
                 return false;
             }
             // Present but empty means that subtitles are wanted and the source is left to be
             // chosen; an empty optional means no --subtitles at all.
             o.subtitles = value;
             return true;
         }},
        {{"--each-subtitle"}, Takes::Nothing,
         [](SnapOptions &o, const QString &, const QString &, QString &) { return o.eachSubtitle = true; }},
        {{"--frame"}, Takes::Value,
         [](SnapOptions &o, const QString &, const QString &value, QString &error) {
             bool ok = false;
             const qint64 index = value.toLongLong(&ok);
             // Counted from 0, so 0 is accepted. Whether the video has that many frames cannot be
             // told here.
             if (!ok || index < 0 || value.startsWith('+') || value.trimmed() != value) {
                 error = QStringLiteral("--frame: \"%1\" is not a frame number (0 is the first frame)").arg(value);
                 return false;
             }
             // The time part stays at its default; kind tells which of the two parts counts.
             o.picks.push_back({SnapPick::Kind::Frame, {}, index});
             return true;
         }},
        {{"-o", "--output"}, Takes::Value,
         [](SnapOptions &o, const QString &option, const QString &value, QString &error) {
             // outputFile is a plain text whose emptiness means that -o was not given, so an empty
             // name has to be refused here or it would pass for a missing option.
             if (value.isEmpty())
                 error = QStringLiteral("%1: the file name is empty").arg(option);
             o.outputFile = value;
             return !value.isEmpty();
         }},
        {{"--folder"}, Takes::Value, [](SnapOptions &o, const QString &, const QString &v, QString &) { return bool(o.folder = v); }},
        {{"--name"}, Takes::Value, [](SnapOptions &o, const QString &, const QString &v, QString &) { return bool(o.name = v); }},
        {{"--format"}, Takes::Value, [](SnapOptions &o, const QString &, const QString &v, QString &) { return bool(o.format = v); }},
        {{"--name-template"}, Takes::Value,
         [](SnapOptions &o, const QString &option, const QString &value, QString &error) {
             // A slash would move the picture out of the folder chosen with --folder.
             if (value.isEmpty() || value.contains('/'))
                 error = QStringLiteral("%1: \"%2\" must be a file name without '/'; put the folder in --folder")
                             .arg(option, value);
             o.nameTemplate = value;
             // Relies on error being empty on entry. Within one parse that holds, since a rule
             // that sets error also ends the parsing, but the caller must start with an empty
             // text.
             return error.isEmpty();
         }},
        {{"-j", "--jobs"}, Takes::Value,
         [](SnapOptions &o, const QString &option, const QString &value, QString &error) {
             // The upper end keeps the number well inside an int, which the next line narrows it
             // to.
             const auto jobs = parseWhole(option, value, 1, 1024, error);
             o.jobs = jobs ? std::optional<int>(int(*jobs)) : std::nullopt;
             return jobs.has_value();
         }},
        {{"--width", "--height"}, Takes::Value,
         [](SnapOptions &o, const QString &option, const QString &value, QString &error) {
             const auto side = parseWhole(option, value, 1, kMaxSide, error);
             (option == QLatin1String("--width") ? o.width : o.height) =
                 side ? std::optional<int>(int(*side)) : std::nullopt;
             return side.has_value();
         }},
        {{"--quality"}, Takes::Value,
         [](SnapOptions &o, const QString &option, const QString &value, QString &error) {
             // The same 1 to 100 whatever the format; which formats make use of it is not looked
             // at here.
             const auto quality = parseWhole(option, value, 1, 100, error);
             o.quality = quality ? std::optional<int>(int(*quality)) : std::nullopt;
             return quality.has_value();
         }},
        {{"--geometry"}, Takes::Value,
         [](SnapOptions &o, const QString &, const QString &value, QString &error) {
             int geometry = 0;
             // "display": the stored picture at its display shape, the sample aspect applied.
             const bool display = value.trimmed().toLower() == QLatin1String("display");
             // "display" is caught first because ParseGeometry does not know the word. geometry
             // then stays 0, as for as-is, and displayAspect carries the difference.
             if (!display && !ParseGeometry(value, geometry, o.geomX, o.geomY)) {
                 error = QStringLiteral("--geometry: \"%1\" is not one of as-is, display, 4:3, 16:9, 47:20 or X:Y")
                             .arg(value);
                 return false;
             }
             o.geometry = geometry;
             o.geometryText = value;
             // A ratio leaves displayAspect alone: "--geometry display --geometry 4:3" ends with
             // geometry 1 and displayAspect still true. Writing as-is sets it back to false.
             if (display || geometry == 0)
                 o.displayAspect = display;
             return true;
         }},
        {{"--tone-map"}, Takes::Value,
         [](SnapOptions &o, const QString &, const QString &value, QString &error) {
             const QString mode = value.trimmed().toLower();
             if (mode != QLatin1String("auto") && mode != QLatin1String("never")) {
                 error = QStringLiteral("--tone-map: \"%1\" is not auto or never").arg(value);
                 return false;
             }
             // 0 stands for auto and 1 for never.
             o.toneMap = mode == QLatin1String("never") ? 1 : 0;
             return true;
         }},
        {{"--crop"}, Takes::Value,
         [](SnapOptions &o, const QString &, const QString &value, QString &error) {
             // Each --crop sets both members, so the last one given wins outright: "--crop auto
             // --crop 100:50:0:0" leaves cropAuto false and the area set.
             o.cropAuto = value.trimmed().toLower() == QLatin1String("auto");
             o.crop = o.cropAuto ? std::nullopt : ParseCrop(value);
             if (!o.cropAuto && !o.crop)
                 error = QStringLiteral("--crop: \"%1\" is not auto or W:H:X:Y (for example 1920:800:0:140)").arg(value);
             return o.cropAuto || o.crop.has_value();
         }},
        {{"--depth"}, Takes::Value,
         [](SnapOptions &o, const QString &, const QString &value, QString &error) {
             // Compared as text, so "08" or " 8" is refused and the conversion further down cannot
             // fail.
             if (value != QLatin1String("8") && value != QLatin1String("16")) {
                 error = QStringLiteral("--depth: \"%1\" is not 8 or 16").arg(value);
                 return false;
             }
             o.depth = value.toInt();
             return true;
         }},
    };
    return rules;
}

// Names must match exactly. There are no abbreviations and no joined short forms: "-j4" finds no
// row, "-j 4" does.
const OptionRule *ruleFor(const QString &name)
{
    for (const OptionRule &rule : optionRules()) {
        if (rule.names.contains(name))
            return &rule;
    }
    // The caller turns this into the "unknown option" message.
    return nullptr;
}

// Combinations that cannot mean anything; a message, or an empty text when the options fit.
QString combinationError(const SnapOptions &o)
{
    // The first rule that is broken gives the message, and later rules lean on earlier ones having
    // held, so their order matters.
    if (o.videos.isEmpty())
        return QStringLiteral("no video given (see --help)");
    // Settled before the "nothing to take" test, which a thumbnail would fail because it asks for
    // no frames by time or number.
    if (o.thumbnail) {
        // It chooses its frame, shape and format itself.
        const bool more = o.asksForFrames() || o.sheet || o.scenes || o.from || o.to || o.width || o.height
                          || o.geometry || o.flipVertical || o.flipHorizontal || o.depth || o.quality || o.json
                          || o.folder || o.name || o.nameTemplate || o.format || o.useSettings || o.jobs || o.best;
        // The file has to be a real one: standard output is refused along with a missing -o, and
        // so is more than one video.
        if (more || o.outputFile.isEmpty() || o.toStandardOutput() || o.videos.size() != 1)
            return QStringLiteral("--thumbnail SIZE goes with -o FILE and one video, and nothing else");
        return {};
    }
    if (!o.asksForFrames() && !o.sheet && !o.scenes)
        return QStringLiteral("nothing to take: give --at, --every, --count, --frame, --each-subtitle, --sheet or "
                              "--scenes");
    // Counts how many of the three ways to choose frames are in use. "--at 5 --scenes" makes 2 and
    // is refused; "--at 5 --frame 9" makes 1, since both belong to the first way.
    if (int(o.asksForFrames()) + int(o.sheet.has_value()) + int(o.scenes.has_value()) > 1)
        return QStringLiteral("--sheet and --scenes choose their own frames: give one of --sheet, --scenes or "
                              "--at/--every/--count/--frame/--each-subtitle");
    if (o.subtitles && o.sheet)
        return QStringLiteral("--subtitles draws lines on frames, not on a sheet's tiles");
    // Without --each-subtitle a frame is not taken for a line, so there would be no number to put
    // in the name.
    if (o.nameTemplate && o.nameTemplate->contains(QLatin1String("{line}")) && !o.eachSubtitle)
        return QStringLiteral("--name-template: {line} goes with --each-subtitle");
    if (o.best) {
        // The list holds times and frame numbers side by side, so a single --frame among several
        // --at is enough to refuse --best.
        const bool framesByIndex = std::any_of(o.picks.begin(), o.picks.end(),
                                               [](const SnapPick &p) { return p.kind == SnapPick::Kind::Frame; });
        if (framesByIndex || o.scenes || o.eachSubtitle || (!o.asksForFrames() && !o.sheet))
            return QStringLiteral("--best looks around the times of --at, --every, --count or --sheet; --frame, "
                                  "--each-subtitle and --scenes name their frames themselves");
    }
    if (o.every && o.count)
        return QStringLiteral("--every and --count both space the frames; give one");
    if (o.noHeader && !o.sheet)
        return QStringLiteral("--no-header goes with --sheet");
    // A range needs something to fill it: --at and --frame name their own places, so a range
    // beside them alone would have no effect.
    if ((o.from || o.to) && !o.every && !o.count && !o.sheet && !o.scenes && !o.eachSubtitle)
        return QStringLiteral("--from and --to go with --every, --count, --each-subtitle, --sheet or --scenes");
    if (o.sheet) {
        // The sheet's width, not a scaling of its frames: its height follows from the rows.
        const int width = o.width.value_or(ContactSheet::kDefaultWidth);
        if (width < ContactSheet::kMinWidth || width > ContactSheet::kMaxWidth)
            return QStringLiteral("--width: %1 is not a width from %2 to %3 pixels for a sheet")
                .arg(width)
                .arg(ContactSheet::kMinWidth)
                .arg(ContactSheet::kMaxWidth);
        if (o.height)
            return QStringLiteral("--height does not go with --sheet: the sheet's height follows from its rows");
        // Comes after the range test, so a width that is out of range is reported as such and not
        // as too many columns.
        if (!ContactSheet::FitsColumns(o.sheet->columns, width))
            return QStringLiteral("--sheet: %1 columns do not fit in a sheet %2 pixels wide; give a larger --width")
                .arg(o.sheet->columns)
                .arg(width);
    }
    // Points are compared only when counted from the same place, as 50% and 12.5 seconds cannot be
    // ordered without the video's length. "--from 20 --to 10" is refused here, "--from 50% --to
    // 10" is let through, and so are two points counted from the end. Equal points are allowed.
    if (o.from && o.to && o.from->point.from == o.to->point.from && o.from->point.from != SnapTime::TimePoint::From::End
        && o.to->point.value < o.from->point.value)
        return QStringLiteral("--to comes before --from");
    if (o.name && o.nameTemplate)
        return QStringLiteral("--name and --name-template both name the files; give one");
    if (!o.outputFile.isEmpty()) {
        // With a file the extension gives the format, so --format would contradict it; standard
        // output has no extension, and there --format is allowed.
        if (o.folder || o.name || o.nameTemplate || (o.format && !o.toStandardOutput()))
            return QStringLiteral("-o names the file itself; leave out --folder, --name, --name-template and --format");
        // A sheet is one picture however many frames it shows. Otherwise exactly one pick must be
        // given and nothing that can yield a series: "--at 5 --at 9" has two picks and is refused,
        // and so is "--count 1", which adds no pick.
        const bool onePicture = o.sheet || (!o.every && !o.count && !o.scenes && !o.eachSubtitle && o.picks.size() == 1);
        if (!onePicture || o.videos.size() != 1)
            return QStringLiteral("-o writes one frame of one video (or its sheet); use --folder for more");
        // The JSON lines go to the same stream and would end up among the picture's bytes.
        if (o.toStandardOutput() && o.json)
            return QStringLiteral("-o - writes the picture itself to standard output; leave out --json");
    }
    return {};
}

} // namespace

// Reads a geometry as a number: 0 for as-is, 1 to 3 for the named ratios, 4 for any other pair. On
// false the three outputs are untouched, so a caller keeps its earlier values.
bool ParseGeometry(const QString &text, int &geometry, int &geomX, int &geomY)
{
    const QString value = text.trimmed().toLower();
    if (value == QLatin1String("as-is") || value == QLatin1String("asis") || value == QLatin1String("as is")) {
        geometry = 0;
        return true;
    }
    // At most six digits a side, so toInt cannot overflow. Blanks around the colon are accepted:
    // "16 : 9" is 16:9.
    static const QRegularExpression ratio(QStringLiteral("^(\\d{1,6})\\s*:\\s*(\\d{1,6})$"));
    const QRegularExpressionMatch m = ratio.match(value);
    if (!m.hasMatch())
        return false;
    const int x = m.captured(1).toInt();
    const int y = m.captured(2).toInt();
    // The pattern lets zeros through; a side of 0 gives no usable ratio.
    if (x <= 0 || y <= 0)
        return false;
    // The three named ratios are the program's own entries; any other pair is its X : Y entry.
    const struct {
        int x, y, geometry;
    } named[] = {{4, 3, 1}, {16, 9, 2}, {47, 20, 3}};
    // Compared as written, without reducing the ratio: 8:6 is not taken for 4:3 and becomes
    // geometry 4 with 8 and 6.
    for (const auto &n : named) {
        if (n.x == x && n.y == y) {
            geometry = n.geometry;
            return true;
        }
    }
    // Only this case writes geomX and geomY. For the others they keep what they held, so read them
    // only when geometry is 4.
    geometry = 4;
    geomX = x;
    geomY = y;
    return true;
}

// Checks the form and that the area is not empty. Whether it lies inside the frame depends on the
// video and is not tested here.
std::optional<QRect> ParseCrop(const QString &text)
{
    // Digits only, so a negative offset does not match, and at most five of them, so each number
    // fits an int.
    static const QRegularExpression form(QStringLiteral("^(\\d{1,5}):(\\d{1,5}):(\\d{1,5}):(\\d{1,5})$"));
    const QRegularExpressionMatch m = form.match(text.trimmed());
    if (!m.hasMatch())
        return std::nullopt;
    // The text gives the size first and QRect takes the position first, hence the order 3, 4, 1,
    // 2: "1920:800:0:140" becomes x 0, y 140, width 1920, height 800.
    const QRect area(m.captured(3).toInt(), m.captured(4).toInt(), m.captured(1).toInt(), m.captured(2).toInt());
    // A width or height of 0, as in "0:800:0:0", ends here.
    if (area.isEmpty())
        return std::nullopt;
    return area;
}

// Returns nothing when a step fails, with the reason in error. error should be empty on entry, as
// one of the rules reads it to tell whether it succeeded.
std::optional<SnapOptions> ParseSnapOptions(const QStringList &arguments, QString &error)
{
    SnapOptions options;
    bool optionsEnded = false;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        QString arg = arguments.at(i);
        // A lone "-" counts as a video here. The one in "-o -" does not come this way, because -o
        // has already consumed it as its value.
        if (optionsEnded || !arg.startsWith('-') || arg == QLatin1String("-")) {
            options.videos << arg;
            continue;
        }
        // Only the first "--" is dropped; once optionsEnded is set, another one is taken as a
        // video's name by the test above.
        if (arg == QLatin1String("--")) {
            optionsEnded = true;
            continue;
        }
        // --name=value is the same as --name value.
        std::optional<QString> inlineValue;
        // Long names only: "-o=x.png" is not split and ends as an unknown option.
        if (arg.startsWith(QLatin1String("--")) && arg.contains('=')) {
            // Everything after the first '=', so "--name=a=b" gives "a=b". It is read before arg
            // is cut down to the bare name on the next line.
            inlineValue = arg.section('=', 1);
            arg = arg.section('=', 0, 0);
        }
        const OptionRule *rule = ruleFor(arg);
        if (!rule) {
            error = QStringLiteral("unknown option %1 (see --help)").arg(arg);
            return std::nullopt;
        }
        QString value;
        // Tests whether a value was written and not whether it is empty, so "--json=" is refused
        // too.
        if (rule->takes == Takes::Nothing && inlineValue) {
            error = QStringLiteral("%1 takes no value").arg(arg);
            return std::nullopt;
        }
        if (inlineValue) {
            value = *inlineValue;
        } else if (rule->takes == Takes::Value) {
            if (i + 1 >= arguments.size()) {
                error = QStringLiteral("%1 needs a value").arg(arg);
                return std::nullopt;
            }
            // Taken whatever it looks like, which is what makes "--at -5" and "-o -" work. The
            // other side of it is that "--name --json" names the files "--json".
            value = arguments.at(++i);
        } else if (rule->takes == Takes::OptionalNumber && i + 1 < arguments.size()
                   && startsLikeNumber(arguments.at(i + 1))) {
            // When the next argument does not look like a number it stays in place for the next
            // round, and value stays empty, which the rule reads as its default.
            value = arguments.at(++i);
        } else if (rule->takes == Takes::OptionalSubtitles && i + 1 < arguments.size()
                   && readsAsSubtitles(arguments.at(i + 1))) {
            value = arguments.at(++i);
        }
        // arg is the bare name by now, so the rules can compare it with their own names.
        if (!rule->apply(options, arg, value, error))
            return std::nullopt;
    }
    // Returned before the combinations are checked, so "--help" works without a video. The loop
    // has still gone through all arguments, so an unknown option beside it is an error.
    if (options.help || options.version)
        return options;
    // Replaces whatever error held, so it is empty after a successful check.
    error = combinationError(options);
    if (!error.isEmpty())
        return std::nullopt;
    return options;
}

// The limits and defaults in this text (0.25 for --scenes, 1920 for a sheet, 8 to 4096 for a
// thumbnail, 1 second for --best) are typed in and not taken from the constants the parser uses.
// Whoever changes a constant or adds a row to the table has to change the text too.
QString SnapHelpText()
{
    // A raw string, so line breaks, quotes and backslashes appear as typed. It ends at the first
    // closing parenthesis followed directly by a double quote, so the text must not contain that
    // pair.
    return QStringLiteral(R"(Usage: tessarine-snap VIDEO... WHAT [WHERE] [SHAPE]

Takes still pictures out of videos, frame-accurately, without a window. The
frame taken for a time is the one showing at that time, as in Tessarine.
Several videos may be given (the shell's patterns work); each is opened once,
and one that fails is reported while the others go on.

WHAT (may be combined and repeated, except --sheet, --scenes and --thumbnail):
  --at TIME             the frame showing at TIME; TIME equal to the length is
                        the last frame
  --every SECONDS       one frame every SECONDS, from the start (or --from) to
                        the end (or --to, included); SECONDS is a TIME
  --count N             N frames evenly spaced from the start (or --from) to the
                        end (or --to), both ends included
  --from TIME, --to TIME
  --frame N             frame N, counted from 0 in display order by the frames'
                        own timestamps (exact on variable frame rates too)
  --sheet COLSxROWS     instead: one picture of COLS x ROWS frames spread evenly
                        over the video (or --from/--to), in rows, each with its
                        time under it; a video with fewer frames gives fewer
                        tiles; --width W is the sheet's width (default 1920).
                        The sheet starts with a header: the file's name and
                        size, the length, resolution and display shape, frame
                        rate and the video and audio codecs
  --no-header           a sheet without that header
  --scenes [THRESHOLD]  instead: the first frame of every shot: the first frame,
                        then each frame that differs from the one before by
                        more than THRESHOLD, from --from to --to. THRESHOLD is
                        0 to 1 (default 0.25; lower finds more): the mean
                        change of brightness and colour, 1 for 100 of the 255
                        levels, where it stands out from the change before it
  --thumbnail SIZE      instead: a thumbnail for file managers, with -o FILE and
                        one video only: the --best frame near a tenth of the
                        video, or further in when all there is black or blank,
                        at its display shape, its longer side SIZE pixels (8 to
                        4096), always PNG, renamed into place when complete
  --best [SECONDS]      with --at, --every, --count or --sheet: instead of the
                        frame at each time, the sharpest frame within SECONDS
                        around it (half before, half after; default 1) that is
                        not black, a single colour or dimmed by a fade; the
                        frame at the time when there is none. --json gives the
                        frame taken ("frame", "frame_time")
  --each-subtitle       one frame per line of the subtitles (those of
                        --subtitles, else the video's default track, else its
                        first track, else the first file beside it): the frame
                        showing at the middle of the line's time, for the lines
                        from --from to --to; --json adds "line" (its number
                        from 1), "text" (the line as plain text), "start" and
                        "end"; --name-template takes {line}
  TIME is seconds (12.5), milliseconds (1500ms), h:mm:ss.fff (1:02:03.250;
  m:ss.fff also works), a share of the length (50%) or a time before the end
  (-5 is five seconds before it). Times are exact: --at 32.099 is the frame
  showing then, never the one starting at 32.100. Times given out of order are
  taken in one pass; the pictures are named and printed in the order asked.

WHERE:
  -o FILE               write the one frame asked for (or the sheet) to FILE, in
                        the format of its extension; an existing FILE is
                        replaced
  -o -                  write the one frame (or the sheet) to standard output,
                        in --format
  --folder DIR          write running names into DIR (default: the current
                        folder), made when missing: NAME_1.FORMAT,
                        NAME_2.FORMAT, ... in the order asked, taking the first
                        numbers that are free; no file is ever replaced, also
                        when other runs write into DIR at the same time
  --name NAME           base name of running names (default: snapshot)
  --name-template T     name the files by T instead: {video} (the video's name
                        without extension), {time} (the frame's own time as
                        h-mm-ss.mmm), {frame} (its index), {n} (its number
                        among the video's pictures in time order, from 1),
                        {date} (today, yyyy-mm-dd) and any other text; a
                        name that is taken gets _2, _3, ... before the
                        extension
  --format TAG          jpg jpeg tif tiff gif pcx png bmp tga pxm ppm pgm pbm
                        jp2 j2k wmf emf pdf ps wbmp dcx webp avif jxl
                        (default: png)
  --quality Q           JPEG, AVIF and JPEG XL quality from 1 to 100 (default
                        90); 100 is lossless for AVIF and JPEG XL
  --no-metadata         write no source record (the video's file name, the
                        frame's time and index, the program) into PNG, JPEG,
                        TIFF, AVIF and JPEG XL pictures
  --json                print one JSON object a line instead of paths: for a
                        picture {"video", "time" (asked), "frame_time",
                        "frame", "path", "width", "height"} (a scene frame's
                        "time" is its own), for a sheet {"video", "sheet",
                        "path", "width", "height"}, for a failure {"video",
                        "time", "error"}; times in seconds, in the order asked
  -j N                  take N videos at once (default: the number of cores, at
                        most the number of videos); the output keeps the
                        videos' order

SHAPE:
  --geometry G          as-is (default), display, 4:3, 16:9, 47:20 or X:Y (for
                        example 3:2): the height is stretched to width / ratio,
                        the width kept, as the program's Geometry option does; a
                        ratio that would make the picture less than 1 or more
                        than 16384 rows high is refused; display is the picture
                        at its display shape (anamorphic video widened: DVD
                        720x576 at 16:9 gives 1024x576)
  --flip-vertical, --flip-horizontal
                        (on a sheet, each tile is shaped and flipped)
  --width W, --height H scale the picture to W x H pixels (the shape kept when
                        only one is given), averaging the pixels when shrinking;
                        with --sheet, --width is the sheet's width and --height
                        is not taken
  --crop auto           cut off black bars (letterbox and pillarbox), found once
                        per video from frames spread over it: every frame of
                        a video is cut to the same area, a dark scene never
                        into; before --geometry and the flips
  --crop W:H:X:Y        cut every frame to W x H pixels from X, Y (in the
                        frame's pixels, after --geometry display)
  --subtitles [S]       draw subtitle lines on the frames, after the shape and
                        the flips, at the picture's size (before --width and
                        --height): S is a track number from 1, a language
                        (en, rus: the first track or file beside the video in
                        it) or a subtitle file (.srt .ass .ssa .vtt .idx);
                        without S, the video's default track, else its first
                        track, else the first file beside it (film.srt,
                        film.en.srt). Files in UTF-8, UTF-16 or an 8-bit
                        encoding (guessed) are read
  --depth 16            PNG, TIFF and JPEG XL with 16 bits per channel, AVIF
                        with 10, when the video has more than 8 bits per
                        sample (default 8); an HDR frame (PQ or HLG) with tone
                        mapping off is written so to AVIF and JPEG XL anyway,
                        with its BT.2020 and PQ or HLG tags
  --tone-map MODE       auto (default): PQ and HLG frames are brought to SDR;
                        never: they keep their HDR signal

  --use-settings        take the folder, name, format, geometry, flips and
                        picture options (deinterlacing, display shape, tone
                        mapping, black bars) from Tessarine's saved options;
                        options given here win. Without it, interlaced
                        frames are deinterlaced and the picture keeps its
                        stored shape
  -h, --help            this text
  --version             the version

Each written file's full path is printed on its own line. A progress bar is
shown on standard error when it is a terminal and more than five frames are
taken. Nothing is written for a video when the command line, that video, one
of its times or the folder is wrong.

Exit status: 0 when every frame was written; 1 when a video, a time or the
output was wrong, a write failed or standard output could not take what was
printed; 2 for a mistake in the command line or a shape the program cannot
apply.

Examples:
  tessarine-snap clip.mp4 --at 12.5 -o shot.png
  tessarine-snap clip.mp4 --every 1 --from 0:01:00 --to 0:02:00 --folder shots
  tessarine-snap clip.mp4 --frame 0 --frame 1500 --format tif --geometry 16:9
  tessarine-snap *.mp4 --count 10 --folder thumbs --width 320 -j 2
  tessarine-snap clip.mp4 --at 50% --at -1 --json --name-template '{video}_{n}'
  tessarine-snap clip.mp4 --at 5 -o - --format jpg --quality 80 > shot.jpg
  tessarine-snap *.mp4 --sheet 4x4 --width 1280 --name-template '{video}_sheet'
  tessarine-snap *.mp4 --scenes 0.3 --folder shots --json
  tessarine-snap --thumbnail 256 -o thumb.png clip.mp4
  tessarine-snap film.mkv --count 12 --best 2 --width 480 --folder thumbs
  tessarine-snap film.mkv --each-subtitle --subtitles en --json --folder cards \
      --name-template '{video}_{line}'
)");
}
