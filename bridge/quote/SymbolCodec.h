#pragma once
// The symbol search (raw command 10003): a GBK search text and filter flags out, a list of
// items of zero-terminated texts back. The one quote call whose body has no request number.

#include "bridge/Value.h"

#include <cstdint>
#include <span>

namespace bridge::quote {

class SymbolCodec {
public:
    static constexpr std::int32_t kCmd = 10003;
    static constexpr std::size_t kMaxText = 50;

    static Value::Bytes Build(const Value& request);
    // Items stop at the first one that does not end inside the announced item area (and the
    // area inside the body); an empty body gives an empty array.
    static Value Decode(std::span<const std::uint8_t> body);
};

}  // namespace bridge::quote
