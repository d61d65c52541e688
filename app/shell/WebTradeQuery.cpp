#include "shell/WebTradeQuery.h"

#include "quote/HubSides.h"
#include "quote/HubState.h"
#include "quote/TradeRequests.h"
#include "records/ClientInfo.h"

#include "foundation/Log.h"

#include <string>

namespace etrade {

TradeBodyText::Text WebTradeQuery::paramText(const WebTradeRequest& request) {
    TradeBodyText::Text text;
    // The generic call puts the "&" before the parameter text and none after it.
    for (const auto& [field, value] : request) {
        if (!text.empty()) TradeBodyText::fixed(text, "&");
        std::string name(1, 'F');
        name += std::to_string(field);
        name += '=';
        TradeBodyText::fixed(text, name);
        TradeBodyText::appendValue(text, value);
    }
    return text;
}

WebTradeQuery::Sender WebTradeQuery::hubSender(EGetData* hub) {
    const HubSides sides = HubSides::of(hub);
    return
        [trade = sides.trade, state = sides.state](std::int16_t reqIndex, std::int16_t objIndex, std::uint64_t session,
                                                   std::int32_t funcId, const WebTradeRequest& request) {
            if (!trade || !state) return;
            // While trading is locked no page asks for the account until the unlock.
            if (state->clientinfos && state->clientinfos->m_blocking) {
                platform::Log::warning("web page: trade query ", funcId, " not sent, trading is locked");
                return;
            }
            const TradeBodyText::Text param = paramText(request);
            // The hub writes the number back as the 32-bit number it is.
            trade->sendTradeQueryData(reqIndex, objIndex, session, static_cast<std::uint64_t>(funcId), param.view());
        };
}

}  // namespace etrade
