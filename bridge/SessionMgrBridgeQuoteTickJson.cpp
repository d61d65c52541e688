// The tick-by-tick JSON request and reply.
#include "bridge/SessionMgrBridge.h"

#include "bridge/ValueJson.h"
#include "bridge/quote/QuoteBody.h"
#include "bridge/quote/QuoteReply.h"
#include "bridge/quote/TickJsonCodec.h"

namespace bridge {

bool SessionMgrBridge::CallPBJson(const std::string& name, const std::string& jsonStr, std::int32_t sessionType,
                                  SessionCallParam callback) {
    // A live delegate takes over every request, whatever its name. If it gives no result the call
    // returns false, without falling back to the route below. The locked pointer keeps it alive
    // during the call.
    if (std::shared_ptr<QorSZCloudeSDKProtocol> delegate = state_.m_szcloudesdkNotify.lock()) {
        return delegate->DelegateHQPBJson(name, jsonStr, sessionType, callback).value_or(false);
    }
    // Without a delegate only names ending in PBZBCJ are handled; other names and text that does
    // not parse return false with nothing sent.
    if (!name.ends_with("PBZBCJ")) return false;
    const std::optional<Value> request = ValueJson::parse(jsonStr);
    if (!request) return false;
    const auto target = static_cast<std::uint64_t>(quote::QuoteArgs(*request).integer("target"));
    return CallRedirectJob(quote::TickJsonCodec::kReq, target, 0, quote::TickJsonCodec::Build(*request), sessionType,
                           QuoteRecord(&SessionMgrBridge::OnGetTick2Recive, std::move(callback)));
}

void SessionMgrBridge::OnGetTick2Recive(const Value& answer, const SessionCallParam& option) {
    // The decoded ticks are turned back into text, because this caller works with JSON strings.
    quote::QuoteReply::DeliverAlways(answer, option, [](auto body) {
        return Value(quote::TickJsonCodec::Text(quote::TickJsonCodec::Decode(body)));
    });
}

}  // namespace bridge
