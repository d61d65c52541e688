/*
 * Supplies the market's date and time of day through one stored function, so now() works alike for
 * the wall clock, a clock started at a chosen moment and a caller's own. It also parses the time
 * of day such a start is given as.
 */
#include "demomarket/MarketClock.h"

#include "demomarket/TradingDays.h"

#include <ctime>

namespace demomarket {

namespace {

using namespace std::chrono;

constexpr int kSecondsPerDay = 24 * 3600;

}  // namespace

MarketClock::MarketClock()
    : read_([] {
          // Date and time come from a single reading, so they cannot fall on different sides of
          // midnight.
          const std::time_t now = std::time(nullptr);
          std::tm local{};
          localtime_r(&now, &local);
          return Reading{(local.tm_year + 1900) * 10000 + (local.tm_mon + 1) * 100 + local.tm_mday,
                         timeOfDay(local.tm_hour, local.tm_min, local.tm_sec)};
      }) {}

MarketClock::MarketClock(std::function<Reading()> read) : read_(std::move(read)) {}

MarketClock MarketClock::runningFrom(Reading start) {
    const sys_days day = calendarDay(start.date);
    // The steady clock only moves forward, so changes to the system's time do not disturb a
    // running demo.
    const steady_clock::time_point origin = steady_clock::now();
    return MarketClock([day, origin, seconds = start.secondsOfDay] {
        const auto elapsed = duration_cast<std::chrono::seconds>(steady_clock::now() - origin).count();
        const long long total = seconds + elapsed;
        // Started at 23:59:30, 45 seconds later the total is 86415: one day on, at 00:00:15.
        const sys_days today = day + days(total / kSecondsPerDay);
        return Reading{dateNumber(today), static_cast<int>(total % kSecondsPerDay)};
    });
}

std::optional<int> MarketClock::secondsOfDay(std::string_view text) {
    int parts[3] = {0, 0, 0};
    std::size_t count = 0;
    std::size_t at = 0;
    while (count < 3) {
        std::size_t digits = 0;
        int value = 0;
        for (; at < text.size() && text[at] >= '0' && text[at] <= '9' && digits < 2; ++at, ++digits)
            value = value * 10 + (text[at] - '0');
        // Each part needs two digits, so "9:30" is refused.
        if (digits != 2) return std::nullopt;
        parts[count++] = value;
        if (at == text.size()) break;
        if (text[at++] != ':') return std::nullopt;
    }
    if (count < 2 || at != text.size() || parts[0] > 23 || parts[1] > 59 || parts[2] > 59) return std::nullopt;
    return timeOfDay(parts[0], parts[1], parts[2]);
}

}  // namespace demomarket
