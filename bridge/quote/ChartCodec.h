#pragma once
// Market-change signals (request 4677 or the caller's number), the intraday rows of one
// security (4653) and its K-line rows (4654).

#include "bridge/Value.h"

#include <cstdint>
#include <span>

namespace bridge::quote {

class ChartCodec {
public:
    static constexpr std::int32_t kMarketChangeReq = 4677;
    static constexpr std::int32_t kMinuteReq = 4653;
    static constexpr std::int32_t kKLineReq = 4654;
    static constexpr std::uint32_t kMaxMarketChanges = 200;

    static Value::Bytes BuildMarketChange(const Value& request);
    static Value::Bytes BuildMinute(const Value& request);
    static Value::Bytes BuildKLine(const Value& request);
    // Each gives a dictionary, an empty one for an empty body; rows cut short are left out.
    static Value DecodeMarketChange(std::span<const std::uint8_t> body);
    static Value DecodeMinute(std::span<const std::uint8_t> body);
    static Value DecodeKLine(std::span<const std::uint8_t> body);
};

}  // namespace bridge::quote
