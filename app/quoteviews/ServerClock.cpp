/*
 * Turns a local time plus per-component offsets into a date and time of day. The time_point
 * overload breaks the instant down with localtime_r and passes the parts to the other, which sums
 * them into seconds from 1970 and splits the total again. No state is kept between calls.
 */
#include "quoteviews/ServerClock.h"

#include <ctime>

namespace etrade {

namespace {

// Days since 1970-01-01 of a proleptic Gregorian date (month 1 to 12).
std::int64_t daysFromCivil(std::int64_t y, std::int64_t m, std::int64_t d) {
    // Years start in March here, so a leap day comes last and shifts no later month.
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const std::int64_t yoe = y - era * 400;
    const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

void civilFromDays(std::int64_t z, std::int64_t& y, std::int64_t& m, std::int64_t& d) {
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const std::int64_t doe = z - era * 146097;
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const std::int64_t mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    // mp counts from March: 10 and 11 are January and February, which belong to the next calendar
    // year.
    m = mp + (mp < 10 ? 3 : -9);
    y = yoe + era * 400 + (m <= 2);
}

// Rounds down where / rounds towards zero: floorDiv(-1, 12) is -1, not 0.
std::int64_t floorDiv(std::int64_t a, std::int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

}  // namespace

ServerClock::Time ServerClock::serverTime(std::int32_t year, std::int32_t month, std::int32_t day, std::int32_t hour,
                                          std::int32_t minute, std::int32_t second, const ClockOffsets& o) {
    // Month first, so that day offsets count in the right month's length.
    const std::int64_t months = std::int64_t(year) + o.yearDiff;
    const std::int64_t m0 = std::int64_t(month) + o.monthDiff - 1;
    // January with monthDiff -1 gives m0 = -1: the year drops by one and m becomes 12.
    const std::int64_t y = months + floorDiv(m0, 12);
    const std::int64_t m = m0 - floorDiv(m0, 12) * 12 + 1;
    // Counting from the month's first day lets a day below 1 or past the month's end run into the
    // neighbouring month.
    const std::int64_t seconds = (daysFromCivil(y, m, 1) + std::int64_t(day) + o.dayDiff - 1) * 86400 +
        (std::int64_t(hour) + o.hourDiff) * 3600 + (std::int64_t(minute) + o.minuteDiff) * 60 + std::int64_t(second) +
        o.secondDiff;
    const std::int64_t days = floorDiv(seconds, 86400);
    const std::int64_t rest = seconds - days * 86400;
    std::int64_t yy = 0, mm = 0, dd = 0;
    civilFromDays(days, yy, mm, dd);
    Time t;
    t.date = static_cast<std::int32_t>(yy * 10000 + mm * 100 + dd);
    t.hour = static_cast<std::int32_t>(rest / 3600);
    t.minute = static_cast<std::int32_t>(rest % 3600 / 60);
    t.second = static_cast<std::int32_t>(rest % 60);
    return t;
}

ServerClock::Time ServerClock::serverTime(std::chrono::system_clock::time_point now, const ClockOffsets& o) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    std::tm local{};
    localtime_r(&seconds, &local);
    return serverTime(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec,
                      o);
}

}  // namespace etrade
