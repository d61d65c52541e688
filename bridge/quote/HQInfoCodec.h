#pragma once
// The quote information of one security (request 4650): a head that announces up to five
// optional blocks, then the blocks one after another and the bid/ask levels.

#include "bridge/Value.h"

#include <cstdint>
#include <span>

namespace bridge::quote {

class HQInfoCodec {
public:
    static constexpr std::int32_t kReq = 4650;

    static Value::Bytes Build(const Value& request);
    // Blocks and levels that do not lie wholly inside the body are left out.
    static Value Decode(std::span<const std::uint8_t> body);
};

}  // namespace bridge::quote
