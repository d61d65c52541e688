#pragma once

#include "quote/TradeConnection.h"

#include <cstdint>

namespace etrade {

// Stands in for the trade connection until the trade channel exists: it keeps what the data
// hub tells it and never connects, so no trade login can happen.
class TradeConnectionPlaceholder final : public TradeConnection {
public:
    void setMygetDataDelegate(getdataDelegate* d) override { getData = d; }
    void setMyDelegate(TradeComDelegate* d) override { delegate = d; }
    void setNjobtimeout(std::int32_t seconds) override { njobtimeout = seconds; }
    bool reconnect() override { return false; }

    getdataDelegate* getData = nullptr;
    TradeComDelegate* delegate = nullptr;
    std::int32_t njobtimeout = 25;
};

}  // namespace etrade
