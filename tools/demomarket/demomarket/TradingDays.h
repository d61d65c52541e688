#pragma once
// The demo exchange's calendar: every weekday trades, Saturday and Sunday do not (the demo
// knows no holidays). Both servers count their days by it.

#include <array>
#include <chrono>
#include <cstdint>
#include <string>

namespace demomarket {

// A date as the peers carry it, yyyymmdd, as a day of the calendar and back.
inline std::chrono::sys_days calendarDay(std::int32_t yyyymmdd) {
    using namespace std::chrono;
    return sys_days(year_month_day(year(yyyymmdd / 10000), month(static_cast<unsigned>(yyyymmdd / 100 % 100)),
                                   day(static_cast<unsigned>(yyyymmdd % 100))));
}
inline std::int32_t dateNumber(std::chrono::sys_days d) {
    const std::chrono::year_month_day ymd(d);
    return static_cast<int>(ymd.year()) * 10000 + static_cast<int>(static_cast<unsigned>(ymd.month())) * 100 +
        static_cast<int>(static_cast<unsigned>(ymd.day()));
}

// Whether a yyyymmdd names a day of the calendar: 20261332 or 20260230 names none, and as a
// calendarDay it would turn into some other day.
inline bool isCalendarDate(std::int32_t yyyymmdd) {
    using namespace std::chrono;
    if (yyyymmdd <= 0) return false;
    const year_month_day ymd(year(yyyymmdd / 10000), month(static_cast<unsigned>(yyyymmdd / 100 % 100)),
                             day(static_cast<unsigned>(yyyymmdd % 100)));
    return ymd.ok();
}

inline bool isTradingDay(std::chrono::sys_days d) {
    const std::chrono::weekday w(d);
    return w != std::chrono::Saturday && w != std::chrono::Sunday;
}

inline bool isTradingDay(std::int32_t yyyymmdd) { return isTradingDay(calendarDay(yyyymmdd)); }

// The trading day a market whose day is `d` shows: that day, or on a weekend the Friday before.
inline std::chrono::sys_days lastTradingDay(std::chrono::sys_days d) {
    while (!isTradingDay(d)) d -= std::chrono::days(1);
    return d;
}
inline std::int32_t lastTradingDay(std::int32_t yyyymmdd) { return dateNumber(lastTradingDay(calendarDay(yyyymmdd))); }

// What a server given the date `yyyymmdd` says at start-up when that day does not trade: the
// trading day its market shows instead. Empty for a trading day.
inline std::string tradingDayNote(std::int32_t yyyymmdd) {
    if (isTradingDay(yyyymmdd)) return {};
    static constexpr std::array<const char*, 7> kNames{"Sunday",   "Monday", "Tuesday", "Wednesday",
                                                       "Thursday", "Friday", "Saturday"};
    const std::chrono::sys_days shown = lastTradingDay(calendarDay(yyyymmdd));
    return "date " + std::to_string(yyyymmdd) + " is a " +
        kNames[std::chrono::weekday(calendarDay(yyyymmdd)).c_encoding()] +
        ", which does not trade: the market shows the trading day before it, " + std::to_string(dateNumber(shown)) +
        " (" + kNames[std::chrono::weekday(shown).c_encoding()] + ")";
}

// The trading days from trading day `from` to trading day `to`: negative when `to` is earlier.
inline std::int32_t tradingDaysBetween(std::chrono::sys_days from, std::chrono::sys_days to) {
    if (to < from) return -tradingDaysBetween(to, from);
    const auto calendarDays = (to - from).count();
    std::int32_t n = static_cast<std::int32_t>(calendarDays / 7 * 5);
    for (auto d = from + std::chrono::days(calendarDays / 7 * 7); d < to;) {
        d += std::chrono::days(1);
        if (isTradingDay(d)) ++n;
    }
    return n;
}

}  // namespace demomarket
