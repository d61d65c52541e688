/*
 * Checks how a security code and a market number together decide the category name, the index and
 * share tests and the corrected market. The expectations are tables of code and market pairs, most
 * of them chosen around code prefixes. The same code can mean different things in two markets, so
 * neither value is enough alone.
 */
#include "bridge/util/MarketRules.h"
#include "bridge/util/QorUtil.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace bridge::test {
namespace {

struct CategoryCase {
    const char* code;
    int market;
    const char* category;  // null: none
};

// "000001" is an A share in market 0 but an index in market 1. A prefix can also override the
// market: "430047" gets its own category although market 0 is passed. For markets such as 12 and
// 76 the code "x" matches no prefix, so the number alone decides. An empty code never gets a
// category, not even in market 31, where "00700" does.
TEST(QorUtilMarketTest, CategoriesFollowThePrefixRules) {
    MarketRules::FillMarketNames();
    const CategoryCase cases[] = {
        {"399001", 0, "深圳指数"}, {"300750", 0, "创业板"},   {"002415", 0, "中小板"},   {"003816", 0, "中小板"},
        {"000001", 0, "深圳A股"},  {"200002", 0, "深圳B股"},  {"030001", 0, "深圳权证"}, {"159915", 0, "深圳基金"},
        {"112233", 0, "深圳债券"}, {"070001", 0, "深圳其它"}, {"430047", 0, "股转系统"}, {"830799", 0, "股转系统"},
        {"000001", 1, "上海指数"}, {"999999", 1, "上海指数"}, {"880001", 1, "板块指数"}, {"600000", 1, "上海A股"},
        {"900901", 1, "上海B股"},  {"580001", 1, "上海权证"}, {"510050", 1, "上海基金"}, {"010107", 1, "上海债券"},
        {"110001", 1, "上海债券"}, {"204001", 1, "上海债券"}, {"730001", 1, "上海其它"}, {"00700", 31, "香港主板"},
        {"x", 12, "全球指数"},     {"x", 37, "全球指数"},     {"x", 76, "齐鲁商品"},     {"x", 21, nullptr},
        {"x", 2, nullptr},         {"x", 256, nullptr},       {"x", -1, nullptr},        {"", 0, nullptr},
        {"", 31, nullptr},
    };
    for (const CategoryCase& c : cases) {
        SCOPED_TRACE(std::string(c.code) + "/" + std::to_string(c.market));
        const std::optional<std::string> got = QorUtil::GetMarketDes(c.code, c.market);
        // The null test has to come first, because a std::string must not be built from a null
        // pointer.
        if (c.category) {
            EXPECT_EQ(got, std::optional<std::string>(c.category));
        } else {
            EXPECT_FALSE(got);
        }
    }
}

struct TestCase {
    const char* code;
    int market;
    // The flags stand in the order of the five calls in the loop: IsABzs, IsZs, IsABGG, IsSHZSAg,
    // IsSHZSBg.
    bool abzs, zs, abgg, ag, bg;
};

// The tests overlap without being equal. IsZs also accepts indexes of markets 27 and 44, which
// IsABzs refuses. "580001" passes IsABGG but is neither an A nor a B share, while the five-digit
// "60000" passes the A share test and fails IsABGG. An empty code in market 1 counts as an index.
TEST(QorUtilMarketTest, IndexAndShareTests) {
    const TestCase cases[] = {
        {"000001", 0, false, false, true, true, false},   {"159915", 0, false, false, false, false, false},
        {"399001", 0, true, true, false, false, false},   {"131810", 0, false, false, false, false, false},
        {"300750", 0, false, false, true, true, false},   {"200002", 0, false, false, true, false, true},
        {"600000", 1, false, false, true, true, false},   {"510050", 1, false, false, false, false, false},
        {"580001", 1, false, false, true, false, false},  {"880001", 1, true, true, false, false, false},
        {"204001", 1, false, false, false, false, false}, {"000300", 1, true, true, false, false, false},
        {"900901", 1, false, false, true, false, true},   {"60000", 1, false, false, false, true, false},
        {"899050", 44, false, true, false, false, false}, {"anything", 27, false, true, false, false, false},
        {"", 1, true, true, false, false, false},
    };
    for (const TestCase& c : cases) {
        SCOPED_TRACE(std::string(c.code) + "/" + std::to_string(c.market));
        EXPECT_EQ(QorUtil::IsABzs(c.code, c.market), c.abzs);
        EXPECT_EQ(QorUtil::IsZs(c.code, c.market), c.zs);
        EXPECT_EQ(QorUtil::IsABGG(c.code, c.market), c.abgg);
        EXPECT_EQ(QorUtil::IsSHZSAg(c.code, c.market), c.ag);
        EXPECT_EQ(QorUtil::IsSHZSBg(c.code, c.market), c.bg);
    }
    EXPECT_TRUE(QorUtil::IsGzZs("899050", 44));
    EXPECT_FALSE(QorUtil::IsGzZs("899050", 0));
    for (int m : {26, 27, 31, 32, 48, 49, 71}) EXPECT_TRUE(QorUtil::IsGgSetCode(m)) << m;
    // 25, 30 and 72 lie right beside accepted numbers, so they catch a range that is drawn too
    // wide.
    for (int m : {0, 1, 25, 30, 72}) EXPECT_FALSE(QorUtil::IsGgSetCode(m)) << m;
    for (const char* k : {"ABGG", "KCB", "AGG", "BGG", "CYB"}) EXPECT_TRUE(QorUtil::IsABGG2(k)) << k;
    // The match is on the whole word and on its case: "abgg" and the shortened "CY" both fail.
    for (const char* k : {"abgg", "", "CY"}) EXPECT_FALSE(QorUtil::IsABGG2(k)) << k;
}

// The code wins over the market passed in: "900901" moves from 0 to 1, "200002" from 1 to 0, and
// the five-digit "00700" from 1 to 71. When nothing has to be corrected the market comes back
// unchanged, so an empty code with 9 stays 9.
TEST(QorUtilMarketTest, GetSetcodeCorrectsTheMarket) {
    const struct {
        const char* code;
        int market;
        int expected;
    } cases[] = {
        {"430047", 0, 44}, {"830799", 1, 44}, {"900901", 0, 1}, {"200002", 1, 0},
        {"299001", 0, 43}, {"00700", 1, 71},  {"600000", 1, 1}, {"", 9, 9},
    };
    for (const auto& c : cases) EXPECT_EQ(QorUtil::GetSetcode(c.code, c.market), c.expected) << c.code;
}

}  // namespace
}  // namespace bridge::test
