// A ranking of the quote list across A and B shares compares money in yuan: a B share's price,
// amount and market value are dollars, and rank by what they are worth at the demo's rate.
#include "QuoteTestSupport.h"
#include "quoteserver/MarketService.h"

#include "demomarket/DemoMarket.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace quoteserver;
using quoteserver::test::readAt;
using quoteserver::test::writeAt;

constexpr std::uint16_t kAllShares = 10;  // 所有股票: every security but the indexes
constexpr std::size_t kRecordHead = 2 + 22 + 44;  // market, code, name

struct Ranked {
    std::int16_t setcode;
    std::string code;
    float figure;  // in the security's own currency
};

// One page of the list of `domain` ranked by column `col`, largest first, each row with the
// one figure of extended-record bit `bit`.
std::vector<Ranked> rankedPage(const MarketService& service, std::uint16_t col, int bit, std::uint32_t first,
                               std::int32_t& total) {
    Bytes r(45, 0);
    writeAt<std::uint16_t>(r, 0, 4652);
    writeAt<std::uint16_t>(r, 2, kAllShares);
    writeAt<std::uint16_t>(r, 15, col);
    writeAt<std::uint32_t>(r, 17, first);
    writeAt<std::uint16_t>(r, 21, 200);
    writeAt<std::uint16_t>(r, 23, 1);
    writeAt<std::uint32_t>(r, 25, 1u << bit);
    writeAt<std::uint32_t>(r, 29, 0);
    const Bytes body = service.answerBody(r);
    total = readAt<std::int32_t>(body, 20);
    const auto count = readAt<std::int16_t>(body, 24);
    std::vector<Ranked> rows;
    for (std::size_t i = 0, at = 26; i < static_cast<std::size_t>(count); ++i, at += kRecordHead + 4) {
        if (at + kRecordHead + 4 > body.size()) break;
        std::string code(reinterpret_cast<const char*>(body.data() + at + 2), 22);
        code.resize(code.find('\0') == std::string::npos ? code.size() : code.find('\0'));
        rows.push_back({readAt<std::int16_t>(body, at), code, readAt<float>(body, at + kRecordHead)});
    }
    return rows;
}

TEST(MarketRanking, MoneyRanksInYuanAcrossAAndBShares) {
    const auto market = std::make_shared<const MarketData>(20240412);
    // After the close, so that every security has its whole day.
    const MarketService service(market, MarketClock([] {
                                    return MarketClock::Reading{20240412, demomarket::timeOfDay(16, 0)};
                                }));
    struct Case {
        const char* title;
        std::uint16_t col;
        int bit;  // of the figure in the extended record
        const char* first;  // the code ranked first, or nothing to check
    };
    const Case cases[] = {
        {"总市值", 39, 15, "900906"},  // 44.593 US$ × 62.7亿 shares: the largest in yuan
        {"总金额", 10, 7, nullptr},
        {"现价", 6, 4, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        std::vector<Ranked> all;
        std::int32_t total = 0;
        do {
            const std::vector<Ranked> page =
                rankedPage(service, c.col, c.bit, static_cast<std::uint32_t>(all.size()), total);
            ASSERT_FALSE(page.empty());
            all.insert(all.end(), page.begin(), page.end());
        } while (static_cast<std::int32_t>(all.size()) < total);
        ASSERT_GT(all.size(), 100u);
        if (c.first) {
            EXPECT_EQ(all.front().code, c.first);
        }
        int bShares = 0;
        double previous = 0;
        for (std::size_t i = 0; i < all.size(); ++i) {
            const Security* s = market->find(all[i].setcode, all[i].code);
            ASSERT_NE(s, nullptr) << all[i].code;
            const double rate = demomarket::DemoMarket::yuanPerUnit(*s);
            if (rate != 1.0) ++bShares;
            const double yuan = double(all[i].figure) * rate;
            if (i > 0) {
                EXPECT_LE(yuan, previous * (1 + 1e-6)) << "row " << i + 1 << " " << all[i].code;
            }
            previous = yuan;
        }
        EXPECT_GT(bShares, 10);
    }
}

}  // namespace
