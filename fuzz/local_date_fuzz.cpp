// Day texts ("yyyyMMdd") from servers and archives into local midnights, and reference-date
// seconds back into times. A day that parses prints back as the same text; seconds that
// convert come back within a microsecond.
#include "foundation/LocalDate.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool zone = [] {
        ::setenv("TZ", "CST-8", 1);  // no daylight saving: every local midnight exists
        ::tzset();
        return true;
    }();
    (void)zone;
    using platform::LocalDate;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (auto t = LocalDate::parseDate(text)) {
        if (LocalDate::formatDate(*t) != text) std::abort();
        if (LocalDate::formatDateTime(*t) != std::string(text) + ":000000") std::abort();
    }
    if (size >= sizeof(double)) {
        double seconds = 0;
        std::memcpy(&seconds, data, sizeof seconds);
        if (auto t = LocalDate::fromReference(seconds)) {
            if (std::fabs(LocalDate::toReference(*t) - seconds) > 2e-6) std::abort();
            (void)LocalDate::formatDateTime(*t);
        }
    }
    return 0;
}
