// Searching a dropped folder tree of 100 000 files for videos, against find(1) walking and
// matching the same tree with the same masks, and against find only listing the names (the walk
// alone). Run by hand: bench_folderscan [tree folder]. Without a folder the tree is made in a
// temporary folder first (and removed after). The target: at least 0.8 of find's speed, that is
// our time at most 1.25 x find's.
#include "intake/FolderScan.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

const QString kMasks = QStringLiteral("*.avi;*.mpg;*.vob;*.mpeg;*.wmv");
constexpr int kRounds = 15;

double medianMs(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// 10 x 10 folders of 1000 files each; one file in a hundred is a video, some are hidden.
void makeTree(const QString &root)
{
    const QStringList kinds{".jpg", ".txt", ".dat", ".png", ".doc"};
    int n = 0;
    for (int a = 0; a < 10; ++a) {
        for (int b = 0; b < 10; ++b) {
            const QString folder = QStringLiteral("%1/Dir%2/sub%3/").arg(root).arg(a).arg(b);
            QDir().mkpath(folder);
            for (int i = 0; i < 1000; ++i, ++n) {
                QString name = n % 100 == 7 ? QStringLiteral("Clip_%1.AVI").arg(n) : QStringLiteral("file_%1%2").arg(n).arg(kinds[n % 5]);
                if (n % 50 == 3)
                    name.prepend(u'.');
                QFile f(folder + name);
                f.open(QIODevice::WriteOnly);
            }
        }
    }
}

double timeProcessMs(const QStringList &args)
{
    QElapsedTimer t;
    t.start();
    QProcess p;
    p.setStandardOutputFile(QProcess::nullDevice());
    p.start(QStringLiteral("find"), args);
    p.waitForFinished(-1);
    return t.nsecsElapsed() / 1e6;
}

QStringList findArgs(const QString &root)
{
    QStringList args{root, "-type", "f", "("};
    const QStringList masks = kMasks.split(u';');
    for (int i = 0; i < masks.size(); ++i) {
        if (i)
            args << "-o";
        args << "-iname" << masks[i];
    }
    return args << ")";
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QTemporaryDir tmp;
    QString root;
    if (argc > 1) {
        root = QString::fromLocal8Bit(argv[1]);
    } else {
        root = tmp.path() + "/tree";
        std::printf("making 100 000 files in %s ...\n", qPrintable(root));
        makeTree(root);
    }

    std::vector<double> ours, find, walk, spawn;
    qsizetype found = 0;
    // Interleaved rounds, so a change in the machine's load hits both sides alike.
    for (int round = 0; round < kRounds + 2; ++round) {
        QElapsedTimer t;
        t.start();
        const QStringList candidates = CollectCandidates({root}, kMasks);
        const double ms = t.nsecsElapsed() / 1e6;
        const double findMs = timeProcessMs(findArgs(root));
        // find listing every name without testing any: the walk alone, a harder reference.
        const double walkMs = timeProcessMs({root});
        // What starting a find costs without any tree: taken off find's time.
        const double spawnMs = timeProcessMs({root + "/no such folder"});
        if (round < 2)
            continue; // warm the caches first
        found = candidates.size();
        ours.push_back(ms);
        find.push_back(findMs);
        walk.push_back(walkMs);
        spawn.push_back(spawnMs);
    }
    const double findNet = medianMs(find) - medianMs(spawn);
    std::printf("videos found: %lld\n", static_cast<long long>(found));
    std::printf("scan (median of %d):  %8.1f ms\n", kRounds, medianMs(ours));
    std::printf("find (median of %d):  %8.1f ms  (%.1f ms with %.1f ms of process start taken off)\n", kRounds,
                findNet, medianMs(find), medianMs(spawn));
    const double walkNet = medianMs(walk) - medianMs(spawn);
    std::printf("find, names only:     %8.1f ms\n", walkNet);
    std::printf("speed relative to find with the masks: %.2f (target >= 0.80)\n", findNet / medianMs(ours));
    std::printf("speed relative to find listing names:  %.2f\n", walkNet / medianMs(ours));
    return 0;
}
