#pragma once
// A request that changes the account (an order, a cancel, a transfer) whose outcome is still
// unknown: it went out, no answer came in time, and the link that could have carried its late
// answer went. The hub keeps it until the broker's own records say what became of it, after
// the session is back (a reconnection or a new login of the same account).

#include "records/ParseRecv.h"

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>

namespace etrade {

// A moment by the local clock: the local date and the second of that day.
struct LocalTime {
    std::int32_t day = 0;  // YYYYMMDD; 0 when not known
    std::int32_t at = -1;  // seconds into the day; -1 when not known

    static LocalTime of(std::chrono::system_clock::time_point now);
    bool operator==(const LocalTime&) const = default;
};

// The broker's numbers of the orders (合同号) and bank transfers (流水号) whose answers this
// terminal received, by fund account, with when each answer came by the local clock: a
// listed row carrying one (of the day it was answered on) is that answer's order or
// transfer, never one whose outcome stayed unknown. Their rows also tell how the broker's
// clock stands to ours: the broker stamped each before its answer came.
struct AnsweredNumbers {
    using Numbers = std::map<std::pair<std::string, std::string>, LocalTime>;
    Numbers contracts;  // (fund account, 合同号)
    Numbers serials;  // (fund account, 流水号)

    // An accepted answer's number, answered at `came`; an empty one is not kept.
    void addContract(const std::string& account, const std::string& contract, LocalTime came = {});
    void addSerial(const std::string& account, const std::string& serial, LocalTime came = {});
    bool empty() const { return contracts.empty() && serials.empty(); }
    // Only the numbers answered on `day` (earlier days' numbers may come again).
    void keepDay(std::int32_t day);
};

struct OwedRequest {
    // A fund order's cancel (FundCancel) is listed in no record the terminal reads back.
    enum class Kind { Order, Cancel, Transfer, FundCancel };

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
    // When it went out, by the local clock: seconds into the day; -1 when not known.
    std::int32_t sentAt = -1;
    // The local date (YYYYMMDD) it went out on; 0 when not known. The day orders and the
    // transfer records list one day only: one owed since an earlier day is not in them.
    std::int32_t sentDay = 0;

    // Sets `sentDay` and `sentAt` from the local clock's `now`.
    void stampSent(std::chrono::system_clock::time_point now);

    // What the day's orders (`dayOrders`, an answer of the broker's 当日委托 list) say became
    // of an order or a cancel: the order found, the orders that could be it when more than
    // one could, or that it is not among them. An order is never one the terminal holds an
    // answer for (`answered`), nor one the broker stamped before it went out by the broker's
    // own clock, read from the rows of the answers that came (no other clock's difference
    // rules a row out); and it is not said to be missing from a list that holds fewer
    // orders than the broker's total. Nothing for a transfer.
    std::optional<std::string> outcomeIn(const ParseRecv& dayOrders, const AnsweredNumbers& answered = {}) const;
    // What the transfer records of its bank (`records`, an answer of the broker's 转账查询)
    // say became of a bank transfer, as `outcomeIn` for an order. Nothing for another kind.
    std::optional<std::string> outcomeInTransfers(const ParseRecv& records, const AnsweredNumbers& answered = {}) const;
};

}  // namespace etrade
