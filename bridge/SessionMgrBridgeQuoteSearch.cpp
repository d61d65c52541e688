// The symbol search, the new-share counts, and the price levels and tick volumes of one
// security.
#include "bridge/SessionMgrBridge.h"

#include "bridge/quote/NewShareCountCodec.h"
#include "bridge/quote/PriceLevelCodec.h"
#include "bridge/quote/QuoteReply.h"
#include "bridge/quote/SymbolCodec.h"

namespace bridge {

// Builds the search body only, without sending it. An empty result means the request could not be
// turned into one.
std::optional<Value::Bytes> SessionMgrBridge::GetSymbolData(const Value& request) {
    return quote::SymbolCodec::Build(request);
}

// Unlike the quote pairs, this goes out as a raw command, so the target and bridge arguments are
// unused.
std::int64_t SessionMgrBridge::GetSymbol(const Value& request, std::uint64_t, std::uint64_t, std::int32_t sessionType,
                                         SessionCallParam callback) {
    const std::optional<Value::Bytes> body = GetSymbolData(request);
    // Nothing is sent and the callback is not called, so the caller must take the 0 as the final
    // answer.
    if (!body) return 0;
    // QuoteRecord ties the caller's callback to OnFindSymbolRecive, which decodes the answer. The
    // boolean result of the send becomes 1 or 0.
    return CallRaw(quote::SymbolCodec::kCmd, "", *body, sessionType,
                   QuoteRecord(&SessionMgrBridge::OnFindSymbolRecive, std::move(callback)))
        ? 1
        : 0;
}

void SessionMgrBridge::OnFindSymbolRecive(const Value& answer, const SessionCallParam& option) {
    quote::QuoteReply::DeliverAlways(answer, option, quote::SymbolCodec::Decode);
}

// Returns only the counts of new shares; the table itself comes from GetXGSG2 and another codec.
std::int64_t SessionMgrBridge::GetXGNum(const Value& request, std::uint64_t target, std::uint64_t useBridge,
                                        std::int32_t sessionType, SessionCallParam callback) {
    return SendQuotePair(quote::NewShareCountCodec::Build(request), target, useBridge, sessionType, std::move(callback),
                         &SessionMgrBridge::OnGetXGNumRecive);
}

void SessionMgrBridge::OnGetXGNumRecive(const Value& answer, const SessionCallParam& option) {
    quote::QuoteReply::DeliverAlways(answer, option, quote::NewShareCountCodec::Decode);
}

// Price levels and tick volumes share PriceLevelCodec but not its functions: BuildLevels must stay
// matched with DecodeLevels.
std::int64_t SessionMgrBridge::GetTMGPX(const Value& request, std::uint64_t target, std::uint64_t useBridge,
                                        std::int32_t sessionType, SessionCallParam callback) {
    return SendQuotePair(quote::PriceLevelCodec::BuildLevels(request), target, useBridge, sessionType,
                         std::move(callback), &SessionMgrBridge::OnGetTMGPXRecive);
}

void SessionMgrBridge::OnGetTMGPXRecive(const Value& answer, const SessionCallParam& option) {
    quote::QuoteReply::DeliverAlways(answer, option, quote::PriceLevelCodec::DecodeLevels);
}

// The volume half of that codec, where BuildVolumes pairs with DecodeVolumes through
// OnGetTMGTKRecive.
std::int64_t SessionMgrBridge::GetTMGTK(const Value& request, std::uint64_t target, std::uint64_t useBridge,
                                        std::int32_t sessionType, SessionCallParam callback) {
    return SendQuotePair(quote::PriceLevelCodec::BuildVolumes(request), target, useBridge, sessionType,
                         std::move(callback), &SessionMgrBridge::OnGetTMGTKRecive);
}

void SessionMgrBridge::OnGetTMGTKRecive(const Value& answer, const SessionCallParam& option) {
    quote::QuoteReply::DeliverAlways(answer, option, quote::PriceLevelCodec::DecodeVolumes);
}

}  // namespace bridge
