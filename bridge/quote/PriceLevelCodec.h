#pragma once
// The price levels on both sides of one security (request 4672) and the tick volumes at one
// price on one side (request 4673).

#include "bridge/Value.h"

#include <cstdint>
#include <span>

namespace bridge::quote {

class PriceLevelCodec {
public:
    static constexpr std::int32_t kLevelsReq = 4672;
    static constexpr std::int32_t kVolumesReq = 4673;

    static Value::Bytes BuildLevels(const Value& request);
    static Value::Bytes BuildVolumes(const Value& request);
    // Both give a dictionary, an empty one for an empty body; levels and volumes that do not
    // lie wholly inside the body are left out.
    static Value DecodeLevels(std::span<const std::uint8_t> body);
    static Value DecodeVolumes(std::span<const std::uint8_t> body);
};

}  // namespace bridge::quote
