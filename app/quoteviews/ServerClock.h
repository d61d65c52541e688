#pragma once
// The server's date and clock minute from the local clock and the hub's per-component
// offsets. The sum of the components is carried through seconds, minutes, hours, days,
// months and years on the calendar, so a New Year, a month end or an offset across midnight
// gives the server's real date.

#include "foundation/Clock.h"
#include "quote/ClockOffsets.h"

#include <cstdint>

namespace etrade {

class ServerClock {
public:
    struct Time {
        std::int32_t date = 0;  // yyyymmdd
        std::int32_t hour = 0;
        std::int32_t minute = 0;
        std::int32_t second = 0;
    };

    // `now` is read in the process's time zone, as the offsets were measured.
    static Time serverTime(std::chrono::system_clock::time_point now, const ClockOffsets& offsets);
    // The same from components already broken down.
    static Time serverTime(std::int32_t year, std::int32_t month, std::int32_t day, std::int32_t hour,
                           std::int32_t minute, std::int32_t second, const ClockOffsets& offsets);
};

}  // namespace etrade
