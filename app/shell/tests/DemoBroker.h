#pragma once
// The loopback broker's demo account, as the local demo serves it: 10000001 / 135790, with
// two holder accounts.

#include "tradeserver/BrokerSimulator.h"

namespace shell_test {

inline tradeserver::BrokerAccount demoBrokerAccount() {
    tradeserver::BrokerAccount a;
    a.account = "10000001";
    a.password = "135790";
    a.fundAccount = "10000001";
    a.name = "张三";
    a.branch = "12";
    a.holders = {{"A123456789", "张三", 1, "10000001", "S1", 0, ""},
                 {"0123456789", "张三", 0, "10000001", "S2", 0, ""}};
    return a;
}

}  // namespace shell_test
