// Shape match, tips, seats, market changes, and the intraday and K-line rows of a security.
#include "bridge/SessionMgrBridge.h"

#include "bridge/quote/ChartCodec.h"
#include "bridge/quote/KeyLineCodec.h"
#include "bridge/quote/QuoteReply.h"
#include "bridge/quote/TipSeatCodec.h"

namespace bridge {

// The request is encoded first, and the reply handler travels with the caller's callback, so the
// answer later meets the decoder of the same codec. The handlers in this group share one
// signature, so the compiler cannot catch a request paired with the wrong one.
std::int64_t SessionMgrBridge::GetKeyLine(const Value& request, std::uint64_t target, std::uint64_t useBridge,
                                          std::int32_t sessionType, SessionCallParam callback) {
    return SendQuotePair(quote::KeyLineCodec::Build(request), target, useBridge, sessionType, std::move(callback),
                         &SessionMgrBridge::OnGetKeylineRecive);
}

// The option is the caller's callback; the reply helper gets the decoder as a function and applies
// it to the answer.
void SessionMgrBridge::OnGetKeylineRecive(const Value& answer, const SessionCallParam& option) {
    quote::QuoteReply::DeliverAlways(answer, option, quote::KeyLineCodec::Decode);
}

// Tips and seats share one codec class but have separate build and decode functions. BuildTip has
// to stay matched with DecodeTip, reached through OnGetTipsRecive.
std::int64_t SessionMgrBridge::GetTipInfo(const Value& request, std::uint64_t target, std::uint64_t useBridge,
                                          std::int32_t sessionType, SessionCallParam callback) {
    return SendQuotePair(quote::TipSeatCodec::BuildTip(request), target, useBridge, sessionType, std::move(callback),
                         &SessionMgrBridge::OnGetTipsRecive);
}

void SessionMgrBridge::OnGetTipsRecive(const Value& answer, const SessionCallParam& option) {
    quote::QuoteReply::DeliverAlways(answer, option, quote::TipSeatCodec::DecodeTip);
}

// This is the seat half of the shared codec: BuildSeat goes out and DecodeSeat reads the answer.
// Change both together.
std::int64_t SessionMgrBridge::GetSeatInfo(const Value& request, std::uint64_t target, std::uint64_t useBridge,
                                           std::int32_t sessionType, SessionCallParam callback) {
    return SendQuotePair(quote::TipSeatCodec::BuildSeat(request), target, useBridge, sessionType, std::move(callback),
                         &SessionMgrBridge::OnGetSeatInfoRecive);
}

void SessionMgrBridge::OnGetSeatInfoRecive(const Value& answer, const SessionCallParam& option) {
    quote::QuoteReply::DeliverAlways(answer, option, quote::TipSeatCodec::DecodeSeat);
}

// The value returned is whatever SendQuotePair reports for the send; the market changes themselves
// arrive through the callback.
std::int64_t SessionMgrBridge::GetMarketChange(const Value& request, std::uint64_t target, std::uint64_t useBridge,
                                               std::int32_t sessionType, SessionCallParam callback) {
    return SendQuotePair(quote::ChartCodec::BuildMarketChange(request), target, useBridge, sessionType,
                         std::move(callback), &SessionMgrBridge::OnGetMarketChangeRecive);
}

void SessionMgrBridge::OnGetMarketChangeRecive(const Value& answer, const SessionCallParam& option) {
    quote::QuoteReply::DeliverAlways(answer, option, quote::ChartCodec::DecodeMarketChange);
}

// These are the intraday rows: the request comes from BuildMinute and the answer is read by
// DecodeMinute, not by the K-line functions of the same codec.
std::int64_t SessionMgrBridge::GetZSTInfo(const Value& request, std::uint64_t target, std::uint64_t useBridge,
                                          std::int32_t sessionType, SessionCallParam callback) {
    return SendQuotePair(quote::ChartCodec::BuildMinute(request), target, useBridge, sessionType, std::move(callback),
                         &SessionMgrBridge::OnGetZSTInfoRecive);
}

void SessionMgrBridge::OnGetZSTInfoRecive(const Value& answer, const SessionCallParam& option) {
    quote::QuoteReply::DeliverAlways(answer, option, quote::ChartCodec::DecodeMinute);
}

// These are the K-line rows, built and read by ChartCodec. GetKeyLine, despite the similar name,
// goes through KeyLineCodec, and the two formats must not be swapped.
std::int64_t SessionMgrBridge::GetFXTInfo(const Value& request, std::uint64_t target, std::uint64_t useBridge,
                                          std::int32_t sessionType, SessionCallParam callback) {
    return SendQuotePair(quote::ChartCodec::BuildKLine(request), target, useBridge, sessionType, std::move(callback),
                         &SessionMgrBridge::OnGetFXTInfoRecive);
}

void SessionMgrBridge::OnGetFXTInfoRecive(const Value& answer, const SessionCallParam& option) {
    quote::QuoteReply::DeliverAlways(answer, option, quote::ChartCodec::DecodeKLine);
}

}  // namespace bridge
