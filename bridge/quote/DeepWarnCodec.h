#pragma once
// Deep warnings (request 4663): a page of warning records about up to 80 securities, each
// turned into a time, the security, a colour name, a description and a value text by the
// record's warning type. The full form carries more keys than the short one; both share the
// per-type rules, kept as a table in DeepWarnRules.

#include "bridge/Value.h"

#include <cstdint>
#include <optional>
#include <span>

namespace bridge::quote {

class DeepWarnCodec {
public:
    static constexpr std::int32_t kReq = 4663;
    static constexpr std::size_t kMaxSecurities = 80;

    // Nothing when "Secu" holds more than 80 securities.
    static std::optional<Value::Bytes> Build(const Value& request);
    // The records as dictionaries; records that do not lie wholly inside the body are left
    // out, and a record whose code is not UTF-8 ends the list.
    static Value Decode(std::span<const std::uint8_t> body, std::int64_t xsFlag, bool shortForm);
};

}  // namespace bridge::quote
