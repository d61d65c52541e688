#pragma once
// Local-time stamps and the 2001-01-01 00:00:00 UTC reference date.
//
// Formatting uses the process's local time zone (TZ); a SystemClock supplies "now" so tests
// can fix it.

#include "foundation/Clock.h"

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

class LocalDate {
public:
    using time_point = std::chrono::system_clock::time_point;

    // Seconds between the Unix epoch and the reference date.
    static constexpr double kReferenceOffset = 978307200.0;

    // "yyyyMMdd", e.g. "20240102".
    static std::string formatDate(time_point t);
    // "yyyyMMdd:HHmmss", e.g. "20240102:093005".
    static std::string formatDateTime(time_point t);
    // The local date as the number yyyymmdd (20240102).
    static int dateNumber(time_point t);

    static std::string formatDate(const SystemClock& clock) { return formatDate(clock.now()); }
    static std::string formatDateTime(const SystemClock& clock) { return formatDateTime(clock.now()); }
    static int dateNumber(const SystemClock& clock) { return dateNumber(clock.now()); }

    // Local midnight at the start of a "yyyyMMdd" day, if the text is a valid date of the
    // years 1678 to 2261 (the span the clock can hold).
    static std::optional<time_point> parseDate(std::string_view yyyymmdd);

    // Seconds since the reference date (negative before it), with sub-second precision.
    static double toReference(time_point t);
    // Non-finite or out-of-range seconds give nothing.
    static std::optional<time_point> fromReference(double seconds);
};

}  // namespace platform
