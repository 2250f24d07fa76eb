#include "cli/SnapVideo.h"

#include "cli/BestFrame.h"
#include "cli/PictureWriter.h"
#include "cli/ContactSheet.h"
#include "cli/SceneFrames.h"
#include "cli/SheetHeader.h"
#include "cli/SnapJson.h"
#include "cli/SnapNames.h"
#include "cli/SnapOptions.h"
#include "cli/SnapSubtitles.h"
#include "cli/SnapTime.h"
#include "platform/files/FileNames.h"
#include "platform/video/source/VideoFile.h"
#include "platform/video/source/VideoFrameTimes.h"
#include "platform/video/playback/VideoGraph.h"
#include "settings/Settings.h"
#include "snapshot/BlackBars.h"
#include "snapshot/FrameTransform.h"
#include "snapshot/PictureSettings.h"
#include "snapshot/SnapshotOutput.h"
#include "snapshot/SnapshotSource.h"

#include <QFileInfo>
#include <QIODevice>

#include <algorithm>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <vector>

namespace {

constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;
// Far more than any sensible request; keeps a typing slip (--every 1ms on a film) from
// filling the memory with targets.
constexpr qint64 kMaxFrames = 1'000'000;
constexpr int kMaxHeight = 16384;

QString timeText(qint64 units)
{
    return QString::fromStdString(SnapTime::FormatSnapTime(units));
}

struct Target {
    qint64 position = 0; // what the graph is asked for
    qint64 asked = 0;    // the time asked, for --json
    qint64 frame = -1;   // the --frame index, or -1 for a time
    size_t order = 0;    // place among the requests as given
    qint64 line = -1;    // --each-subtitle: the index of its line, or -1
};

// Why a request cannot be met, with the time it concerns (none for the whole video).
struct Refusal {
    int status = kExitFailed;
    QString message;
    std::optional<qint64> time;
};

class TargetPlanner {
public:
    TargetPlanner(const SnapOptions &options, qint64 duration, const std::vector<qint64> *starts)
        : options_(options), duration_(duration), length_(timeText(duration)), starts_(starts)
    {
    }

    std::optional<Refusal> plan(std::vector<Target> &targets)
    {
        for (const SnapPick &pick : options_.picks) {
            if (pick.kind == SnapPick::Kind::Frame) {
                const qint64 count = qint64(starts_->size());
                if (pick.frame >= count)
                    return Refusal{kExitFailed,
                                   QStringLiteral("--frame %1 is past the end of the video (%2 frames, 0 to %3)")
                                       .arg(pick.frame)
                                       .arg(count)
                                       .arg(count - 1),
                                   std::nullopt};
                const qint64 start = (*starts_)[size_t(pick.frame)];
                const qint64 end = pick.frame + 1 < count ? (*starts_)[size_t(pick.frame + 1)] : duration_;
                // The middle of the frame: safe from rounding in any container's time base.
                targets.push_back({start + std::max<qint64>(0, end - start - 1) / 2, start, pick.frame, targets.size()});
                continue;
            }
            const auto position = resolve("--at", pick.at);
            if (!position)
                return refusal_;
            targets.push_back({std::min(*position, duration_ - 1), *position, -1, targets.size()});
        }
        if (options_.every || options_.count) {
            const qint64 asked = options_.from ? resolve("--from", *options_.from).value_or(-1) : 0;
            if (asked < 0)
                return refusal_;
            const qint64 from = std::min(asked, duration_ - 1);
            // Without --to, up to the last frame.
            // Without --to, --every stops short of the length; --count spaces its frames up to it.
            const qint64 end = options_.count ? duration_ : duration_ - 1;
            const qint64 last = options_.to ? resolve("--to", *options_.to).value_or(-1) : end;
            if (last < 0)
                return refusal_;
            if (last < from)
                return Refusal{kExitFailed,
                               QStringLiteral("--to %1 comes before --from %2").arg(options_.to->text, options_.from->text),
                               std::nullopt};
            const qint64 count = options_.count ? *options_.count : (last - from) / *options_.every + 1;
            if (count + qint64(targets.size()) > kMaxFrames)
                return Refusal{kExitUsage,
                               QStringLiteral("--every %1 would take %2 frames; at most %3 at a time")
                                   .arg(timeText(*options_.every))
                                   .arg(count)
                                   .arg(kMaxFrames),
                               std::nullopt};
            for (qint64 k = 0; k < count; ++k) {
                qint64 position = from;
                if (options_.every)
                    position = from + k * *options_.every;
                else if (count > 1)
                    position = from + qint64(__int128(last - from) * k / (count - 1));
                targets.push_back({std::min(position, duration_ - 1), position, -1, targets.size()});
            }
        }
        return std::nullopt;
    }

    // One target per subtitle line whose middle lies in the video, from --from to --to: the frame
    // showing at that middle. origin: the video's clock at position 0.
    std::optional<Refusal> lineTargets(const std::vector<SubtitleLine> &lines, qint64 origin, std::vector<Target> &targets)
    {
        qint64 from = 0;
        std::optional<qint64> to;
        if (const auto refusal = stretch(from, to))
            return refusal;
        const qint64 last = to.value_or(duration_);
        for (size_t i = 0; i < lines.size(); ++i) {
            const qint64 middle = lines[i].start + (lines[i].end - lines[i].start) / 2 - origin;
            if (middle < from || middle > last || middle >= duration_)
                continue;
            targets.push_back({middle, middle, -1, targets.size(), qint64(i)});
        }
        return std::nullopt;
    }

    // The stretch a sheet or scene frames go through: from --from (else the start) to --to (else
    // the end, left empty).
    std::optional<Refusal> stretch(qint64 &from, std::optional<qint64> &to)
    {
        from = 0;
        to.reset();
        if (options_.from) {
            const auto position = resolve("--from", *options_.from);
            if (!position)
                return refusal_;
            from = std::min(*position, duration_ - 1);
        }
        if (options_.to) {
            to = resolve("--to", *options_.to);
            if (!to)
                return refusal_;
            if (*to < from)
                return Refusal{kExitFailed,
                               QStringLiteral("--to %1 comes before --from %2").arg(options_.to->text, options_.from->text),
                               std::nullopt};
        }
        return std::nullopt;
    }

private:
    // The position a time means, from 0 to the length (the moment the last frame shows).
    std::optional<qint64> resolve(const char *option, const SnapTimeArg &time)
    {
        const qint64 position = SnapTime::Resolve(time.point, duration_);
        const QString shown = time.point.from == SnapTime::TimePoint::From::Start
            ? timeText(position)
            : QStringLiteral("%1 (%2)").arg(time.text, timeText(std::max<qint64>(0, position)));
        if (position > duration_) {
            refusal_ = Refusal{kExitFailed,
                               QStringLiteral("%1 %2 is past the end of the video (%3 long)")
                                   .arg(QLatin1String(option), shown, length_),
                               position};
            return std::nullopt;
        }
        if (position < 0) {
            refusal_ = Refusal{kExitFailed,
                               QStringLiteral("%1 %2 is before the start of the video (%3 long)")
                                   .arg(QLatin1String(option), time.text, length_),
                               position};
            return std::nullopt;
        }
        return position;
    }

    const SnapOptions &options_;
    const qint64 duration_;
    const QString length_;
    const std::vector<qint64> *starts_;
    Refusal refusal_;
};

QSize scaledSize(const QSize &size, const SnapOptions &options)
{
    if (!options.width && !options.height)
        return size;
    if (options.width && options.height)
        return {*options.width, *options.height};
    if (options.width)
        return {*options.width, std::max(1, int(qRound64(double(*options.width) * size.height() / size.width())))};
    return {std::max(1, int(qRound64(double(*options.height) * size.width() / size.height()))), *options.height};
}

// The picture as written: cut to area, reshaped and flipped as the program would show it, with
// the subtitle lines of the frame held by subtitles (when given) drawn on it, then scaled.
QImage prepared(const QImage &frame, const SnapOptions &options, const QRect &area, VideoGraph *subtitles = nullptr)
{
    QImage picture = frame;
    if (FrameTransform::ChangesFrame(frame.size(), area)) {
        QImage transformed;
        FrameTransform::Apply(frame, transformed, area);
        picture = transformed;
    }
    if (subtitles)
        subtitles->GetSubtitles(picture.size(), FrameTransform::CurrentShape(area).cutSize(frame.size()))
            .drawOnto(picture);
    const QSize size = scaledSize(picture.size(), options);
    if (size != picture.size()) {
        // Qt's smooth scaling averages every source pixel under a target pixel when shrinking
        // and interpolates when enlarging.
        picture = picture.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    return picture;
}

// The index of the frame showing at position, by the frames' own starts.
qint64 frameIndexAt(const std::vector<qint64> &starts, qint64 position)
{
    const auto after = std::upper_bound(starts.begin(), starts.end(), position);
    return std::max<qint64>(0, qint64(after - starts.begin()) - 1);
}

} // namespace

int TakeVideoFrames(const QString &video, const SnapOutput &output, SnapReport &report)
{
    const SnapOptions &options = *output.options;
    auto refuse = [&](const Refusal &refusal) {
        report.failed(QStringLiteral("\"%1\": %2").arg(video, refusal.message));
        if (options.json)
            report.printed(SnapJson::FailureLine(video, refusal.time, refusal.message));
        return refusal.status;
    };

    switch (CheckVideoFile(video)) {
    case VideoFileCheck::Ok:
        break;
    case VideoFileCheck::NoName:
    case VideoFileCheck::NotFound:
        return refuse({kExitFailed, QStringLiteral("no such file"), std::nullopt});
    case VideoFileCheck::NotAFile:
        return refuse({kExitFailed, QStringLiteral("not a regular file"), std::nullopt});
    case VideoFileCheck::NotReadable:
        return refuse({kExitFailed, QStringLiteral("cannot be read"), std::nullopt});
    }
    VideoGraph graph;
    graph.FileInput(AbsoluteFileName(video));
    graph.EnableSampleGrabber(false);
    graph.RenderAudio(false);
    // Scene frames step through every frame, so decoding ahead keeps both cores busy; the other
    // requests jump between frames, and whatever the decoder ran ahead to would be thrown away.
    // The same goes for the best frame, looked for frame by frame around each time.
    graph.DecodeAhead(options.scenes || options.best);
    graph.SetPictureOptions(CurrentPictureOptions());
    graph.Connect();
    if (!graph.GraphCreated() || graph.GetDuration() <= 0)
        return refuse({kExitFailed, QStringLiteral("cannot be opened as a video"), std::nullopt});
    const qint64 duration = graph.GetDuration();

    // The part of every frame kept: all of it, the area given, or the picture inside the black
    // bars found once for the whole video.
    QRect area;
    if (options.crop) {
        graph.SetPositionExact(0);
        QImage first;
        if (!graph.GetSample(first))
            return refuse({kExitFailed, QStringLiteral("its first frame could not be decoded"), std::nullopt});
        if (!first.rect().contains(*options.crop))
            return refuse({kExitUsage,
                           QStringLiteral("--crop %1:%2:%3:%4 reaches outside its %5 x %6 frames")
                               .arg(options.crop->width())
                               .arg(options.crop->height())
                               .arg(options.crop->x())
                               .arg(options.crop->y())
                               .arg(first.width())
                               .arg(first.height()),
                           std::nullopt});
        area = *options.crop;
    } else if (options.cropAuto || Settings.CropBars == 1) {
        const BlackBars::Area found = BlackBars::Find(graph);
        area = found.in(found.frame);
    }

    if (options.geometry && *options.geometry != 0) {
        const int width = area.isEmpty() ? graph.VideoSize().width() : area.width();
        if (FrameTransform::ReshapedHeight(width, Settings.Geometry, Settings.GeomX, Settings.GeomY) == 0) {
            const double ratio = *options.geometry == 4 ? double(options.geomX) / options.geomY
                                 : *options.geometry == 1 ? 4.0 / 3
                                 : *options.geometry == 2 ? 16.0 / 9
                                                          : 2.35;
            return refuse({kExitUsage,
                           QStringLiteral("--geometry %1 would make its %2-pixel-wide frames %3 rows high; "
                                          "the program reshapes to 1 to %4 rows")
                               .arg(options.geometryText)
                               .arg(width)
                               .arg(width / ratio, 0, 'g', 7)
                               .arg(kMaxHeight),
                           std::nullopt});
        }
    }

    SnapSubtitles subtitles;
    if (options.subtitles || options.eachSubtitle) {
        QString error;
        if (!LoadSnapSubtitles(AbsoluteFileName(video), options, subtitles, error))
            return refuse({kExitFailed, error, std::nullopt});
        graph.SetSubtitles(nullptr, subtitles.renderer);
    }
    VideoGraph *const lines = subtitles.renderer ? &graph : nullptr;

    // The frames' own timestamps, read once: for --frame, and for the frame's time and index in
    // --json (a sheet has none) and in names.
    const bool pickFrames = std::any_of(options.picks.begin(), options.picks.end(),
                                        [](const SnapPick &p) { return p.kind == SnapPick::Kind::Frame; });
    std::optional<std::vector<qint64>> starts;
    if (pickFrames || (options.json && !options.sheet) || (options.nameTemplate && SnapNames::TemplateNeedsFrameTimes(*options.nameTemplate))) {
        starts = ReadFrameStarts(AbsoluteFileName(video));
        if (!starts)
            return refuse({kExitFailed, QStringLiteral("its frames could not be counted"), std::nullopt});
    }

    TargetPlanner planner(options, duration, starts ? &*starts : nullptr);
    const QString videoName = QFileInfo(video).completeBaseName();
    PictureWriter writer(video, output, report);
    auto stop = [&] {
        writer.close();
        return kExitFailed;
    };

    if (options.sheet || options.scenes) {
        qint64 from = 0;
        std::optional<qint64> to;
        if (const auto refusal = planner.stretch(from, to))
            return refuse(*refusal);
        QString error;
        if (options.sheet) {
            report.planned(1);
            QImage sheet;
            if (!ContactSheet::Make(graph, *options.sheet, from, to.value_or(duration),
                                    options.width.value_or(ContactSheet::kDefaultWidth), sheet, error,
                                    options.best.value_or(0), area))
                return refuse({kExitFailed, error, std::nullopt});
            if (!options.noHeader) {
                if (const auto facts = SheetHeader::Read(AbsoluteFileName(video), duration))
                    sheet = SheetHeader::Add(sheet, SheetHeader::Lines(*facts));
            }
            // Named like a picture of the stretch's first frame.
            SnapNameFields fields{videoName, from, starts ? frameIndexAt(*starts, from) : -1, 1};
            if (starts)
                fields.time = (*starts)[size_t(fields.frame)];
            const QString grid = QStringLiteral("%1x%2").arg(options.sheet->columns).arg(options.sheet->rows);
            const QSize size = sheet.size();
            // A sheet is many frames: its record names the video only.
            writer.write(sheet, fields, 0, std::nullopt, graph.GetSampleCoding(), -1, -1,
                         [&video, grid, size](const QString &path) {
                return SnapJson::SheetLine({video, grid, path, size.width(), size.height()});
            });
            return writer.close() ? 0 : kExitFailed;
        }
        qint64 shots = 0;
        const bool found = SceneFrames::Find(
            graph, *options.scenes, from, to,
            [&](const QImage &frame, qint64 start) {
                report.planned(1);
                const qint64 index = starts ? frameIndexAt(*starts, start) : -1;
                const QImage picture = prepared(frame, options, area, lines);
                const SnapNameFields fields{videoName, start, index, shots + 1};
                SnapJson::Picture line{video, start, start, index, {}, picture.width(), picture.height(), {}};
                return writer.write(picture, fields, size_t(shots++), start, graph.GetSampleCoding(), start, index,
                                    [line](const QString &path) mutable {
                    line.path = path;
                    return SnapJson::PictureLine(line);
                });
            },
            error);
        if (!found) {
            if (!error.isEmpty())
                writer.failed(size_t(shots), std::nullopt, error);
            return stop();
        }
        return writer.close() ? 0 : kExitFailed;
    }

    std::vector<Target> targets;
    if (const auto refusal = planner.plan(targets))
        return refuse(*refusal);
    if (options.eachSubtitle) {
        if (const auto refusal = planner.lineTargets(subtitles.track->lines(), graph.ClockOrigin(), targets))
            return refuse(*refusal);
    }
    // In time order: one pass through the video, each seek going on from the one before. Only
    // when the pictures waiting for their names (which go in the order asked) fill their budget is
    // the one they wait for taken out of turn.
    std::stable_sort(targets.begin(), targets.end(),
                     [](const Target &a, const Target &b) { return a.position < b.position; });
    std::vector<size_t> inTimeOrder(targets.size()); // by the place asked
    for (size_t i = 0; i < targets.size(); ++i)
        inTimeOrder[targets[i].order] = i;
    std::vector<bool> taken(targets.size(), false);
    size_t nextInTime = 0;
    report.planned(targets.size());

    QImage frame;
    for (size_t done = 0; done < targets.size(); ++done) {
        while (taken[nextInTime])
            ++nextInTime;
        const size_t i = writer.full() ? inTimeOrder[writer.wanted()] : nextInTime;
        taken[i] = true;
        const Target &target = targets[i];
        // The frame shown: the one at the time, or with --best the one chosen around it.
        qint64 shown = target.position;
        bool found = true;
        if (options.best && target.frame < 0)
            shown = BestFrame::Seek(graph, target.position, *options.best, 0, duration - 1, found);
        else
            graph.SetPositionExact(target.position);
        // More than 8 bits only where the format holds them and the video has them.
        const VideoGraph::SampleCoding coding = graph.GetSampleCoding();
        const bool deep = SnapshotSource::WantsDeepPicture(output.extension, Settings.HighBitDepth,
                                                           {coding.primaries, coding.transfer});
        const bool sampled = found && ((deep && graph.GetDeepSample(frame)) || graph.GetSample(frame));
        if (!writer.finish())
            return stop();
        if (!sampled) {
            const QString message = target.frame >= 0
                ? QStringLiteral("--frame %1: the frame could not be decoded").arg(target.frame)
                : QStringLiteral("time %1: the frame could not be decoded").arg(timeText(target.position));
            writer.failed(target.order, target.asked, message);
            return stop();
        }
        // Taken all the same (it is what a player shows there), but not passed off as sound.
        const bool damaged = graph.FrameDamaged();
        if (damaged)
            report.failed(QStringLiteral("\"%1\": time %2: the frame is damaged in the file (the decoder filled in "
                                         "what it could not read)")
                              .arg(video, timeText(graph.GetFrameStart())));
        SnapNameFields fields{videoName, shown, target.frame, qint64(i) + 1};
        if (starts) {
            if (target.frame < 0)
                fields.frame = frameIndexAt(*starts, shown);
            fields.time = (*starts)[size_t(fields.frame)];
        }
        const QImage picture = prepared(frame, options, area, lines);
        SnapJson::Picture line{video,           target.asked,     fields.time, fields.frame, {},
                               picture.width(), picture.height(), {},          damaged};
        if (target.line >= 0) {
            const SubtitleLine &subtitle = subtitles.track->lines()[size_t(target.line)];
            fields.line = target.line + 1;
            line.line = SnapJson::Line{target.line + 1, subtitle.text, subtitle.start - graph.ClockOrigin(),
                                       subtitle.end - graph.ClockOrigin()};
        }
        writer.write(picture, fields, target.order, target.asked, coding, starts ? fields.time : graph.GetFrameStart(),
                     fields.frame, [line](const QString &path) mutable {
            line.path = path;
            return SnapJson::PictureLine(line);
        });
    }
    return writer.close() ? 0 : kExitFailed;
}
