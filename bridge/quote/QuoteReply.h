#pragma once
// The last step of every quote pair: the answer's body is replaced by its decoded form and
// the answer goes to the caller's callback with the caller's Param.

#include "bridge/SessionCallParam.h"
#include "bridge/Value.h"

#include <cstdint>
#include <functional>
#include <span>

namespace bridge::quote {

class QuoteReply {
public:
    using Decoder = std::function<Value(std::span<const std::uint8_t>)>;

    // An answer without a body (or with an empty one) is passed on unchanged.
    static void Deliver(const Value& answer, const SessionCallParam& caller, const Decoder& decode);
    // For the pairs whose callers always find a decoded value: an answer without a body is
    // decoded as an empty one.
    static void DeliverAlways(const Value& answer, const SessionCallParam& caller, const Decoder& decode);
    // The answer with `decoded` under "KEY_DATA" (also when it had no body).
    static Value WithData(const Value& answer, Value decoded);
};

}  // namespace bridge::quote
