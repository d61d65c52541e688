#pragma once
// The table of new-share subscriptions (request 4659).

#include "bridge/Value.h"

#include <cstdint>
#include <span>

namespace bridge::quote {

class NewShareCodec {
public:
    static constexpr std::int32_t kReq = 4659;

    static Value::Bytes Build();
    // Records that do not lie wholly inside the body are left out.
    static Value Decode(std::span<const std::uint8_t> body);
};

}  // namespace bridge::quote
