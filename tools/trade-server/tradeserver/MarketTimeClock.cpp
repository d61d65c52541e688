#include "tradeserver/MarketTimeClock.h"

#include <ctime>

namespace tradeserver {

MarketTimeClock::time_point MarketTimeClock::now() const {
    const demomarket::MarketClock::Reading reading = market_.now();
    std::tm local{};
    local.tm_year = reading.date / 10000 - 1900;
    local.tm_mon = reading.date / 100 % 100 - 1;
    local.tm_mday = reading.date % 100;
    // mktime carries seconds past the day's end into the next one.
    local.tm_sec = reading.secondsOfDay;
    local.tm_isdst = -1;
    return std::chrono::system_clock::from_time_t(std::mktime(&local));
}

}  // namespace tradeserver
