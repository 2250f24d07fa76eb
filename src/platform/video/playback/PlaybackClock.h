#pragma once
// The media time of playback: a monotonic clock scaled by the rate, frozen while stopped, and
// pulled to the sound device's clock while sound plays. Not thread-safe: the graph guards it.

#include <QtGlobal>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <optional>

class PlaybackClock {
public:
    using TimePoint = std::chrono::steady_clock::time_point;
    static constexpr qint64 kUnitsPerSecond = 10'000'000;

    // Media time (100-nanosecond units) at wall time now.
    qint64 at(TimePoint now) const
    {
        if (!running_)
            return base_;
        const auto elapsed = std::chrono::duration_cast<std::chrono::nanoseconds>(now - wall_).count();
        return base_ + qint64(std::llround(double(elapsed) / 100.0 * rate_));
    }
    // Wall time at which the clock reaches media; far in the future while stopped.
    TimePoint wallAt(qint64 media) const
    {
        if (!running_)
            return wall_ + std::chrono::hours(1);
        const double ns = std::clamp(double(media - base_) * 100.0 / rate_, -3.6e12, 3.6e12);
        return wall_ + std::chrono::nanoseconds(qint64(ns));
    }
    // Jumps to media, keeping the running state.
    void reset(qint64 media, TimePoint now = std::chrono::steady_clock::now())
    {
        base_ = media;
        wall_ = now;
    }
    void start(TimePoint now)
    {
        if (running_)
            return;
        wall_ = now;
        running_ = true;
    }
    void stop(TimePoint now)
    {
        if (!running_)
            return;
        base_ = at(now);
        wall_ = now;
        running_ = false;
    }
    void setRate(double rate, TimePoint now)
    {
        base_ = at(now);
        wall_ = now;
        rate_ = rate;
    }
    double rate() const { return rate_; }
    bool running() const { return running_; }
    // Pulls the clock towards the sound device's media time: the device reports in bursts, so
    // small differences are evened out over several frames, large ones (a new position) taken
    // at once.
    void follow(std::optional<qint64> audioMedia, TimePoint now)
    {
        if (!audioMedia || !running_)
            return;
        const qint64 diff = *audioMedia - at(now);
        if (std::llabs(diff) > kJumpThreshold)
            reset(*audioMedia, now);
        else if (std::llabs(diff) > kDriftThreshold)
            base_ += diff / 8;
    }

private:
    static constexpr qint64 kDriftThreshold = 200'000; // 20 ms
    static constexpr qint64 kJumpThreshold = 2'000'000;
    qint64 base_ = 0;
    TimePoint wall_ = std::chrono::steady_clock::now();
    double rate_ = 1.0;
    bool running_ = false;
};
