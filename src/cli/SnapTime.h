#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Times as the command line takes them, in the graph's 100-nanosecond units.
namespace SnapTime {

constexpr int64_t kUnitsPerSecond = 10'000'000;

// Reads a time written as seconds ("12.5"), milliseconds ("1500ms", "2.25ms") or clock time
// ("1:02:03.250" h:mm:ss.fff, or "2:03.5" m:ss.fff; minutes and seconds two digits below 60).
// Digits past the unit's resolution are cut off. Nothing else is accepted: no sign, no blanks,
// no exponent, no empty part; std::nullopt for anything that is not such a time or would be
// longer than about three years.
std::optional<int64_t> ParseSnapTime(std::string_view text);

// A time as the command line may give it: from the start (any text ParseSnapTime reads), from
// the end ("-5", "-0:01:00": that long before the end) or a share of the length ("50%",
// "12.5%", up to 6 decimals of a percent).
struct TimePoint {
    enum class From { Start, End, Percent };
    From from = From::Start;
    int64_t value = 0; // 100-nanosecond units, or millionths of a percent
};
std::optional<TimePoint> ParseTimePoint(std::string_view text);

// The position the point means in a video of this length; negative for a time before the start
// (a distance from the end longer than the video).
int64_t Resolve(const TimePoint &point, int64_t duration);

// h:mm:ss.fff, for messages (milliseconds truncated).
std::string FormatSnapTime(int64_t units);

} // namespace SnapTime
