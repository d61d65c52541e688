#pragma once
// A trade connection that only notes what the data hub asks of it: the delegates it is given,
// the job time-out, and how often it is told to reconnect (which always fails).

#include "quote/TradeConnection.h"

#include <cstdint>

namespace hubtest {

struct FakeTrade : etrade::TradeConnection {
    std::int32_t timeout = -1;
    int reconnects = 0;
    etrade::getdataDelegate* data = nullptr;
    etrade::TradeComDelegate* trade = nullptr;
    void setMygetDataDelegate(etrade::getdataDelegate* d) override { data = d; }
    void setMyDelegate(etrade::TradeComDelegate* d) override { trade = d; }
    void setNjobtimeout(std::int32_t s) override { timeout = s; }
    bool reconnect() override {
        ++reconnects;
        return false;
    }
};

}  // namespace hubtest
