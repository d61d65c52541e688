// The demo broker's histories: orders (1104), fills (1110) and the journal of funds (1118)
// over the days a query asks for, across a change of day and a restart, and from books
// written before the broker kept a history. Time comes from an injected clock.
#include "BrokerTestSupport.h"

#include "tradeserver/BrokerBook.h"
#include "tradeserver/BrokerPastDays.h"
#include "tradeserver/BrokerSimulator.h"

#include "demomarket/DemoMarket.h"
#include "foundation/LocalDate.h"
#include "testsupport/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>

namespace {

using namespace std::chrono_literals;
using tradeserver::BrokerBook;
using tradeserver::test::Row;
using tradeserver::test::rowsOf;

// A Friday, and the next constant is the Monday after it. The two days are neighbours in trading
// but leave 20240413 and 20240414 between them as dates on which a history has to be empty.
constexpr const char* kDay1 = "20240412";
constexpr const char* kDay2 = "20240415";

// Serves both ways: it formats the price sent with an order and the figure expected back. Amounts
// are therefore compared as text with exactly two decimals, so 1000 has to come back as "1000.00".
std::string twoDecimals(double p) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.2f", p);
    return buf;
}

// The result is returned by value because the market it comes from is gone when the function
// returns. The lookup is dereferenced unchecked, so the code has to be one the demo market trades.
demomarket::DayBook bookOf(const std::string& code) {
    const demomarket::DemoMarket market;
    return demomarket::DemoMarket::book(*market.tradable(code));
}

class BrokerHistoryTest : public ::testing::Test {
protected:
    // Each call opens the same file in the test's own directory, so a second call within a test
    // plays a restart of the server on the books the first one kept. The file is named before the
    // account is opened, so that opening can find books already there.
    std::unique_ptr<BrokerBook> makeBook() {
        auto book = std::make_unique<BrokerBook>(clock);
        book->keepIn(dir / "trade-server.book");
        book->open(account);
        return book;
    }
    // Moves the one clock that the fixture's books share, forwards or backwards, so a book already
    // open sees the new time too. The day has to parse, since the result is dereferenced
    // unchecked.
    void at(const char* day, std::chrono::seconds time) { clock->set(*platform::LocalDate::parseDate(day) + time); }
    // EXPECT rather than ASSERT, because a function that returns a value can't use ASSERT. Without
    // an answer the test is marked failed and gets no rows, so a caller that indexes the result
    // has to be sure of at least one.
    static std::vector<Row> ask(BrokerBook& book, std::int32_t function, const BrokerBook::Fields& fields = {}) {
        const auto text = book.answer("10000001", function, fields);
        EXPECT_TRUE(text) << function;
        return text ? rowsOf(*text) : std::vector<Row>{};
    }
    // Both ends of the range are included. F132 is sent as 3, which asks for every currency, so
    // the movements of funds are not narrowed down.
    static std::vector<Row> history(BrokerBook& book, std::int32_t function, const std::string& from,
                                    const std::string& to) {
        return ask(book, function, {{"F126", from}, {"F127", to}, {"F132", "3"}});
    }
    // Side 0 buys and 1 sells. A failed ASSERT leaves this helper but not the test that called it,
    // which runs on with the failure recorded.
    static void place(BrokerBook& book, int side, double price, int quantity) {
        const auto rows = ask(book, 202,
                              {{"F140", "600000"},
                               {"F123", "A1"},
                               {"F130", std::to_string(side)},
                               {"F145", twoDecimals(price)},
                               {"F144", std::to_string(quantity)}});
        ASSERT_EQ(rows.size(), 1u);
        // The message is evaluated only when the check fails, so reading "error" with at() can't
        // throw on a good answer.
        ASSERT_FALSE(rows[0].count("error")) << rows[0].at("error");
    }
    // Direction 0 brings money from the bank to the account and 1 sends it back. The amount is
    // passed on as the text given, without formatting.
    static void transfer(BrokerBook& book, int direction, const char* amount) {
        const auto rows =
            ask(book, 900,
                {{"F1101", "0102"}, {"F1107", amount}, {"F1108", std::to_string(direction)}, {"F135", "135790"}});
        ASSERT_EQ(rows.size(), 1u);
        ASSERT_FALSE(rows[0].count("error")) << rows[0].at("error");
    }

    // Day 1: 1000 from the bank, a buy that fills at the ask and one that waits below the
    // book and lapses. Day 2 (after a weekend): a sell at the bid, 500 back to the bank.
    void tradeDay1(BrokerBook& book) {
        // The clock is set before each action because the histories report these times: 09:35 and
        // 10:00 in the movements, 10:00 and 10:05 in the orders.
        at(kDay1, 9h + 35min);
        transfer(book, 0, "1000");
        at(kDay1, 10h);
        place(book, 0, ask0, 200);
        at(kDay1, 10h + 5min);
        // The fifth bid is below the best ask, so this buy finds no seller. It stays open until
        // the day changes, which gives the order history a row that has no fill.
        place(book, 0, bid4, 100);
    }
    void tradeDay2(BrokerBook& book) {
        at(kDay2, 9h + 40min);
        // Sells 300 although day 1 bought only 200, so it relies on shares the account holds from
        // the start.
        place(book, 1, bid0, 300);
        at(kDay2, 14h);
        transfer(book, 1, "500");
    }

    // Has to stay above the three prices, since members are initialised in the order they are
    // declared and the prices are read from this book.
    const demomarket::DayBook market = bookOf("600000");
    const double ask0 = static_cast<double>(market.asks[0].price);
    const double bid0 = static_cast<double>(market.bids[0].price);
    const double bid4 = static_cast<double>(market.bids[4].price);
    // Starts at 09:00 of day 1, before the first action of tradeDay1. It is held by shared pointer
    // so that the test and its books look at the same clock.
    std::shared_ptr<platform::FixedSystemClock> clock =
        std::make_shared<platform::FixedSystemClock>(*platform::LocalDate::parseDate(kDay1) + 9h);
    tradeserver::BrokerAccount account = tradeserver::test::testAccount();
    platform::test::TempDir dir{"brokerhistory"};
};

std::vector<std::string> column(const std::vector<Row>& rows, const std::string& field) {
    std::vector<std::string> out;
    out.reserve(rows.size());
    for (const Row& r : rows) out.push_back(r.count(field) ? r.at(field) : "<none>");
    return out;
}

TEST_F(BrokerHistoryTest, EachHistoryAnswersTheDaysAskedFor) {
    auto book = makeBook();
    tradeDay1(*book);
    tradeDay2(*book);
    using Days = std::vector<std::string>;
    struct Case {
        std::int32_t function;
        const char* from;
        const char* to;
        Days days;  // field 142 of each row, in order
    };
    // Only the first element names its type: the loop deduces the list's element type from it, and
    // the bare braces after it follow. The ranges cover both days, a single day, the weekend
    // between, days before and after all trading, and ends that lie beyond the last day.
    for (const Case& c : {Case{1104, kDay1, kDay2, {kDay1, kDay1, kDay2}},
                          {1104, kDay1, kDay1, {kDay1, kDay1}},
                          {1104, kDay2, kDay2, {kDay2}},
                          {1104, "20240413", "20240414", {}},
                          {1104, "20240301", "20240411", {}},
                          {1110, kDay1, kDay2, {kDay1, kDay2}},
                          {1110, kDay1, kDay1, {kDay1}},
                          {1110, kDay2, "20240501", {kDay2}},
                          {1110, "20240413", "20240414", {}},
                          {1118, kDay1, kDay2, {kDay1, kDay1, kDay2, kDay2}},
                          {1118, "20240101", kDay1, {kDay1, kDay1}},
                          {1118, kDay2, kDay2, {kDay2, kDay2}},
                          {1118, "20240416", "20240420", {}}}) {
        SCOPED_TRACE(std::to_string(c.function) + " " + c.from + "-" + c.to);
        const auto rows = history(*book, c.function, c.from, c.to);
        // An empty answer is valid here, so the first row is looked at only if there is one. A
        // refusal would otherwise show up as a row without a date.
        ASSERT_TRUE(rows.empty() || !rows[0].count("error")) << rows[0].at("error");
        // Comparing the whole column checks the number of rows and their order, oldest first,
        // along with the dates.
        EXPECT_EQ(column(rows, "142"), c.days);
    }
}

TEST_F(BrokerHistoryTest, TheHistoriesCarryTheColumnsOfTheirPages) {
    auto book = makeBook();
    tradeDay1(*book);
    tradeDay2(*book);
    const auto orders = history(*book, 1104, kDay1, kDay2);
    ASSERT_EQ(orders.size(), 3u);
    EXPECT_EQ(column(orders, "147"), (std::vector<std::string>{"已成", "已撤", "已成"}));  // the wait lapsed
    EXPECT_EQ(column(orders, "130"), (std::vector<std::string>{"0", "0", "1"}));
    EXPECT_EQ(column(orders, "145"),
              (std::vector<std::string>{twoDecimals(ask0), twoDecimals(bid4), twoDecimals(bid0)}));
    EXPECT_EQ(column(orders, "150"), (std::vector<std::string>{"10:00:00", "10:05:00", "09:40:00"}));

    const auto fills = history(*book, 1110, kDay1, kDay2);
    ASSERT_EQ(fills.size(), 2u);
    // A fill carries the number of its order. The two fills belong to the first and third orders,
    // and the second, which lapsed, has none.
    EXPECT_EQ(column(fills, "146"), (std::vector<std::string>{orders[0].at("146"), orders[2].at("146")}));
    EXPECT_EQ(column(fills, "155"), (std::vector<std::string>{twoDecimals(ask0), twoDecimals(bid0)}));
    EXPECT_EQ(column(fills, "152"), (std::vector<std::string>{"200", "300"}));
    EXPECT_EQ(column(fills, "130"), (std::vector<std::string>{"0", "1"}));

    // Every movement of funds, signed, with the cash after it: the last is the funds' balance.
    const auto flows = history(*book, 1118, kDay1, kDay2);
    // Two transfers and two trades. The buy that waited and lapsed moved no money in the end and
    // leaves no row.
    ASSERT_EQ(flows.size(), 4u);
    EXPECT_EQ(column(flows, "1119"), (std::vector<std::string>{"银行转证券", "证券买入", "证券卖出", "证券转银行"}));
    const double bought = ask0 * 200, sold = bid0 * 300;
    EXPECT_EQ(column(flows, "1165"),
              (std::vector<std::string>{"1000.00", twoDecimals(-bought), twoDecimals(sold), "-500.00"}));
    // The account starts with 100000, so the first transfer gives 101000. The buy is taken off,
    // the sale added, and the last 500 out turns 101000 into 100500. No fee enters the sums.
    EXPECT_EQ(column(flows, "300"),
              (std::vector<std::string>{"101000.00", twoDecimals(101000 - bought), twoDecimals(101000 - bought + sold),
                                        twoDecimals(100500 - bought + sold)}));
    EXPECT_EQ(flows.back().at("300"), ask(*book, 104)[0].at("300"));
    EXPECT_EQ(column(flows, "140"), (std::vector<std::string>{"", "600000", "600000", ""}));
    EXPECT_EQ(column(flows, "132"), (std::vector<std::string>{"0", "0", "0", "0"}));
    EXPECT_EQ(column(flows, "150"), (std::vector<std::string>{"09:35:00", "10:00:00", "09:40:00", "14:00:00"}));
    // Renminbi only: another currency has no movements, every currency (3) all of them.
    EXPECT_TRUE(ask(*book, 1118, {{"F126", kDay1}, {"F127", kDay2}, {"F132", "1"}}).empty());
    EXPECT_EQ(ask(*book, 1118, {{"F126", kDay1}, {"F127", kDay2}, {"F132", "0"}}).size(), 4u);
}

TEST_F(BrokerHistoryTest, ARangeThatIsNoDateIsRefused) {
    auto book = makeBook();
    // In turn: no start, no end, a digit short, a 30th of February, and a letter among the digits.
    // A bad date at either end is enough for a refusal.
    for (const auto& [from, to] : std::vector<std::pair<std::string, std::string>>{
             {"", kDay1}, {kDay1, ""}, {"2024041", kDay1}, {"20240230", kDay2}, {"2024041a", kDay2}}) {
        for (const std::int32_t function : {1104, 1110, 1118}) {
            const auto rows = ask(*book, function, {{"F126", from}, {"F127", to}});
            ASSERT_EQ(rows.size(), 1u);
            // A row without an error counts as an empty text, so an accepted range fails the
            // comparison instead of throwing from at().
            EXPECT_EQ(rows[0].count("error") ? rows[0].at("error") : "", "查询日期无效") << from << " " << to;
        }
    }
}

// Day 1 is written, the server stops over the weekend, day 2 is traded after the restart and
// the books are read once more: the histories are the ones a server that never stopped gives.
TEST_F(BrokerHistoryTest, TheHistoriesOutliveRestartsAcrossTheDays) {
    std::string orders, fills, flows;
    {
        // This book is given no file and lives through both days without a stop. Its answers are
        // the yardstick for the books that are restarted.
        BrokerBook live(clock);
        live.open(account);
        tradeDay1(live);
        tradeDay2(live);
        auto text = [&](std::int32_t f) {
            return live.answer("10000001", f, {{"F126", kDay1}, {"F127", kDay2}}).value_or("");
        };
        orders = text(1104), fills = text(1110), flows = text(1118);
    }
    // Guards the comparison at the end: a missing answer turns into an empty text, and two empty
    // texts would pass as equal.
    ASSERT_EQ(rowsOf(orders).size(), 3u);
    ASSERT_EQ(rowsOf(fills).size(), 2u);
    ASSERT_EQ(rowsOf(flows).size(), 4u);
    // The clock goes back to the morning of day 1, since the first run left it at 14:00 of day 2.
    at(kDay1, 9h);
    // The book is dropped at once, so the next one starts from whatever a server that opened and
    // did nothing has left behind.
    makeBook();
    // The temporary book lives until the end of the statement, so it plays the whole day and is
    // then closed. The next one opens with the clock still at 10:05 of day 1, and the day changes
    // while it is running.
    tradeDay1(*makeBook());
    tradeDay2(*makeBook());
    auto again = makeBook();
    EXPECT_FALSE(std::filesystem::exists(dir / "trade-server.book.bad"));
    auto text = [&](std::int32_t f) {
        return again->answer("10000001", f, {{"F126", kDay1}, {"F127", kDay2}}).value_or("");
    };
    // The raw answers are compared, not parsed rows, so order numbers, column order and formatting
    // have to survive the restarts too.
    EXPECT_EQ(text(1104), orders);
    EXPECT_EQ(text(1110), fills);
    EXPECT_EQ(text(1118), flows);
}

// Books written before the broker kept a history: the day's orders and fills become the first
// day of history when the day changes; transfers made then have no day and stay out of it.
TEST_F(BrokerHistoryTest, BooksWithoutAHistoryLoadAndTheirDayBecomesHistory) {
    // The stream is a temporary that closes at the end of the statement, so the file is complete
    // before a book reads it.
    std::ofstream(dir / "trade-server.book") << "etrade loopback trade book 1\n"
                                                "next|3|2\n"
                                                "account|10000001|20240412|95000|1000\n"
                                                "position|600000|A1|1200|20.5|200\n"
                                                "bank|0102|4000\n"
                                                "order|1|600000|A1|0|25|200|200|0|10:00:00|5\n"
                                                "order|2|600000|A1|0|10|100|0|1|10:05:00|6\n"
                                                "fill|1|1|600000|A1|0|25|200|10:00:00\n"
                                                "transfer|0102|0|1000\n";
    // Set before the book is opened, so books dated 20240412 are loaded on a later day and have to
    // change day on the way in.
    at(kDay2, 9h);
    auto book = makeBook();
    EXPECT_FALSE(std::filesystem::exists(dir / "trade-server.book.bad"));
    EXPECT_EQ(ask(*book, 104)[0].at("300"), "95000.00");
    const auto orders = history(*book, 1104, kDay1, kDay2);
    EXPECT_EQ(column(orders, "142"), (std::vector<std::string>{kDay1, kDay1}));
    EXPECT_EQ(column(orders, "147"), (std::vector<std::string>{"已成", "已撤"}));
    EXPECT_EQ(column(history(*book, 1110, kDay1, kDay1), "153"), std::vector<std::string>{"1"});
    // Neither the transfer nor the fill in the old books gives a movement of funds. The next check
    // shows that the day's own list of transfers is empty after the change of day as well.
    EXPECT_TRUE(history(*book, 1118, "20240101", kDay2).empty());
    EXPECT_TRUE(ask(*book, 1108).empty());
    // The history is written back and read again.
    auto again = makeBook();
    EXPECT_EQ(history(*again, 1104, kDay1, kDay1).size(), 2u);
}

// A long history loses its oldest days first, once ten thousand orders are kept.
TEST_F(BrokerHistoryTest, TheOldestDaysGoOnceTheHistoryIsLong) {
    // The next order number, 20003, lies above the 10001 numbers handed out below, so no order in
    // the file clashes with a new one.
    std::string text = "etrade loopback trade book 1\nnext|20003|1\naccount|10000001|20240412|100000|0\n";
    int id = 1;
    // Numbers run on across the calls. An order of the current day has no date of its own, hence
    // the empty date, while a past one carries its date before the number.
    auto orders = [&](const std::string& kind, const std::string& date, int count) {
        for (int i = 0; i < count; ++i)
            text += kind + date + std::to_string(id++) + "|600000|A1|0|10|100|0|0|10:00:00|-1\n";
    };
    // The order of 20240412 joins the 10000 past ones when the day changes, which makes 10001 and
    // puts the history one over.
    orders("order|", "", 1);
    orders("pastorder|", "20240409|", 5000);
    orders("pastorder|", "20240410|", 4999);
    orders("pastorder|", "20240411|", 1);
    std::ofstream(dir / "trade-server.book") << text;
    at(kDay2, 9h);
    auto book = makeBook();
    // Days go whole: one order too many costs all 5000 of 20240409, not just the oldest one.
    EXPECT_EQ(history(*book, 1104, "20240409", "20240409").size(), 0u);
    // What is left is 4999 of 20240410, one of 20240411 and the one of 20240412, 5001 together.
    EXPECT_EQ(history(*book, 1104, "20240410", kDay2).size(), 5001u);
    EXPECT_FALSE(std::filesystem::exists(dir / "trade-server.book.bad"));
}

// The screenshots' demo history: two days played into fresh books, never over kept ones.
TEST_F(BrokerHistoryTest, PlayedPastDaysShowInEachHistory) {
    const platform::FixedSystemClock today(*platform::LocalDate::parseDate("20240417") + 8h);
    std::string error;
    // The test doesn't create the "played" directory, so play has to do so itself.
    const auto file = dir / "played" / "trade-server.book";
    ASSERT_TRUE(tradeserver::BrokerPastDays::play(file, account, 2, today, error)) << error;
    EXPECT_FALSE(tradeserver::BrokerPastDays::play(file, account, 2, today, error));
    EXPECT_NE(error.find("holds books already"), std::string::npos);
    at("20240417", 9h);
    BrokerBook book(clock);
    book.keepIn(file);
    book.open(account);
    const std::vector<std::string> both = {"20240415", "20240416"};
    for (const std::int32_t function : {1104, 1110, 1118}) {
        auto days = column(history(book, function, "20240410", "20240417"), "142");
        // Drops only neighbouring repeats, so the result equals the two days only if the rows of
        // each day stand together and in order.
        days.erase(std::unique(days.begin(), days.end()), days.end());
        EXPECT_EQ(days, both) << function;
    }
    EXPECT_TRUE(ask(book, 1100).empty());  // yesterday's waiting buy lapsed
}

// Each played day trades at its own day's prices of the demo market's walk, counted back
// from the trade date the quote server shows: today, or on a weekend the Friday before.
TEST_F(BrokerHistoryTest, PlayedPastDaysTradeAtTheirOwnDaysPrices) {
    struct Case {
        const char* today;  // 20240414 is a Sunday
        // The days back are counted from the trade date, not from today's date. On Sunday 20240414
        // the trade date is Friday 20240412, which is therefore 0 back, and Thursday is 1.
        std::vector<std::pair<std::string, int>> played;  // each day and its trading days back
    };
    const Case cases[] = {
        {"20240417", {{"20240412", 3}, {"20240415", 2}, {"20240416", 1}}},
        {"20240414", {{"20240411", 1}, {"20240412", 0}}},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.today);
        const demomarket::DemoMarket demo(std::stoi(c.today));
        const demomarket::Security& security = *demo.tradable("600000");
        const platform::FixedSystemClock today(*platform::LocalDate::parseDate(c.today) + 8h);
        std::string error;
        // A directory for each case, because play refuses a file that holds books already.
        const auto file = dir / ("prices" + std::to_string(n++)) / "trade-server.book";
        ASSERT_TRUE(tradeserver::BrokerPastDays::play(file, account, static_cast<int>(c.played.size()), today, error))
            << error;
        at(c.today, 9h);
        BrokerBook book(clock);
        book.keepIn(file);
        book.open(account);
        const auto fills = history(book, 1110, "20240401", c.today);
        // One entry for each fill that bought 600000, as date, blank and price. Other fills are
        // passed over, so each played day has to hold exactly one such buy, at that day's best
        // ask.
        std::vector<std::string> bought;
        for (const Row& r : fills)
            if (r.at("140") == "600000" && r.at("130") == "0") bought.push_back(r.at("142") + " " + r.at("155"));
        std::vector<std::string> expected;
        for (const auto& [day, back] : c.played)
            expected.push_back(
                day + " " +
                twoDecimals(static_cast<double>(demomarket::DemoMarket::book(security, back).asks[0].price)));
        EXPECT_EQ(bought, expected);
        // No two days alike: the walk moves every day.
        std::vector<std::string> prices;
        prices.reserve(bought.size());
        // Cuts off the eight digits of the date and the blank, which leaves the price.
        for (const std::string& b : bought) prices.push_back(b.substr(9));
        // Sorted first because unique finds only neighbouring repeats; it returns the end
        // unchanged if no price occurs twice.
        std::sort(prices.begin(), prices.end());
        EXPECT_EQ(std::unique(prices.begin(), prices.end()), prices.end());
    }
}

// Played days skip the weekend, from a Monday back to the Friday before it.
TEST_F(BrokerHistoryTest, PlayedPastDaysAreWeekdaysOnly) {
    struct Case {
        const char* today;  // 20240415 is a Monday
        int days;
        std::vector<std::string> played;
    };
    // The last case crosses two weekends: seven weekdays back from Tuesday 20240416 run from
    // Monday 20240415 to Friday 20240405.
    const Case cases[] = {
        {"20240415", 1, {"20240412"}},
        {"20240416", 3, {"20240411", "20240412", "20240415"}},
        {"20240414", 2, {"20240411", "20240412"}},
        {"20240416", 7, {"20240405", "20240408", "20240409", "20240410", "20240411", "20240412", "20240415"}},
    };
    int n = 0;
    for (const Case& c : cases) {
        const platform::FixedSystemClock today(*platform::LocalDate::parseDate(c.today) + 8h);
        std::string error;
        const auto file = dir / ("weekdays" + std::to_string(n++)) / "trade-server.book";
        ASSERT_TRUE(tradeserver::BrokerPastDays::play(file, account, c.days, today, error)) << error;
        at(c.today, 9h);
        BrokerBook book(clock);
        book.keepIn(file);
        book.open(account);
        for (const std::int32_t function : {1104, 1118}) {
            // The range starts before the earliest day expected, 20240405, and runs up to today,
            // so a day played too many would show.
            auto days = column(history(book, function, "20240401", c.today), "142");
            days.erase(std::unique(days.begin(), days.end()), days.end());
            EXPECT_EQ(days, c.played) << c.today << " " << function;
        }
    }
}

}  // namespace
