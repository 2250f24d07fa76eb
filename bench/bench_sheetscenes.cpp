// tessarine-snap's contact sheet and scene frames against the ffmpeg command line.
//   bench_sheetscenes sheet   a 4x4 sheet of one minute of 1080p against select + scale + tile
//                             taking the same frames, both read back tile by tile
//   bench_sheetscenes scenes  the first frames of the shots of a clip with seven known cuts
//                             against select='gt(scene,X)' at the same X
//   bench_sheetscenes best    ten thumbnails of one minute of 1080p, each the best frame of the
//                             second around its time, against ffmpeg's thumbnail filter choosing
//                             from the same second (one ffmpeg run a thumbnail, seeking first)
#include "BenchCommon.h"

#include "cli/ContactSheet.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>

namespace {

const QString kSnap = QStringLiteral(TESSARINE_BIN_DIR "/tessarine-snap");
constexpr int kScenesRuns = 3;

void sheet(const QString &work)
{
    constexpr double kFps = 30;
    constexpr int kColumns = 4;
    constexpr int kTiles = 16;
    const QString clip = Bench::clip("minute1080p30.mp4");
    // The frames a sheet takes: those showing in the middles of 16 equal parts of the minute.
    std::vector<double> timesMs;
    QStringList pick;
    for (int i = 0; i < kTiles; ++i) {
        timesMs.push_back(60'000.0 * (2 * i + 1) / (2 * kTiles));
        pick << QStringLiteral("eq(n,%1)").arg(int(std::floor(timesMs.back() * kFps / 1000 + 1e-9)));
    }
    const QString ours = work + "/sheet-ours.png";
    const QString peer = work + "/sheet-peer.png";
    // Without its header block, so the tiles lie where the peer's do.
    const double oursMs = Bench::runTimed(kSnap, {clip, "--sheet", "4x4", "--no-header", "-o", ours});
    const double peerMs = Bench::runTimed(
        "ffmpeg", {"-v", "error", "-nostdin", "-i", clip, "-vf",
                   QStringLiteral("select='%1',scale=480:270,tile=4x4").arg(pick.join('+')), "-frames:v", "1", peer});

    const QImage oursSheet(ours);
    const QImage peerSheet(peer);
    const ContactSheet::Layout layout = ContactSheet::LayOut(kColumns, kTiles, 1920, QSize(1920, 1080));
    int oursExact = 0;
    int peerExact = 0;
    for (int i = 0; i < kTiles && !layout.tiles.empty(); ++i) {
        const int expected = Bench::expectedIndex(timesMs[size_t(i)], kFps);
        oursExact += Bench::frameIndex(oursSheet.copy(layout.tiles[size_t(i)])) == expected ? 1 : 0;
        peerExact += Bench::frameIndex(peerSheet.copy((i % kColumns) * 480, (i / kColumns) * 270, 480, 270)) == expected ? 1 : 0;
    }
    const double ratio = oursMs > 0 && peerMs > 0 ? peerMs / oursMs : 0;
    Bench::row("tessarine-snap --sheet 4x4, 60 s 1080p (s)",
               QStringLiteral("%1 s, %2/16 exact").arg(oursMs / 1000, 0, 'f', 2).arg(oursExact),
               QStringLiteral("ffmpeg select+scale+tile: %1 s, %2/16 exact").arg(peerMs / 1000, 0, 'f', 2).arg(peerExact),
               ratio, ">= 2.0, all exact", ratio >= 2.0 && oursExact == kTiles);
}

QList<int> indexesIn(const QStringList &files)
{
    QList<int> indexes;
    for (const QString &file : files)
        indexes << Bench::frameIndex(QImage(file));
    return indexes;
}

QString listed(const QList<int> &frames)
{
    QStringList texts;
    for (int f : frames)
        texts << QString::number(f);
    return texts.join(' ');
}

void scenes(const QString &work)
{
    const QString threshold = QStringLiteral("0.4");
    const QList<int> cuts{150, 240, 360, 460, 540, 670, 740};
    const QString clip = Bench::clip("shots720p30.mp4");
    const QString ours = work + "/scenes-ours";
    const QString peer = work + "/scenes-peer";
    // Both sides take about three seconds, decoding bound, and level with each other: one run of
    // each on a shared machine says more about the neighbours than about either, so each runs
    // three times, in turns, and the medians are compared.
    QByteArray printed;
    std::vector<double> oursRuns;
    std::vector<double> peerRuns;
    for (int run = 0; run < kScenesRuns; ++run) {
        QDir(ours).removeRecursively();
        QDir(peer).removeRecursively();
        QDir().mkpath(ours);
        QDir().mkpath(peer);
        printed.clear();
        oursRuns.push_back(Bench::runTimed(kSnap, {clip, "--scenes", threshold, "--folder", ours}, &printed));
        peerRuns.push_back(Bench::runTimed("ffmpeg", {"-v", "error", "-nostdin", "-i", clip, "-vf",
                                                      QStringLiteral("select='gt(scene,%1)'").arg(threshold), "-fps_mode",
                                                      "vfr", peer + "/cut%03d.png"}));
    }
    const double oursMs = Bench::median(oursRuns);
    const double peerMs = Bench::median(peerRuns);
    // Ours starts with the first shot's first frame, which ffmpeg's select never takes.
    QList<int> oursCuts = indexesIn(QString::fromUtf8(printed).split('\n', Qt::SkipEmptyParts));
    const bool firstFrame = !oursCuts.isEmpty() && oursCuts.takeFirst() == 0;
    QStringList peerFiles;
    for (const QString &name : QDir(peer).entryList(QDir::Files, QDir::Name))
        peerFiles << peer + "/" + name;
    const QList<int> peerCuts = indexesIn(peerFiles);
    const double ratio = oursMs > 0 && peerMs > 0 ? peerMs / oursMs : 0;
    Bench::row(QStringLiteral("tessarine-snap --scenes %1, 30 s 720p, 7 cuts (s)").arg(threshold),
               QStringLiteral("%1 s (median of %2), cuts %3%4")
                   .arg(oursMs / 1000, 0, 'f', 2)
                   .arg(kScenesRuns)
                   .arg(listed(oursCuts), firstFrame ? "" : ", no first frame"),
               QStringLiteral("ffmpeg gt(scene,%1): %2 s (median), cuts %3").arg(threshold).arg(peerMs / 1000, 0, 'f', 2).arg(listed(peerCuts)),
               ratio, ">= 1.0, same cuts", ratio >= 1.0 && firstFrame && oursCuts == cuts && peerCuts == cuts);
}

void best(const QString &work)
{
    constexpr int kThumbnails = 10;
    constexpr double kFps = 30;
    const QString clip = Bench::clip("minute1080p30.mp4");
    const QString ours = work + "/best-ours";
    const QString peer = work + "/best-peer";
    QDir().mkpath(ours);
    QDir().mkpath(peer);
    // --count 10 over the minute: 0, 6.67, ... 60 s; the stretch of each is a second.
    const double oursMs = Bench::runTimed(kSnap, {clip, "--count", QString::number(kThumbnails), "--best", "1",
                                                  "--width", "320", "--folder", ours});
    double peerMs = 0;
    for (int i = 0; i < kThumbnails && peerMs >= 0; ++i) {
        const double at = 60.0 * i / (kThumbnails - 1);
        const double from = std::clamp(at - 0.5, 0.0, 59.0);
        const double one = Bench::runTimed(
            "ffmpeg", {"-v", "error", "-nostdin", "-ss", QString::number(from, 'f', 3), "-t", "1", "-i", clip, "-vf",
                       QStringLiteral("thumbnail=%1,scale=320:-2").arg(int(kFps)), "-frames:v", "1",
                       QStringLiteral("%1/thumb%2.png").arg(peer).arg(i)});
        peerMs = one < 0 ? -1 : peerMs + one;
    }
    const int oursWritten = int(QDir(ours).entryList(QDir::Files).size());
    const int peerWritten = int(QDir(peer).entryList(QDir::Files).size());
    const double ratio = oursMs > 0 && peerMs > 0 ? peerMs / oursMs : 0;
    Bench::row("tessarine-snap --count 10 --best 1, 60 s 1080p (s)",
               QStringLiteral("%1 s, %2 written").arg(oursMs / 1000, 0, 'f', 2).arg(oursWritten),
               QStringLiteral("ffmpeg -ss, thumbnail=30, 10 runs: %1 s, %2 written").arg(peerMs / 1000, 0, 'f', 2).arg(peerWritten),
               ratio, ">= 1.0", ratio >= 1.0 && oursWritten == kThumbnails);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QTemporaryDir work;
    const QStringList parts = app.arguments().mid(1);
    if (parts.isEmpty() || parts.contains("sheet"))
        sheet(work.path());
    if (parts.isEmpty() || parts.contains("scenes"))
        scenes(work.path());
    if (parts.isEmpty() || parts.contains("best"))
        best(work.path());
    return 0;
}
