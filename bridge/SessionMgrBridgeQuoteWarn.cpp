// The deep-warning pair.
#include "bridge/SessionMgrBridge.h"

#include "bridge/quote/DeepWarnCodec.h"
#include "bridge/quote/QuoteBody.h"
#include "bridge/quote/QuoteReply.h"

namespace bridge {

// Returns 1 once CallRedirectJob takes the request, and 0 when the codec builds no body or the job
// is refused. The caller's callback travels inside a DeepWarnOption, and the wrapping record picks
// the decoding handler when the answer comes.
std::int64_t SessionMgrBridge::GetDeepWarn(const Value& request, std::uint64_t target, std::uint64_t useBridge,
                                           std::int32_t sessionType, SessionCallParam callback) {
    const std::optional<Value::Bytes> body = quote::DeepWarnCodec::Build(request);
    if (!body) return 0;
    const quote::QuoteArgs args(request);
    // Read now because the answer handlers get only the answer and the option; a nonzero ZSFLAG
    // chooses OnGetDeepWarnZSRecive.
    const bool shortForm = args.integer("ZSFLAG") != 0;
    // Must be taken before the next statement moves the callback into the option.
    Value param = callback.Param();
    DeepWarnOption option{std::move(callback), args.integer("WANTNUM"), args.integer("XSFLAG")};
    SessionCallParam record(
        alive_.watch(),
        [this, shortForm, option = std::move(option)](const Value& answer, const Value&) {
            if (shortForm) {
                OnGetDeepWarnZSRecive(answer, option);
            } else {
                OnGetDeepWarnRecive(answer, option);
            }
        },
        std::move(param));
    return CallRedirectJob(quote::DeepWarnCodec::kReq, target, static_cast<std::int32_t>(useBridge), *body, sessionType,
                           std::move(record))
        ? 1
        : 0;
}

void SessionMgrBridge::OnGetDeepWarnRecive(const Value& answer, const DeepWarnOption& option) {
    quote::QuoteReply::DeliverAlways(answer, option.caller, [&option](auto body) {
        return quote::DeepWarnCodec::Decode(body, option.xsFlag, false);
    });
}

// Differs from OnGetDeepWarnRecive only in the last argument of Decode, so a change to one
// delivery usually belongs in both.
void SessionMgrBridge::OnGetDeepWarnZSRecive(const Value& answer, const DeepWarnOption& option) {
    quote::QuoteReply::DeliverAlways(answer, option.caller, [&option](auto body) {
        return quote::DeepWarnCodec::Decode(body, option.xsFlag, true);
    });
}

}  // namespace bridge
