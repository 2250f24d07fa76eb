/*
 * Turns an allowance of work into an end point on a thread's CPU clock, which spent() compares
 * with that clock's present reading.
 */
#include "platform/video/source/ProbeBudget.h"

#include <pthread.h>

namespace {

std::chrono::nanoseconds timeOn(clockid_t clock)
{
    timespec now{};
    if (::clock_gettime(clock, &now) != 0)
        return std::chrono::nanoseconds::max(); // a clock that cannot be read spends the budget
    return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

} // namespace

ProbeBudget::ProbeBudget(std::chrono::milliseconds work) : bounded_(true)
{
    if (::pthread_getcpuclockid(::pthread_self(), &clock_) != 0)
        clock_ = CLOCK_THREAD_CPUTIME_ID;
    const std::chrono::nanoseconds start = timeOn(clock_);
    // The maximum is kept as it is, since adding work would overflow. Otherwise a start at 2 s
    // with 500 ms ends at 2.5 s.
    end_ = start == std::chrono::nanoseconds::max() ? start : start + work;
}

bool ProbeBudget::spent() const
{
    return bounded_ && timeOn(clock_) >= end_;
}
