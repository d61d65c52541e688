#pragma once

#include "foundation/KeyedArchiver.h"

#include "foundation/Clock.h"

#include <optional>

namespace etrade {

// Traffic counters: bytes sent and received over Wi-Fi and over the mobile network.
struct DataLitj {
    using Date = platform::SystemClock::time_point;

    float Wifisndlen = 0;
    float Wifircvlen = 0;
    float g3sndlen = 0;
    float g3rcvlen = 0;
    std::optional<Date> savedate;  // last save or copy
    std::optional<Date> cleandate;  // last reset

    // The counters and the reset date; the copy is stamped now as its save date.
    DataLitj deepcopy(const platform::SystemClock& clock) const;
    // Zeroes the counters and stamps the reset date; the save date stays.
    void clean(const platform::SystemClock& clock);

    // Keyed archiving (see records/RecordArchive.h).
    static constexpr const char* kArchiveClass = "DataLitj";
    void encodeWithCoder(platform::KeyedArchiver& coder) const;
    static DataLitj initWithCoder(const platform::KeyedUnarchiver& coder);

    bool operator==(const DataLitj&) const = default;
};

}  // namespace etrade
