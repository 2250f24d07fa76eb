// Long runs on the real main window, with resident memory sampled as they go:
//   bench_load play <video> <seconds>         plays the video in a loop (Play again at each end)
//   bench_load snap <video> <count> <folder>  SnapShot <count> times in automatic mode while the
//                                             video plays, then checks every file
// Run by bench/load.sh, which makes the 1080p clip and a private HOME; not part of CI.
#include "app/MainWindow.h"
#include "platform/controls/StatusPanel.h"
#include "platform/video/playback/VideoGraph.h"
#include "settings/Settings.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImageReader>
#include <QMessageBox>
#include <QSet>
#include <QTimer>

#include <cstdio>
#include <cstring>

namespace {

// Resident set in KiB, from the kernel's view of this process.
long residentKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        // A line such as "VmRSS:    204800 kB" loses its six-character label and its padding, and
        // the first word left, 204800, is the figure in KiB.
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    }
    return -1;
}

// Closes any message box that opens and counts it: a box in these runs is a failure.
int closedBoxes = 0;
void watchForBoxes()
{
    // The timer belongs to qApp, so the QApplication must exist before this is called. It also
    // fires inside the event loop a modal dialog runs for itself, which is how a box gets closed
    // while the call that opened it is still waiting.
    auto *timer = new QTimer(qApp);
    QObject::connect(timer, &QTimer::timeout, [] {
        if (QWidget *modal = QApplication::activeModalWidget()) {
            if (auto *box = qobject_cast<QMessageBox *>(modal))
                std::printf("message box: %s\n", qPrintable(box->text()));
            // Every modal window counts, not just message boxes; only a message box has its text
            // printed. One still open at the next tick, 200 ms later, is counted again.
            ++closedBoxes;
            modal->close();
        }
    });
    timer->start(200);
}

// The caller sets start and end itself; sample() fills warm, low and high. All values are in KiB
// and are turned into MB only when printed.
struct Memory {
    long start = 0, warm = 0, low = 0, high = 0, end = 0;
    void sample(bool warmedUp)
    {
        const long now = residentKiB();
        if (!warmedUp)
            return;
        // Zero means no reading after warm-up yet. The first one sets all three, otherwise low
        // would stay at 0. Readings of 210000, 205000 and 220000 give warm 210000, low 205000,
        // high 220000.
        if (warm == 0)
            warm = low = high = now;
        low = std::min(low, now);
        high = std::max(high, now);
    }
    void print() const
    {
        std::printf("resident memory: start %.1f MB, after warm-up %.1f MB, end %.1f MB, "
                    "range after warm-up %.1f..%.1f MB\n",
                    start / 1024.0, warm / 1024.0, end / 1024.0, low / 1024.0, high / 1024.0);
    }
};

// Handles events for at least ms milliseconds. It polls instead of sleeping, and a slow handler
// can make it run over.
void pump(int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QApplication::processEvents(QEventLoop::AllEvents, 10);
}

int play(TForm_Tessarine &w, const QString &video, double seconds)
{
    Memory memory;
    memory.start = residentKiB();
    w.OpenVideo(video);
    // The loop below takes its figures from DShow, so a video opened in MediaPlayerMode is refused
    // as well.
    if (!w.VideoOpened || w.MediaPlayerMode) {
        std::printf("FAIL: %s does not open in the video graph\n", qPrintable(video));
        return 1;
    }
    // A tenth of the run, at most two minutes: 600 s gives 60 s, 3600 s gives 120 s instead of 360
    // s.
    const double warmUp = std::min(120.0, seconds / 10);
    QElapsedTimer clock;
    clock.start();
    int loops = 0;
    quint64 presented = 0, dropped = 0;
    double nextSample = 0;
    while (clock.elapsed() / 1000.0 < seconds) {
        // Read before the pump, because the pass may end during it and the restart below needs the
        // counts from before.
        const VideoGraph::FrameCounts before = w.DShow->FrameStatistics();
        pump(100);
        if (!w.Playing()) { // the end of the video stopped it: play it again
            ++loops;
            // The sums treat FrameStatistics as counting one pass. Finished passes are added here
            // and the current one only when printing: two passes of 600 frames and 150 so far show
            // as 1350.
            presented += before.presented;
            dropped += before.dropped;
            w.ButtonPlayPauseClick();
        }
        const VideoGraph::FrameCounts counts = w.DShow->FrameStatistics();
        const double now = clock.elapsed() / 1000.0;
        memory.sample(now >= warmUp);
        if (now >= nextSample) {
            std::printf("%7.0f s  %7.1f MB  loops %d  frames %llu (+%llu dropped in this pass)\n", now,
                        residentKiB() / 1024.0, loops, (unsigned long long)(presented + counts.presented),
                        (unsigned long long)counts.dropped);
            std::fflush(stdout);
            // Adding to the planned time, not to now, keeps late reports from drifting: one at
            // 60.1 s is still followed by one at 120 s.
            nextSample += 60;
        }
    }
    memory.end = residentKiB();
    const VideoGraph::FrameCounts last = w.DShow->FrameStatistics();
    std::printf("played %.0f s in %d loops: %llu frames shown, %llu dropped as late; message boxes %d\n",
                clock.elapsed() / 1000.0, loops, (unsigned long long)(presented + last.presented),
                (unsigned long long)(dropped + last.dropped), closedBoxes);
    memory.print();
    return closedBoxes == 0 ? 0 : 1;
}

int snap(TForm_Tessarine &w, const QString &video, int count, const QString &folder)
{
    QDir().mkpath(folder);
    Settings.SaveMode = false;
    Settings.NeedEdit = false;
    Settings.Path = QDir(folder).absolutePath() + "/";
    Settings.SaveName = QStringLiteral("load");
    // A format from the loaded settings is kept; jpg only fills a gap.
    if (Settings.Extension.isEmpty())
        Settings.Extension = QStringLiteral("jpg");

    Memory memory;
    memory.start = residentKiB();
    w.OpenVideo(video);
    if (!w.VideoOpened) {
        std::printf("FAIL: %s does not open\n", qPrintable(video));
        return 1;
    }
    pump(500);
    const int width = w.DShow->VideoSize().width();
    QElapsedTimer clock;
    clock.start();
    QSet<QString> names;
    int failures = 0;
    // For 2000 snapshots this is 200, for 10000 it is 500. Memory is read at every hundredth
    // snapshot, so a count below 100 leaves the warm-up figures at 0.
    const int warmUp = std::min(500, count / 10);
    for (int i = 1; i <= count; ++i) {
        if (!w.Playing())
            w.ButtonPlayPauseClick();
        QApplication::processEvents();
        const int boxesBefore = closedBoxes;
        w.ButtonSnapshotClick();
        const QString report = w.StatusBar1->text();
        // The file's path is taken as the last word of the status text, so the folder must have no
        // spaces in its path.
        const QString name = report.section(' ', -1);
        // A name seen before means an overwritten file or a status text left from an earlier
        // snapshot. The test must come before the insert below, or every name would look repeated.
        if (closedBoxes != boxesBefore || !QFile::exists(name) || names.contains(name))
            ++failures;
        names.insert(name);
        if (i % 100 == 0)
            memory.sample(i >= warmUp);
        if (i % 1000 == 0) {
            std::printf("%6d snapshots  %6.1f s  %7.1f MB\n", i, clock.elapsed() / 1000.0, residentKiB() / 1024.0);
            std::fflush(stdout);
        }
    }
    // Time and memory are taken before the stop and the file checks, so decoding the pictures does
    // not count in either.
    const double seconds = clock.elapsed() / 1000.0;
    memory.end = residentKiB();
    w.Stop1Click();

    // Every name distinct, every file a whole picture of the video's size.
    int invalid = 0;
    // Lists whatever the folder holds, so it must start empty: 10 old files and 1000 new ones make
    // 1010, and the run fails.
    const QStringList files = QDir(folder).entryList(QDir::Files);
    for (const QString &file : files) {
        QImageReader reader(QDir(folder).filePath(file));
        // Decodes the picture itself, not just its header; the width is then compared, but not the
        // height.
        const QImage image = reader.read();
        if (image.isNull() || image.width() != width) {
            ++invalid;
            if (invalid <= 5)
                std::printf("invalid: %s (%s)\n", qPrintable(file), qPrintable(reader.errorString()));
        }
    }
    std::printf("%d snapshots in %.1f s: %.1f per second; %d files, %d distinct names reported, "
                "%d failed, %d invalid\n",
                count, seconds, count / seconds, int(files.size()), int(names.size()), failures, invalid);
    memory.print();
    return failures == 0 && invalid == 0 && files.size() == count ? 0 : 1;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 4 || (args[1] == "snap" && args.size() < 5)) {
        std::fprintf(stderr, "usage: bench_load play <video> <seconds> | snap <video> <count> <folder>\n");
        return 2;
    }
    watchForBoxes();
    // Must come before snap(), which overrides some of these settings for its run.
    LoadSettings();
    TForm_Tessarine w;
    w.show();
    QApplication::processEvents();
    const int rc = args[1] == "play" ? play(w, args[2], args[3].toDouble())
                                     : snap(w, args[2], args[3].toInt(), args[4]);
    std::fflush(stdout);
    return rc;
}
