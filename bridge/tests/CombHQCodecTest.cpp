/*
 * Feeds hand-built combined-quote answers to CombHQCodec::Decode and checks the table it returns:
 * a row of column names, then one row per entry. Head writes 26 bytes (two masks, 16 zeros, a
 * count) and Entry the 68 fixed bytes of a security. A test then appends a 4-byte value per chosen
 * column, in table order, since nothing in the bytes marks which column a value belongs to.
 */
#include "bridge/quote/CombHQCodec.h"

#include "ChineseText.h"
#include "QuoteBytes.h"

#include <gtest/gtest.h>

namespace bridge::test {
namespace {

using quote::CombHQCodec;

// One entry of a combined-quote answer: market, code, name, then the 4-byte values.
void Entry(QuoteBytes& b, std::uint16_t market, const char* code, const char* name) {
    b.u16(market).text(code, 22).text(name, 44);
}

QuoteBytes Head(std::uint32_t mask1, std::uint32_t mask2, std::int16_t count) {
    QuoteBytes b;
    b.u32(mask1).u32(mask2).zeros(16).u16(static_cast<std::uint16_t>(count));
    return b;
}

Value Row(std::initializer_list<Value> cells) { return Value(Value::Array(cells)); }

TEST(CombHQCodecTest, TheAnswersMasksChooseTheColumnsInTableOrder) {
    // NOW (float), VOL (integer), LEAD (bit 14), HYZF (bit 29) and, in mask 2, INOUT (bit 8).
    const std::uint32_t mask1 = (1u << 4) | (1u << 5) | (1u << 14) | (1u << 29);
    QuoteBytes b = Head(mask1, 1u << 8, 2);
    Entry(b, 1, "600000", kChineseGbk);
    // VOL is the one integer among these columns. The floats are exact in binary, so they compare
    // equal to the expected doubles.
    b.f32(10.5f).i32(1200).f32(0.25f).f32(-1.5f).f32(3.0f);
    Entry(b, 0, "000001", "PAYH");
    b.f32(7.0f).i32(-3).f32(0).f32(2.0f).f32(4.5f);

    const Value::Array out = CombHQCodec::Decode(b.bytes());
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(out[0], Texts({"ZQSETCODE", "ZQCODE", "ZQNAME", "NOW", "VOL", "LEAD", "HYZAF", "INOUT"}));
    EXPECT_EQ(out[1], Row({1, "600000", kChineseUtf8, 10.5, 1200, 0.25, -1.5, 3.0}));
    EXPECT_EQ(out[2], Row({0, "000001", "PAYH", 7.0, -3, 0.0, 2.0, 4.5}));
}

TEST(CombHQCodecTest, UnlistedBitsOfMaskTwoTakeNoBytes) {
    // Bit 31 is a listed column and bit 6 is not. Only one value is sent, so counting four bytes
    // for bit 6 would leave the entry short and lose its row.
    QuoteBytes b = Head(0, (1u << 6) | (1u << 31), 1);
    Entry(b, 1, "600000", "X");
    b.i32(9);
    const Value::Array out = CombHQCodec::Decode(b.bytes());
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0], Texts({"ZQSETCODE", "ZQCODE", "ZQNAME", "ZTSTATUS2"}));
    EXPECT_EQ(out[1], Row({1, "600000", "X", 9}));
}

TEST(CombHQCodecTest, NoEntriesLeaveTheBareHeader) {
    // With no entries the mask adds no column names, though its bits are all set.
    const Value::Array out = CombHQCodec::Decode(Head(0xffffffffu, 0, 0).bytes());
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0], Texts({"ZQSETCODE", "ZQCODE", "ZQNAME"}));
}

TEST(CombHQCodecTest, ATextThatDoesNotConvertIsEmpty) {
    QuoteBytes b = Head(0, 0, 1);
    Entry(b, 1, "600000", "\xff\xff");
    EXPECT_EQ(CombHQCodec::Decode(b.bytes())[1], Row({1, "600000", ""}));
}

TEST(CombHQCodecTest, ShortAnswersGiveWholeEntriesOnly) {
    QuoteBytes b = Head(1u << 4, 0, 3);  // three promised, two sent
    Entry(b, 1, "600000", "A");
    b.f32(1);
    Entry(b, 1, "600001", "B");
    b.f32(2);
    const std::size_t full = b.bytes().size();
    struct Case {
        std::size_t length;
        std::size_t rows;
    };
    // An entry takes 68 + 4 = 72 bytes here, so 98 bytes hold one row and 97 none. The header row
    // comes back even for empty input, hence rows + 1.
    for (const Case c :
         {Case{full, 2}, Case{full - 1, 1}, Case{26 + 72, 1}, Case{26 + 71, 0}, Case{25, 0}, Case{3, 0}, Case{0, 0}}) {
        SCOPED_TRACE(c.length);
        EXPECT_EQ(CombHQCodec::Decode(b.cut(c.length)).size(), c.rows + 1);
    }
    // A negative count is no count.
    QuoteBytes negative = Head(0, 0, -1);
    Entry(negative, 1, "600000", "A");
    EXPECT_EQ(CombHQCodec::Decode(negative.bytes()).size(), 1u);
}

TEST(CombHQCodecTest, TheTableListsEveryColumnOnce) {
    std::uint64_t seen[3] = {0, 0, 0};
    for (const quote::CombHQColumn& c : CombHQCodec::Columns()) {
        // This has to stop the test, because the mask number indexes the array below.
        ASSERT_TRUE(c.mask == 1 || c.mask == 2);
        EXPECT_FALSE(seen[c.mask] & (1ull << c.bit)) << c.request;
        seen[c.mask] |= 1ull << c.bit;
    }
    EXPECT_EQ(seen[1], 0xffffffffull);
    // Bits 6, 7, 9, 10, 12 to 23, 26 and 29 of mask 2 are unlisted; a column added to the table
    // needs its bit here.
    EXPECT_EQ(seen[2], 0b11011011000000000000100100111111ull);
}

}  // namespace
}  // namespace bridge::test
