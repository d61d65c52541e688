#pragma once
// The tip text of one security (request 4668) and its broker seats (request 4640): two
// fixed-layout answers about one security.

#include "bridge/Value.h"

#include <cstdint>
#include <span>

namespace bridge::quote {

class TipSeatCodec {
public:
    static constexpr std::int32_t kTipReq = 4668;
    static constexpr std::int32_t kSeatReq = 4640;
    static constexpr std::size_t kSeats = 80;
    static constexpr std::size_t kSeatAnswerSize = 1306;

    static Value::Bytes BuildTip(const Value& request);
    static Value::Bytes BuildSeat(const Value& request);
    // A dictionary; an empty one for an answer shorter than its fixed part. A text that is
    // not valid leaves its key out (tips) or reads empty (seats).
    static Value DecodeTip(std::span<const std::uint8_t> body);
    static Value DecodeSeat(std::span<const std::uint8_t> body);
};

}  // namespace bridge::quote
