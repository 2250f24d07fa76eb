// A background job's owner may stop it, start another or go away at any moment: before the work
// ends, after it has delivered, or in between, without touching what the job has let go.
// (The freed state is only seen by a tree built with -fsanitize=thread or a like checker; the
// normal build checks the deliveries.)
#include "platform/shell/BackgroundJob.h"

#include <QObject>
#include <QtTest>

#include <memory>

class TestBackgroundJob : public QObject {
    Q_OBJECT

private slots:
    // Each job delivers once on the owner's thread; the owner then starts another or is
    // destroyed while it is the last to hold the job's state.
    void stopsAfterDelivery()
    {
        QObject owner;
        int delivered = 0;
        auto job = std::make_unique<BackgroundJob>(&owner);
        for (int round = 1; round <= 3; ++round) {
            job->Start<int>([round](const BackgroundJob::StopFlag &) { return round; },
                            [&delivered, round](int result) {
                                QCOMPARE(result, round);
                                ++delivered;
                            });
            QTRY_COMPARE(delivered, round);
            // The worker thread has let go of the job by now.
            QTest::qWait(20);
        }
        job.reset();
        QCoreApplication::processEvents();
        QCOMPARE(delivered, 3);
    }

    // A job stopped (or replaced) while it works never delivers.
    void stoppedJobDeliversNothing()
    {
        QObject owner;
        BackgroundJob job(&owner);
        std::atomic<bool> release{false};
        int delivered = -1;
        job.Start<int>(
            [&release](const BackgroundJob::StopFlag &stop) {
                while (!release && !stop)
                    std::this_thread::yield();
                return 1;
            },
            [&delivered](int result) { delivered = result; });
        job.Start<int>([](const BackgroundJob::StopFlag &) { return 2; }, [&delivered](int result) { delivered = result; });
        QTRY_COMPARE(delivered, 2);
        release = true;
        QTest::qWait(50);
        QCOMPARE(delivered, 2);
    }
};

QTEST_GUILESS_MAIN(TestBackgroundJob)
#include "tst_backgroundjob.moc"
