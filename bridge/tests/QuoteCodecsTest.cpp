// Decoders of the quote pairs of one security: quote information, ticks, new shares, symbol
// search, price levels and tick volumes.
#include "bridge/quote/HQInfoCodec.h"
#include "bridge/quote/NewShareCodec.h"
#include "bridge/quote/NewShareCountCodec.h"
#include "bridge/quote/PriceLevelCodec.h"
#include "bridge/quote/SymbolCodec.h"
#include "bridge/quote/TickListCodec.h"

#include "ChineseText.h"
#include "QuoteBytes.h"

#include <gtest/gtest.h>

namespace bridge::test {
namespace {

using namespace quote;

// A missing key gives a reference to one shared empty value, so lookups can be nested without null
// checks. Otherwise the reference points into v, which must therefore outlive it.
const Value& At(const Value& v, const char* key) {
    static const Value none;
    const Value* found = v.find(key);
    return found ? *found : none;
}

// Gives 0 for a missing key, a value of another kind and an empty array alike. Tests that care
// about the difference check array() themselves.
std::size_t Count(const Value& v, const char* key) {
    const Value::Array* a = At(v, key).array();
    return a ? a->size() : 0;
}

// ---- quote information ------------------------------------------------------------------

QuoteBytes InfoHead(std::initializer_list<std::uint8_t> present, std::int8_t levels) {
    // The five flags announce, in order, the quote, extended, statistics, financial and price
    // level blocks. With five flags the head is 5 + 1 + 2 + 2 + 22 + 44 + 1 + 19 = 96 bytes, the
    // base of the offsets used below.
    QuoteBytes b;
    for (std::uint8_t p : present) b.u8(p);
    b.u8(static_cast<std::uint8_t>(levels)).zeros(2).u16(1).text("600000", 22).text(kChineseGbk, 44).u8(2).zeros(19);
    return b;
}

TEST(QuoteCodecsTest, InfoBlocksFollowARunningOffset) {
    // Statistics only: it starts at 96, and Amo's first row holds the first four values.
    QuoteBytes stat = InfoHead({0, 0, 1, 0, 0}, 0);
    // The block is 240 bytes: a float, four 16-bit values and 24 zeros put ZF at 36, and the
    // padding after its four bytes fills the remainder.
    stat.f32(5.5f).u16(1).u16(2).u16(3).u16(4).zeros(24).f32(0.5f).zeros(240 - 40);
    const Value s = HQInfoCodec::Decode(stat.bytes());
    EXPECT_EQ(At(s, "Setcode"), Value(1));
    EXPECT_EQ(At(s, "Code"), Value("600000"));
    EXPECT_EQ(At(s, "Name"), Value(kChineseUtf8));
    EXPECT_EQ(At(s, "XSFlag"), Value(2));
    EXPECT_EQ(At(At(s, "StatInfo"), "AmoSum"), Value(5.5));
    EXPECT_EQ((*At(At(s, "StatInfo"), "Amo").array())[0], Value(Value::Array{1, 2, 3, 4}));
    EXPECT_EQ(At(At(s, "StatInfo"), "ZF"), Value(0.5));
    // A block whose flag is 0 leaves its key out altogether instead of giving an empty value.
    EXPECT_FALSE(s.find("HQInfo"));
    EXPECT_FALSE(s.find("BspInfo"));

    // Quote, extended, skipped block, then two levels: the levels start at 96 + 120 + 80 + 240.
    QuoteBytes all = InfoHead({1, 1, 0, 0, 1}, 2);
    // 28 + 4 + 66 + 4 + 4 + 4 + 10 = 120 bytes. A wrong sum here would shift the extended block
    // and the levels behind it.
    all.zeros(28).f32(12.5f).zeros(66).f32(1.25f).zeros(4).u32(0x3f800000u).zeros(10);  // quote block
    all.f32(11.0f).zeros(76);  // extended block
    // These bytes are needed although the statistics and financial flags are 0, since the levels
    // are expected behind them.
    all.zeros(240);
    // A level takes 20 bytes: price, volume and seat number for buying, then the same for selling.
    all.f32(9.5f).i32(100).u16(3).f32(9.6f).i32(200).u16(4);
    all.f32(9.4f).i32(300).u16(5).f32(9.7f).i32(400).u16(6);
    const Value a = HQInfoCodec::Decode(all.bytes());
    const Value& hq = At(a, "HQInfo");
    EXPECT_EQ(At(hq, "Now"), Value(12.5));
    EXPECT_EQ(At(hq, "BuyAvp"), Value(1.25));
    // Two keys share the same four bytes, so a change to that offset affects both.
    EXPECT_EQ(At(hq, "Cas_HintPx"), At(hq, "BuyAvp"));
    EXPECT_EQ(At(hq, "TotalBuyv"), Value(0x3f800000));
    EXPECT_EQ(At(hq, "Cas_UpperPx"), Value(1.0));  // the same bytes read as a float
    EXPECT_EQ(At(At(a, "ExtInfo"), "ZTPrice"), Value(11.0));
    ASSERT_EQ(Count(a, "BspInfo"), 2u);
    const Value& second = (*At(a, "BspInfo").array())[1];
    // 9.4 and 9.7 have no exact float form, so the expected values are widened from float; a plain
    // double 9.4 would not compare equal.
    EXPECT_EQ(second,
              Dict({{"BuyP", static_cast<double>(9.4f)},
                    {"BuyV", 300},
                    {"BuySeatNum", 5},
                    {"SellP", static_cast<double>(9.7f)},
                    {"SellV", 400},
                    {"SellSeatNum", 6}}));

    // Cut inside the second level: one level; cut inside the extended block: no extended block
    // and no levels.
    EXPECT_EQ(Count(HQInfoCodec::Decode(all.cut(all.bytes().size() - 1)), "BspInfo"), 1u);
    // The extended block has 40 of its 80 bytes here. The quote block before it is complete and
    // stays in the result.
    const Value cut = HQInfoCodec::Decode(all.cut(96 + 120 + 40));
    EXPECT_TRUE(cut.find("HQInfo"));
    EXPECT_FALSE(cut.find("ExtInfo"));
    EXPECT_FALSE(cut.find("BspInfo"));
    // Five bytes are fewer than the 96-byte head, so not even the code or name is reported.
    EXPECT_EQ(HQInfoCodec::Decode(all.cut(5)), Value(ValueMap()));
}

TEST(QuoteCodecsTest, FinancialBlockNamesEveryFloat) {
    QuoteBytes b = InfoHead({0, 0, 0, 1, 0}, 0);
    b.f32(1).f32(2).u16(3).i32(4).i32(20260101).i32(6);
    // 22 bytes precede the 25 floats, which end at 122. Rising values from 100 to 124 make a
    // skipped or swapped field visible, because the last name must still get 124.
    for (int i = 0; i < 25; ++i) b.f32(static_cast<float>(100 + i));
    b.zeros(240 - 122);
    const Value out = HQInfoCodec::Decode(b.bytes());
    const Value& cw = At(out, "CwInfo");
    EXPECT_EQ(At(cw, "GXRQ"), Value(20260101));
    EXPECT_EQ(At(cw, "BG"), Value(100.0));
    EXPECT_EQ(At(cw, "MGJZC2"), Value(124.0));
}

// ---- ticks ------------------------------------------------------------------------------

QuoteBytes TickAnswer(std::uint16_t market, std::int16_t count) {
    // The head is 2 + 22 + 4 + 1 + 2 + 4 + 4 = 39 bytes. The count is passed as signed so that a
    // negative one can be sent.
    QuoteBytes b;
    b.u16(market).text("00700", 22).i32(20260105).u8(1).u16(static_cast<std::uint16_t>(count)).i32(10).i32(99);
    return b;
}

TEST(QuoteCodecsTest, HongKongTicksSplitTheirFlag) {
    for (const std::uint16_t market : {31, 1}) {
        SCOPED_TRACE(market);
        QuoteBytes b = TickAnswer(market, 1);
        // The last two bytes are read by market. Market 31 takes them as two signed fields, so
        // 0xff becomes -1; market 1 joins them low byte first into 0x02ff.
        b.i32(93000).f32(3.5f).i32(7).i32(-2).u8(0xff).u8(2);
        const Value out = TickListCodec::Decode(b.bytes());
        EXPECT_EQ(At(out, "setcode"), Value(market));
        EXPECT_EQ(At(out, "code"), Value("00700"));
        EXPECT_EQ(At(out, "totalnum"), Value(99));
        ASSERT_EQ(Count(out, "array"), 1u);
        const Value& tick = (*At(out, "array").array())[0];
        EXPECT_EQ(At(tick, "now"), Value(3.5));
        EXPECT_EQ(At(tick, "volInStock_dif"), Value(-2));
        if (market == 31) {
            EXPECT_EQ(At(tick, "inOutFlag"), Value(0));
            EXPECT_EQ(At(tick, "hkttFlag"), Value(-1));
            EXPECT_EQ(At(tick, "hkInOutFlag"), Value(2));
        } else {
            EXPECT_EQ(At(tick, "inOutFlag"), Value(0x02ff));
            EXPECT_EQ(At(tick, "hkttFlag"), Value(0));
        }
    }
}

TEST(QuoteCodecsTest, TickCountsAreBoundedByTheBody) {
    QuoteBytes b = TickAnswer(1, 3);
    // Three ticks of 18 bytes are announced but only 36 bytes follow, so two are decoded.
    b.zeros(18 * 2);
    EXPECT_EQ(Count(TickListCodec::Decode(b.bytes()), "array"), 2u);
    // One byte less than a whole tick yields none.
    EXPECT_EQ(Count(TickListCodec::Decode(b.cut(39 + 17)), "array"), 0u);
    const Value none = TickListCodec::Decode(TickAnswer(1, 0).bytes());
    // With no ticks the key still holds an array, which Count alone could not show.
    ASSERT_TRUE(At(none, "array").array());
    EXPECT_EQ(Count(none, "array"), 0u);
    EXPECT_EQ(Count(TickListCodec::Decode(TickAnswer(1, -4).bytes()), "array"), 0u);
}

// ---- new shares -------------------------------------------------------------------------

TEST(QuoteCodecsTest, NewShareRecordsAndTheirEmptyTexts) {
    QuoteBytes b;
    b.u16(2).i32(20260105).zeros(4);
    // A record is 76 bytes: 2 + 11 + 11 + 4 + 4 + 32 + 4 + 8. The second one below reaches the
    // same size with zeros.
    b.u16(1).text("787001", 11).text("", 11).i32(20260110).f32(8.5f).zeros(32).f32(2.0f).zeros(8);
    b.u16(0).text("001001", 11).text(kChineseGbk, 11).zeros(44).zeros(8);
    const Value out = NewShareCodec::Decode(b.bytes());
    EXPECT_EQ(At(out, "lCurDate"), Value(20260105));
    ASSERT_EQ(Count(out, "XGSG_Cfg"), 2u);
    const Value& first = (*At(out, "XGSG_Cfg").array())[0];
    // An empty text leaves its key out, so readers must expect records without a name.
    EXPECT_FALSE(first.find("name"));
    EXPECT_EQ(At(first, "SGPrice"), Value(8.5));
    EXPECT_EQ(At(first, "PE_Issue_Maybe"), Value(2.0));
    EXPECT_EQ(At((*At(out, "XGSG_Cfg").array())[1], "name"), Value(kChineseUtf8));
    // The second record lacks one byte and is dropped, while the first is kept.
    EXPECT_EQ(Count(NewShareCodec::Decode(b.cut(10 + 76 + 75)), "XGSG_Cfg"), 1u);
    const Value empty = NewShareCodec::Decode(QuoteBytes().u16(0).i32(7).zeros(4).bytes());
    // With a count of 0 the list key is missing entirely, unlike the empty array of the tick
    // decoder.
    EXPECT_EQ(empty, Dict({{"lCurDate", 7}}));
}

// ---- symbol search ----------------------------------------------------------------------

TEST(QuoteCodecsTest, SymbolItemsStopInsideTheirArea) {
    QuoteBytes items;
    // Widths are one more than the text length, so each text ends in a single zero byte. Items
    // therefore vary in size, 22 and 15 bytes here, and the next one can only be found by walking
    // through the previous one.
    items.u8(1).text("600000", 7).text(kChineseGbk, 5).text("PFYH", 5).zeros(4);
    items.u8(31).text("00700", 6).text("TX", 3).text("", 1).zeros(4);
    const std::size_t area = items.bytes().size();
    QuoteBytes b;
    b.u8(3).u8(0).u16(static_cast<std::uint16_t>(area));
    for (std::uint8_t byte : items.bytes()) b.u8(byte);

    const Value out = SymbolCodec::Decode(b.bytes());
    ASSERT_EQ(out.array()->size(), 2u);  // three announced, two there
    EXPECT_EQ((*out.array())[0],
              Dict({{"ZQCODE", "600000"}, {"ZQNAME", kChineseUtf8}, {"ZQSETCODE", 1}, {"TARGET", 0}}));
    EXPECT_EQ((*out.array())[1], Dict({{"ZQCODE", "00700"}, {"ZQNAME", "TX"}, {"ZQSETCODE", 31}, {"TARGET", 1}}));
    // An item whose skipped bytes run past the body is not taken.
    EXPECT_EQ(SymbolCodec::Decode(b.cut(b.bytes().size() - 1)).array()->size(), 1u);
    // An area announced longer than the body is read only as far as the body goes.
    QuoteBytes longer;
    // The body ends right after the code, before the remaining texts, so no item is complete.
    longer.u8(1).u8(0).u16(5000).u8(1).text("600000", 7);
    EXPECT_TRUE(SymbolCodec::Decode(longer.bytes()).array()->empty());
    EXPECT_TRUE(SymbolCodec::Decode({}).array()->empty());
}

// ---- new-share counts -------------------------------------------------------------------

TEST(QuoteCodecsTest, NewShareCountsSplitOneValue) {
    const auto answer = [](std::uint32_t mask, std::int32_t value) {
        QuoteBytes b;
        // The counts are taken only if bit 22 of the mask is set; with bit 4 the same value gives
        // an empty result.
        b.u32(mask).u32(0).zeros(16).u16(1).u16(0).text("399001", 22).text("", 44).i32(value);
        return b;
    };
    // 5012034 splits into 5 millions, 12 thousands and a rest of 34.
    EXPECT_EQ(NewShareCountCodec::Decode(answer(1u << 22, 5012034).bytes()),
              Dict({{"SGSL", 5}, {"XGSL", 12}, {"ZQSL", 34}}));
    // Division truncates toward zero: -1001 has 0 millions, -1 thousand and a rest of -1.
    EXPECT_EQ(NewShareCountCodec::Decode(answer(1u << 22, -1001).bytes()),
              Dict({{"SGSL", 0}, {"XGSL", -1}, {"ZQSL", -1}}));
    EXPECT_EQ(NewShareCountCodec::Decode(answer(1u << 4, 5012034).bytes()), Value(ValueMap()));
    // 26 + 71 is one byte short of the whole 98-byte answer, so the value cannot be read.
    EXPECT_EQ(NewShareCountCodec::Decode(answer(1u << 22, 1).cut(26 + 71)), Value(ValueMap()));
}

// ---- price levels and tick volumes ------------------------------------------------------

TEST(QuoteCodecsTest, SellLevelsFollowTheBuyLevels) {
    const auto answer = [](std::int16_t buy, std::int16_t sell) {
        QuoteBytes b;
        b.u16(1)
            .text("600000", 22)
            .i32(7)
            .i32(8)
            .u16(static_cast<std::uint16_t>(buy))
            .u16(static_cast<std::uint16_t>(sell));
        // One counter runs through both sides, so a row's price and volume reveal its position in
        // the body. Each row takes 11 bytes.
        for (int i = 0; i < std::max<int>(buy, 0) + sell; ++i) b.f32(static_cast<float>(i)).i32(i * 10).u8(1).u16(2);
        return b;
    };
    const QuoteBytes b32 = answer(3, 2);
    ASSERT_EQ(b32.bytes().size(), 36u + 55u);
    const Value out = PriceLevelCodec::DecodeLevels(b32.bytes());
    EXPECT_EQ(At(out, "MaxSeq2"), Value(8));
    ASSERT_EQ(Count(out, "Buy"), 3u);
    ASSERT_EQ(Count(out, "Sell"), 2u);
    // Price 3 and volume 30 belong to the fourth row, which proves that selling starts after the
    // three buy rows.
    EXPECT_EQ((*At(out, "Sell").array())[0], Dict({{"Price", 3.0}, {"Volume", 30}, {"HasBig", 1}, {"TkNum", 2}}));
    EXPECT_EQ(Count(PriceLevelCodec::DecodeLevels(b32.cut(36 + 55 - 1)), "Sell"), 1u);

    const Value noBuy = PriceLevelCodec::DecodeLevels(answer(0, 1).bytes());
    EXPECT_EQ(Count(noBuy, "Buy"), 0u);
    ASSERT_TRUE(At(noBuy, "Buy").array());
    // Without buy rows the first sell row follows the 36-byte head directly.
    EXPECT_EQ((*At(noBuy, "Sell").array())[0], Dict({{"Price", 0.0}, {"Volume", 0}, {"HasBig", 1}, {"TkNum", 2}}));
    EXPECT_EQ(PriceLevelCodec::DecodeLevels({}), Value(ValueMap()));
}

TEST(QuoteCodecsTest, TickVolumesAreBoundedByTheBody) {
    QuoteBytes b;
    // Three volumes are announced and two are present. They are signed, so the second stays -6
    // instead of becoming 65530.
    b.u16(0).text("000001", 22).i32(4).u16(3).u16(5).u16(static_cast<std::uint16_t>(-6));
    const Value out = PriceLevelCodec::DecodeVolumes(b.bytes());
    EXPECT_EQ(At(out, "nTkBlockNo"), Value(4));
    EXPECT_EQ(At(out, "SIM_TMGTK"), Value(Value::Array{Dict({{"Tk_Volume", 5}}), Dict({{"Tk_Volume", -6}})}));
    EXPECT_EQ(PriceLevelCodec::DecodeVolumes({}), Value(ValueMap()));
}

}  // namespace
}  // namespace bridge::test
