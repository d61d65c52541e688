#pragma once
// A request that changes the account (an order, a cancel, a transfer) whose outcome is still
// unknown: it went out, no answer came in time, and the link that could have carried its late
// answer went. The hub keeps it until the broker's own records say what became of it, after
// the session is back (a reconnection or a new login of the same account).

#include "records/ParseRecv.h"

#include <cstdint>
#include <optional>
#include <string>

namespace etrade {

struct OwedRequest {
    enum class Kind { Order, Cancel, Transfer };

    Kind kind = Kind::Order;
    std::string account;  // the fund account logged in when it went out
    std::string what;  // as the late box names it
    std::string code;  // an order's security code
    std::int32_t side = -1;  // an order's side: 0 buy, 1 sell, -1 not compared
    std::string price;  // an order's price; empty for a market order (not compared)
    std::string quantity;  // an order's quantity
    std::string contract;  // a cancel's order (合同编号)
    // A bank transfer's bank code; empty for one between the customer's own fund accounts,
    // which the transfer records do not list.
    std::string bank;
    std::int32_t direction = -1;  // a bank transfer's: 0 into the fund account, 1 out, -1 not compared
    std::string amount;  // a transfer's amount

    // What the day's orders (`dayOrders`, an answer of the broker's 当日委托 list) say became
    // of an order or a cancel: the order found, the orders that could be it when more than
    // one could, or that it is not among them. Nothing for a transfer.
    std::optional<std::string> outcomeIn(const ParseRecv& dayOrders) const;
    // What the transfer records of its bank (`records`, an answer of the broker's 转账查询)
    // say became of a bank transfer: the record found, the records that could be it when
    // more than one could, or that it is not among them. Nothing for another kind.
    std::optional<std::string> outcomeInTransfers(const ParseRecv& records) const;
};

}  // namespace etrade
