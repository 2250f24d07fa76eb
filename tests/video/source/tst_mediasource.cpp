// A video source that loses what it reads from part way (stopped by its reader or its probing
// time, or its file gone) fails cleanly instead of reading through an input it has closed; and
// probing is bounded by its own work, not by how long a loaded machine takes over it.
#include "support/TestEnv.h"
#include "platform/video/source/MediaSource.h"

#include <QDir>
#include <QFile>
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
