// The quote pairs of one security's ticks and quote information, and the new-share table.
#include "bridge/SessionMgrBridge.h"

#include "bridge/quote/HQInfoCodec.h"
#include "bridge/quote/NewShareCodec.h"
#include "bridge/quote/QuoteReply.h"
#include "bridge/quote/TickListCodec.h"

namespace bridge {

// The three requests in this group pair a codec's Build with a handler that uses the same codec's
// Decode. A mismatch would still compile, because the handlers share one signature.
std::int64_t SessionMgrBridge::GetTickInfo(const Value& request, std::uint64_t target, std::uint64_t useBridge,
                                           std::int32_t sessionType, SessionCallParam callback) {
    return SendQuotePair(quote::TickListCodec::Build(request), target, useBridge, sessionType, std::move(callback),
                         &SessionMgrBridge::OnGetTickRecive);
}

void SessionMgrBridge::OnGetTickRecive(const Value& answer, const SessionCallParam& option) {
    // Replies in this group go through Deliver, not the DeliverAlways used for charts, lists and
    // searches. Keep that difference when copying a handler from there.
    quote::QuoteReply::Deliver(answer, option, quote::TickListCodec::Decode);
}

// Takes no request value, since the new-share table is asked for with a fixed body from Build; the
// caller chooses only the routing.
std::int64_t SessionMgrBridge::GetXGSG2(std::uint64_t target, std::uint64_t useBridge, std::int32_t sessionType,
                                        SessionCallParam callback) {
    return SendQuotePair(quote::NewShareCodec::Build(), target, useBridge, sessionType, std::move(callback),
                         &SessionMgrBridge::OnXGSG2Recive);
}

void SessionMgrBridge::OnXGSG2Recive(const Value& answer, const SessionCallParam& option) {
    quote::QuoteReply::Deliver(answer, option, quote::NewShareCodec::Decode);
}

// The send result comes back at once, while the decoded quote information reaches the callback
// through OnHQInfoRecive.
std::int64_t SessionMgrBridge::GetHQInfo(const Value& request, std::uint64_t target, std::uint64_t useBridge,
                                         std::int32_t sessionType, SessionCallParam callback) {
    return SendQuotePair(quote::HQInfoCodec::Build(request), target, useBridge, sessionType, std::move(callback),
                         &SessionMgrBridge::OnHQInfoRecive);
}

void SessionMgrBridge::OnHQInfoRecive(const Value& answer, const SessionCallParam& option) {
    quote::QuoteReply::Deliver(answer, option, quote::HQInfoCodec::Decode);
}

}  // namespace bridge
