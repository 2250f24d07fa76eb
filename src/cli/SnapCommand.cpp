#include "cli/SnapCommand.h"

#include "Version.h"
#include "cli/ContactSheet.h"
#include "cli/SceneFrames.h"
#include "cli/SnapOptions.h"
#include "cli/SnapTime.h"
#include "platform/imaging/ImageWriter.h"
#include "platform/video/VideoFile.h"
#include "platform/video/VideoGraph.h"
#include "settings/Settings.h"
#include "snapshot/FrameTransform.h"
#include "snapshot/SnapshotOutput.h"

#include <QDir>
#include <QFileInfo>
#include <QTextStream>

#include <algorithm>
#include <future>
#include <optional>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;
// More frames than this get a progress bar.
constexpr size_t kProgressAfter = 5;

// Far more than any sensible request; keeps a typing slip (--every 1ms on a film) from
// filling the memory with targets.
constexpr qint64 kMaxFrames = 1'000'000;

QString timeText(qint64 units)
{
    return QString::fromStdString(SnapTime::FormatSnapTime(units));
}

struct Target {
    qint64 position = 0; // what SetPosition is given
    qint64 frame = -1;   // the --frame index, or -1 for a time
    QString label() const
    {
        return frame >= 0 ? QStringLiteral("--frame %1").arg(frame) : QStringLiteral("time %1").arg(timeText(position));
    }
};

// Where and how the pictures go, once options and saved settings are merged.
struct Output {
    QString file;   // -o, absolute; empty for running names
    QString folder; // absolute, ends in '/'
    QString name;
    QString extension;
};

class Progress {
public:
    Progress(QTextStream &err, size_t total, bool enabled) : err_(err), total_(total), on_(enabled && total > kProgressAfter) {}
    void clear()
    {
        if (on_)
            err_ << "\r\033[K" << Qt::flush;
    }
    void show(size_t done)
    {
        if (!on_)
            return;
        constexpr int kWidth = 30;
        const int filled = int(done * kWidth / total_);
        err_ << "\r[" << QString(filled, '#') << QString(kWidth - filled, '.') << "] " << done << "/" << total_
             << Qt::flush;
    }
    void finish()
    {
        clear();
    }

private:
    QTextStream &err_;
    const size_t total_;
    const bool on_;
};

bool folderWritable(const QString &folder)
{
    // The effective rights, as the write itself will meet them.
    return ::faccessat(AT_FDCWD, QFile::encodeName(folder).constData(), W_OK | X_OK, AT_EACCESS) == 0;
}

} // namespace

int RunSnap(const QStringList &arguments, QTextStream &out, QTextStream &err, bool progressBar)
{
    auto fail = [&err](int status, const QString &message) {
        err << "tessarine-snap: " << message << Qt::endl;
        return status;
    };

    QString error;
    const std::optional<SnapOptions> parsed = ParseSnapOptions(arguments, error);
    if (!parsed)
        return fail(kExitUsage, error);
    const SnapOptions &options = *parsed;
    if (options.help) {
        out << SnapHelpText() << Qt::flush;
        return 0;
    }
    if (options.version) {
        out << "tessarine-snap " TESSARINE_FILE_VERSION << Qt::endl;
        return 0;
    }

    // The frame transform reads the process's settings record: it holds the saved options when
    // asked for, else the defaults of a command line, and then whatever the options override.
    if (options.useSettings) {
        try {
            LoadSettings();
        } catch (const SettingsError &e) {
            return fail(kExitFailed, QString::fromUtf8(e.what()));
        }
        if (!SnapshotOutput::FolderExists(Settings.Path))
            Settings.Path = Settings.DefaultPath;
    } else {
        Settings = TSettings{};
        Settings.Path = QDir::currentPath();
        Settings.SaveName = QStringLiteral("snapshot");
        Settings.Extension = QStringLiteral("png");
    }
    if (options.geometry) {
        Settings.Geometry = *options.geometry;
        Settings.GeomX = options.geomX;
        Settings.GeomY = options.geomY;
    }
    Settings.FlipVert = Settings.FlipVert || options.flipVertical;
    Settings.FlipHor = Settings.FlipHor || options.flipHorizontal;

    // The output, checked before the video is even opened: a mistake here writes nothing.
    Output output;
    const QStringList formats = ImageWriter::SnapshotExtensions();
    if (!options.outputFile.isEmpty()) {
        const QFileInfo file(options.outputFile);
        if (!ImageWriter::KnowsExtension(file.suffix()))
            return fail(kExitUsage, QStringLiteral("\"%1\": the extension names no picture format; use one of %2")
                                        .arg(options.outputFile, formats.join(' ')));
        output.file = file.absoluteFilePath();
        output.folder = file.absolutePath();
    } else {
        output.folder = options.folder.value_or(Settings.Path);
        output.name = options.name.value_or(Settings.SaveName);
        output.extension = options.format.value_or(Settings.Extension);
        if (!formats.contains(output.extension.toLower()))
            return fail(kExitUsage, QStringLiteral("unknown format \"%1\"; use one of %2")
                                        .arg(output.extension, formats.join(' ')));
        if (output.name.contains('/'))
            return fail(kExitUsage, QStringLiteral("--name: \"%1\" holds a '/'; put the folder in --folder").arg(output.name));
    }
    if (output.folder.isEmpty())
        output.folder = QDir::currentPath();
    output.folder = QDir(output.folder).absolutePath();
    if (!QFileInfo(output.folder).isDir())
        return fail(kExitFailed, QStringLiteral("the folder \"%1\" does not exist").arg(output.folder));
    if (!folderWritable(output.folder))
        return fail(kExitFailed, QStringLiteral("the folder \"%1\" is not writable").arg(output.folder));
    if (!output.folder.endsWith('/'))
        output.folder += '/';

    switch (CheckVideoFile(options.video)) {
    case VideoFileCheck::Ok:
        break;
    case VideoFileCheck::NoName:
    case VideoFileCheck::NotFound:
        return fail(kExitFailed, QStringLiteral("\"%1\": no such file").arg(options.video));
    case VideoFileCheck::NotAFile:
        return fail(kExitFailed, QStringLiteral("\"%1\" is not a regular file").arg(options.video));
    case VideoFileCheck::NotReadable:
        return fail(kExitFailed, QStringLiteral("\"%1\" cannot be read").arg(options.video));
    }
    const QFileInfo video(options.video);
    VideoGraph graph;
    graph.FileInput(video.absoluteFilePath());
    graph.EnableSampleGrabber(false);
    graph.RenderAudio(false);
    graph.Connect();
    if (!graph.GraphCreated() || graph.GetDuration() <= 0)
        return fail(kExitFailed, QStringLiteral("\"%1\" cannot be opened as a video").arg(options.video));
    const qint64 duration = graph.GetDuration();
    const QString length = timeText(duration);

    std::vector<Target> targets;
    for (const qint64 at : options.at) {
        if (at >= duration)
            return fail(kExitFailed, QStringLiteral("--at %1 is past the end of the video (%2 long)").arg(timeText(at), length));
        targets.push_back({at});
    }
    for (const qint64 index : options.frames) {
        const qint64 start = graph.FrameStart(index);
        if (start >= duration || (index > 0 && start == 0))
            return fail(kExitFailed, QStringLiteral("--frame %1 is past the end of the video (%2 long)").arg(index).arg(length));
        // The middle of the frame's interval: safe from rounding in any container's time base.
        const qint64 next = graph.FrameStart(index + 1);
        targets.push_back({std::min(duration - 1, start + (next - start) / 2), index});
    }
    const qint64 from = options.from.value_or(0);
    if (from >= duration)
        return fail(kExitFailed, QStringLiteral("--from %1 is past the end of the video (%2 long)").arg(timeText(from), length));
    if (options.to && *options.to >= duration)
        return fail(kExitFailed, QStringLiteral("--to %1 is past the end of the video (%2 long)").arg(timeText(*options.to), length));
    if (options.every) {
        const qint64 last = options.to.value_or(duration - 1);
        const qint64 count = (last - from) / *options.every + 1;
        if (count + qint64(targets.size()) > kMaxFrames)
            return fail(kExitUsage, QStringLiteral("--every %1 would take %2 frames; at most %3 at a time")
                                        .arg(timeText(*options.every)).arg(count).arg(kMaxFrames));
        for (qint64 k = 0; k < count; ++k)
            targets.push_back({from + k * *options.every});
    }
    // In time order: one pass through the video, each seek going on from the one before.
    std::stable_sort(targets.begin(), targets.end(),
                     [](const Target &a, const Target &b) { return a.position < b.position; });

    Progress progress(err, targets.size(), progressBar);
    // Each picture is written on a second thread while the next frame is sought and decoded.
    // The next running name is chosen only once the write before it has made its file.
    struct Write {
        QString fileName;
        std::future<QString> error; // empty when written
    };
    std::optional<Write> pending;
    auto finishPending = [&]() -> bool {
        if (!pending)
            return true;
        const QString writeError = pending->error.get();
        const QString fileName = pending->fileName;
        pending.reset();
        if (!writeError.isEmpty()) {
            progress.finish();
            fail(kExitFailed, writeError);
            return false;
        }
        progress.clear();
        out << fileName << Qt::endl;
        return true;
    };
    QImage frame;
    QImage picture;
    // Writes a picture under the next name once the one before is written; a frame is first
    // reshaped and flipped as the program shows it (a sheet's tiles are so already).
    auto take = [&](const QImage &taken, bool reshape) -> bool {
        if (!finishPending())
            return false;
        QImage shown = taken; // shared: the next fetch or transform gets a buffer of its own
        if (reshape && FrameTransform::ChangesFrame(taken.size())) {
            FrameTransform::Apply(taken, picture);
            shown = picture;
        }
        const QString fileName = output.file.isEmpty()
            ? SnapshotOutput::NextAutomaticName(output.folder, output.name, output.extension)
            : output.file;
        pending = Write{fileName, std::async(std::launch::async, [shown, fileName] {
                            QString writeError;
                            return SnapshotOutput::Write(shown, fileName, writeError) ? QString() : writeError;
                        })};
        return true;
    };
    if (options.sheet) {
        QImage sheet;
        if (!ContactSheet::Make(graph, *options.sheet, from, options.to.value_or(duration),
                                options.width.value_or(ContactSheet::kDefaultWidth), sheet, error))
            return fail(kExitFailed, QStringLiteral("\"%1\": %2").arg(options.video, error));
        if (!take(sheet, false))
            return kExitFailed;
    }
    if (options.scenes
        && !SceneFrames::Find(graph, *options.scenes, from, options.to,
                              [&](const QImage &shot, qint64) { return take(shot, true); }, error)) {
        if (!finishPending() || error.isEmpty())
            return kExitFailed;
        return fail(kExitFailed, QStringLiteral("\"%1\": %2").arg(options.video, error));
    }
    for (size_t i = 0; i < targets.size(); ++i) {
        progress.show(i);
        graph.SetPosition(targets[i].position);
        if (!graph.GetSample(frame)) {
            if (!finishPending())
                return kExitFailed;
            progress.finish();
            return fail(kExitFailed, QStringLiteral("%1: the frame could not be decoded").arg(targets[i].label()));
        }
        if (!take(frame, true))
            return kExitFailed;
    }
    if (!finishPending())
        return kExitFailed;
    progress.finish();
    return 0;
}
