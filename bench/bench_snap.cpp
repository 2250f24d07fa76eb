// tessarine-snap against the ffmpeg command line on one minute of 1080p video: one frame a
// second (--every 1 against the fps filter) and 20 scattered times (one --at call against 20
// ffmpeg -ss calls), all written as PNG, with how many of each are the frame showing at T; and the
// frame number on a long camera-style MXF.
#include "BenchCommon.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>


namespace {

constexpr double kFps = 30;

// How many of the files hold the frames showing at the times, in order.
int countExact(const QStringList &files, const std::vector<double> &timesMs)
{
    int exact = 0;
    for (qsizetype i = 0; i < files.size() && size_t(i) < timesMs.size(); ++i)
        exact += Bench::frameIndex(QImage(files.at(i))) == Bench::expectedIndex(timesMs[size_t(i)], kFps) ? 1 : 0;
    return exact;
}

QStringList numbered(const QString &folder, const QString &pattern, int count)
{
    QStringList files;
    for (int i = 1; i <= count; ++i)
        files << folder + "/" + pattern.arg(i);
    return files;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QString snap = QStringLiteral(TESSARINE_BIN_DIR "/tessarine-snap");
    const QString clip = Bench::clip("minute1080p30.mp4");
    QTemporaryDir work;
    const QString ours = work.path() + "/ours";
    const QString peer = work.path() + "/peer";

    // One frame a second.
    QDir().mkpath(ours);
    QDir().mkpath(peer);
    std::vector<double> everySecond;
    for (int s = 0; s < 60; ++s)
        everySecond.push_back(s * 1000.0);
    const double oursMs = Bench::runTimed(snap, {clip, "--every", "1", "--folder", ours});
    const double peerMs = Bench::runTimed("ffmpeg", {"-v", "error", "-nostdin", "-i", clip, "-vf", "fps=1", peer + "/out%d.png"});
    const int oursExact = countExact(numbered(ours, "snapshot_%1.png", 60), everySecond);
    const int peerFiles = int(QDir(peer).entryList(QDir::Files).size());
    const int peerExact = countExact(numbered(peer, "out%1.png", 60), everySecond);
    Bench::row("tessarine-snap --every 1, 60 s 1080p (s)",
               QStringLiteral("%1 s, %2/60 exact").arg(oursMs / 1000, 0, 'f', 1).arg(oursExact),
               QStringLiteral("ffmpeg fps=1: %1 s, %2 files, %3 exact").arg(peerMs / 1000, 0, 'f', 1).arg(peerFiles).arg(peerExact),
               peerMs / oursMs, ">= 1.0, all exact", peerMs / oursMs >= 1.0 && oursExact == 60);

    // Twenty scattered times, inside their frames' intervals.
    QRandomGenerator random(5);
    std::vector<double> scattered;
    for (int i = 0; i < 20; ++i)
        scattered.push_back(int(random.bounded(59 * 30)) * (1000 / kFps) + 5 + random.bounded(25));
    QStringList args{clip, "--folder", ours, "--name", "at"};
    for (double t : scattered)
        args << "--at" << QString::number(t / 1000, 'f', 4);
    const double oursAtMs = Bench::runTimed(snap, args);
    double peerAtMs = 0;
    QStringList peerShots;
    for (size_t i = 0; i < scattered.size(); ++i) {
        const QString file = peer + QStringLiteral("/at%1.png").arg(i);
        peerAtMs += Bench::runTimed("ffmpeg", {"-v", "error", "-nostdin", "-ss", QString::number(scattered[i] / 1000, 'f', 4),
                                               "-i", clip, "-frames:v", "1", file});
        peerShots << file;
    }
    // Ours are named in the order asked, as the peer's are.
    const int oursAtExact = countExact(numbered(ours, "at_%1.png", 20), scattered);
    const int peerAtExact = countExact(peerShots, scattered);
    Bench::row("tessarine-snap --at x20 vs 20 ffmpeg -ss (s)",
               QStringLiteral("%1 s, %2/20 exact").arg(oursAtMs / 1000, 0, 'f', 2).arg(oursAtExact),
               QStringLiteral("%1 s, %2/20 exact").arg(peerAtMs / 1000, 0, 'f', 2).arg(peerAtExact), peerAtMs / oursAtMs,
               ">= 3.0", peerAtMs / oursAtMs >= 3.0 && oursAtExact == 20);

    // Four videos in one run, two at a time, against a loop of one ffmpeg call per video.
    const QString many = work.path() + "/many";
    QDir().mkpath(many + "/ours");
    QDir().mkpath(many + "/peer");
    QStringList videos;
    for (const char *name : {"a", "b", "c", "d"}) {
        const QString video = many + "/" + name + ".mp4";
        QFile::link(clip, video);
        videos << video;
    }
    QByteArray json;
    const double oursManyMs =
        Bench::runTimed(snap, videos + QStringList{"--every", "10", "--json", "-j", "2", "--folder", many + "/ours"}, &json);
    int oursManyExact = 0;
    int oursManyCount = 0;
    for (const QByteArray &line : json.split('\n')) {
        const int at = line.indexOf("\"path\":\"");
        if (at < 0)
            continue;
        const QByteArray rest = line.mid(at + 8);
        const QString path = QString::fromUtf8(rest.left(rest.indexOf('"')));
        const int time = line.mid(line.indexOf("\"time\":") + 7).split(',').value(0).toInt();
        ++oursManyCount;
        oursManyExact += Bench::frameIndex(QImage(path)) == Bench::expectedIndex(time * 1000.0, kFps) ? 1 : 0;
    }
    double peerManyMs = 0;
    for (const QString &video : videos)
        peerManyMs += Bench::runTimed("ffmpeg", {"-v", "error", "-nostdin", "-i", video, "-vf", "fps=1/10",
                                                 many + "/peer/" + QFileInfo(video).baseName() + "%d.png"});
    const int peerManyFiles = int(QDir(many + "/peer").entryList(QDir::Files).size());
    Bench::row("tessarine-snap 4 videos -j 2 --every 10 vs 4 ffmpeg fps=1/10 (s)",
               QStringLiteral("%1 s, %2/%3 exact").arg(oursManyMs / 1000, 0, 'f', 1).arg(oursManyExact).arg(oursManyCount),
               QStringLiteral("%1 s, %2 files").arg(peerManyMs / 1000, 0, 'f', 1).arg(peerManyFiles),
               peerManyMs / oursManyMs, ">= 2.0, all exact",
               peerManyMs / oursManyMs >= 2.0 && oursManyCount == 24 && oursManyExact == 24);

    // A batch into a folder that holds 20 000 running names already: numbers go on from the last
    // one taken, so it should cost about what a batch into an empty folder does.
    const QString crowded = work.path() + "/crowded";
    const QString empty = work.path() + "/empty";
    QDir().mkpath(crowded);
    QDir().mkpath(empty);
    for (int i = 1; i <= 20000; ++i)
        QFile(crowded + QStringLiteral("/snapshot_%1.bmp").arg(i)).open(QIODevice::WriteOnly);
    const QStringList hundred{clip, "--every", "0.1", "--to", "9.9", "--format", "bmp", "--folder"};
    const double emptyMs = Bench::runTimed(snap, hundred + QStringList{empty});
    const double crowdedMs = Bench::runTimed(snap, hundred + QStringList{crowded});
    const int crowdedFiles = int(QDir(crowded).entryList(QDir::Files).size());
    Bench::row("tessarine-snap 100 frames into 20 000 names vs an empty folder (s)",
               QStringLiteral("%1 s, %2 files").arg(crowdedMs / 1000, 0, 'f', 2).arg(crowdedFiles),
               QStringLiteral("empty folder %1 s").arg(emptyMs / 1000, 0, 'f', 2), emptyMs / crowdedMs, ">= 0.7",
               emptyMs / crowdedMs >= 0.7 && crowdedFiles == 20100);

    // A frame number on a camera-style MXF (three minutes of 1080i long-GOP MPEG-2, reference
    // pictures without times, no index) needs the frame table of the whole file: read from the
    // pictures' headers, against ffprobe counting its frames by decoding them.
    const QString camera = Bench::clip("seek1080i-noindex.mxf");
    QByteArray numbered;
    const double tableMs = Bench::runTimed(snap, {camera, "--at", "100", "--json", "--folder", empty}, &numbered);
    QByteArray counted;
    const double countMs = Bench::runTimed("ffprobe", {"-v", "quiet", "-count_frames", "-select_streams", "v:0",
                                                       "-show_entries", "stream=nb_read_frames", "-of", "csv=p=0", camera},
                                           &counted);
    const bool frameRight = numbered.contains("\"frame\":2500,");
    Bench::row("tessarine-snap --at 100 --json, 3 min untimed 1080i MXF vs ffprobe -count_frames (s)",
               QStringLiteral("%1 s, frame %2").arg(tableMs / 1000, 0, 'f', 2).arg(frameRight ? "2500" : "wrong"),
               QStringLiteral("%1 s, %2 frames").arg(countMs / 1000, 0, 'f', 2).arg(QString::fromUtf8(counted.split(',').first().trimmed())),
               countMs / tableMs, ">= 5.0", countMs / tableMs >= 5.0 && frameRight);
    return 0;
}
