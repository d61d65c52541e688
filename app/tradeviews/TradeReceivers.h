#pragma once

#include <cstdint>

namespace etrade {

class AsyncRecver;
class AsyncRecvDelegate;
class ParseRecv;
class TradeRequests;

// The answer registry of the hub's trade connection, where trading views register for
// their answers; null without a trade connection (a shell without trading).
AsyncRecver* tradeReceivers(TradeRequests* trade);

// Whether the hub's trade requests go out now: there is a trade connection and no new login
// is pending (the hub's builders drop a request unsent then, and no answer comes for it).
bool tradeTakesRequests(const TradeRequests* trade);

// The window index `receiver` sends under after `ending` (an answer or a failure of a request
// sent under `index`): a new one when the request was given up unanswered, since the server
// may still answer it under the old key and that answer would be taken for the next
// request's (see ETradeComm.h). The old index goes once nothing sent under it is owed.
std::int32_t indexAfterEnding(TradeRequests* trade, AsyncRecvDelegate* receiver, std::int32_t index,
                              const ParseRecv& ending);

}  // namespace etrade
