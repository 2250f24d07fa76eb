/*
 * Carries out one snapshot command line, from its arguments to the exit status. Help, version and
 * the thumbnail mode return early; otherwise the process-wide Settings record is filled, the
 * destination is checked and described in one SnapOutput, and the videos are shared out among
 * threads. Settings and output have to be complete before the first thread starts, since the work
 * on the videos depends on both. Reports are closed only after every thread has been joined, and
 * the videos' results are then reduced to one status.
 */
#include "cli/SnapCommand.h"

#include "Version.h"
#include "cli/SnapNames.h"
#include "cli/SnapOptions.h"
#include "cli/SnapReports.h"
#include "cli/SnapThumbnail.h"
#include "cli/SnapVideo.h"
#include "platform/files/FileNames.h"
#include "platform/files/FolderReader.h"
#include "platform/imaging/ImageWriter.h"
#include "settings/Settings.h"
#include "snapshot/SnapshotOutput.h"

#include <QFileInfo>
#include <QTextStream>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>
#include <vector>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr int kExitFailed = 1;
// Also looked for among the videos' results at the end, so it has to agree with what
// TakeVideoFrames returns for a mistake in the options.
constexpr int kExitUsage = 2;
// Making a file in a folder takes the right to search it as well as to write to it.
bool folderWritable(const QString &folder)
{
    // The effective rights, as the write itself will meet them.
    return ::faccessat(AT_FDCWD, EncodeFileName(folder).constData(), W_OK | X_OK, AT_EACCESS) == 0;
}

} // namespace

int RunSnap(const QStringList &arguments, QTextStream &out, QTextStream &err, bool progressBar, QIODevice *pictureOut)
{
    // Hands the status back, so that a caller can report and return in one statement.
    auto fail = [&err](int status, const QString &message) {
        WriteText(err, "tessarine-snap: " + message + '\n');
        return status;
    };
    // What standard output did not take is lost to whoever reads it: that is a failure.
    auto printed = [&](const QString &text) {
        if (WriteText(out, text))
            return 0;
        return fail(kExitFailed, "standard output: " + out.device()->errorString());
    };

    QString error;
    const std::optional<SnapOptions> parsed = ParseSnapOptions(arguments, error);
    if (!parsed)
        return fail(kExitUsage, error);
    // Refers into parsed, which lives until the function returns; output keeps a pointer to it
    // that the workers use.
    const SnapOptions &options = *parsed;
    if (options.help)
        return printed(SnapHelpText());
    if (options.version)
        return printed(QStringLiteral("tessarine-snap " TESSARINE_FILE_VERSION "\n"));
    // Ends here, before Settings is filled or the output checked; its result is the exit status.
    if (options.thumbnail)
        return SnapThumbnail::Write(options.videos.first(), options.outputFile, *options.thumbnail, err);
    if (options.nameTemplate) {
        const QString templateError = SnapNames::TemplateError(*options.nameTemplate);
        if (!templateError.isEmpty())
            return fail(kExitUsage, templateError);
    }

    // The frame transform reads the process's settings record: it holds the saved options when
    // asked for, else the defaults of a command line, and then whatever the options override.
    if (options.useSettings) {
        try {
            LoadSettings();
        } catch (const SettingsError &e) {
            return fail(kExitFailed, QString::fromUtf8(e.what()));
        }
        // The saved folder may have gone since it was saved.
        if (!SnapshotOutput::FolderExists(Settings.Path))
            Settings.Path = Settings.DefaultPath;
    } else {
        Settings = TSettings{};
        // The command line's own default is the stored shape ("as-is"), as its help says; the
        // window's default is the display shape.
        Settings.DisplayAspect = false;
        Settings.EmbedSource = true;
        Settings.Path = AbsoluteFileName(QStringLiteral("."));
        Settings.SaveName = QStringLiteral("snapshot");
        Settings.Extension = QStringLiteral("png");
    }
    if (options.geometry) {
        Settings.Geometry = *options.geometry;
        Settings.GeomX = options.geomX;
        Settings.GeomY = options.geomY;
    }
    if (options.displayAspect)
        Settings.DisplayAspect = *options.displayAspect;
    // The options can only add a flip: one that is on in the saved settings stays on.
    Settings.FlipVert = Settings.FlipVert || options.flipVertical;
    Settings.FlipHor = Settings.FlipHor || options.flipHorizontal;
    if (options.depth)
        Settings.HighBitDepth = *options.depth == 16;
    if (options.toneMap)
        Settings.ToneMap = *options.toneMap;

    // The output, checked before any video is opened: a mistake here writes nothing.
    const QString formats =
        (ImageWriter::SnapshotExtensions() + ImageWriter::ModernExtensions()).join(' ') + " jpeg tiff webp";
    SnapOutput output;
    output.options = &options;
    QString folder;
    QString extension;
    // Three destinations, told apart later by output.file: "-" for standard output, a path for a
    // single file, empty for names made in a folder.
    if (options.toStandardOutput()) {
        output.file = QStringLiteral("-");
        // The saved extension is not consulted here: without --format it is PNG even when the
        // saved settings are in use.
        extension = options.format.value_or(QStringLiteral("png"));
        if (!pictureOut)
            return fail(kExitUsage, QStringLiteral("-o -: there is no standard output to write the picture to"));
        output.pictureOut = pictureOut;
    } else if (!options.outputFile.isEmpty()) {
        const QFileInfo file(options.outputFile);
        extension = file.suffix();
        if (!ImageWriter::KnowsExtension(extension))
            return fail(kExitUsage, QStringLiteral("\"%1\": the extension names no picture format; use one of %2")
                                        .arg(options.outputFile, formats));
        output.file = AbsoluteFileName(options.outputFile);
        // Taken from the absolute path, so a bare "shot.png" has the current folder checked below.
        folder = QFileInfo(output.file).path();
    } else {
        folder = options.folder.value_or(Settings.Path);
        extension = options.format.value_or(Settings.Extension);
        // A '/' in the name would lead to a folder other than the one checked below.
        if (options.name && options.name->contains('/'))
            return fail(kExitUsage, QStringLiteral("--name: \"%1\" holds a '/'; put the folder in --folder").arg(*options.name));
    }
    // -o and --format share one list: what the writer knows.
    if (!ImageWriter::KnowsExtension(extension))
        return fail(kExitUsage, QStringLiteral("unknown format \"%1\"; use one of %2").arg(extension, formats));
    // From here on "PNG" and "png" are the same to the quality check, the names and the encoder.
    extension = extension.toLower();
    output.extension = extension;
    // Only a quality given on the command line is refused for a format that has none; a saved one
    // is passed on whatever the format.
    if (options.quality) {
        if (!ImageWriter::TakesQuality(extension))
            return fail(kExitUsage,
                        QStringLiteral("--quality sets the quality of JPEG, AVIF and JPEG XL pictures; these are %1")
                            .arg(extension));
        output.writeOptions.quality = *options.quality;
    } else if (options.useSettings) {
        output.writeOptions.quality = Settings.Quality;
    }
    output.embedSource = Settings.EmbedSource && !options.noMetadata;
    if (!options.toStandardOutput()) {
        if (folder.isEmpty())
            folder = QStringLiteral(".");
        folder = AbsoluteFileName(folder);
        // Only a missing --folder is made. A missing folder from -o or the settings fails at the
        // next check, as does a --folder path that exists but is no folder.
        if (options.folder && !KindOf(folder)) {
            // Asked for by name: made, with every folder above it that is missing.
            if (!MakeFolders(folder))
                return fail(kExitFailed, QStringLiteral("the folder \"%1\" could not be made").arg(folder));
            WriteText(err, "tessarine-snap: made the folder \"" + folder + "\"\n");
        }
        if (KindOf(folder) != EntryKind::Folder)
            return fail(kExitFailed, QStringLiteral("the folder \"%1\" does not exist").arg(folder));
        if (!folderWritable(folder))
            return fail(kExitFailed, QStringLiteral("the folder \"%1\" is not writable").arg(folder));
        // SnapNames receives "/tmp/a" as "/tmp/a/", while the root stays "/".
        if (!folder.endsWith('/'))
            folder += '/';
    }
    // Declared outside the block because output points to it until the workers are done.
    std::optional<SnapNames> names;
    if (output.file.isEmpty()) {
        names.emplace(folder, options.name.value_or(Settings.SaveName), options.nameTemplate.value_or(QString()),
                      extension, output.writeOptions);
        output.names = &*names;
    }

    // The videos, each taken whole by one worker; the reports come out in the videos' order.
    const size_t videos = size_t(options.videos.size());
    // At least one worker and no more than there are videos: 8 processor threads and 3 videos give
    // 3. The upper bound must not fall below 1, so this needs at least one video.
    const size_t jobs = std::clamp<size_t>(options.jobs ? size_t(*options.jobs) : size_t(QThread::idealThreadCount()), 1, videos);
    OrderedReports reports(videos, out, err, progressBar);
    // Each worker writes only the elements of the videos it took, and they are read after the
    // join, so no lock is needed.
    std::vector<int> status(videos, 0);
    std::atomic<size_t> nextVideo{0};
    auto work = [&] {
        // The atomic increment gives each index to one worker. A worker comes back for the next
        // video when it is done, so a long one does not hold up the rest.
        for (size_t i = nextVideo++; i < videos; i = nextVideo++) {
            OrderedReports::ForVideo report(reports, i);
            status[i] = TakeVideoFrames(options.videos.at(qsizetype(i)), output, report);
            reports.finished(i);
        }
    };
    std::vector<std::thread> workers;
    // Counts from 1 because the calling thread works too; with one job no thread is started.
    for (size_t k = 1; k < jobs; ++k)
        workers.emplace_back(work);
    work();
    for (std::thread &worker : workers)
        worker.join();
    reports.close();
    // Waits without a time limit for what the device still holds in its buffer, before the process
    // can end.
    if (pictureOut)
        pictureOut->waitForBytesWritten(-1);
    // Lost output comes before the videos' own results: the status is 1 even if one of them ended
    // with 2.
    if (const QString lost = reports.outputError(); !lost.isEmpty())
        return fail(kExitFailed, "standard output: " + lost);
    // A shape the program cannot apply is a mistake in the command line; any other failure is 1.
    if (std::find(status.begin(), status.end(), kExitUsage) != status.end())
        return kExitUsage;
    // Results of 0, 1 and 2 have already returned 2 above; 0 and 1 give 1 here, and all zeros give
    // 0.
    return std::any_of(status.begin(), status.end(), [](int s) { return s != 0; }) ? kExitFailed : 0;
}
