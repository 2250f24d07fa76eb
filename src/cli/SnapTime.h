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

// h:mm:ss.fff, for messages (milliseconds truncated).
std::string FormatSnapTime(int64_t units);

} // namespace SnapTime
