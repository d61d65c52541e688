#pragma once
// What kind of security a code is, as far as the quote decoders and views need it: the breed
// word that decides bar-volume scaling and after-hours ticks, the after-hours test of a tick,
// and the currency a B share trades in.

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
    // The currency a security's prices and amounts are in, when it is not the yuan: "美元" for
    // a Shanghai B share (900), "港元" for a Shenzhen one (200), as the company pages name it;
    // empty for everything priced in yuan.
    static std::string_view currencyUnit(std::int32_t setcode, std::string_view zqdm);
};

}  // namespace etrade
