// tessarine-snap's time argument: any bytes as the text after --at or --every (and, in its wider
// form, after --at, --from and --to).
// Checks beyond "no crash": an accepted time is never negative nor longer than the parser's
// few years, is written only with digits, ".", ":" and "ms", and the message form of it reads
// back to the same time cut to the millisecond.
#include "cli/SnapTime.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

[[noreturn]] void Broken(const char *what, std::string_view text, int64_t units)
{
    std::fprintf(stderr, "fuzz: invariant broken: %s (text \"%.*s\", %lld units)\n", what, int(text.size()), text.data(),
                 static_cast<long long>(units));
    std::abort();
}

constexpr int64_t kFourYears = int64_t(4) * 366 * 24 * 3600 * SnapTime::kUnitsPerSecond;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char *>(data), size);
    // The wider form (shares and times before the end) lands within the video or says how far
    // outside it; a share never leaves it.
    if (const auto point = SnapTime::ParseTimePoint(text)) {
        constexpr int64_t kHour = int64_t(3600) * SnapTime::kUnitsPerSecond;
        const int64_t at = SnapTime::Resolve(*point, kHour);
        if (point->from == SnapTime::TimePoint::From::Percent && (at < 0 || at > kHour))
            Broken("a share of the length outside the video", text, at);
        if (point->from == SnapTime::TimePoint::From::End && at > kHour)
            Broken("a time before the end after the end", text, at);
    }
    const auto units = SnapTime::ParseSnapTime(text);
    if (!units)
        return 0;
    if (*units < 0)
        Broken("a negative time", text, *units);
    if (*units > kFourYears)
        Broken("a time of more than a few years", text, *units);
    if (text.find_first_not_of("0123456789.:ms") != std::string_view::npos)
        Broken("a time with other characters than digits, '.', ':' and \"ms\"", text, *units);
    const std::string shown = SnapTime::FormatSnapTime(*units);
    const auto again = SnapTime::ParseSnapTime(shown);
    const int64_t perMs = SnapTime::kUnitsPerSecond / 1000;
    if (!again || *again != *units / perMs * perMs)
        Broken("the message form of a time reads back differently", text, *units);
    return 0;
}
