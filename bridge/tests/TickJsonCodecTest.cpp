/*
 * Builds tick answers byte by byte and checks what the codec decodes from them and how it prints
 * the result. TickJsonAnswer writes the fixed head with an item count, and the tests append items
 * of 14 bytes or cut the body short. Decoding gives a map with the head values, a list of column
 * names and one row of six values per item. Text then turns such a map into JSON on a single line.
 */
#include "bridge/quote/TickJsonCodec.h"

#include "bridge/ValueJson.h"

#include "QuoteBytes.h"

#include <gtest/gtest.h>

namespace bridge::test {
namespace {

using quote::TickJsonCodec;

// The head takes 2 + 22 + 4 + 5 + 2 = 35 bytes, and the count comes last, so items can be appended
// straight after it.
QuoteBytes TickJsonAnswer(std::int16_t count) {
    QuoteBytes b;
    b.u16(1).text("600000", 22).i32(4321).zeros(5).u16(static_cast<std::uint16_t>(count));
    return b;
}

Value TickJsonHead() { return Value(Value::Array{"Second", "Now", "NowVol", "Rest", "RestVol", "InOutFlag"}); }

TEST(TickJsonCodecTest, ItemsBecomeRowsOfSix) {
    for (int n : {0, 1, 2}) {
        SCOPED_TRACE(n);
        QuoteBytes b = TickJsonAnswer(static_cast<std::int16_t>(n));
        Value::Array rows;
        for (int i = 0; i < n; ++i) {
            // An item is three 32-bit numbers and two single bytes. The 9 does not reach the row,
            // Rest and RestVol read 0, and the last byte 0xFF comes back as the signed flag -1.
            b.i32(93000 + i).i32(1050).i32(-7).u8(9).u8(static_cast<std::uint8_t>(-1));
            rows.push_back(Value(Value::Array{93000 + i, 1050, -7, 0, 0, -1}));
        }
        EXPECT_EQ(TickJsonCodec::Decode(b.bytes()),
                  Dict({{"setcode", 1},
                        {"code", "600000"},
                        {"maxTic2Seq", 4321},
                        {"listItemArray_Count", n},
                        {"listHead", TickJsonHead()},
                        {"listItemArray", Value(std::move(rows))}}));
    }
}

TEST(TickJsonCodecTest, ShortBodiesGiveWholeItemsOnly) {
    QuoteBytes b = TickJsonAnswer(3);
    // The head promises three items but 41 bytes follow: two whole items and 13 bytes of a third.
    // The reported count is that of the decoded rows, 2, not the promised 3.
    b.zeros(14 * 2 + 13);
    const Value two = TickJsonCodec::Decode(b.bytes());
    EXPECT_EQ(*two.find("listItemArray_Count"), Value(2));
    EXPECT_EQ(two.find("listItemArray")->array()->size(), 2u);

    // Twenty bytes hold the set code but end inside the code text, so that text and what follows
    // it take their empty or zero values.
    const Value twenty = TickJsonCodec::Decode(b.cut(20));
    EXPECT_EQ(*twenty.find("setcode"), Value(1));
    EXPECT_EQ(*twenty.find("code"), Value(""));
    EXPECT_EQ(*twenty.find("maxTic2Seq"), Value(0));
    EXPECT_TRUE(twenty.find("listItemArray")->array()->empty());
    EXPECT_EQ(TickJsonCodec::Decode({}), Value(ValueMap()));
}

TEST(TickJsonCodecTest, TheTextIsPrettyJsonWithoutLineFeeds) {
    const std::string text = TickJsonCodec::Text(TickJsonCodec::Decode(TickJsonAnswer(0).bytes()));
    EXPECT_EQ(text.find('\n'), std::string::npos);
    // The indentation of the pretty form survives; just the line feeds are gone.
    EXPECT_NE(text.find("  \"setcode\""), std::string::npos);
    const std::optional<Value> parsed = ValueJson::parse(text);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(*parsed->find("maxTic2Seq"), Value(4321));
    EXPECT_EQ(TickJsonCodec::Text(Value(ValueMap())), "{}");
}

}  // namespace
}  // namespace bridge::test
