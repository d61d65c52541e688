#pragma once
// Shape match (request 4690): sample values with weights go to the server's shape-matching
// module; the securities whose series match come back with their scores.

#include "bridge/Value.h"

#include <cstdint>
#include <span>

namespace bridge::quote {

class KeyLineCodec {
public:
    static constexpr std::int32_t kReq = 4690;

    static Value::Bytes Build(const Value& request);
    // An array of rows; empty unless the status is above 0. Rows cut short are left out.
    static Value Decode(std::span<const std::uint8_t> body);
};

}  // namespace bridge::quote
