#include "cli/SnapCommand.h"

#include "Version.h"
#include "cli/SnapNames.h"
#include "cli/SnapOptions.h"
#include "cli/SnapVideo.h"
#include "platform/imaging/ImageWriter.h"
#include "settings/Settings.h"
#include "snapshot/SnapshotOutput.h"

#include <QDir>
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
constexpr int kExitUsage = 2;
// More frames than this get a progress bar.
constexpr size_t kProgressAfter = 5;

class Progress {
public:
    Progress(QTextStream &err, bool enabled) : err_(err), enabled_(enabled) {}
    void add(size_t pictures) { total_ += pictures; }
    void clear()
    {
        if (drawn_)
            err_ << "\r\033[K" << Qt::flush;
        drawn_ = false;
    }
    void advance()
    {
        ++done_;
        show();
    }
    void show()
    {
        if (!enabled_ || total_ <= kProgressAfter)
            return;
        constexpr int kWidth = 30;
        const int filled = int(std::min(done_, total_) * kWidth / total_);
        err_ << "\r[" << QString(filled, '#') << QString(kWidth - filled, '.') << "] " << done_ << "/" << total_
             << Qt::flush;
        drawn_ = true;
    }

private:
    QTextStream &err_;
    const bool enabled_;
    size_t total_ = 0;
    size_t done_ = 0;
    bool drawn_ = false;
};

// The videos' reports in the videos' order, whichever finishes first: what a video says is
// printed at once while every video before it is done, and held back until then otherwise.
class OrderedReports {
public:
    OrderedReports(size_t videos, QTextStream &out, QTextStream &err, bool progressBar)
        : out_(out), err_(err), progress_(err, progressBar), held_(videos), done_(videos, false)
    {
    }

    class ForVideo : public SnapReport {
    public:
        ForVideo(OrderedReports &reports, size_t video) : reports_(reports), video_(video) {}
        void printed(const QString &line) override { reports_.add(video_, {line, false}); }
        void failed(const QString &message) override { reports_.add(video_, {message, true}); }
        void planned(size_t pictures) override
        {
            std::lock_guard lock(reports_.m_);
            reports_.progress_.add(pictures);
        }
        void advanced() override
        {
            std::lock_guard lock(reports_.m_);
            reports_.progress_.advance();
        }

    private:
        OrderedReports &reports_;
        const size_t video_;
    };

    void finished(size_t video)
    {
        std::lock_guard lock(m_);
        done_[video] = true;
        while (current_ < done_.size() && done_[current_]) {
            ++current_;
            if (current_ < held_.size()) {
                for (const Line &line : held_[current_])
                    print(line);
                held_[current_].clear();
            }
        }
    }

    void close()
    {
        std::lock_guard lock(m_);
        progress_.clear();
    }

private:
    struct Line {
        QString text;
        bool error;
    };
    void add(size_t video, const Line &line)
    {
        std::lock_guard lock(m_);
        if (video == current_)
            print(line);
        else
            held_[video].push_back(line);
    }
    void print(const Line &line)
    {
        progress_.clear();
        if (line.error)
            err_ << "tessarine-snap: " << line.text << Qt::endl;
        else
            out_ << line.text << Qt::endl;
        progress_.show();
    }

    std::mutex m_;
    QTextStream &out_;
    QTextStream &err_;
    Progress progress_;
    std::vector<std::vector<Line>> held_;
    std::vector<bool> done_;
    size_t current_ = 0;
};

bool folderWritable(const QString &folder)
{
    // The effective rights, as the write itself will meet them.
    return ::faccessat(AT_FDCWD, QFile::encodeName(folder).constData(), W_OK | X_OK, AT_EACCESS) == 0;
}

} // namespace

int RunSnap(const QStringList &arguments, QTextStream &out, QTextStream &err, bool progressBar, QIODevice *pictureOut)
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
        if (!SnapshotOutput::FolderExists(Settings.Path))
            Settings.Path = Settings.DefaultPath;
    } else {
        Settings = TSettings{};
        Settings.EmbedSource = true;
        Settings.Path = QDir::currentPath();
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
    if (options.toStandardOutput()) {
        output.file = QStringLiteral("-");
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
        output.file = file.absoluteFilePath();
        folder = file.absolutePath();
    } else {
        folder = options.folder.value_or(Settings.Path);
        extension = options.format.value_or(Settings.Extension);
        if (options.name && options.name->contains('/'))
            return fail(kExitUsage, QStringLiteral("--name: \"%1\" holds a '/'; put the folder in --folder").arg(*options.name));
    }
    // -o and --format share one list: what the writer knows.
    if (!ImageWriter::KnowsExtension(extension))
        return fail(kExitUsage, QStringLiteral("unknown format \"%1\"; use one of %2").arg(extension, formats));
    extension = extension.toLower();
    output.extension = extension;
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
            folder = QDir::currentPath();
        folder = QDir(folder).absolutePath();
        if (options.folder && !QFileInfo(folder).exists()) {
            // Asked for by name: made, with every folder above it that is missing.
            if (!QDir().mkpath(folder))
                return fail(kExitFailed, QStringLiteral("the folder \"%1\" could not be made").arg(folder));
            err << "tessarine-snap: made the folder \"" << folder << "\"" << Qt::endl;
        }
        if (!QFileInfo(folder).isDir())
            return fail(kExitFailed, QStringLiteral("the folder \"%1\" does not exist").arg(folder));
        if (!folderWritable(folder))
            return fail(kExitFailed, QStringLiteral("the folder \"%1\" is not writable").arg(folder));
        if (!folder.endsWith('/'))
            folder += '/';
    }
    std::optional<SnapNames> names;
    if (output.file.isEmpty()) {
        names.emplace(folder, options.name.value_or(Settings.SaveName), options.nameTemplate.value_or(QString()),
                      extension, output.writeOptions);
        output.names = &*names;
    }

    // The videos, each taken whole by one worker; the reports come out in the videos' order.
    const size_t videos = size_t(options.videos.size());
    const size_t jobs = std::clamp<size_t>(options.jobs ? size_t(*options.jobs) : size_t(QThread::idealThreadCount()), 1, videos);
    OrderedReports reports(videos, out, err, progressBar);
    std::vector<int> status(videos, 0);
    std::atomic<size_t> nextVideo{0};
    auto work = [&] {
        for (size_t i = nextVideo++; i < videos; i = nextVideo++) {
            OrderedReports::ForVideo report(reports, i);
            status[i] = TakeVideoFrames(options.videos.at(qsizetype(i)), output, report);
            reports.finished(i);
        }
    };
    std::vector<std::thread> workers;
    for (size_t k = 1; k < jobs; ++k)
        workers.emplace_back(work);
    work();
    for (std::thread &worker : workers)
        worker.join();
    reports.close();
    if (pictureOut)
        pictureOut->waitForBytesWritten(-1);
    // A shape the program cannot apply is a mistake in the command line; any other failure is 1.
    if (std::find(status.begin(), status.end(), kExitUsage) != status.end())
        return kExitUsage;
    return std::any_of(status.begin(), status.end(), [](int s) { return s != 0; }) ? kExitFailed : 0;
}
