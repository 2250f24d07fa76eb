// Playback of the 1080p60 clip on the real main window, first with the pointer away from the
// timeline bar and then with it moving over the bar all the time, as a user looking for a place
// does (previews decoded and shown). The preview must cost playback no frame.
// Run by hand: bench_preview [seconds per run, default 8]
#include "BenchClip.h"
#include "app/MainWindow.h"
#include "platform/controls/PaintBox.h"
#include "platform/controls/PicturePopup.h"
#include "platform/video/preview/PreviewDecoder.h"
#include "platform/video/playback/VideoGraph.h"
#include "settings/Settings.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>

namespace {

struct Run {
    VideoGraph::FrameCounts counts;
    double seconds = 0;
    int moves = 0;
    int previewsShown = 0;
    double moveMsTotal = 0; // UI time spent on pointer moves (hit test, cache, showing the popup)
    double moveMsMax = 0;
};

// Plays for seconds from 1 s in; with sweep, the pointer crosses the bar to and fro every 2 s,
// one move per 10 ms.
Run play(TForm_Tessarine &w, int seconds, bool sweep)
{
    w.DisconnectGraph();
    w.OpenVideo(benchFixture("bench1080p60.mp4"));
    w.PositionSec = 1;
    w.SeekToPosition();
    const VideoGraph::FrameCounts start = w.DShow->FrameStatistics();
    Run run;
    QObject::connect(w.PreviewDecoder1, &PreviewDecoder::Ready, &w, [&] { ++run.previewsShown; });
    const int W = w.OuterWidth();
    const int left = w.BarMargin;
    const int span = W - 2 * w.BarMargin;
    QElapsedTimer wall;
    wall.start();
    qint64 nextMove = 0;
    while (wall.elapsed() < seconds * 1000) {
        QApplication::processEvents(QEventLoop::AllEvents, 5);
        if (sweep && wall.elapsed() >= nextMove) {
            const double phase = (wall.elapsed() % 4000) / 2000.0; // 0..2
            const int x = left + int(span * (phase <= 1 ? phase : 2 - phase));
            QMouseEvent move(QEvent::MouseMove, QPointF(x, w.BarAxisY), w.PaintBox1->mapToGlobal(QPointF(x, w.BarAxisY)),
                             Qt::NoButton, Qt::NoButton, Qt::NoModifier);
            QElapsedTimer spent;
            spent.start();
            QApplication::sendEvent(w.PaintBox1, &move);
            const double ms = spent.nsecsElapsed() / 1e6;
            run.moveMsTotal += ms;
            run.moveMsMax = std::max(run.moveMsMax, ms);
            ++run.moves;
            nextMove += 10;
        }
        QThread::msleep(1);
    }
    run.seconds = wall.elapsed() / 1000.0;
    const VideoGraph::FrameCounts end = w.DShow->FrameStatistics();
    run.counts = {end.presented - start.presented, end.dropped - start.dropped};
    w.PaintBox1MouseLeave();
    QObject::disconnect(w.PreviewDecoder1, nullptr, &w, nullptr);
    return run;
}

void report(const char *name, const Run &run)
{
    std::printf("%-22s %6.2f s: %5llu frames shown (%.1f/s), %3llu dropped", name, run.seconds,
                (unsigned long long)run.counts.presented, run.counts.presented / run.seconds,
                (unsigned long long)run.counts.dropped);
    if (run.moves > 0)
        std::printf("; %d pointer moves (UI time %.3f ms mean, %.2f ms max), %d previews shown", run.moves,
                    run.moveMsTotal / run.moves, run.moveMsMax, run.previewsShown);
    std::printf("\n");
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The window loads and saves settings: keep them away from the user's own.
    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", (home.path() + "/config").toUtf8());
    QApplication app(argc, argv);
    const int seconds = argc > 1 ? std::max(1, atoi(argv[1])) : 8;
    if (!makeBench1080p(benchFixture("bench1080p60.mp4"))) {
        std::printf("could not make the 1080p clip\n");
        return 1;
    }
    TForm_Tessarine w;
    Settings.FirstStart = false;
    w.show();
    std::printf("== 1080p60 H.264 playback on the main window, %d s per run\n", seconds);
    // Alternated, so a machine busy with other work weighs on both alike.
    for (int round = 0; round < 2; ++round) {
        report("pointer away", play(w, seconds, false));
        report("pointer over the bar", play(w, seconds, true));
    }
    w.close();
    return 0;
}
