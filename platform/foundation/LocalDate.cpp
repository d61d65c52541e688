/*
 * Converts system clock times to local calendar text and numbers, and to seconds counted from the
 * reference date, and back again. The formatting functions share localParts for the time zone step
 * and return an empty text or 0 when it fails. parseDate and fromReference check the range of
 * their input before converting, since the clock's 64-bit count would otherwise wrap.
 */
#include "foundation/LocalDate.h"

#include <cmath>
#include <cstdio>
#include <ctime>

namespace platform {

namespace {

// system_clock counts nanoseconds in 64 bits, from 1677-09-21 to 2262-04-11. Dates of whole
// years inside that span convert in any time zone; later or earlier ones would wrap.
constexpr int kFirstYear = 1678;
constexpr int kLastYear = 2261;

bool localParts(LocalDate::time_point t, std::tm& out) {
    // Floor, not truncation, keeps times before 1970 in the right second: half a second before the
    // epoch becomes -1, not 0.
    auto secs = std::chrono::floor<std::chrono::seconds>(t).time_since_epoch().count();
    std::time_t tt = static_cast<std::time_t>(secs);
    return ::localtime_r(&tt, &out) != nullptr;
}

}  // namespace

std::string LocalDate::formatDate(time_point t) {
    std::tm tm{};
    if (!localParts(t, tm)) return {};
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d%02d%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
    return buf;
}

std::string LocalDate::formatDateTime(time_point t) {
    std::tm tm{};
    if (!localParts(t, tm)) return {};
    char buf[48];
    std::snprintf(buf, sizeof buf, "%04d%02d%02d:%02d%02d%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                  tm.tm_hour, tm.tm_min, tm.tm_sec);
    return buf;
}

int LocalDate::dateNumber(time_point t) {
    std::tm tm{};
    if (!localParts(t, tm)) return 0;
    return (tm.tm_year + 1900) * 10000 + (tm.tm_mon + 1) * 100 + tm.tm_mday;
}

std::optional<LocalDate::time_point> LocalDate::parseDate(std::string_view s) {
    if (s.size() != 8) return std::nullopt;
    int v = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return std::nullopt;
        v = v * 10 + (c - '0');
    }
    // For 20240102 this gives y = 2024, m = 202401 % 100 = 1 and d = 2.
    int y = v / 10000, m = v / 100 % 100, d = v % 100;
    if (y < kFirstYear || y > kLastYear) return std::nullopt;
    std::chrono::year_month_day ymd{std::chrono::year(y), std::chrono::month(static_cast<unsigned>(m)),
                                    std::chrono::day(static_cast<unsigned>(d))};
    // mktime would quietly turn 20230229 into 1 March, so days that do not exist are refused
    // first.
    if (!ymd.ok()) return std::nullopt;
    std::tm tm{};
    tm.tm_year = y - 1900;
    tm.tm_mon = m - 1;
    tm.tm_mday = d;
    // A negative value lets mktime work out whether daylight saving applies on that day.
    tm.tm_isdst = -1;
    std::time_t tt = std::mktime(&tm);
    if (tt == static_cast<std::time_t>(-1)) return std::nullopt;
    return std::chrono::system_clock::from_time_t(tt);
}

double LocalDate::toReference(time_point t) {
    auto us = std::chrono::duration_cast<std::chrono::microseconds>(t.time_since_epoch()).count();
    return static_cast<double>(us) / 1e6 - kReferenceOffset;
}

std::optional<LocalDate::time_point> LocalDate::fromReference(double seconds) {
    // system_clock counts nanoseconds in 64 bits (about +-292 years around 1970); stay
    // well inside that so a hostile value cannot overflow.
    if (!std::isfinite(seconds) || std::fabs(seconds) > 4e9) return std::nullopt;
    // Rounding recovers the whole microsecond that toReference stored, which a double may hold
    // slightly too low.
    double us = std::round((seconds + kReferenceOffset) * 1e6);
    return time_point(std::chrono::duration_cast<std::chrono::system_clock::duration>(
        std::chrono::microseconds(static_cast<int64_t>(us))));
}

}  // namespace platform
