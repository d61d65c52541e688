#pragma once
// The page's trade queries on the real trade channel: the fields become the parameter text of
// the data hub's generic trade call, each value written by the trade channel's pair writer,
// so that no value of a page can add a field or end the request early.

#include "shell/WebBridgeHost.h"

#include "quote/traderequests/TradeBodyText.h"

#include <cstdint>
#include <functional>

namespace etrade {

class EGetData;

class WebTradeQuery {
public:
    // Request index, window index, session, function id and the fields.
    using Sender = std::function<void(std::int16_t, std::int16_t, std::uint64_t, std::int32_t, const WebTradeRequest&)>;

    // "F<n>=<value>" for each field, joined by "&", values cleaned of "&", "=" and NUL.
    static TradeBodyText::Text paramText(const WebTradeRequest& request);
    // Sends through the hub's generic call; nothing without a hub.
    static Sender hubSender(EGetData* hub);
};

}  // namespace etrade
