// Automatic mode filling one folder with 10 000 snapshots (a small BMP each, so the figure is the
// naming, not the encoding): the last thousand must cost about what the first thousand did. The
// peer is the scan from 1 that every snapshot once made, measured on 100 snapshots into the same
// full folder.
#include "BenchCommon.h"
#include "snapshot/SnapshotOutput.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

namespace {

constexpr int kSnapshots = 10'000;
constexpr int kBlock = 1'000;
constexpr int kPeerSnapshots = 100;

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QTemporaryDir work;
    const QString folder = work.path() + "/";
    QImage picture(64, 36, QImage::Format_RGB888);
    picture.fill(Qt::darkCyan);

    QString error;
    double firstMs = 0;
    double lastMs = 0;
    QElapsedTimer block;
    block.start();
    for (int i = 1; i <= kSnapshots; ++i) {
        if (SnapshotOutput::WriteNextAutomatic(picture, folder, "snapshot", "bmp", error).isEmpty()) {
            Bench::note("automatic mode, 10 000 snapshots into one folder", "failed: " + error);
            return 1;
        }
        if (i == kBlock)
            firstMs = double(block.nsecsElapsed()) / 1e6;
        if (i == kSnapshots - kBlock)
            block.restart();
    }
    lastMs = double(block.nsecsElapsed()) / 1e6;

    QElapsedTimer peer;
    peer.start();
    for (int i = 0; i < kPeerSnapshots; ++i)
        SnapshotOutput::WriteAutomatic(picture, folder, "snapshot", "bmp", error);
    const double peerPerSnapshotMs = double(peer.nsecsElapsed()) / 1e6 / kPeerSnapshots;

    const double ratio = lastMs / firstMs;
    Bench::row("automatic mode, 10 000 snapshots: last 1000 / first 1000",
               QStringLiteral("%1 ms / %2 ms").arg(lastMs, 0, 'f', 0).arg(firstMs, 0, 'f', 0),
               QStringLiteral("scan from 1 at 10 000 files: %1 ms a snapshot").arg(peerPerSnapshotMs, 0, 'f', 1), ratio,
               "<= 1.50", ratio <= 1.5);
    return 0;
}
