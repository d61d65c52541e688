#pragma once
// The demo market's clock: the date and time of day that the quote server's host data tell,
// that its market's trading phases and its day's trading follow, and that the broker's book
// follows. By default the local wall clock; a clock set to a time of a date runs on from
// there, the demo's way to any phase of the day at any hour. Safe to read from any thread.

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

namespace demomarket {

// A time of day in seconds past midnight.
constexpr int timeOfDay(int hours, int minutes, int seconds = 0) { return hours * 3600 + minutes * 60 + seconds; }
// The same written as the quotes carry it, the number HHMMSS.
constexpr std::int32_t clockNumber(int secondsOfDay) {
    return secondsOfDay / 3600 * 10000 + secondsOfDay / 60 % 60 * 100 + secondsOfDay % 60;
}

class MarketClock {
public:
    struct Reading {
        std::int32_t date = 0;  // yyyymmdd
        int secondsOfDay = 0;
    };

    // The local wall clock.
    MarketClock();
    // A clock reading whatever `read` returns (tests).
    explicit MarketClock(std::function<Reading()> read);
    // A clock that reads `start` now and runs on from there, past midnight into the next days.
    static MarketClock runningFrom(Reading start);

    Reading now() const { return read_(); }

    // "HH:MM" or "HH:MM:SS" (a time of day, 00:00 to 23:59:59) in seconds past midnight.
    static std::optional<int> secondsOfDay(std::string_view text);

private:
    std::function<Reading()> read_;
};

}  // namespace demomarket
