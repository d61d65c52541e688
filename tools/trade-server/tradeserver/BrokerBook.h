#pragma once
// The books of the simulated broker: each account's funds, holdings, bank links, orders
// and transfers, the orders and fills of earlier days and the journal of every movement of
// funds, and the answers to the trading calls of a logged-in session (funds, positions,
// quantity and security lookups, orders and cancels, order and fill lists, the histories of
// orders, fills and funds over the days asked, bank list, transfers, bank balances, password
// changes). Securities, names and prices are the
// demo market's (demomarket). An order is refused as an exchange would (a holder account
// not of the security's market, price beyond the day's limits, a market-price kind its
// exchange does not take, a buy not in lots of 100, selling more than is sellable); one the
// book can take fills against it (BrokerMatcher), the rest stays open until filled or
// cancelled, or as a market-price order's kind says. A buy freezes its amount (a
// market-price buy's at the limit up) and a sell its quantity. Shares bought today are not sellable
// before the next trading day; the day's open orders lapse when the day changes, and the
// day's orders and fills become history (the oldest days go beyond some ten thousand).
//
// Not thread-safe: the simulator calls it under its own lock.

#include "tradeserver/BrokerBookFile.h"
#include "tradeserver/BrokerLedger.h"
#include "tradeserver/TradeAnswers.h"

#include "demomarket/DemoMarket.h"
#include "demomarket/IntradayPath.h"
#include "demomarket/MarketClock.h"
#include "foundation/Clock.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tradeserver {

struct BrokerAccount;

class BrokerBook {
public:
    using Fields = std::vector<std::pair<std::string, std::string>>;

    // The wall clock the day and the book's rounds are read from (the real one by default).
    explicit BrokerBook(std::shared_ptr<const platform::SystemClock> clock = {});

    // Keeps the books in `file` (0600, replaced atomically after every change; an order,
    // cancel or transfer that cannot be written is refused with the reason) and takes
    // the books it holds for the accounts opened from now on. A file that is not a book of
    // this server is moved aside to "<file>.bad" and the books start fresh; either is
    // logged, never fatal.
    void keepIn(const std::filesystem::path& file);
    // Opens (or reopens) the books of an account as the account record describes them, or
    // as the kept file last left them.
    void open(const BrokerAccount& account);
    // The answer text of function `function` for the account's session; nothing for a
    // function the simulator does not serve.
    std::optional<std::string> answer(const std::string& account, std::int32_t function, const Fields& fields);
    // The account's trade password as last changed; null for an account without books.
    const std::string* passwordOf(const std::string& account) const;
    // The day of the demo market's walk the books trade at from now on, in trading days
    // before its trade date: 0 (the default) is the day the quote server shows; an earlier
    // day is one played into the past (BrokerPastDays), at that day's prices.
    void tradeAtDaysBack(int days) { daysBack_ = days; }
    // The demo market whose trade date (yyyymmdd; a weekend its Friday) the books trade in,
    // as the quote server's of that date shows it; the demo's reference date until set.
    void tradeOn(std::int32_t tradeDate);
    // The demo market's clock the trade date's book follows, as the quote server's quotes do:
    // the book stands at the price the day has come to by the clock (the trade date the
    // clock's day when it starts, or the Friday before on a weekend: tradeOn()). Without one
    // the books trade at the trade date's close.
    void followMarket(demomarket::MarketClock clock);
    // Whether a transfer's answer and the transfer records give its 流水号 (the default), or
    // leave it out, as a broker that numbers no transfer does.
    void numberTransfers(bool numbered) { numberTransfers_ = numbered; }

private:
    using Ledger = BrokerLedger;
    using Order = BrokerOrder;
    using Transfer = BrokerTransfer;

    std::optional<std::string> answer(Ledger& ledger, std::int32_t function, const Fields& fields, bool& changed);
    std::string funds(const Ledger& ledger) const;
    std::string positions(const Ledger& ledger) const;
    std::string maximum(const Ledger& ledger, const Fields& fields) const;
    std::string security(const Fields& fields) const;
    // The order page's look-up of a code: its name and the funds available for it.
    std::string securityFunds(const Ledger& ledger, const Fields& fields) const;
    std::string order(Ledger& ledger, const Fields& fields);
    std::string cancel(Ledger& ledger, const Fields& fields);
    std::string orders(const Ledger& ledger, bool openOnly) const;
    std::string banks(const Ledger& ledger) const;
    std::string transfer(Ledger& ledger, const Fields& fields);
    std::string transfers(const Ledger& ledger) const;
    std::string bankBalance(const Ledger& ledger, const Fields& fields) const;
    // A change of the trade password, the next log-in's.
    std::string changePassword(Ledger& ledger, const Fields& fields);
    std::string fills(const Ledger& ledger) const;
    // The first cells of an order's or a fill's row: number, code, name, side, side's word, price.
    std::vector<std::string> tradeCells(const std::string& id, const std::string& code, std::int32_t side,
                                        double price) const;
    std::vector<std::string> orderRow(const Order& o) const;
    std::vector<std::string> fillRow(const BrokerFill& f) const;
    // The records of the days a history query asks for (F126 to F127), each row led by its
    // day: the earlier days' `records`, then `today`'s when the account's day is asked for.
    template <class Record>
    std::string history(const Ledger& ledger, const Fields& fields, std::vector<Record> BrokerDay::*records,
                        const std::vector<Record>& today,
                        std::vector<std::string> (BrokerBook::*rowOf)(const Record&) const,
                        const std::vector<TradeAnswers::Heading>& headings) const;
    std::string pastOrders(const Ledger& ledger, const Fields& fields) const;
    std::string pastFills(const Ledger& ledger, const Fields& fields) const;
    // The journal of funds over the days asked, in the currency asked (F132).
    std::string flows(const Ledger& ledger, const Fields& fields) const;
    std::int64_t sellable(const Ledger& ledger, std::string_view code, std::string_view gddm) const;
    // Why the exchange would refuse the order; nothing when it would take it.
    std::optional<std::string> refusalOf(const Ledger& ledger, const Order& order,
                                         const demomarket::Security& security) const;
    // Starts a new trading day (open orders lapse, today's buys become sellable) and fills
    // what the book's current round allows. True when the books changed.
    bool advance(Ledger& ledger);
    // Keeps the day's orders (all closed now) and fills as an earlier day's.
    static void closeDay(Ledger& ledger);
    // A security's book on the day the books trade at.
    demomarket::DayBook dayBook(const demomarket::Security& security) const;
    std::int64_t round() const;
    std::string timeOfDay() const;
    // Writes the books to the file, if kept; false with the reason when it could not.
    bool save(std::string& why) const;
    void save() const;
    // The calls that change the books (orders, cancels, transfers).
    static bool changesBooks(std::int32_t function);

    std::shared_ptr<const platform::SystemClock> clock_;
    demomarket::DemoMarket market_;
    int daysBack_ = 0;
    std::optional<demomarket::MarketClock> marketClock_;
    std::int32_t marketTradeDate_ = 0;
    // Each security's trade date by market and code, made on first use: every order, round
    // and page asks for its book, and making the path walks the whole history.
    mutable std::map<std::pair<std::int16_t, std::string>, demomarket::TradeDatePath> tradeDatePaths_;
    std::map<std::string, Ledger> ledgers_;
    std::int32_t nextOrder_ = 1;
    std::int32_t nextFill_ = 1;
    bool numberTransfers_ = true;
    std::filesystem::path file_;  // empty: the books are not kept
    BrokerBooks kept_;  // what the file held, for accounts not opened yet
};

}  // namespace tradeserver
