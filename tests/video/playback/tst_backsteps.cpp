// Stepping back through the frames the graph keeps for it, with a budget small enough that they
// are refilled several times: every step shows the exact previous frame, whatever way the file
// times its frames, and stepping forward, seeking and playing go on correctly from there.
#include "support/FrameIndex.h"
#include "support/TestEnv.h"
#include "platform/video/playback/VideoGraph.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTest>

#include <memory>

namespace {

// About a dozen frames of the 320x240 clips.
constexpr qsizetype kSmallBudget = qsizetype(2) << 20;

std::unique_ptr<VideoGraph> openPaused(const QString &path)
{
    auto graph = std::make_unique<VideoGraph>();
    graph->FileInput(path);
    graph->EnableSampleGrabber(true);
    graph->RenderAudio(true);
    graph->Connect();
    graph->Pause();
    return graph;
}

int sampleIndex(VideoGraph &graph)
{
    QImage image;
    return graph.GetSample(image) ? readFrameIndex(image) : -2;
}

} // namespace

class TestBackSteps : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY2(QFile::exists(fixturePath("longgop.vob")), "fixtures missing: build the fixtures target"); }
    void eachStepShowsThePreviousFrame_data();
    void eachStepShowsThePreviousFrame();
    void pictureIsTheOneASeekMakes();
};

void TestBackSteps::eachStepShowsThePreviousFrame_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("frames");
    QTest::newRow("mpeg-2, one keyframe") << "longgop.vob" << 200;
    QTest::newRow("avi, reference pictures untimed") << "longgop.avi" << 200;
    QTest::newRow("mxf, times counted from b pictures") << "untimed-longgop.mxf" << 200;
    QTest::newRow("mxf without an index, seeks by bytes") << "noindex-long.mxf" << 1000;
    QTest::newRow("mp4 b-frames with sound") << "clip.mp4" << 200;
    QTest::newRow("wmv") << "clip.wmv" << 200;
    QTest::newRow("variable frame rate") << "vfr.mkv" << 60;
}

void TestBackSteps::eachStepShowsThePreviousFrame()
{
    QFETCH(QString, file);
    QFETCH(int, frames);
    auto graph = openPaused(fixturePath(file));
    QVERIFY(graph->GraphCreated());
    graph->SetBackStepBudget(kSmallBudget);
    graph->SetPosition(graph->GetDuration());
    int index = sampleIndex(*graph);
    QCOMPARE(index, frames - 1);

    // Back, past the start of the video (where it stays at the first frame).
    const int back = std::min(frames + 1, 75);
    qint64 start = graph->GetFrameStart();
    for (int i = 0; i < back; ++i) {
        graph->StepFrame(false);
        const int want = std::max(0, index - 1);
        const int shown = sampleIndex(*graph);
        QVERIFY2(shown == want, qPrintable(QString("step %1 back: frame %2, want %3").arg(i + 1).arg(shown).arg(want)));
        QVERIFY(want == 0 ? graph->GetFrameStart() == 0 : graph->GetFrameStart() < start);
        QCOMPARE(graph->GetPosition(), graph->GetFrameStart());
        index = shown;
        start = graph->GetFrameStart();
        if (i % 9 == 4)
            QTest::qWait(30); // a pause now and then, so refills also finish while nobody waits
    }

    // Forward again, further than the frames queued behind the ones stepped back over.
    for (int i = 0; i < 14; ++i) {
        graph->StepFrame(true);
        const int shown = sampleIndex(*graph);
        QVERIFY2(shown == index + 1, qPrintable(QString("step %1 forward: frame %2, want %3").arg(i + 1).arg(shown).arg(index + 1)));
        index = shown;
    }
    for (int i = 0; i < 3; ++i) {
        graph->StepFrame(false);
        QCOMPARE(sampleIndex(*graph), --index);
    }

    // Playing goes on from the frame shown.
    graph->Run();
    QElapsedTimer timer;
    timer.start();
    int played = index;
    while (played < index + 5 && timer.elapsed() < 5000) {
        QTest::qWait(20);
        const int now = sampleIndex(*graph);
        QVERIFY2(now >= played, qPrintable(QString("playing after steps back: frame %1 after %2").arg(now).arg(played)));
        played = now;
    }
    QVERIFY2(played >= index + 5, qPrintable(QString("played from %1 to %2 only").arg(index).arg(played)));
    graph->Pause();

    // A seek and a fresh step back from there.
    const int target = frames / 4;
    graph->SetPosition(target * (graph->GetDuration() / frames));
    const int sought = sampleIndex(*graph);
    QVERIFY(sought > 0);
    graph->StepFrame(false);
    QCOMPARE(sampleIndex(*graph), sought - 1);
    graph->StepFrame(false);
    QCOMPARE(sampleIndex(*graph), sought - 2);
}

void TestBackSteps::pictureIsTheOneASeekMakes()
{
    // Deinterlacing makes a frame's picture with the frame after it: a step back must find that
    // one too, or the picture differs from the one a seek to the frame shows.
    const QString path = fixturePath("interlaced-tff.vob");
    auto stepping = openPaused(path);
    auto seeking = openPaused(path);
    QVERIFY(stepping->GraphCreated() && seeking->GraphCreated());
    stepping->SetBackStepBudget(qsizetype(4) << 20); // a few 720x576 frames
    stepping->SetPosition(stepping->GetDuration());
    for (int i = 0; i < 12; ++i) {
        stepping->StepFrame(false);
        seeking->SetPosition(stepping->GetFrameStart());
        QCOMPARE(seeking->GetFrameStart(), stepping->GetFrameStart());
        QImage stepped, sought;
        QVERIFY(stepping->GetSample(stepped) && seeking->GetSample(sought));
        QVERIFY2(stepped == sought, qPrintable(QString("step %1 back: the picture differs from the one sought").arg(i + 1)));
    }
}

QTEST_MAIN(TestBackSteps)
#include "tst_backsteps.moc"
