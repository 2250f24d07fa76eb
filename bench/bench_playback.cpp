// Real-time playback through the whole per-frame path of the program (graph, the main window's
// new-frame handler, frame refresh, the view) under the offscreen platform: frames presented,
// dropped, and reaching the window, and the processor time used.
#include "BenchCommon.h"
#include "app/MainWindow.h"
#include "platform/video/playback/VideoGraph.h"
#include "settings/Settings.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>

namespace {

void playOne(const QString &name)
{
    TForm_Tessarine window;
    Settings.FirstStart = false; // no Recommendations dialog in the way
    window.resize(1024, 700);
    window.show();
    QApplication::processEvents();
    int reached = 0;
    window.OpenVideo(Bench::clip(name));
    VideoGraph *graph = window.DShow;
    if (!graph->GraphCreated()) {
        Bench::note(name, "cannot be opened");
        return;
    }
    QObject::connect(graph, &VideoGraph::NewFrame, &window, [&reached] { ++reached; });
    const double seconds = double(graph->GetDuration()) / 1e7;
    // OpenVideo starts playback; play to the end.
    const double cpu = Bench::playToEnd(*graph).cpuPercent;
    const VideoGraph::FrameCounts counts = graph->FrameStatistics();
    const double share = counts.presented ? double(reached) / double(counts.presented) : 0;
    Bench::row(QStringLiteral("playback %1 (reached / presented)").arg(name),
               QStringLiteral("%1 presented, %2 dropped, %3 reached, %4 % CPU")
                   .arg(counts.presented).arg(counts.dropped).arg(reached).arg(cpu, 0, 'f', 0),
               QStringLiteral("%1 frames in the clip").arg(qint64(seconds * (name.contains("p30") ? 30 : 60) + 0.5)),
               share, "0 dropped, >= 0.995", counts.dropped == 0 && share >= 0.995);
}

} // namespace

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", (home.path() + "/config").toUtf8());
    QApplication app(argc, argv);
    const QStringList clips = argc > 1 ? QCoreApplication::arguments().mid(1)
                                       : QStringList{"play1080p60.mp4", "play2160p30.mp4", "play2160p60.mp4", "hdr1080p30.mp4"};
    for (const QString &name : clips)
        playOne(name);
    return 0;
}
