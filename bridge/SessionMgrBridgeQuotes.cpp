// The quote pairs' common road and the combined-quote pairs.
#include "bridge/SessionMgrBridge.h"

#include "bridge/quote/CombHQCodec.h"
#include "bridge/quote/QuoteReply.h"

namespace bridge {

// Wraps the caller's callback so that an answer first reaches the given member method, which gets
// the callback as its option and decodes before delivering. The caller's Param is copied out
// first, since the lambda then takes the callback over.
SessionCallParam SessionMgrBridge::QuoteRecord(QuoteAnswerMethod method, SessionCallParam caller) {
    Value param = caller.Param();
    return SessionCallParam(
        alive_.watch(),
        [this, method, caller = std::move(caller)](const Value& answer, const Value&) {
            (this->*method)(answer, caller);
        },
        std::move(param));
}

// Returns 1 when the job is taken and 0 otherwise. The request number is not a parameter: it is
// read from the front of the body.
std::int64_t SessionMgrBridge::SendQuotePair(const std::optional<Value::Bytes>& body, std::uint64_t target,
                                             std::uint64_t useBridge, std::int32_t sessionType,
                                             SessionCallParam callback, QuoteAnswerMethod method) {
    // Also catches a builder that returned nothing; with fewer than two bytes there would be no
    // request number to read.
    if (!body || body->size() < 2) return 0;
    // Low byte first: a body starting 0x34 0x12 gives request number 0x1234.
    const std::int32_t reqNo = (*body)[0] | ((*body)[1] << 8);
    return CallRedirectJob(reqNo, target, static_cast<std::int32_t>(useBridge), *body, sessionType,
                           QuoteRecord(method, std::move(callback)))
        ? 1
        : 0;
}

std::optional<Value::Bytes> SessionMgrBridge::GetCombHQData(const Value& request) {
    return quote::CombHQCodec::BuildComb(request);
}

std::int64_t SessionMgrBridge::GetCombHQ(const Value& request, std::uint64_t target, std::uint64_t useBridge,
                                         std::int32_t sessionType, SessionCallParam callback) {
    return SendQuotePair(GetCombHQData(request), target, useBridge, sessionType, std::move(callback),
                         &SessionMgrBridge::OnCombHQRecive);
}

std::optional<Value::Bytes> SessionMgrBridge::GetMultiHQData(const Value& request) {
    return quote::CombHQCodec::BuildMulti(request);
}

std::int64_t SessionMgrBridge::GetMultiHQ(const Value& request, std::uint64_t target, std::uint64_t useBridge,
                                          std::int32_t sessionType, SessionCallParam callback) {
    // The multi request shares OnCombHQRecive with the combined one, so a change to that decoder
    // affects both pairs.
    return SendQuotePair(GetMultiHQData(request), target, useBridge, sessionType, std::move(callback),
                         &SessionMgrBridge::OnCombHQRecive);
}

void SessionMgrBridge::OnCombHQRecive(const Value& answer, const SessionCallParam& option) {
    quote::QuoteReply::Deliver(answer, option, [](auto body) { return Value(quote::CombHQCodec::Decode(body)); });
}

}  // namespace bridge
