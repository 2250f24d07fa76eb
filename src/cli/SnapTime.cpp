#include "cli/SnapTime.h"

#include <cstdio>

namespace SnapTime {
namespace {

// Large enough for any real video, small enough that no sum below can overflow.
constexpr int64_t kMaxSeconds = int64_t(100'000'000);

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// A run of at least one digit, its value capped so that it cannot overflow.
std::optional<int64_t> wholeNumber(std::string_view digits)
{
    if (digits.empty())
        return std::nullopt;
    int64_t value = 0;
    for (const char c : digits) {
        if (!isDigit(c))
            return std::nullopt;
        value = value * 10 + (c - '0');
        if (value > kMaxSeconds * 1000)
            return std::nullopt;
    }
    return value;
}

// "digits" or "digits.digits" in a unit of unitsPer 100-nanosecond units; fractional digits
// below one unit are dropped.
std::optional<int64_t> decimal(std::string_view text, int64_t unitsPer)
{
    const size_t dot = text.find('.');
    const auto whole = wholeNumber(text.substr(0, dot));
    if (!whole)
        return std::nullopt;
    int64_t units = 0;
    if (__builtin_mul_overflow(*whole, unitsPer, &units))
        return std::nullopt;
    if (dot != std::string_view::npos) {
        const std::string_view fraction = text.substr(dot + 1);
        if (fraction.empty())
            return std::nullopt;
        int64_t scale = unitsPer;
        for (const char c : fraction) {
            if (!isDigit(c))
                return std::nullopt;
            scale /= 10; // 0 once past the unit's resolution: the digit still has to be a digit
            units += (c - '0') * scale;
        }
    }
    return units;
}

// Exactly two digits below 60.
std::optional<int64_t> sexagesimal(std::string_view digits)
{
    if (digits.size() != 2 || !isDigit(digits[0]) || !isDigit(digits[1]))
        return std::nullopt;
    const int64_t value = (digits[0] - '0') * 10 + (digits[1] - '0');
    return value < 60 ? std::optional<int64_t>(value) : std::nullopt;
}

} // namespace

std::optional<int64_t> ParseSnapTime(std::string_view text)
{
    std::optional<int64_t> units;
    const size_t firstColon = text.find(':');
    if (firstColon == std::string_view::npos) {
        if (text.size() > 2 && text.substr(text.size() - 2) == "ms")
            units = decimal(text.substr(0, text.size() - 2), kUnitsPerSecond / 1000);
        else
            units = decimal(text, kUnitsPerSecond);
    } else {
        const size_t secondColon = text.find(':', firstColon + 1);
        if (secondColon != std::string_view::npos && text.find(':', secondColon + 1) != std::string_view::npos)
            return std::nullopt;
        // The seconds field: two digits, then an optional fraction.
        const std::string_view last = text.substr((secondColon == std::string_view::npos ? firstColon : secondColon) + 1);
        const size_t dot = last.find('.');
        const auto seconds = sexagesimal(last.substr(0, dot));
        const auto fraction = dot == std::string_view::npos ? std::optional<int64_t>(0)
                                                            : decimal("0" + std::string(last.substr(dot)), kUnitsPerSecond);
        std::optional<int64_t> hours = 0;
        std::optional<int64_t> minutes;
        if (secondColon == std::string_view::npos) {
            minutes = wholeNumber(text.substr(0, firstColon));
        } else {
            hours = wholeNumber(text.substr(0, firstColon));
            minutes = sexagesimal(text.substr(firstColon + 1, secondColon - firstColon - 1));
        }
        if (!seconds || !fraction || !hours || !minutes || *hours > kMaxSeconds / 3600 || *minutes > kMaxSeconds / 60)
            return std::nullopt;
        units = ((*hours * 3600) + (*minutes * 60) + *seconds) * kUnitsPerSecond + *fraction;
    }
    if (!units || *units > kMaxSeconds * kUnitsPerSecond)
        return std::nullopt;
    return units;
}

std::optional<TimePoint> ParseTimePoint(std::string_view text)
{
    TimePoint point;
    if (!text.empty() && text.front() == '-') {
        point.from = TimePoint::From::End;
        text.remove_prefix(1);
    }
    if (!text.empty() && text.back() == '%') {
        text.remove_suffix(1);
        // Whole and decimal digits only, as a time in seconds would be.
        if (text.find_first_not_of("0123456789.") != std::string_view::npos)
            return std::nullopt;
        const auto millionths = ParseSnapTime(text); // in 1e-7: read as a percent with 7 decimals
        if (!millionths || *millionths > int64_t(100) * kUnitsPerSecond)
            return std::nullopt;
        // A share from the end is the same as the rest of it from the start.
        point.value = *millionths / 10;
        if (point.from == TimePoint::From::End)
            point.value = 100'000'000 - point.value;
        point.from = TimePoint::From::Percent;
        return point;
    }
    const auto units = ParseSnapTime(text);
    if (!units)
        return std::nullopt;
    point.value = *units;
    return point;
}

int64_t Resolve(const TimePoint &point, int64_t duration)
{
    switch (point.from) {
    case TimePoint::From::Start:
        return point.value;
    case TimePoint::From::End:
        return duration - point.value;
    case TimePoint::From::Percent:
        return int64_t(__int128(duration) * point.value / 100'000'000);
    }
    return point.value;
}

std::string FormatSnapTime(int64_t units)
{
    if (units < 0)
        units = 0;
    const int64_t ms = units / (kUnitsPerSecond / 1000);
    char text[48];
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld.%03lld", static_cast<long long>(ms / 3'600'000),
                  static_cast<long long>(ms / 60'000 % 60), static_cast<long long>(ms / 1000 % 60),
                  static_cast<long long>(ms % 1000));
    return text;
}

} // namespace SnapTime
