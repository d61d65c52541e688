// The demo broker as a market: refusals an exchange would give, fills against the demo
// market's book, and books kept across a restart. Time comes from an injected clock.
#include "BrokerTestSupport.h"

#include "tradeserver/BrokerBook.h"
#include "tradeserver/BrokerSimulator.h"

#include "demomarket/DemoMarket.h"
#include "demomarket/IntradayPath.h"
#include "demomarket/MarketClock.h"
#include "foundation/LocalDate.h"
#include "testsupport/BlockedPath.h"
#include "testsupport/TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <map>

namespace {

using tradeserver::BrokerBook;
using tradeserver::test::Row;
using tradeserver::test::rowsOf;

class BrokerBookMarketTest : public ::testing::Test {
protected:
    std::unique_ptr<BrokerBook> makeBook(bool kept = false) {
        auto book = std::make_unique<BrokerBook>(clock);
        if (kept) book->keepIn(dir / "trade-server.book");
        book->open(account);
        return book;
    }
    static std::vector<Row> ask(BrokerBook& book, std::int32_t function, const BrokerBook::Fields& fields = {}) {
        const auto text = book.answer("10000001", function, fields);
        EXPECT_TRUE(text);
        return text ? rowsOf(*text) : std::vector<Row>{};
    }
    static std::vector<Row> place(BrokerBook& book, const std::string& code, int side, const std::string& price,
                                  const std::string& quantity) {
        return ask(
            book, 202,
            {{"F140", code}, {"F123", "A1"}, {"F130", std::to_string(side)}, {"F145", price}, {"F144", quantity}});
    }
    // A market-price order as the order page sends it: flag 67 or 68, a nominal price (a STAR
    // share's protection price), the kind in F166.
    static std::vector<Row> placeAtMarket(BrokerBook& book, const std::string& code, int side, const std::string& kind,
                                          const std::string& quantity, const std::string& price = "1.000") {
        return ask(book, 202,
                   {{"F140", code},
                    {"F123", "A1"},
                    {"F130", side == 0 ? "67" : "68"},
                    {"F145", price},
                    {"F144", quantity},
                    {"F166", kind}});
    }
    static std::string priceOf(float p) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%.2f", static_cast<double>(p));
        return buf;
    }
    static demomarket::DayBook bookOf(const std::string& code) {
        const demomarket::DemoMarket market;
        return demomarket::DemoMarket::book(*market.tradable(code));
    }
    static std::int64_t sellable(BrokerBook& book, const std::string& code) {
        for (const Row& r : ask(book, 1114))
            if (r.at("140") == code) return std::stoll(r.at("201"));
        return 0;
    }

    std::shared_ptr<platform::FixedSystemClock> clock = std::make_shared<platform::FixedSystemClock>(
        *platform::LocalDate::parseDate("20240412") + std::chrono::hours(10));
    tradeserver::BrokerAccount account = tradeserver::test::testAccount();
    platform::test::TempDir dir{"brokerbook"};
};

TEST_F(BrokerBookMarketTest, RefusesWhatAnExchangeRefuses) {
    const demomarket::DayBook b = bookOf("600000");
    const std::string up = priceOf(b.limitUp), down = priceOf(b.limitDown);
    const std::string aboveUp = priceOf(b.limitUp + 0.01f), belowDown = priceOf(b.limitDown - 0.01f);
    struct Case {
        const char* name;
        int side;
        std::string price;
        const char* quantity;
        const char* refusal;  // null: taken
    };
    for (const Case& c : {Case{"above the limit up", 0, aboveUp, "100", "委托价格超出涨跌停限制"},
                          {"below the limit down", 1, belowDown, "100", "委托价格超出涨跌停限制"},
                          {"at the limit up", 0, up, "100", nullptr},
                          {"at the limit down", 1, down, "100", nullptr},
                          {"odd lot buy", 0, priceOf(b.last), "150", "买入数量必须为100股的整数倍"},
                          {"more than the funds", 0, priceOf(b.last), "900000", "可用资金不足"},
                          {"selling more than is sellable", 1, priceOf(b.last), "5000", "可卖数量不足"},
                          {"unknown code", 0, "10.00", "100", "证券代码不存在"}}) {
        SCOPED_TRACE(c.name);
        auto book = makeBook();
        const auto rows =
            place(*book, c.name == std::string("unknown code") ? "600999" : "600000", c.side, c.price, c.quantity);
        ASSERT_EQ(rows.size(), 1u);
        if (c.refusal)
            EXPECT_EQ(rows[0].count("error") ? rows[0].at("error") : "", c.refusal);
        else
            EXPECT_FALSE(rows[0].count("error")) << rows[0].begin()->second;
    }
}

// An order goes to the exchange of its security under a holder account of that market:
// each kind of security of both exchanges, tried under each of the account's holders.
TEST_F(BrokerBookMarketTest, AnOrderUnderAHolderOfAnotherMarketIsRefused) {
    const std::vector<std::pair<std::string, std::int32_t>> holders = {
        {"0000000001", 0}, {"A000000001", 1}, {"2000000001", 2}, {"C000000001", 3}};
    for (const auto& [gddm, wttype] : holders)
        account.holders.push_back({gddm, "演示客户", wttype, "10000001", "", 0, ""});
    struct Case {
        const char* kind;
        const char* code;
        const char* holder;  // the one holder the exchange takes it under
    };
    const Case cases[] = {
        {"Shanghai share", "600000", "A000000001"},   {"Shenzhen share", "000001", "0000000001"},
        {"STAR share", "688001", "A000000001"},       {"ChiNext share", "300001", "0000000001"},
        {"Shanghai fund", "510050", "A000000001"},    {"Shenzhen fund", "159901", "0000000001"},
        {"Shanghai B share", "900901", "C000000001"}, {"Shenzhen B share", "200011", "2000000001"},
    };
    account.cash = 1e7;
    auto book = makeBook();
    for (const Case& c : cases) {
        const demomarket::DayBook b = bookOf(c.code);
        char price[32];
        std::snprintf(price, sizeof price, "%.3f", static_cast<double>(b.bids[4].price));
        for (const auto& [gddm, wttype] : holders) {
            SCOPED_TRACE(std::string(c.kind) + " " + c.code + " under " + gddm);
            const auto rows =
                ask(*book, 202, {{"F140", c.code}, {"F123", gddm}, {"F130", "0"}, {"F145", price}, {"F144", "100"}});
            ASSERT_EQ(rows.size(), 1u);
            EXPECT_EQ(rows[0].count("error") ? rows[0].at("error") : "",
                      gddm == c.holder ? "" : "股东代码与证券所属市场不符");
        }
    }
    const auto unknown = ask(
        *book, 202, {{"F140", "600000"}, {"F123", "A999999999"}, {"F130", "0"}, {"F145", "10.00"}, {"F144", "100"}});
    EXPECT_EQ(unknown[0].count("error") ? unknown[0].at("error") : "", "股东代码不存在");
    // Only the orders under the right holder are in the day's list.
    EXPECT_EQ(ask(*book, 1102).size(), std::size(cases));
}

TEST_F(BrokerBookMarketTest, AMarketableBuyFillsAtTheAskAndIsSellableOnlyTheNextDay) {
    auto book = makeBook();
    const demomarket::DayBook b = bookOf("600000");
    const auto placed = place(*book, "600000", 0, priceOf(b.asks[0].price), "500");
    ASSERT_FALSE(placed[0].count("error"));
    const auto fills = ask(*book, 1108);
    ASSERT_EQ(fills.size(), 1u);
    EXPECT_EQ(fills[0].at("146"), placed[0].at("146"));
    EXPECT_EQ(fills[0].at("155"), priceOf(b.asks[0].price));
    EXPECT_EQ(fills[0].at("152"), "500");
    EXPECT_EQ(fills[0].at("150"), "10:00:00");
    EXPECT_EQ(ask(*book, 1102)[0].at("147"), "已成");
    const auto funds = ask(*book, 104)[0];
    const double cost = static_cast<double>(b.asks[0].price) * 500;
    EXPECT_NEAR(std::stod(funds.at("300")), 100000 - cost, 0.01);
    EXPECT_EQ(funds.at("161"), "0.00");
    const auto held = ask(*book, 1114)[0];
    EXPECT_EQ(held.at("200"), "1500");
    EXPECT_EQ(held.at("201"), "1000");  // today's buy is not sellable today
    clock->set(clock->now() + std::chrono::hours(24));
    EXPECT_EQ(sellable(*book, "600000"), 1500);
    EXPECT_TRUE(ask(*book, 1108).empty());  // the new day has no fills yet
}

// A market-price buy names a nominal price ("1.000", as the order page sends it): at 11:45
// it fills at the asks the quote pages show for the morning's end, level by level, and what
// five levels do not cover is cancelled, nothing left frozen.
TEST_F(BrokerBookMarketTest, AMarketPriceBuyFillsAtTheAsksAndCancelsTheRest) {
    account.cash = 1e8;
    auto book = makeBook();
    book->followMarket(demomarket::MarketClock([] {
        return demomarket::MarketClock::Reading{20240412, demomarket::timeOfDay(11, 45)};
    }));
    const demomarket::DemoMarket market;
    const demomarket::DayBook b = demomarket::bookSoFar(*market.tradable("600000"), 120);
    const auto one = placeAtMarket(*book, "600000", 0, "4", "100");
    ASSERT_FALSE(one[0].count("error")) << one[0].at("error");
    auto fills = ask(*book, 1108);
    ASSERT_EQ(fills.size(), 1u);
    EXPECT_EQ(fills[0].at("155"), priceOf(b.asks[0].price));
    EXPECT_EQ(fills[0].at("152"), "100");
    EXPECT_EQ(ask(*book, 1102)[0].at("147"), "已成");

    std::int64_t depth = 0;
    double cost = 0;
    for (const auto& level : b.asks) {
        depth += std::int64_t{level.volume} * 100;
        cost += static_cast<double>(level.price) * level.volume * 100;
    }
    const double cashBefore = std::stod(ask(*book, 104)[0].at("300"));
    const auto placed = placeAtMarket(*book, "600000", 0, "4", std::to_string(depth + 300));
    ASSERT_FALSE(placed[0].count("error")) << placed[0].at("error");
    fills = ask(*book, 1108);
    ASSERT_EQ(fills.size(), 1 + b.asks.size());
    for (std::size_t i = 0; i < b.asks.size(); ++i) {
        EXPECT_EQ(fills[1 + i].at("146"), placed[0].at("146"));
        EXPECT_EQ(fills[1 + i].at("155"), priceOf(b.asks[i].price)) << "level " << i;
        EXPECT_EQ(fills[1 + i].at("152"), std::to_string(b.asks[i].volume * 100)) << "level " << i;
    }
    const Row order = ask(*book, 1102)[1];
    EXPECT_EQ(order.at("147"), "部撤");
    EXPECT_EQ(order.at("152"), std::to_string(depth));
    const Row funds = ask(*book, 104)[0];
    EXPECT_EQ(funds.at("161"), "0.00");
    EXPECT_NEAR(std::stod(funds.at("300")), cashBefore - cost, 0.01);
    // A later round takes nothing more: the rest is gone.
    clock->set(clock->now() + std::chrono::seconds(30));
    EXPECT_EQ(ask(*book, 1108).size(), 1 + b.asks.size());
}

// Each market-price kind as the order page sends it (flag 67 or 68, the kind in F166): what
// it fills against the book, and what becomes of the rest.
TEST_F(BrokerBookMarketTest, EachMarketPriceKindFillsAsItsKindSays) {
    struct Case {
        const char* name;
        const char* code;
        int side;
        const char* kind;
        std::size_t over;  // the quantity is the depth of this many levels of the other side
        std::int64_t extra;  // and this many shares more
        std::size_t levels;  // the levels it fills
        const char* status;
        int restAt;  // the rest stands as a limit order at: 1 the best ask, 2 the best bid, 3 the last fill; 0 none
        int protectedAt = -1;  // a STAR share's protection price: the ask of this level
        const char* refusal = nullptr;
    };
    const Case cases[] = {
        {"Shenzhen: the other side's best", "000001", 0, "1", 1, 200, 1, "部成", 1},
        {"Shenzhen: its own side's best", "000001", 0, "2", 0, 100, 0, "已报", 2},
        {"Shenzhen: fill and cancel", "000001", 0, "3", 5, 200, 5, "部撤", 0},
        {"Shenzhen: five levels and cancel", "000001", 0, "4", 5, 200, 5, "部撤", 0},
        {"Shenzhen: all or nothing, beyond the depth", "000001", 0, "5", 5, 100, 0, "已撤", 0},
        {"Shenzhen: all or nothing, within the depth", "000001", 0, "5", 5, 0, 5, "已成", 0},
        {"ChiNext: five levels and cancel", "300001", 0, "4", 5, 100, 5, "部撤", 0},
        {"Shanghai: five levels and cancel", "600000", 0, "4", 5, 200, 5, "部撤", 0},
        {"Shanghai: five levels, the rest at the last price", "600000", 0, "6", 5, 200, 5, "部成", 3},
        {"Shanghai: a sell over five levels", "600000", 1, "4", 0, 300, 1, "已成", 0},
        {"Shanghai takes no fill and cancel", "600000", 0, "3", 0, 100, 0, "", 0, -1, "该市场不支持此报价方式"},
        {"an unknown kind", "000001", 0, "9", 0, 100, 0, "", 0, -1, "该市场不支持此报价方式"},
        {"STAR: the other side's best", "688001", 0, "1", 1, 200, 1, "部成", 1, 4},
        {"STAR: five levels within the protection price", "688001", 0, "4", 5, 200, 3, "部撤", 0, 2},
        {"STAR: five levels, the rest at the last price", "688001", 0, "6", 5, 200, 3, "部成", 3, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        account.cash = 1e8;
        auto book = makeBook();
        const demomarket::DayBook b = bookOf(c.code);
        const auto& levels = c.side == 0 ? b.asks : b.bids;
        std::int64_t quantity = c.extra;
        for (std::size_t i = 0; i < c.over; ++i) quantity += std::int64_t{levels[i].volume} * 100;
        const std::string protection =
            c.protectedAt >= 0 ? priceOf(b.asks[static_cast<std::size_t>(c.protectedAt)].price) : "1.000";
        const auto placed = placeAtMarket(*book, c.code, c.side, c.kind, std::to_string(quantity), protection);
        ASSERT_EQ(placed.size(), 1u);
        if (c.refusal) {
            EXPECT_EQ(placed[0].count("error") ? placed[0].at("error") : "", c.refusal);
            EXPECT_TRUE(ask(*book, 1102).empty());
            continue;
        }
        ASSERT_FALSE(placed[0].count("error")) << placed[0].at("error");
        const auto fills = ask(*book, 1108);
        ASSERT_EQ(fills.size(), c.levels);
        std::int64_t filled = 0;
        for (std::size_t i = 0; i < c.levels; ++i) {
            const std::int64_t take = std::min<std::int64_t>(quantity - filled, std::int64_t{levels[i].volume} * 100);
            EXPECT_EQ(fills[i].at("155"), priceOf(levels[i].price)) << "level " << i;
            EXPECT_EQ(fills[i].at("152"), std::to_string(take)) << "level " << i;
            filled += take;
        }
        const Row order = ask(*book, 1102)[0];
        EXPECT_EQ(order.at("147"), c.status);
        EXPECT_EQ(order.at("152"), std::to_string(filled));
        // What is left open is a limit order at its price, and a buy's is frozen at that price.
        double restPrice = 0;
        if (c.restAt == 1) restPrice = static_cast<double>(b.asks[0].price);
        if (c.restAt == 2) restPrice = static_cast<double>(b.bids[0].price);
        if (c.restAt == 3) restPrice = static_cast<double>(levels[c.levels - 1].price);
        // One closed at once has no price left: its list names its kind, or the protection
        // price a STAR share's was sent with.
        if (c.restAt != 0)
            EXPECT_EQ(order.at("145"), priceOf(static_cast<float>(restPrice)));
        else
            EXPECT_EQ(order.at("145"), c.protectedAt >= 0 ? protection : "市价");
        EXPECT_EQ(ask(*book, 1100).size(), c.restAt != 0 ? 1u : 0u);
        const double frozen = c.side == 0 ? restPrice * static_cast<double>(quantity - filled) : 0;
        EXPECT_NEAR(std::stod(ask(*book, 104)[0].at("161")), frozen, 0.01);
    }
}

// The most a market-price buy may take is its funds at the limit up, in lots, as a broker
// reckons it; a STAR share's at its protection price. A market-price sell's is what is
// sellable.
TEST_F(BrokerBookMarketTest, TheMostAMarketPriceOrderMayTakeIsInShares) {
    const auto lots = [](double funds, float price) {
        return std::to_string(static_cast<std::int64_t>(funds / static_cast<double>(price)) / 100 * 100);
    };
    struct Case {
        const char* name;
        const char* code;
        const char* flag;
        const char* kind;
        std::string price;
        std::string most;
    };
    const demomarket::DayBook sh = bookOf("600000"), sz = bookOf("000001"), star = bookOf("688001");
    const Case cases[] = {
        {"Shanghai, five levels", "600000", "67", "4", "1.000", lots(100000, sh.limitUp)},
        {"Shanghai, then a limit", "600000", "67", "6", "1.000", lots(100000, sh.limitUp)},
        {"Shenzhen, all or nothing", "000001", "67", "5", "1.000", lots(100000, sz.limitUp)},
        {"STAR, at the protection price", "688001", "67", "4", priceOf(star.asks[2].price),
         lots(100000, star.asks[2].price)},
        {"a limit buy", "600000", "0", "0", priceOf(sh.last), lots(100000, sh.last)},
        {"a market-price sell", "600000", "68", "4", "1.000", "1000"},
    };
    auto book = makeBook();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto rows = ask(
            *book, 110,
            {{"F140", c.code}, {"F130", c.flag}, {"F123", "A1"}, {"F949", c.price}, {"F166", c.kind}, {"F110", "0"}});
        ASSERT_EQ(rows.size(), 1u);
        ASSERT_FALSE(rows[0].count("error")) << rows[0].at("error");
        EXPECT_EQ(rows[0].at("201"), c.most);
    }
}

// With the market's clock the book stands where the quote pages show it at the moment: at
// 09:35 at the price of the day's fifth minute, not at its close.
TEST_F(BrokerBookMarketTest, ABuyFillsAtTheAskOfTheMarketsMoment) {
    int seconds = demomarket::timeOfDay(9, 35);
    auto book = makeBook();
    book->followMarket(demomarket::MarketClock([&] { return demomarket::MarketClock::Reading{20240412, seconds}; }));
    const demomarket::DemoMarket market;
    const demomarket::DayBook now = demomarket::bookSoFar(*market.tradable("600000"), 5);
    ASSERT_NE(now.asks[0].price, bookOf("600000").asks[0].price);
    const auto placed = place(*book, "600000", 0, priceOf(now.asks[0].price), "100");
    ASSERT_FALSE(placed[0].count("error"));
    const auto fills = ask(*book, 1108);
    ASSERT_EQ(fills.size(), 1u);
    EXPECT_EQ(fills[0].at("155"), priceOf(now.asks[0].price));
    // Before the open it stands at the close before.
    seconds = demomarket::timeOfDay(9, 0);
    const demomarket::DayBook early = demomarket::bookSoFar(*market.tradable("600000"), 0);
    ASSERT_NE(early.asks[0].price, bookOf("600000").asks[0].price);
    ASSERT_NE(early.asks[0].price, now.asks[0].price);
    place(*book, "600000", 0, priceOf(early.asks[0].price), "100");
    const auto later = ask(*book, 1108);
    ASSERT_EQ(later.size(), 2u);
    EXPECT_EQ(later[1].at("155"), priceOf(early.asks[0].price));
}

TEST_F(BrokerBookMarketTest, AnOrderBeyondTheDepthFillsOverLaterRoundsAndACancelFreesTheRest) {
    account.cash = 1e9;
    auto book = makeBook();
    const demomarket::DayBook b = bookOf("600000");
    std::int64_t depth = 0;
    for (const auto& level : b.asks) depth += std::int64_t{level.volume} * 100;
    const std::int64_t quantity = depth * 2 + 100 * 3;
    const auto placed = place(*book, "600000", 0, priceOf(b.limitUp), std::to_string(quantity));
    ASSERT_FALSE(placed[0].count("error"));
    auto order = ask(*book, 1102)[0];
    EXPECT_EQ(order.at("152"), std::to_string(depth));
    EXPECT_EQ(order.at("147"), "部成");
    // The same round takes nothing more; the next one the book's depth again.
    clock->set(clock->now() + std::chrono::seconds(1));
    EXPECT_EQ(ask(*book, 1102)[0].at("152"), std::to_string(depth));
    clock->set(clock->now() + std::chrono::seconds(3));
    EXPECT_EQ(ask(*book, 1102)[0].at("152"), std::to_string(depth * 2));
    const double before = std::stod(ask(*book, 104)[0].at("161"));
    EXPECT_NEAR(before, static_cast<double>(b.limitUp) * 300, 0.01);
    // The cancel and the day's list say how much it took off: what was not filled.
    const auto cancelled = ask(*book, 200, {{"F146", placed[0].at("146")}});
    ASSERT_EQ(cancelled.size(), 1u);
    EXPECT_EQ(cancelled[0].at("154"), "300");
    EXPECT_EQ(ask(*book, 1102)[0].at("147"), "部撤");
    EXPECT_EQ(ask(*book, 1102)[0].at("154"), "300");
    EXPECT_EQ(ask(*book, 104)[0].at("161"), "0.00");
}

// A holding whose value equals its cost to the cent shows a profit of nothing, "0.00", in the
// holdings and in the funds, whichever side of the cent its cost lies.
TEST_F(BrokerBookMarketTest, AProfitOfNothingReadsZero) {
    const double last = bookOf("600000").last;
    for (const double off : {0.0, 1e-9, -1e-9, 0.004 / 1000}) {
        SCOPED_TRACE(off);
        account.positions = {{"600000", "A1", 1000, last + off}};
        auto book = makeBook();
        EXPECT_EQ(ask(*book, 1114)[0].at("204"), "0.00");
        EXPECT_EQ(ask(*book, 104)[0].at("204"), "0.00");
    }
}

TEST_F(BrokerBookMarketTest, AnOrderOutOfTheBooksReachStaysOpenAndASellFreezesItsShares) {
    auto book = makeBook();
    const demomarket::DayBook b = bookOf("600000");
    const auto placed = place(*book, "600000", 1, priceOf(b.asks[4].price), "400");
    ASSERT_FALSE(placed[0].count("error"));
    clock->set(clock->now() + std::chrono::seconds(30));
    EXPECT_EQ(ask(*book, 1100)[0].at("147"), "已报");
    EXPECT_TRUE(ask(*book, 1108).empty());
    EXPECT_EQ(sellable(*book, "600000"), 600);
    // A sell at the bid fills and pays.
    place(*book, "600000", 1, priceOf(b.bids[0].price), "600");
    EXPECT_EQ(ask(*book, 1114)[0].at("200"), "400");
    EXPECT_NEAR(std::stod(ask(*book, 104)[0].at("300")), 100000 + static_cast<double>(b.bids[0].price) * 600, 0.01);
}

// An order may leave its holder code empty: a sell then takes the shares from the holding of
// any holder code, and the shares sold are gone from it.
TEST_F(BrokerBookMarketTest, ASellWithoutAHolderCodeTakesTheSharesFromTheHolding) {
    auto book = makeBook();
    const demomarket::DayBook b = bookOf("600000");
    const auto sold =
        ask(*book, 202,
            {{"F140", "600000"}, {"F123", ""}, {"F130", "1"}, {"F145", priceOf(b.bids[0].price)}, {"F144", "400"}});
    ASSERT_FALSE(sold[0].count("error")) << sold[0].begin()->second;
    EXPECT_EQ(ask(*book, 1102)[0].at("147"), "已成");
    EXPECT_EQ(ask(*book, 1114)[0].at("200"), "600");
    EXPECT_EQ(sellable(*book, "600000"), 600);
    EXPECT_NEAR(std::stod(ask(*book, 104)[0].at("300")), 100000 + static_cast<double>(b.bids[0].price) * 400, 0.01);
}

// A holder code is the caller's text: one that would break the book file's lines apart is
// refused, so that the books still read after a restart.
TEST_F(BrokerBookMarketTest, AHolderCodeThatWouldBreakTheBookFileIsRefused) {
    const demomarket::DayBook b = bookOf("600000");
    for (const std::string& gddm :
         {std::string("A1|9"), std::string("A1\n"), std::string("A1\r"), std::string(65, 'A')}) {
        SCOPED_TRACE(gddm);
        std::filesystem::remove(dir / "trade-server.book");
        {
            auto book = makeBook(true);
            const auto rows = ask(*book, 202,
                                  {{"F140", "600000"},
                                   {"F123", gddm},
                                   {"F130", "0"},
                                   {"F145", priceOf(b.bids[4].price)},
                                   {"F144", "100"}});
            ASSERT_EQ(rows.size(), 1u);
            EXPECT_EQ(rows[0].count("error") ? rows[0].at("error") : "", "股东代码无效");
            place(*book, "600000", 0, priceOf(b.bids[4].price), "100");
        }
        auto again = makeBook(true);
        EXPECT_FALSE(std::filesystem::exists(dir / "trade-server.book.bad"));
        EXPECT_EQ(ask(*again, 1100).size(), 1u);
    }
}

// The function number decides which password a change is for, whatever the request's
// fields name: only the trade password's change is the next log-in's password.
TEST_F(BrokerBookMarketTest, OnlyATradePasswordChangeChangesTheLogInPassword) {
    auto book = makeBook();
    EXPECT_EQ(ask(*book, 108, {{"F136", "246802"}})[0].at("149"), "资金密码已修改");
    ASSERT_NE(book->passwordOf("10000001"), nullptr);
    EXPECT_EQ(*book->passwordOf("10000001"), "135790");
    EXPECT_EQ(ask(*book, 106, {{"F136", "246802"}})[0].at("149"), "交易密码已修改");
    EXPECT_EQ(*book->passwordOf("10000001"), "246802");
}

TEST_F(BrokerBookMarketTest, TheBooksOutliveARestartInAPrivateFile) {
    const demomarket::DayBook b = bookOf("600000");
    std::string funds, orders, fills;
    {
        auto book = makeBook(true);
        place(*book, "600000", 0, priceOf(b.asks[0].price), "200");
        place(*book, "600000", 0, priceOf(b.bids[4].price), "100");
        ask(*book, 900, {{"F1101", "0102"}, {"F1107", "1000"}, {"F1108", "0"}});
        funds = *book->answer("10000001", 104, {});
        orders = *book->answer("10000001", 1102, {});
        fills = *book->answer("10000001", 1108, {});
    }
    struct stat st {};
    ASSERT_EQ(::stat(dir.path().string().append("/trade-server.book").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    auto again = makeBook(true);
    EXPECT_EQ(*again->answer("10000001", 104, {}), funds);
    EXPECT_EQ(*again->answer("10000001", 1102, {}), orders);
    EXPECT_EQ(*again->answer("10000001", 1108, {}), fills);
    // Order numbers go on from where they were.
    const auto next = place(*again, "600000", 0, priceOf(b.bids[4].price), "100");
    EXPECT_EQ(next[0].at("146"), "3");
}

// Each bank transfer gets a 流水号 (its place among the account's transfers) and the broker's
// time, in its answer and its record, kept across a restart; a transfer kept before that is
// numbered by its place. A broker that numbers none answers and lists them without one.
TEST_F(BrokerBookMarketTest, TransfersAreNumberedAndTimedUnlessTheBrokerNumbersNone) {
    const BrokerBook::Fields in = {{"F1101", "0102"}, {"F1107", "1000"}, {"F1108", "0"}};
    {
        std::ofstream(dir / "trade-server.book") << "etrade loopback trade book 1\nnext|1|1\n"
                                                    "account|10000001|20240102|100000|0\nbank|0102|50000\n"
                                                    "transfer|0102|0|500\n";
        auto book = makeBook(true);
        const auto answer = ask(*book, 900, in);
        ASSERT_EQ(answer.size(), 1u);
        EXPECT_EQ(answer[0].at("149"), "转账已提交");
        EXPECT_EQ(answer[0].at("1106"), "2");
    }
    auto again = makeBook(true);
    EXPECT_FALSE(std::filesystem::exists(dir / "trade-server.book.bad"));
    const auto records = ask(*again, 902);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].at("1106"), "1");
    EXPECT_EQ(records[0].at("150"), "");
    EXPECT_EQ(records[1].at("1106"), "2");
    EXPECT_EQ(records[1].at("1107"), "1000.00");
    EXPECT_EQ(records[1].at("150").size(), 8u);

    again->numberTransfers(false);
    const auto answer = ask(*again, 900, in);
    ASSERT_EQ(answer.size(), 1u);
    EXPECT_EQ(answer[0].count("1106"), 0u);
    const auto unnumbered = ask(*again, 902);
    ASSERT_EQ(unnumbered.size(), 3u);
    for (const Row& row : unnumbered) EXPECT_EQ(row.count("1106"), 0u);
    EXPECT_EQ(unnumbered[2].at("150"), records[1].at("150"));
}

// An order, a cancel or a transfer is confirmed only once the books are written: with the
// folder unwritable (as on a full disk) each is refused with the reason and changes nothing,
// so a restart shows exactly what was confirmed.
TEST_F(BrokerBookMarketTest, WhatCannotBeWrittenToTheBooksIsRefusedWithTheReason) {
    const demomarket::DayBook b = bookOf("600000");
    const auto folder = dir / "books";
    const auto file = folder / "trade-server.book";
    auto keptIn = [&] {
        auto book = std::make_unique<BrokerBook>(clock);
        book->keepIn(file);
        book->open(account);
        return book;
    };
    auto book = keptIn();
    const auto open = place(*book, "600000", 0, priceOf(b.bids[4].price), "100");  // stays open
    ASSERT_EQ(open[0].at("146"), "1");
    const std::string funds = *book->answer("10000001", 104, {});
    const std::string orders = *book->answer("10000001", 1102, {});
    struct Case {
        const char* name;
        std::int32_t function;
        BrokerBook::Fields fields;
    };
    const Case cases[] = {
        {"an order",
         202,
         {{"F140", "600000"}, {"F123", "A1"}, {"F130", "0"}, {"F145", priceOf(b.asks[0].price)}, {"F144", "200"}}},
        {"a cancel", 200, {{"F146", "1"}}},
        {"a transfer", 900, {{"F1101", "0102"}, {"F1107", "1000"}, {"F1108", "0"}}},
    };
    {
        const auto blocked = platform::test::BlockedPath::unwritableFolder(folder);
        SCOPED_TRACE(blocked.description());
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            const auto rows = ask(*book, c.function, c.fields);
            ASSERT_EQ(rows.size(), 1u);
            ASSERT_EQ(rows[0].count("error"), 1u);
            EXPECT_EQ(rows[0].at("error").rfind("交易服务器无法记录此笔业务,未受理:", 0), 0u) << rows[0].at("error");
            EXPECT_GT(rows[0].at("error").size(), std::string("交易服务器无法记录此笔业务,未受理:").size());
            EXPECT_EQ(*book->answer("10000001", 104, {}), funds);
            EXPECT_EQ(*book->answer("10000001", 1102, {}), orders);
        }
    }
    auto again = keptIn();
    EXPECT_EQ(*again->answer("10000001", 104, {}), funds);
    EXPECT_EQ(*again->answer("10000001", 1102, {}), orders);
    // Taken once it can be written, under the next number: a refused order took none.
    const auto next = ask(*book, 202, cases[0].fields);
    EXPECT_EQ(next[0].at("146"), "2");
    EXPECT_EQ(keptIn()->answer("10000001", 1102, {}), book->answer("10000001", 1102, {}));
}

TEST_F(BrokerBookMarketTest, AnUnreadableBookStartsFreshAndIsKeptAside) {
    const std::string good = "etrade loopback trade book 1\nnext|1|1\naccount|10000001|20240412|5|0\n";
    for (const std::string& text :
         {std::string("garbage"), std::string("etrade loopback trade book 1\naccount|10000001|20240412|5|0"),
          good + "position|600000|A1|-5|1|0\n", good + "position|600000|A1|100|1|200\n",
          good + "order|1|600000|A1|2|10|100|0|1|10:00:00|-1\n", good + "fill|1|1|600000|A1|0|nan|100|10:00:00\n",
          good + "transfer|0102|0\n", std::string("etrade loopback trade book 1\nposition|600000|A1|100|1|0\n"),
          good + "account|10000001|20240412|5|0\n", good + "order|1|600000|A1|0|10|100|0|1|25:00:00|-1\n",
          good + "pastorder|2024x412|1|600000|A1|0|10|100|0|0|10:00:00|-1\n",
          good + "pastfill|20240411|1|1|600000|A1|0|10|100\n", good + "flow|20240411|10:00:00|4|0102|0|0|5|5\n",
          good + "flow|20240411|10:00:00|2|0102|0|0|-5|5\n"}) {
        SCOPED_TRACE(text);
        std::filesystem::remove(dir / "trade-server.book.bad");
        std::ofstream(dir / "trade-server.book") << text;
        auto book = makeBook(true);
        EXPECT_EQ(ask(*book, 104)[0].at("300"), "100000.00");
        std::ifstream aside(dir / "trade-server.book.bad");
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(aside), {}), text);
    }
}

}  // namespace
