// A video source that loses what it reads from part way (stopped by its reader or its probing
// time, or its file gone) fails cleanly instead of reading through an input it has closed; seeks
// in a file whose demuxer cannot seek by time.
#include "support/FrameIndex.h"
#include "support/TestEnv.h"
#include "platform/video/source/MediaSource.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QtTest>

#include <atomic>

extern "C" {
#include <libavutil/frame.h>
}

namespace {

constexpr int64_t kFrame = MediaSource::kUnitsPerSecond / 25;

// The index a fixture's frame carries, read from its luma.
int frameIndex(const AVFrame *frame)
{
    if (!frame->buf[0])
        return -2;
    QImage luma(frame->width, frame->height, QImage::Format_Grayscale8);
    for (int y = 0; y < frame->height; ++y)
        std::memcpy(luma.scanLine(y), frame->data[0] + y * frame->linesize[0], size_t(frame->width));
    return readFrameIndex(luma);
}

} // namespace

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

    // An MXF without an index, whose demuxer seeks by time to a byte guessed from the bit rate:
    // each seek, forward and back, near the end as near the start, finds the frame showing and
    // the one after it, and decodes from a keyframe before its target (groups of 12 frames), not
    // from the start of the file. The same with the places of the packets learnt up to the end
    // by the first seek, learnt step by step, and read by a thread of the source's own.
    void indexlessMxfSeeksFromNearbyKeyframes_data()
    {
        QTest::addColumn<QList<int>>("frames");
        QTest::addColumn<bool>("readAhead");
        const QList<int> endFirst{997, 999, 12, 500, 499, 11, 0, 998, 600, 23, 24, 750, 13, 361};
        QTest::newRow("end first") << endFirst << false;
        QTest::newRow("onwards") << QList<int>{5, 40, 41, 130, 129, 400, 401, 402, 800, 799, 975, 986, 998, 999} << false;
        QTest::newRow("places read ahead") << endFirst << true;
    }
    void indexlessMxfSeeksFromNearbyKeyframes()
    {
        QFETCH(QList<int>, frames);
        QFETCH(bool, readAhead);
        MediaSource source(nullptr);
        source.setReadPlacesAhead(readAhead);
        QVERIFY(source.open(QFile::encodeName(fixturePath("noindex-long.mxf")).toStdString(), false));
        QCOMPARE(source.durationRel(), 1000 * kFrame);
        AVFrame *answer = av_frame_alloc();
        AVFrame *next = av_frame_alloc();
        const auto freeFrames = qScopeGuard([&] {
            av_frame_free(&answer);
            av_frame_free(&next);
        });
        for (const int frame : frames) {
            for (const int64_t into : {int64_t(0), kFrame / 2}) {
                const int64_t decodedBefore = source.framesDecoded();
                QVERIFY(source.seek(frame * kFrame + into, answer, next, true));
                const int64_t decoded = source.framesDecoded() - decodedBefore;
                QCOMPARE(frameIndex(answer), frame);
                QCOMPARE(frameIndex(next), frame < 999 ? frame + 1 : -2);
                QVERIFY2(decoded <= 3 * 12, qPrintable(QStringLiteral("frame %1: %2 decoded").arg(frame).arg(decoded)));
            }
        }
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
