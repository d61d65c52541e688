#pragma once
// The data hub's clocks: the server's trading date and clock offsets from the host base
// data, the trading-day minute arithmetic of the charts, and the local clock both are
// measured by.

#include <cstdint>

namespace platform {
class SystemClock;
}

namespace etrade {

class HubClocks {
public:
    virtual ~HubClocks() = default;

    std::int32_t sysYMD = 0;
    std::int16_t b_yesterday = 0;
    // Server minus local, per component (see ClockOffsets).
    std::int32_t yearDiff = 0;
    std::int32_t monthDiff = 0;
    std::int32_t dayDiff = 0;
    std::int32_t hourDiff = 0;
    std::int32_t minuteDiff = 0;
    std::int32_t secondDiff = 0;

    // The minute of the trading day at a clock time, and the clock minute that bar
    // `barIndex` of `barMinutes`-minute bars ends at, by the trading sessions.
    virtual std::int32_t getQorMinute(std::int32_t hour, std::int32_t minute) const = 0;
    virtual std::int32_t getMinuteFromFZ(std::int32_t barIndex, std::int32_t barMinutes) const = 0;
    // The local clock the server clock offsets and the last trading action are measured by.
    virtual const platform::SystemClock& wallClock() const = 0;
};

}  // namespace etrade
