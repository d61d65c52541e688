#pragma once
// The tick list of one security (request 4655). Hong Kong markets split the tick's flag
// field into two bytes.

#include "bridge/Value.h"

#include <cstdint>
#include <span>

namespace bridge::quote {

class TickListCodec {
public:
    static constexpr std::int32_t kReq = 4655;

    static Value::Bytes Build(const Value& request);
    // Ticks that do not lie wholly inside the body are left out.
    static Value Decode(std::span<const std::uint8_t> body);
    static bool SplitsFlag(std::int32_t market);
};

}  // namespace bridge::quote
