#pragma once
// What kind of security a code is, as far as the quote decoders need it: the breed word
// that decides bar-volume scaling and after-hours ticks, and the after-hours test of a tick.

#include "records/TickInfo.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace etrade {

class SecurityKind {
public:
    // The breed word of a code (see BreedType).
    static std::string breedType(std::int16_t setcode, std::string_view zqdm);
    // A tick made after 15:02.
    static bool isAfterHours(const TickInfo& tick) { return tick.minute > 902; }
};

}  // namespace etrade
