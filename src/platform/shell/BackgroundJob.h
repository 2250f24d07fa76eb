#pragma once
#include <QObject>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

// One piece of work at a time on a worker thread of its own, for what the window needs once per
// video and must not wait for (the video's frame table, its black bars). The result is handed
// to a callback on the thread of the context object; a job that is stopped or replaced, or whose
// owner is gone, never delivers. Start, Stop and the destructor never wait for a job: the work
// runs to its end on its own (it should look at the stop flag it is given and return early)
// and must not touch anything but what it holds.
class BackgroundJob {
public:
    using StopFlag = std::atomic<bool>;

    explicit BackgroundJob(QObject *context);
    ~BackgroundJob();
    BackgroundJob(const BackgroundJob &) = delete;
    BackgroundJob &operator=(const BackgroundJob &) = delete;

    // Stops the job under way and starts work; done(result) follows on context's thread.
    template <class Result>
    void Start(std::function<Result(const StopFlag &stop)> work, std::function<void(Result)> done)
    {
        auto shared = begin();
        std::thread([shared, work = std::move(work), done = std::move(done)]() mutable {
            Result result = work(shared->stop);
            deliver(shared, [done = std::move(done), result = std::move(result)]() mutable { done(std::move(result)); });
        }).detach();
    }

    // Stops the job under way: its result is dropped.
    void Stop();

private:
    struct Shared {
        StopFlag stop{false};
        std::mutex m;
        QObject *context = nullptr; // null once the job is stopped
    };
    std::shared_ptr<Shared> begin();
    static void deliver(const std::shared_ptr<Shared> &shared, std::function<void()> call);

    QObject *const context_;
    std::shared_ptr<Shared> current_;
};
