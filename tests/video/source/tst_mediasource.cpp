// A video source that loses what it reads from part way (stopped by its reader or its probing
// time, or its file gone) fails cleanly instead of reading through an input it has closed; seeks
// in a file whose demuxer cannot seek by time; and probing is bounded by its own work, not by how
// long a loaded machine takes over it.
#include "support/FrameIndex.h"
#include "support/TestEnv.h"
#include "platform/video/source/MediaSource.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QtTest>

#include <atomic>
#include <chrono>
#include <thread>

#include <csignal>
#include <ctime>
#include <pthread.h>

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

std::chrono::nanoseconds threadCpuTime()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

std::atomic<int> pausesDone{0};

void pauseHere(int)
{
    timespec pause{0, 30'000'000};
    nanosleep(&pause, nullptr);
    ++pausesDone;
}

// Runs work on a thread that is held up again and again, as on a heavily loaded machine or by a
// slow disk: 30 ms of wall-clock time (and none of its own processor time) after every 2 ms it
// gets to run. Returns the wall-clock time it took.
template <typename Work>
std::chrono::milliseconds heldUp(Work work)
{
    struct sigaction action {};
    action.sa_handler = pauseHere;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    struct sigaction before {};
    sigaction(SIGUSR1, &action, &before);
    std::atomic<bool> done{false};
    const auto start = std::chrono::steady_clock::now();
    std::thread worker([&] {
        work();
        done = true;
    });
    while (!done) {
        const int pauses = pausesDone;
        pthread_kill(worker.native_handle(), SIGUSR1);
        while (pausesDone == pauses)
            std::this_thread::yield();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    worker.join();
    sigaction(SIGUSR1, &before, nullptr);
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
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
        // Seeks by bytes, from places read as far as each seek needs.
        QTest::newRow("mxf without an index") << "noindex-long.mxf";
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

    // clip.mp4: 200 frames at 25 fps, 8.0 s.
    void loadedMachineIsNoReasonToGiveUp()
    {
        const std::string clip = QFile::encodeName(fixturePath("clip.mp4")).toStdString();
        // A budget of several times what opening takes here (once the libraries are warm).
        std::chrono::nanoseconds work{};
        for (int round = 0; round < 2; ++round) {
            const auto before = threadCpuTime();
            MediaSource source(nullptr);
            QVERIFY(source.open(clip, false));
            work = threadCpuTime() - before;
        }
        const auto budget = std::chrono::ceil<std::chrono::milliseconds>(4 * work);

        MediaSource source(nullptr);
        bool opened = false;
        const std::chrono::milliseconds took = heldUp([&] { opened = source.open(clip, false, budget); });
        // The load bit: by the wall clock the budget was long used up.
        QVERIFY2(took > 2 * budget, qPrintable(QStringLiteral("%1 ms for a budget of %2 ms").arg(took.count()).arg(budget.count())));
        QVERIFY(opened);
        // Its end found, not guessed.
        QCOMPARE(source.durationRel(), 8 * MediaSource::kUnitsPerSecond);
        QCOMPARE(source.lastFrameRel(), 8 * MediaSource::kUnitsPerSecond - MediaSource::kUnitsPerSecond / 25);
        std::vector<int64_t> starts;
        QVERIFY(source.frameStarts(starts));
        QCOMPARE(starts.size(), size_t(200));

        // A file that keeps opening busy past its budget is still given up on.
        MediaSource busy(nullptr);
        QVERIFY(!busy.open(clip, false, std::chrono::milliseconds(0)));
    }

    // An MXF without an index, whose demuxer seeks by time to a byte guessed from the bit rate:
    // each seek, forward and back, near the end as near the start, finds the frame showing and
    // the one after it, and decodes from a keyframe before its target (groups of 12 frames), not
    // from the start of the file. The same with the places of the packets learnt up to the end
    // by the first seek, and learnt step by step.
    void indexlessMxfSeeksFromNearbyKeyframes_data()
    {
        QTest::addColumn<QList<int>>("frames");
        QTest::newRow("end first") << QList<int>{997, 999, 12, 500, 499, 11, 0, 998, 600, 23, 24, 750, 13, 361};
        QTest::newRow("onwards") << QList<int>{5, 40, 41, 130, 129, 400, 401, 402, 800, 799, 975, 986, 998, 999};
    }
    void indexlessMxfSeeksFromNearbyKeyframes()
    {
        QFETCH(QList<int>, frames);
        MediaSource source(nullptr);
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
