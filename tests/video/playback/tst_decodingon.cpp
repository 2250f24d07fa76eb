// Seeks to later frames decode on from the frames decoded already, across seconds, while no
// keyframe lies between (as tessarine-snap's many frames from one video do): every target still
// lands on the frame whose start is the last at or before it, by the frames' own timestamps, on
// long GOPs with B-frames, untimed reference pictures and variable frame rates.
#include "support/FrameIndex.h"
#include "support/TestEnv.h"
#include "platform/video/playback/VideoGraph.h"
#include "platform/video/source/VideoFrameTimes.h"

#include <QFile>
#include <QRandomGenerator>
#include <QTest>

#include <algorithm>

class TestDecodingOn : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY2(QFile::exists(fixturePath("longgop.mp4")), "fixtures missing: build the fixtures target"); }
    void laterTargetsLandOnTheirFrames_data();
    void laterTargetsLandOnTheirFrames();
};

void TestDecodingOn::laterTargetsLandOnTheirFrames_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("ahead"); // decoding ahead, as the window does; else as tessarine-snap
    QTest::newRow("h.264 b-frames, one keyframe, mp4") << "longgop.mp4" << false;
    QTest::newRow("h.264, decoding ahead") << "longgop.mp4" << true;
    QTest::newRow("mpeg-2 vob, one keyframe") << "longgop.vob" << false;
    QTest::newRow("avi, untimed reference pictures") << "longgop.avi" << false;
    QTest::newRow("mxf, times counted from b pictures") << "untimed-longgop.mxf" << false;
    QTest::newRow("variable frame rate") << "vfr.mkv" << false;
    QTest::newRow("keyframe every 12 frames, b-frames") << "clip.mp4" << false;
}

void TestDecodingOn::laterTargetsLandOnTheirFrames()
{
    QFETCH(QString, file);
    QFETCH(bool, ahead);
    const QString path = fixturePath(file);
    const auto starts = ReadFrameStarts(path);
    QVERIFY(starts && starts->size() > 10);
    VideoGraph graph;
    graph.FileInput(path);
    graph.EnableSampleGrabber(false);
    graph.RenderAudio(false);
    graph.DecodeAhead(ahead);
    graph.Connect();
    QVERIFY(graph.GraphCreated());
    graph.Pause();

    // Targets in time order, some a frame apart, most seconds apart; each on a frame's start, in
    // the middle of a frame or a unit before the next frame's start.
    QRandomGenerator random(28);
    std::vector<qint64> targets;
    const qint64 last = starts->back();
    for (qint64 t = 0; t < last;) {
        targets.push_back(t);
        t += random.bounded(4) == 0 ? 1 : qint64(random.bounded(double(last) / 3));
        const qint64 frame = std::upper_bound(starts->begin(), starts->end(), t) - starts->begin() - 1;
        const qint64 next = size_t(frame + 1) < starts->size() ? (*starts)[size_t(frame + 1)] : t + 1;
        t = std::array<qint64, 3>{(*starts)[size_t(frame)], ((*starts)[size_t(frame)] + next) / 2, next - 1}[random.bounded(3)];
    }
    for (const qint64 target : targets) {
        graph.SetPositionExact(target);
        const qint64 want = std::upper_bound(starts->begin(), starts->end(), target) - starts->begin() - 1;
        QImage picture;
        QVERIFY(graph.GetSample(picture));
        const int shown = readFrameIndex(picture);
        QVERIFY2(shown == want, qPrintable(QString("target %1: frame %2, want %3").arg(target).arg(shown).arg(want)));
        QCOMPARE(graph.GetFrameStart(), (*starts)[size_t(want)]);
    }
}

QTEST_MAIN(TestDecodingOn)
#include "tst_decodingon.moc"
