#include "platform/shell/BackgroundJob.h"

BackgroundJob::BackgroundJob(QObject *context) : context_(context) {}

BackgroundJob::~BackgroundJob()
{
    Stop();
}

void BackgroundJob::Stop()
{
    if (!current_)
        return;
    // Held here until the lock is let go: once the job has delivered, this may be the last
    // owner, and the mutex must not go with it while it is locked.
    const std::shared_ptr<Shared> job = std::move(current_);
    job->stop.store(true);
    std::lock_guard lock(job->m);
    job->context = nullptr;
}

std::shared_ptr<BackgroundJob::Shared> BackgroundJob::begin()
{
    Stop();
    current_ = std::make_shared<Shared>();
    current_->context = context_;
    return current_;
}

void BackgroundJob::deliver(const std::shared_ptr<Shared> &shared, std::function<void()> call)
{
    // Posted under the lock: Stop (and so the owner's destruction) waits for the post, and a
    // posted call whose context is destroyed before it runs is dropped by Qt. One stopped after
    // the post finds the flag set when it runs.
    std::lock_guard lock(shared->m);
    if (shared->context && !shared->stop.load())
        QMetaObject::invokeMethod(
            shared->context,
            [shared, call = std::move(call)] {
                if (!shared->stop.load())
                    call();
            },
            Qt::QueuedConnection);
}
