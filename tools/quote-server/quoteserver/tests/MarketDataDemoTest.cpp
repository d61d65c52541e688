// What the demo market fills in for the pages that show it: an index's breadth and
// turnover, and company data whose pages differ in kind.
#include "quoteserver/MarketData.h"

#include <gtest/gtest.h>

#include <set>

namespace {

using namespace quoteserver;

TEST(MarketDataDemo, AnIndexCarriesItsExchangesBreadthAndFundAndBondTurnover) {
    const MarketData market(20240412);
    for (auto [setcode, code] : {std::pair{1, "999999"}, {0, "399001"}}) {
        SCOPED_TRACE(code);
        const Security* index = market.find(setcode, code);
        ASSERT_NE(index, nullptr);
        const SnapshotValues v = market.snapshot(*index);
        std::int32_t listed = 0;
        for (const Security& s : market.securities(setcode))
            if (!s.isIndex()) ++listed;
        EXPECT_GT(v.buyV[0], 0);
        EXPECT_GT(v.sellV[0], 0);
        EXPECT_LT(v.buyV[0] + v.sellV[0], listed);  // some are unchanged
        EXPECT_GT(v.buyP[0], 0);
        EXPECT_GT(v.buyP[2], 0);
        EXPECT_LT(v.buyP[0] + v.buyP[2], v.amount);
        // More advance than decline on a day the index rises, and the other way round.
        EXPECT_EQ(v.buyV[0] > v.sellV[0], v.nowP > v.closeP);
    }
    // A share's book is untouched by this.
    const SnapshotValues share = market.snapshot(*market.find(1, "600000"));
    EXPECT_GT(share.buyP[0], 0);
    EXPECT_NE(share.buyP[0], share.buyP[2]);
}

TEST(MarketDataDemo, EachCompanyDataPageHasATextOfItsOwnKind) {
    const MarketData market(20240412);
    const Security& s = *market.find(1, "600000");
    const std::vector<F10TitleValues> titles = market.f10Titles(s);
    const std::string file = market.f10File(s);
    ASSERT_EQ(titles.size(), 6u);
    const char* const marks[] = {"最新价", "主营业务", "营业收入", "股东名称", "限售流通股", "分红方案"};
    std::set<std::string> bodies;
    std::int32_t next = 0;
    for (std::size_t i = 0; i < titles.size(); ++i) {
        SCOPED_TRACE(titles[i].title);
        EXPECT_EQ(titles[i].offset, next);
        next += titles[i].length;
        const std::string page =
            file.substr(static_cast<std::size_t>(titles[i].offset), static_cast<std::size_t>(titles[i].length));
        EXPECT_NE(page.find(gb18030(marks[i])), std::string::npos);
        // The page's body without its heading line differs from every other page's.
        bodies.insert(page.substr(page.find("\r\n")));
    }
    EXPECT_EQ(bodies.size(), titles.size());
    EXPECT_EQ(static_cast<std::size_t>(next), file.size());
}

// The quote pages show the book the demo broker fills against.
TEST(MarketDataDemo, TheSnapshotShowsTheMarketsBookLastPriceAndLimits) {
    const MarketData market(20240412);
    for (int setcode : {0, 1})
        for (const Security& s : market.securities(setcode)) {
            if (s.isIndex()) continue;
            SCOPED_TRACE(s.code);
            const SnapshotValues v = market.snapshot(s);
            const demomarket::DayBook b = demomarket::DemoMarket::book(s);
            EXPECT_EQ(v.nowP, b.last);
            EXPECT_EQ(v.closeP, b.prevClose);
            EXPECT_EQ(v.topP, b.limitUp);
            EXPECT_EQ(v.lowP, b.limitDown);
            for (std::size_t i = 0; i < b.bids.size(); ++i) {
                EXPECT_EQ(v.buyP[i], b.bids[i].price);
                EXPECT_EQ(v.sellV[i], b.asks[i].volume);
            }
        }
}

}  // namespace
