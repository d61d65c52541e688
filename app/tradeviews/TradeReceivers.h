#pragma once

namespace etrade {

class AsyncRecver;
class TradeRequests;

// The answer registry of the hub's trade connection, where trading views register for
// their answers; null without a trade connection (a shell without trading).
AsyncRecver* tradeReceivers(TradeRequests* trade);

}  // namespace etrade
