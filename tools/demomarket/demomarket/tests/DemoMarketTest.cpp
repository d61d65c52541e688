// The demo market's table and book: what both loopback servers rely on.
#include "demomarket/DemoMarket.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

namespace {

using demomarket::DemoMarket;

// A code alone picks the security here, without its exchange, and two exchanges may use the same
// code. 000016 is such a case: on setcode 1 it is an index (AnIndexFollowsItsConstituents finds it
// there), so tradable must pass that one over and return the security of setcode 0.
TEST(DemoMarket, TradingCodesFindTheirExchangeAndNeverAnIndex) {
    const DemoMarket market;
    struct Case {
        const char* code;
        int setcode;  // -1: not tradable
    };
    for (const Case& c : {Case{"600000", 1},
                          {"510050", 1},
                          {"688001", 1},
                          {"900901", 1},
                          {"000001", 0},
                          {"300001", 0},
                          {"000016", 0},
                          {"999999", -1},
                          {"399001", -1},
                          {"123456", -1},
                          {"", -1}}) {
        SCOPED_TRACE(c.code);
        const demomarket::Security* s = market.tradable(c.code);
        if (c.setcode < 0) {
            EXPECT_EQ(s, nullptr);
            // A code that is not tradable yields no security, so the checks below have nothing to
            // look at.
            continue;
        }
        // ASSERT rather than EXPECT, because the next lines read through the pointer. A failure
        // leaves the whole test, so the cases after it do not run.
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->setcode, c.setcode);
        EXPECT_FALSE(s->isIndex());
    }
}

TEST(DemoMarket, EveryBookLiesWithinItsLimitsAndIsOrderedAroundTheLastPrice) {
    const DemoMarket market;
    for (int setcode : {0, 1})
        for (const demomarket::Security& s : market.securities(setcode)) {
            // An index has no orders of its own to check; its prices are tested through history
            // instead.
            if (s.isIndex()) continue;
            SCOPED_TRACE(s.code);
            const demomarket::DayBook b = DemoMarket::book(s);
            EXPECT_GT(b.limitUp, b.prevClose);
            EXPECT_LT(b.limitDown, b.prevClose);
            EXPECT_LE(b.last, b.limitUp);
            EXPECT_GE(b.last, b.limitDown);
            // The last price is the best bid itself, not a price between the two sides, so the
            // best ask must lie strictly above it.
            EXPECT_FLOAT_EQ(b.bids[0].price, b.last);
            EXPECT_GT(b.asks[0].price, b.bids[0].price);
            // Starts at 1 because each level is compared with the one nearer to the last price:
            // bids fall and asks rise with i. The asks are indexed by the depth of the bids, so
            // both sides must be equally deep.
            for (std::size_t i = 1; i < b.bids.size(); ++i) {
                EXPECT_LT(b.bids[i].price, b.bids[i - 1].price);
                EXPECT_GT(b.asks[i].price, b.asks[i - 1].price);
                EXPECT_GT(b.bids[i].volume, 0);
                EXPECT_GT(b.asks[i].volume, 0);
            }
        }
}

// The two markets are built separately, so a and b point into different instances and are compared
// by value. Equal figures mean that nothing in them hangs on the instance, which lets two servers
// with a market each show the same prices.
TEST(DemoMarket, TheSameCodeHasTheSameNameAndBookInEveryInstance) {
    const DemoMarket one;
    const DemoMarket two;
    const demomarket::Security* a = one.tradable("600000");
    const demomarket::Security* b = two.tradable("600000");
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->name, b->name);
    // Exact equality on a float is intended: the same arithmetic on the same input must give the
    // same bits. Level 2 also takes in the steps away from the last price, not just the price
    // itself.
    EXPECT_EQ(DemoMarket::book(*a).asks[2].price, DemoMarket::book(*b).asks[2].price);
    EXPECT_EQ(DemoMarket::book(*a).asks[2].volume, DemoMarket::book(*b).asks[2].volume);
}

// An earlier day's book stands on that day's prices of the walk, counted back in trading
// days from the trade date, whose book is the one of day 0.
TEST(DemoMarket, AnEarlierDaysBookStandsOnThatDaysPrices) {
    const DemoMarket market;
    for (const char* code : {"600000", "159901", "900901"}) {
        SCOPED_TRACE(code);
        // Dereferenced at once, so each code in the list has to be a tradable one.
        const demomarket::Security& s = *market.tradable(code);
        const std::vector<demomarket::DayPrices> walk = DemoMarket::walk(s);
        EXPECT_EQ(DemoMarket::book(s, 0).asks[0].price, DemoMarket::book(s).asks[0].price);
        // The last value is the largest step back the walk allows; it lands on element 0.
        for (const int back : {1, 2, 5, DemoMarket::kHistoryDays - 1}) {
            SCOPED_TRACE(back);
            // The walk runs from the oldest day to the trade date, which sits at kHistoryDays - 1.
            // Going back 1 therefore gives the element before the last one.
            const demomarket::DayPrices& day = walk[static_cast<std::size_t>(DemoMarket::kHistoryDays - 1 - back)];
            const demomarket::DayBook b = DemoMarket::book(s, back);
            EXPECT_FLOAT_EQ(b.prevClose, day.prevClose);
            EXPECT_FLOAT_EQ(b.last, DemoMarket::lastPrice(s, day));
            EXPECT_FLOAT_EQ(b.bids[0].price, b.last);
        }
        // Two neighbouring days must start from different prices; otherwise the checks above could
        // pass on a walk that stands still.
        EXPECT_NE(DemoMarket::book(s, 1).prevClose, DemoMarket::book(s, 2).prevClose);
    }
}

// An index stands where its constituents stand: at a level near its base while their prices
// stay near theirs, up on a day they gain and down on a day they lose.
TEST(DemoMarket, AnIndexFollowsItsConstituents) {
    const DemoMarket market;
    struct Case {
        int setcode;
        const char* code;
        std::size_t members;
    };
    // The counts fit together: the 221 of 999998 and the 10 of 999997 make the 231 of 999999, as
    // 210 and 10 make the 220 of 399001. A security added to the market's table can change several
    // of these rows at once.
    for (const Case& c : {Case{1, "999999", 231},
                          {1, "999998", 221},
                          {1, "999997", 10},
                          {1, "000300", 300},
                          {1, "000016", 50},
                          {1, "000010", 180},
                          {0, "399001", 220},
                          {0, "399002", 210},
                          {0, "399003", 10},
                          {0, "399004", 100},
                          {0, "399005", 50},
                          {0, "399006", 60},
                          {0, "399300", 300}}) {
        SCOPED_TRACE(c.code);
        const demomarket::Security* index = market.find(c.setcode, c.code);
        ASSERT_NE(index, nullptr);
        const std::vector<const demomarket::Security*> members = market.constituents(*index);
        EXPECT_EQ(members.size(), c.members);
        // Walked once per member before the day loop, since each day needs the prices of all
        // members. walks[i] belongs to members[i].
        std::vector<std::vector<demomarket::DayPrices>> walks;
        walks.reserve(members.size());
        for (const demomarket::Security* m : members) walks.push_back(DemoMarket::walk(*m));
        const std::vector<demomarket::DayPrices> levels = market.history(*index);
        // The day loop uses one d for the levels and for the members' walks, so the lengths have
        // to agree before it starts.
        ASSERT_EQ(levels.size(), static_cast<std::size_t>(DemoMarket::kHistoryDays));
        int agreeing = 0, moving = 0;
        for (std::size_t d = 0; d < levels.size(); ++d) {
            // A wide band around the base: a base of 1000 would allow closes between 500 and 2000.
            EXPECT_GT(levels[d].close, index->baseClose * 0.5f);
            EXPECT_LT(levels[d].close, index->baseClose * 2.0f);
            if (d > 0) {
                EXPECT_EQ(levels[d].prevClose, levels[d - 1].close);
            }
            double change = 0;  // of the constituents' value
            // Each price change is weighted by the member's shares. With 100 shares up 0.50 and
            // 200 shares down 0.10 the sum is 50 - 20 = 30, so the index must rise although the
            // larger holding fell.
            for (std::size_t i = 0; i < members.size(); ++i)
                change += members[i]->totalShares * (walks[i][d].close - walks[i][d].prevClose);
            const double level = levels[d].close - levels[d].prevClose;
            // Rounding can decide the sign of so small a move, so such a day counts neither for
            // nor against the index.
            if (std::abs(level) < 0.02) continue;
            ++moving;
            if ((level > 0) == (change > 0)) ++agreeing;
        }
        // Keeps the next check from passing on nothing: with few moving days, agreeing and moving
        // could both be near zero and still be equal.
        EXPECT_GT(moving, DemoMarket::kHistoryDays / 2);
        EXPECT_EQ(agreeing, moving);
    }
    // The market's own securities are not indexes and follow none.
    EXPECT_TRUE(market.constituents(*market.tradable("600000")).empty());
    EXPECT_TRUE(market.turnoverMembers(*market.tradable("600000")).empty());
    EXPECT_TRUE(market.unlistedTurnover(*market.tradable("600000")).empty());
}

// A trader tells securities apart by name: no two share one, but an index listed on both
// exchanges, which is one index under two codes (the same constituents and walk).
TEST(DemoMarket, EverySecurityHasANameOfItsOwn) {
    const DemoMarket market;
    // The pointers lead into the market's own lists, so the market must outlive the map.
    std::map<std::string, const demomarket::Security*> byName;
    int twins = 0;
    for (int setcode : {0, 1})
        for (const demomarket::Security& s : market.securities(setcode)) {
            SCOPED_TRACE(s.code);
            // For a name already present emplace changes nothing and returns the earlier entry, so
            // it->second is the first security that had this name.
            const auto [it, fresh] = byName.emplace(s.name, &s);
            if (fresh) continue;
            const demomarket::Security& other = *it->second;
            ASSERT_TRUE(s.isIndex() && other.isIndex()) << s.name << " is also " << other.code;
            EXPECT_NE(s.setcode, other.setcode);
            // Compares vectors of pointers: both indexes must list the very same securities in the
            // same order, not just equal ones.
            EXPECT_EQ(market.constituents(s), market.constituents(other));
            const std::vector<demomarket::DayPrices> a = market.history(s), b = market.history(other);
            ASSERT_EQ(a.size(), b.size());
            for (std::size_t d = 0; d < a.size(); ++d) {
                EXPECT_EQ(a[d].open, b[d].open);
                EXPECT_EQ(a[d].close, b[d].close);
            }
            EXPECT_EQ(s.seed, other.seed) << "one index, one set of figures";
            ++twins;
        }
    // Counted so that the test also fails when the shared name disappears and the branch above is
    // never reached.
    EXPECT_EQ(twins, 1);  // 沪深300
    // Kinds read from the name: a B share's ends in Ｂ, a fund's begins with 基金.
    for (const char* code : {"200011", "900901"})
        EXPECT_EQ(market.tradable(code)->name.rfind("Ｂ"), market.tradable(code)->name.size() - 3) << code;
    // rfind with position 0 can match only at the start of the name, which makes it a prefix test.
    for (const char* code : {"159901", "510050"}) EXPECT_EQ(market.tradable(code)->name.rfind("基金", 0), 0u) << code;
}

}  // namespace
