#pragma once
#include <chrono>
#include <ctime>

// How long opening a file may work before it is given up on, counted in the opening thread's own
// CPU time rather than on the wall clock: a loaded machine, a slow disk or a process paused
// meanwhile never makes a healthy file fail (or its end be guessed), while a file that keeps its
// reader busy (a damaged or endless one) still ends within the budget. Made on the thread that
// opens; spent() may be asked on any thread, and measures that one.
class ProbeBudget {
public:
    ProbeBudget() = default; // unbounded: never spent
    explicit ProbeBudget(std::chrono::milliseconds work);
    bool spent() const;

private:
    bool bounded_ = false;
    clockid_t clock_ = CLOCK_THREAD_CPUTIME_ID;
    std::chrono::nanoseconds end_{0};
};
