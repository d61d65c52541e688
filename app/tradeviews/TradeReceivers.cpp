/*
 * Reaches the trade connection behind the hub's requests for the views that register for answers,
 * and moves a receiver to a new index when an outcome stays unknown.
 */
#include "tradeviews/TradeReceivers.h"

#include "trade/ETradeComm.h"

#include "quote/TradeConnection.h"
#include "quote/TradeRequests.h"
#include "records/AsyncRecver.h"
#include "records/ParseRecv.h"

namespace etrade {

AsyncRecver* tradeReceivers(TradeRequests* trade) {
    // Null both without a connection and for one that is not an ETradeComm.
    auto* comm = trade ? dynamic_cast<ETradeComm*>(trade->g_TradeComm()) : nullptr;
    return comm ? &comm->areceiver() : nullptr;
}

bool tradeTakesRequests(const TradeRequests* trade) {
    const TradeConnection* link = trade ? trade->g_TradeComm() : nullptr;
    return link && !link->bneedreloginflag;
}

std::int32_t indexAfterEnding(TradeRequests* trade, AsyncRecvDelegate* receiver, std::int32_t index,
                              const ParseRecv& ending) {
    AsyncRecver* receivers = tradeReceivers(trade);
    if (!receivers || index < 0 || !ending.IsOutcomeUnknown()) return index;
    // The new index is taken before the old is released, so a failed registration leaves the
    // receiver under its old one.
    const std::int32_t fresh = receivers->SetWinobjs(receiver);
    if (fresh < 0) return index;
    receivers->ReleaseWinObjs(index);
    return fresh;
}

}  // namespace etrade
