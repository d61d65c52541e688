#pragma once
// The tick-by-tick trades of one security asked for in JSON: the JSON request becomes a
// binary request 4646, and its binary answer becomes a JSON object again.

#include "bridge/Value.h"

#include <cstdint>
#include <span>
#include <string>

namespace bridge::quote {

class TickJsonCodec {
public:
    static constexpr std::int32_t kReq = 4646;

    // From the parsed request object; the redirect target is its "target".
    static Value::Bytes Build(const Value& request);
    // The answer object; an empty one for an empty body. Items that do not lie wholly inside
    // the body are left out, and "listItemArray_Count" counts the items given.
    static Value Decode(std::span<const std::uint8_t> body);
    // The object as pretty JSON without its line feeds.
    static std::string Text(const Value& object);
};

}  // namespace bridge::quote
