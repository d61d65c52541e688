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
#include <string_view>
#include <utility>

namespace etrade {

struct OwedRequest;

// A moment by the local clock: the local date and the second of that day; and the machine's
// monotonic clock then, which no one sets: between two moments it tells whether the local
// clock was stepped.
struct LocalTime {
    std::int32_t day = 0;  // YYYYMMDD; 0 when not known
    std::int32_t at = -1;  // seconds into the day; -1 when not known
    std::int64_t steady = -1;  // seconds by the monotonic clock; -1 when not known

    static LocalTime of(std::chrono::system_clock::time_point now);
    // The same with the monotonic clock's reading `steady`.
    static LocalTime of(std::chrono::system_clock::time_point now, std::chrono::steady_clock::time_point steady);
    bool operator==(const LocalTime&) const = default;
};

// When an answer came, and on which connection to the broker (OwedRequest::link): only the
// answers of one connection say how the broker's clock stood on it.
struct AnswerCame : LocalTime {
    std::string link;  // empty when not known
    // What the request it answered (or whose row a lookup told) asked (AnsweredNumbers::asked):
    // where a list does not show its row's name, it is still one of the rows it could be.
    // Empty when not known (a file of a build before).
    std::string asked;
};

// The broker's numbers of the orders (合同号) and bank transfers (流水号) whose answers this
// terminal received, by fund account, with when each answer came by the local clock: a
// listed row carrying one (of the day it was answered on) is that answer's order or
// transfer, never one whose outcome stayed unknown. Their rows also tell how the broker's
// clock stood to ours on the connection they were answered on: the broker stamped each
// before its answer came. The rows a lookup told as an owed request's own join them too
// (toldContract): a row told as one request's outcome is never told as another's. A told row
// joins by its name: its number, or for a row listed without one, a name of what it shows and
// its place among the unnumbered rows that show the same, marked OwedRequest::kUnnumberedMark
// (no number begins so; a program before these names reads them as numbers no row has). A
// row that carries a number is one request's by that number alone. Where a list does not show
// the name an answered or told request is kept by (the broker lists it without its number
// next, or with one), that request still is one of the identical rows: it counts against them.
struct AnsweredNumbers {
    using Numbers = std::map<std::pair<std::string, std::string>, AnswerCame>;
    Numbers contracts;  // (fund account, 合同号)
    Numbers serials;  // (fund account, 流水号)

    // An accepted answer's number, answered at `came` on the connection `link`; an empty
    // one is not kept. What its request asked, kept already (answeredAs), stays.
    void addContract(const std::string& account, const std::string& contract, LocalTime came = {},
                     std::string link = {});
    void addSerial(const std::string& account, const std::string& serial, LocalTime came = {}, std::string link = {});
    // The number `number` an answer gave `request` (an order or a bank transfer): kept with
    // what it asked, the day it went out its day until its answer's time is added.
    void answeredAs(const OwedRequest& request, const std::string& number);
    // A row the lookup told at `told` (the local clock) as an owed request's own, which asked
    // `asked` (AnsweredNumbers::asked). It says nothing of the broker's clock (no connection,
    // no monotonic reading is kept with it); a number kept already stays as it was.
    void toldContract(const std::string& account, const std::string& contract, LocalTime told, std::string asked = {});
    void toldSerial(const std::string& account, const std::string& serial, LocalTime told, std::string asked = {});
    // What `request` asked, as kept with its number: an order's code, side, price and quantity,
    // a bank transfer's bank, direction and amount; "" for another kind.
    static std::string asked(const OwedRequest& request);
    // An order or a bank transfer `request` the broker accepted without giving its number,
    // kept by what its row shows under OwedRequest::kAnsweredMark, with when and on which
    // connection it went out: a lookup gives it, oldest first, the row it could be that the
    // broker stamped first at or after it went out (by the broker's clock as the rows answered
    // on that connection show it), which is then no other request's; where that clock is not
    // known it takes none, and an identical request is not told any row it could be as its
    // own. Returns the name it is kept by ("" for another kind, or a transfer between the
    // customer's own fund accounts); the day it went out on is its day.
    std::string acceptedUnnumbered(const OwedRequest& request);
    bool empty() const { return contracts.empty() && serials.empty(); }
    // Only the numbers answered on `day` (earlier days' numbers may come again).
    void keepDay(std::int32_t day);
};

// What a row of a list numbered by `numberField` (the day orders' 合同号, the transfer
// records' 流水号) shows in the fields that stay while its state moves on (what was asked and
// when the broker stamped it), hashed: one row read twice shows the same.
std::uint64_t lastingShown(const ParseRecv& list, std::int32_t row, std::int32_t numberField);

// A password change whose answer never came: the account whose broker may hold the old or the
// new password, and which of its passwords. Never a password.
struct PasswordInDoubt {
    enum class Kind : std::uint8_t { Trade, Fund };
    std::string account;
    Kind kind = Kind::Trade;
    bool operator==(const PasswordInDoubt&) const = default;
};

// A password change on the wire: written down before it goes, so that a run that ends before
// its answer (killed, or the machine went down) leaves the next login told that it may have
// taken. Which password of which account, and when it went; never a password.
struct PasswordChangeOut {
    PasswordInDoubt change;
    std::int32_t sentDay = 0;  // YYYYMMDD; 0 when not known
    std::int32_t sentAt = -1;  // seconds into the day; -1 when not known
    bool operator==(const PasswordChangeOut&) const = default;
};

struct OwedRequest {
    // A fund order's cancel (FundCancel) and a cash repayment (Repayment) are listed in no
    // record the terminal reads back.
    enum class Kind { Order, Cancel, Transfer, FundCancel, Repayment };
    // How the name of a row listed without a number begins (AnsweredNumbers, `contract`).
    static constexpr std::string_view kUnnumberedMark = "@row:";
    // How the name of a request answered without a number begins (AnsweredNumbers::acceptedUnnumbered).
    static constexpr std::string_view kAnsweredMark = "@ans:";

    // The row a lookup (outcomeIn) names as the request's own, to be kept so that no later
    // lookup names it as another's: by `name`, its number (or, for a row listed without one,
    // what it shows and its place, kUnnumberedMark); empty when it names none. When more than
    // one row could be it, `alike` counts those named.
    struct Told {
        std::string name;
        std::size_t alike = 0;
    };

    Kind kind = Kind::Order;
    std::string account;  // the fund account logged in when it went out
    std::string what;  // as the late box names it
    std::string code;  // an order's security code
    std::int32_t side = -1;  // an order's side: 0 buy, 1 sell, -1 not compared
    std::string price;  // an order's price; empty for a market order (not compared)
    std::string quantity;  // an order's quantity
    // A cancel's order (合同编号). For an order, a transfer or a repayment whose answer came but
    // was never shown (its box went with the session), the number that answer gave (合同号,
    // 流水号): its row is the one that number names; or the row a lookup told as its own, by
    // that row's number or, for one listed without, its name (kUnnumberedMark).
    std::string contract;
    // A bank transfer's bank code; empty for one between the customer's own fund accounts,
    // which the transfer records do not list.
    std::string bank;
    std::int32_t direction = -1;  // a bank transfer's: 0 into the fund account, 1 out, -1 not compared
    std::string amount;  // a transfer's or a repayment's amount
    // When it went out, by the local clock: seconds into the day; -1 when not known.
    std::int32_t sentAt = -1;
    // The local date (YYYYMMDD) it went out on; 0 when not known. The day orders and the
    // transfer records list one day only: one owed since an earlier day is not in them.
    std::int32_t sentDay = 0;
    // The monotonic clock's reading when it went out (seconds); -1 when not known.
    std::int64_t sentSteady = -1;
    // The connection it went on (TradeConnection::linkName); empty when not known.
    std::string link;
    // The broker's words when its answer (late, or in time over the lock) refused it and the
    // box telling them went with its page (the session left from the lock): its outcome is
    // known, told as that answer's at the next login, never looked up. None otherwise.
    std::optional<std::string> refusal;

    // An answer (late, or in time under the lock) accepted it and its box went unseen: its
    // outcome came then. A cancel's `contract` is its order's, so only this says so.
    bool answeredUnseen = false;
    // Its `contract` names the row a lookup told as its own (its box went unseen), not a
    // number its answer gave.
    bool toldByLookup = false;

    // Written down before it went out, while its page still waits for its answer or has its
    // box to show: read back, it comes from a run that ended without closing (killed, or the
    // machine went down), which never handed it on as owed.
    bool fromUnclosedRun = false;

    // Sets `sentDay` and `sentAt` from the local clock's `now`.
    void stampSent(std::chrono::system_clock::time_point now);
    // The same, with the monotonic clock's `steady` and the connection `onLink`.
    void stampSent(std::chrono::system_clock::time_point now, std::chrono::steady_clock::time_point steady,
                   std::string onLink);

    // What the day's orders (`dayOrders`, an answer of the broker's 当日委托 list) say became
    // of an order or a cancel: the order found, the orders that could be it when more than
    // one could, or that it is not among them. An order is never one the terminal holds an
    // answer for (`answered`). One the broker stamped before it went out is not it either, by
    // the broker's own clock as the rows answered on the same connection show it, when they
    // agree and the local clock was not stepped between (no other clock's difference rules a
    // row out); the clock never rules out every row that could be it: those are named, not
    // said to be missing. Nor is it said to be missing from a list that holds fewer orders
    // than the broker's total. An order whose answer gave its number (`contract`) is the row
    // of that number, and never said to be missing. Nothing for a transfer. `told` (may be
    // null) is set to the row it names as the order's own, none when it names none (a
    // cancel's row is its order's, never the cancel's own).
    std::optional<std::string> outcomeIn(const ParseRecv& dayOrders, const AnsweredNumbers& answered = {},
                                         Told* told = nullptr) const;
    // What the transfer records of its bank (`records`, an answer of the broker's 转账查询)
    // say became of a bank transfer, as `outcomeIn` for an order. Nothing for another kind.
    std::optional<std::string> outcomeInTransfers(const ParseRecv& records, const AnsweredNumbers& answered = {},
                                                  Told* told = nullptr) const;
    // What its answer said, for an order or a transfer whose answer gave its number
    // (`contract`) but was never shown, with the `page` to look in: where no list can tell
    // more. None otherwise.
    std::optional<std::string> answerSaid(const std::string& page) const;
    // What its refusal said (`refusal`); none when it has none.
    std::optional<std::string> refusalSaid() const;
    // Whether `contract` is the number an answer gave it (an order's, a transfer's or a
    // repayment's), not the order a cancel names.
    bool numberedByAnswer() const { return kind != Kind::Cancel && kind != Kind::FundCancel; }
    // The request as it went out: without what an answer said of it since (the number it
    // gave, the broker's words).
    OwedRequest asSent() const;
};

}  // namespace etrade
