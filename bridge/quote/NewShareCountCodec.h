#pragma once
// The new-share counts: a combined-quote request (4651) for one fixed index asking for the
// one column whose value packs three counts.

#include "bridge/Value.h"

#include <cstdint>
#include <span>

namespace bridge::quote {

class NewShareCountCodec {
public:
    static constexpr std::int32_t kReq = 4651;

    static Value::Bytes Build(const Value& request);
    // {"SGSL", "XGSL", "ZQSL"} from the last whole entry carrying the column; {} otherwise.
    static Value Decode(std::span<const std::uint8_t> body);
};

}  // namespace bridge::quote
