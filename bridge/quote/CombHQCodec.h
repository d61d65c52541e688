#pragma once
// The combined-quote request (4651: a list of securities) and the quote-list request (4652:
// a page of a domain, sorted), which share one answer: rows whose columns are chosen by the
// answer's two column masks, whatever the request asked for.

#include "bridge/Value.h"

#include <cstdint>
#include <optional>
#include <span>

namespace bridge::quote {

struct CombHQColumn {
    const char* request;  // name in "WantCol"/"WantCol2"
    const char* alias;  // a second request name for the same column, or null
    int mask;  // 1 or 2
    int bit;
    bool isFloat;
    const char* header;  // name in the answer's header row
};

class CombHQCodec {
public:
    static constexpr std::int32_t kCombReq = 4651;
    static constexpr std::int32_t kMultiReq = 4652;
    static constexpr std::size_t kMaxSecurities = 80;

    // Every column in answer order: mask 1 bits 0 to 31, then the known bits of mask 2.
    static std::span<const CombHQColumn> Columns();

    // Nothing when "Secu" is missing, empty or longer than 80 entries.
    static std::optional<Value::Bytes> BuildComb(const Value& request);
    static Value::Bytes BuildMulti(const Value& request);
    // [header row, rows...]; rows that do not lie wholly inside the body are left out.
    static Value::Array Decode(std::span<const std::uint8_t> body);
};

}  // namespace bridge::quote
