/*
 * Puts a decoded value in place of an answer's raw body and sends the result to the caller. The
 * two delivery methods differ only in whether an empty body reaches the decoder.
 */
#include "bridge/quote/QuoteReply.h"

#include "bridge/quote/QuoteBody.h"

namespace bridge::quote {

Value QuoteReply::WithData(const Value& answer, Value decoded) {
    // The answer's other fields are copied; its body is not: the decoded value takes its
    // place.
    ValueMap out;
    if (const ValueMap* fields = answer.map()) {
        for (const auto& [key, value] : *fields) out.set(key, key == "KEY_DATA" ? Value() : value);
    }
    out.set("KEY_DATA", std::move(decoded));
    return Value(std::move(out));
}

void QuoteReply::Deliver(const Value& answer, const SessionCallParam& caller, const Decoder& decode) {
    // This view borrows from answer, which must stay alive until decode returns.
    const std::span<const std::uint8_t> body = AnswerBody(answer);
    if (body.empty()) {
        caller.Send(answer);
        return;
    }
    caller.Send(WithData(answer, decode(body)));
}

void QuoteReply::DeliverAlways(const Value& answer, const SessionCallParam& caller, const Decoder& decode) {
    caller.Send(WithData(answer, decode(AnswerBody(answer))));
}

}  // namespace bridge::quote
