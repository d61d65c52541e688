#include "tradeviews/TradeReceivers.h"

#include "trade/ETradeComm.h"

#include "quote/TradeRequests.h"

namespace etrade {

AsyncRecver* tradeReceivers(TradeRequests* trade) {
    auto* comm = trade ? dynamic_cast<ETradeComm*>(trade->g_TradeComm()) : nullptr;
    return comm ? &comm->areceiver() : nullptr;
}

}  // namespace etrade
