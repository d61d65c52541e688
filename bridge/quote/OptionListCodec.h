#pragma once
// The option list (request 4660): a text of market numbers and codes, alternately, split at
// commas.

#include "bridge/Value.h"

#include <cstdint>
#include <span>

namespace bridge::quote {

class OptionListCodec {
public:
    static constexpr std::int32_t kReq = 4660;
    static constexpr std::int32_t kMaxText = 1023;

    static Value::Bytes Build();
    // An array of {"ZQCODE", "ZQSETCODE"}; empty for an empty body, a text length outside 0 to
    // 1023 or a text that runs past the body.
    static Value Decode(std::span<const std::uint8_t> body);
};

}  // namespace bridge::quote
