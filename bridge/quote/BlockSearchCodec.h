#pragma once
// The XML text of a block (request 4632), the condition search (4667), the date calculation
// (4666) and the hot list (4664).

#include "bridge/Value.h"

#include <cstdint>
#include <span>

namespace bridge::quote {

class BlockSearchCodec {
public:
    static constexpr std::int32_t kXmlBlockReq = 4632;
    static constexpr std::int32_t kSearchReq = 4667;
    static constexpr std::int32_t kCalcDateReq = 4666;
    static constexpr std::int32_t kHotReq = 4664;
    static constexpr std::size_t kMaxConditions = 20;
    static constexpr std::size_t kMaxDays = 80;

    static Value::Bytes BuildXmlBlock(const Value& request);
    // Condition values go out as the floats they are.
    static Value::Bytes BuildSearch(const Value& request);
    static Value::Bytes BuildCalcDate(const Value& request);
    static Value::Bytes BuildHot(const Value& request);

    // Empty forms for an empty body: {}, [], [] and {"DATE": 0, "DATA": []}. Rows cut short
    // are left out; an XML text whose length is negative or runs past the body is left out.
    static Value DecodeXmlBlock(std::span<const std::uint8_t> body);
    static Value DecodeSearch(std::span<const std::uint8_t> body);
    static Value DecodeCalcDate(std::span<const std::uint8_t> body);
    static Value DecodeHot(std::span<const std::uint8_t> body);
};

}  // namespace bridge::quote
