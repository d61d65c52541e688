#pragma once
// The demo exchange's calendar: every weekday trades, Saturday and Sunday do not (the demo
// knows no holidays). Both servers count their days by it.

#include <chrono>
#include <cstdint>

namespace demomarket {

inline bool isTradingDay(std::chrono::sys_days d) {
    const std::chrono::weekday w(d);
    return w != std::chrono::Saturday && w != std::chrono::Sunday;
}

// A date as the peers carry it, yyyymmdd.
inline bool isTradingDay(std::int32_t yyyymmdd) {
    using namespace std::chrono;
    return isTradingDay(
        sys_days(year_month_day(year(yyyymmdd / 10000), month(static_cast<unsigned>(yyyymmdd / 100 % 100)),
                                day(static_cast<unsigned>(yyyymmdd % 100)))));
}

// The trading day a market whose day is `yyyymmdd` shows: that day, or on a weekend the
// Friday before.
inline std::int32_t lastTradingDay(std::int32_t yyyymmdd) {
    using namespace std::chrono;
    sys_days d(year_month_day(year(yyyymmdd / 10000), month(static_cast<unsigned>(yyyymmdd / 100 % 100)),
                              day(static_cast<unsigned>(yyyymmdd % 100))));
    while (!isTradingDay(d)) d -= days(1);
    const year_month_day ymd(d);
    return static_cast<int>(ymd.year()) * 10000 + static_cast<int>(static_cast<unsigned>(ymd.month())) * 100 +
        static_cast<int>(static_cast<unsigned>(ymd.day()));
}

}  // namespace demomarket
