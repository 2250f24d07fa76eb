// A video source that loses what it reads from part way (stopped by its reader or its probing
// time, or its file gone) fails cleanly instead of reading through an input it has closed.
#include "support/TestEnv.h"
#include "platform/video/source/MediaSource.h"

#include <QDir>
#include <QFile>
#include <QtTest>

#include <atomic>

extern "C" {
#include <libavutil/frame.h>
}

class TestMediaSource : public QObject {
    Q_OBJECT

private slots:
    void stoppedSourceFailsEveryCall_data()
    {
        QTest::addColumn<QString>("fixture");
        // AVI goes back to its start by opening the file again, which a stopped source cannot.
        QTest::newRow("avi") << "clip.avi";
        QTest::newRow("mp4") << "clip.mp4";
    }

    // This MXF's frames are timed by counting on from its B pictures, so every seek opens the
    // file again; with the file renamed that fails, and the source goes on with the input it
    // has open.
    void fileGoneWhileOpen()
    {
        TestEnv env;
        const QString copy = env.path() + "/untimed.mxf";
        QVERIFY(QFile::copy(fixturePath("untimed.mxf"), copy));
        MediaSource source(nullptr);
        QVERIFY(source.open(QFile::encodeName(copy).toStdString(), false));
        QVERIFY(QFile::rename(copy, copy + ".moved"));
        AVFrame *answer = av_frame_alloc();
        AVFrame *next = av_frame_alloc();
        const auto freeFrames = qScopeGuard([&] {
            av_frame_free(&answer);
            av_frame_free(&next);
        });
        QVERIFY(!source.seek(0, answer, next));
        QVERIFY(!source.seek(source.durationRel() / 2, answer, next));
        std::vector<int64_t> starts;
        QVERIFY(source.frameStarts(starts));
        QCOMPARE(starts.size(), size_t(200));
    }

    void stoppedSourceFailsEveryCall()
    {
        QFETCH(QString, fixture);
        std::atomic<bool> stop{false};
        MediaSource source(&stop);
        QVERIFY(source.open(QFile::encodeName(fixturePath(fixture)).toStdString(), false));
        stop = true;
        AVFrame *answer = av_frame_alloc();
        AVFrame *next = av_frame_alloc();
        const auto freeFrames = qScopeGuard([&] {
            av_frame_free(&answer);
            av_frame_free(&next);
        });
        for (int i = 0; i < 3; ++i)
            QVERIFY(!source.seek(source.durationRel() / 2, answer, next));
        QVERIFY(!source.nextFrame(answer, {}));
        std::vector<int64_t> starts;
        QVERIFY(!source.frameStarts(starts));
    }
};

QTEST_GUILESS_MAIN(TestMediaSource)
#include "tst_mediasource.moc"
