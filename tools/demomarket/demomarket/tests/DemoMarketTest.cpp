// The demo market's table and book: what both loopback servers rely on.
#include "demomarket/DemoMarket.h"

#include <gtest/gtest.h>

namespace {

using demomarket::DemoMarket;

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
            continue;
        }
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->setcode, c.setcode);
        EXPECT_FALSE(s->isIndex());
    }
}

TEST(DemoMarket, EveryBookLiesWithinItsLimitsAndIsOrderedAroundTheLastPrice) {
    const DemoMarket market;
    for (int setcode : {0, 1})
        for (const demomarket::Security& s : market.securities(setcode)) {
            if (s.isIndex()) continue;
            SCOPED_TRACE(s.code);
            const demomarket::DayBook b = DemoMarket::book(s);
            EXPECT_GT(b.limitUp, b.prevClose);
            EXPECT_LT(b.limitDown, b.prevClose);
            EXPECT_LE(b.last, b.limitUp);
            EXPECT_GE(b.last, b.limitDown);
            EXPECT_FLOAT_EQ(b.bids[0].price, b.last);
            EXPECT_GT(b.asks[0].price, b.bids[0].price);
            for (std::size_t i = 1; i < b.bids.size(); ++i) {
                EXPECT_LT(b.bids[i].price, b.bids[i - 1].price);
                EXPECT_GT(b.asks[i].price, b.asks[i - 1].price);
                EXPECT_GT(b.bids[i].volume, 0);
                EXPECT_GT(b.asks[i].volume, 0);
            }
        }
}

TEST(DemoMarket, TheSameCodeHasTheSameNameAndBookInEveryInstance) {
    const DemoMarket one;
    const DemoMarket two;
    const demomarket::Security* a = one.tradable("600000");
    const demomarket::Security* b = two.tradable("600000");
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->name, b->name);
    EXPECT_EQ(DemoMarket::book(*a).asks[2].price, DemoMarket::book(*b).asks[2].price);
    EXPECT_EQ(DemoMarket::book(*a).asks[2].volume, DemoMarket::book(*b).asks[2].volume);
}

}  // namespace
