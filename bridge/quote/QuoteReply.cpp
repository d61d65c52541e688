#include "bridge/quote/QuoteReply.h"

#include "bridge/quote/QuoteBody.h"

namespace bridge::quote {

Value QuoteReply::WithData(const Value& answer, Value decoded) {
    Value out = answer.map() ? answer : Value(ValueMap());
    out.map()->set("KEY_DATA", std::move(decoded));
    return out;
}

void QuoteReply::Deliver(const Value& answer, const SessionCallParam& caller, const Decoder& decode) {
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
