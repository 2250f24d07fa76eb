// Subtitles: playback of 1080p60 in the window with a styled ASS track (fades, so lines are drawn
// again on many frames) and with a bitmap track of Blu-ray size; one tessarine-snap frame with
// its line against the ffmpeg command people use for it; and --each-subtitle over 200 lines
// against one ffmpeg pass that selects the same frames.
#include "BenchCommon.h"
#include "app/MainWindow.h"
#include "platform/video/playback/VideoGraph.h"
#include "settings/Settings.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>

#include <functional>

namespace {

constexpr double kFps = 30; // minute1080p30.mp4

QString assTime(double seconds)
{
    const int cs = int(seconds * 100 + 0.5);
    return QString("%1:%2:%3.%4")
        .arg(cs / 360000)
        .arg(cs / 6000 % 60, 2, 10, QChar('0'))
        .arg(cs / 100 % 60, 2, 10, QChar('0'))
        .arg(cs % 100, 2, 10, QChar('0'));
}

// A script of lines lines over seconds: two styles, outlines, shadows and fades.
void writeScript(const QString &path, int lines, double seconds)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return;
    QString s = "[Script Info]\nScriptType: v4.00+\nPlayResX: 1920\nPlayResY: 1080\nScaledBorderAndShadow: yes\n\n"
                "[V4+ Styles]\nFormat: Name, Fontname, Fontsize, PrimaryColour, SecondaryColour, OutlineColour, "
                "BackColour, Bold, Italic, Underline, StrikeOut, ScaleX, ScaleY, Spacing, Angle, BorderStyle, "
                "Outline, Shadow, Alignment, MarginL, MarginR, MarginV, Encoding\n"
                "Style: Default,DejaVu Sans,64,&H00FFFFFF,&H000000FF,&H00000000,&H80000000,0,0,0,0,100,100,0,0,1,"
                "4,2,2,40,40,60,1\n"
                "Style: Sign,DejaVu Serif,72,&H0000FFFF,&H000000FF,&H00800000,&H00000000,-1,0,0,0,100,100,0,0,1,"
                "5,0,8,40,40,80,1\n\n"
                "[Events]\nFormat: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text\n";
    const double step = seconds / lines;
    for (int i = 0; i < lines; ++i) {
        const double start = i * step + 0.02;
        s += QString("Dialogue: 0,%1,%2,%3,,0,0,0,,{\\fad(120,120)}Line %4 of the film,\\Nwith a second row\n")
                 .arg(assTime(start), assTime(start + step * 0.8), i % 5 == 4 ? "Sign" : "Default")
                 .arg(i + 1);
    }
    f.write(s.toUtf8());
}

void play(const QString &label, const QString &video, const QString &subtitleFile)
{
    TForm_Tessarine window;
    Settings.FirstStart = false;
    window.resize(1024, 700);
    window.show();
    QApplication::processEvents();
    window.OpenVideo(video);
    VideoGraph *graph = window.DShow;
    if (!graph->GraphCreated()) {
        Bench::note(label, "cannot be opened");
        return;
    }
    // Back to the start once the track is read, so every line is played.
    window.ButtonPlayPauseClick();
    if (!subtitleFile.isEmpty())
        window.LoadSubtitleFile(subtitleFile);
    const double waitStart = Bench::nowMs();
    while (window.SubtitlesShown().kind == SubtitleChoice::Kind::None && Bench::nowMs() - waitStart < 20000)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    if (window.SubtitlesShown().kind == SubtitleChoice::Kind::None) {
        Bench::note(label, "the subtitles were not read");
        return;
    }
    window.Stop1Click();
    window.ButtonPlayPauseClick();
    const double seconds = double(graph->GetDuration()) / 1e7;
    const double cpu = Bench::playToEnd(*graph).cpuPercent;
    const VideoGraph::FrameCounts counts = graph->FrameStatistics();
    Bench::row(label,
               QStringLiteral("%1 presented, %2 dropped, %3 % CPU").arg(counts.presented).arg(counts.dropped).arg(cpu, 0, 'f', 0),
               QStringLiteral("%1 frames in the clip").arg(qint64(seconds * 60 + 0.5)), counts.dropped == 0 ? 1 : 0,
               "0 dropped", counts.dropped == 0);
}

} // namespace

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", (home.path() + "/config").toUtf8());
    QApplication app(argc, argv);
    QTemporaryDir work;
    const QString snap = QStringLiteral(TESSARINE_BIN_DIR "/tessarine-snap");

    // Playback with a styled script, and with a bitmap track of Blu-ray size (960 x 135 pieces on
    // a 1920 x 1080 canvas) muxed into the clip.
    const QString script60 = work.path() + "/play.ass";
    writeScript(script60, 16, 8);
    play("playback 1080p60 with a styled ASS file (fades)", Bench::clip("play1080p60.mp4"), script60);
    const QString bitmaps = work.path() + "/bitmaps.mkv";
    const QString track = work.path() + "/track.mkv";
    if (Bench::runTimed(QStringLiteral(TESSARINE_BIN_DIR "/bitmap_subs"), {"dvdsub", "1920", "1080", track}) >= 0
        && Bench::runTimed("ffmpeg", {"-v", "error", "-nostdin", "-y", "-i", Bench::clip("play1080p60.mp4"), "-i", track,
                                      "-map", "0:v", "-map", "1:s", "-c", "copy", "-disposition:s:0", "default", bitmaps}) >= 0)
        play("playback 1080p60 with a 1080p bitmap track", bitmaps, QString());
    else
        Bench::note("playback 1080p60 with a 1080p bitmap track", "bitmap_subs or ffmpeg failed");

    // One frame with its line: 200 lines over the minute, the frame at 30.5 s.
    const QString clip = Bench::clip("minute1080p30.mp4");
    const QString script = work.path() + "/minute.ass";
    writeScript(script, 200, 60);
    const double at = 30.5;
    const QString ours = work.path() + "/ours.png";
    const QString peer = work.path() + "/peer.png";
    const QString peerExact = work.path() + "/peer-copyts.png";
    const double oursMs = Bench::runTimed(snap, {clip, "--at", QString::number(at), "--subtitles", script, "-o", ours});
    const double peerMs = Bench::runTimed("ffmpeg", {"-v", "error", "-nostdin", "-y", "-ss", QString::number(at), "-i", clip,
                                                     "-vf", "subtitles=" + script, "-frames:v", "1", peer});
    // Without -copyts the filter sees the times from the seek point on, so it draws the line
    // of 0 s; with it, the line of the time asked.
    const double exactMs = Bench::runTimed("ffmpeg", {"-v", "error", "-nostdin", "-y", "-ss", QString::number(at), "-copyts",
                                                      "-i", clip, "-vf", "subtitles=" + script, "-frames:v", "1", peerExact});
    const int expected = Bench::expectedIndex(at * 1000, kFps);
    auto frameOk = [&](const QString &file) { return Bench::frameIndex(QImage(file)) == expected ? "frame at T" : "another frame"; };
    // Whether a line is drawn at all: the lower quarter against the same tool's frame without one
    // (the line of 30.5 s shows then; at the 0 s an uncorrected clock gives, none does).
    const QString oursClean = work.path() + "/ours-clean.png";
    const QString peerClean = work.path() + "/peer-clean.png";
    Bench::runTimed(snap, {clip, "--at", QString::number(at), "-o", oursClean});
    Bench::runTimed("ffmpeg", {"-v", "error", "-nostdin", "-y", "-ss", QString::number(at), "-i", clip, "-frames:v", "1", peerClean});
    auto lineDrawn = [&](const QString &file, const QString &clean) {
        const QImage a = QImage(file).convertToFormat(QImage::Format_RGB888);
        const QImage b = QImage(clean).convertToFormat(QImage::Format_RGB888);
        if (a.size() != b.size() || a.isNull())
            return "?";
        qint64 changed = 0;
        for (int y = a.height() * 3 / 4; y < a.height(); ++y)
            for (int x = 0; x < a.width() * 3; ++x)
                changed += std::abs(a.constScanLine(y)[x] - b.constScanLine(y)[x]) > 40 ? 1 : 0;
        return changed > 2000 ? "its line" : "no line";
    };
    Bench::row("tessarine-snap one frame with its line, 1080p (ms)",
               QStringLiteral("%1 ms, %2, %3").arg(oursMs, 0, 'f', 0).arg(frameOk(ours), lineDrawn(ours, oursClean)),
               QStringLiteral("ffmpeg -ss -vf subtitles: %1 ms, %2, %3; with -copyts %4 ms, %5")
                   .arg(peerMs, 0, 'f', 0).arg(frameOk(peer), lineDrawn(peer, peerClean)).arg(exactMs, 0, 'f', 0)
                   .arg(lineDrawn(peerExact, peerClean)),
               oursMs > 0 ? peerMs / oursMs : 0, ">= 1.0 (their time / ours)", oursMs > 0 && oursMs <= peerMs);

    // A frame per line: 200 lines, the frame at the middle of each.
    const QString cards = work.path() + "/cards";
    const QString peerCards = work.path() + "/peer-cards";
    QDir().mkpath(cards);
    QDir().mkpath(peerCards);
    const double eachMs = Bench::runTimed(snap, {clip, "--each-subtitle", "--subtitles", script, "--folder", cards});
    QStringList picks;
    const double step = 60.0 / 200;
    for (int i = 0; i < 200; ++i) {
        const double middle = i * step + 0.02 + step * 0.4;
        picks << QString("eq(n\\,%1)").arg(int(middle * kFps));
    }
    // Summed as a balanced tree: a chain of 200 terms is deeper than ffmpeg's expression parser goes.
    const std::function<QString(qsizetype, qsizetype)> sum = [&](qsizetype from, qsizetype to) -> QString {
        if (to - from == 1)
            return picks.at(from);
        const qsizetype middle = (from + to) / 2;
        return "(" + sum(from, middle) + "+" + sum(middle, to) + ")";
    };
    const double passMs = Bench::runTimed("ffmpeg", {"-v", "error", "-nostdin", "-y", "-i", clip, "-vf",
                                                     "subtitles=" + script + ",select='" + sum(0, picks.size()) + "'",
                                                     "-fps_mode", "passthrough", peerCards + "/%03d.png"});
    const int ourFiles = int(QDir(cards).entryList(QDir::Files).size());
    const int peerFiles = int(QDir(peerCards).entryList(QDir::Files).size());
    Bench::row("tessarine-snap --each-subtitle, 200 lines, 60 s 1080p (s)",
               QStringLiteral("%1 s, %2 pictures").arg(eachMs / 1000, 0, 'f', 1).arg(ourFiles),
               QStringLiteral("ffmpeg subtitles+select, one pass: %1 s, %2 pictures").arg(passMs / 1000, 0, 'f', 1).arg(peerFiles),
               eachMs > 0 ? passMs / eachMs : 0, ">= 1.0 (their time / ours)", eachMs > 0 && eachMs <= passMs);
    return 0;
}
