// Decoders of shape match, tips, seats, market changes, intraday and K-line rows, block XML,
// condition search, date calculation, hot list and option list.
#include "bridge/quote/BlockSearchCodec.h"
#include "bridge/quote/ChartCodec.h"
#include "bridge/quote/KeyLineCodec.h"
#include "bridge/quote/OptionListCodec.h"
#include "bridge/quote/QuoteBody.h"
#include "bridge/quote/TipSeatCodec.h"

#include "ChineseText.h"
#include "QuoteBytes.h"

#include <gtest/gtest.h>

namespace bridge::test {
namespace {

using namespace quote;

// Counts array elements or dictionary entries; other kinds, including an empty value, give 0.
std::size_t Size(const Value& v) { return v.array() ? v.array()->size() : v.map() ? v.map()->size() : 0; }
// Returns a shared empty value for a missing key, which allows nested lookups. A found value is a
// reference into v and lasts only as long as v.
const Value& Key(const Value& v, const char* key) {
    static const Value none;
    const Value* found = v.find(key);
    return found ? *found : none;
}

TEST(QuoteListsTest, ShapeRowsNeedAPositiveStatus) {
    const auto answer = [](std::int32_t status, std::int16_t rows) {
        QuoteBytes b;
        // The head has 8 bytes and each row 30, so 8 + 59 further down cuts the second row by one
        // byte.
        b.i32(status).zeros(2).u16(static_cast<std::uint16_t>(rows));
        b.u16(1).text("600000", 9).text(kChineseGbk, 15).f32(0.75f);
        b.u16(0).text("000001", 9).text("PA", 15).f32(0.5f);
        return b;
    };
    const Value out = KeyLineCodec::Decode(answer(1, 2).bytes());
    ASSERT_EQ(Size(out), 2u);
    EXPECT_EQ((*out.array())[0], Dict({{"SETCODE", 1}, {"CODE", "600000"}, {"NAME", kChineseUtf8}, {"MATCH", 0.75}}));
    // Status 0 yields no rows even though two complete ones follow.
    EXPECT_EQ(Size(KeyLineCodec::Decode(answer(0, 2).bytes())), 0u);
    EXPECT_EQ(Size(KeyLineCodec::Decode(answer(1, 3).bytes())), 2u);
    EXPECT_EQ(Size(KeyLineCodec::Decode(answer(1, 2).cut(8 + 59))), 1u);
}

TEST(QuoteListsTest, TipsNeedTheirHeadAndATerminatedText) {
    QuoteBytes b;
    // The head is 27 bytes. The announced length of 99 is handed on as TXTLEN but does not bound
    // the text, which ends at its zero byte.
    b.u16(1).text("600000", 22).u8(2).u16(99);
    b.text("提示", 7);  // UTF-8 text and its zero byte
    EXPECT_EQ(TipSeatCodec::DecodeTip(b.bytes()),
              Dict({{"SETCODE", 1}, {"CODE", "600000"}, {"TYPE", 2}, {"TXTLEN", 99}, {"TXT", "提示"}}));
    EXPECT_FALSE(TipSeatCodec::DecodeTip(b.cut(30)).find("TXT"));  // no zero byte inside
    // One byte less than the head gives an empty result.
    EXPECT_EQ(TipSeatCodec::DecodeTip(b.cut(26)), Value(ValueMap()));
    QuoteBytes bad;
    bad.u16(1).text("\xff", 22).u8(0).u16(0).text("\xfe", 2);
    const Value out = TipSeatCodec::DecodeTip(bad.bytes());
    // Bytes that cannot be read as text leave their key out instead of giving an empty string.
    EXPECT_FALSE(out.find("CODE"));
    EXPECT_FALSE(out.find("TXT"));
}

TEST(QuoteListsTest, SeatsAlwaysHoldEightyEntries) {
    QuoteBytes b;
    b.u16(0).text("000001", 22).u8(3).u8(4);
    b.text("1234", 5).text("\xff", 5);
    // Two entries were written above, so 78 zero entries complete the 80 numbers of 5 bytes; the
    // 80 texts take 11 bytes each. With the 26-byte head that makes 1306 bytes.
    b.zeros(5 * 78);
    b.text(kChineseGbk, 11).zeros(11 * 79);
    ASSERT_EQ(b.bytes().size(), TipSeatCodec::kSeatAnswerSize);
    const Value out = TipSeatCodec::DecodeSeat(b.bytes());
    ASSERT_EQ(Size(Key(out, "SEATNO")), 80u);
    ASSERT_EQ(Size(Key(out, "SEATSTR")), 80u);
    EXPECT_EQ((*Key(out, "SEATNO").array())[0], Value("1234"));
    // An unreadable entry becomes an empty text, not a gap, because numbers and texts are matched
    // by position.
    EXPECT_EQ((*Key(out, "SEATNO").array())[1], Value(""));
    EXPECT_EQ((*Key(out, "SEATSTR").array())[0], Value(kChineseUtf8));
    // NUMS reports the sent 4 and does not shorten the arrays of 80.
    EXPECT_EQ(Key(out, "NUMS"), Value(4));
    // One byte short of the full answer, nothing at all is decoded.
    EXPECT_EQ(TipSeatCodec::DecodeSeat(b.cut(1305)), Value(ValueMap()));
}

// The announced count and the rows really written are separate, so tests can make them disagree.
// The head is 28 bytes and each row 128.
QuoteBytes SignalAnswer(std::uint32_t getNum, std::size_t rowsPresent) {
    QuoteBytes b;
    b.zeros(20).i32(900).u32(getNum);
    for (std::size_t i = 0; i < rowsPresent; ++i) {
        b.u8(1).i32(93000).text("NAME", 30).text("DESC", 10).u8(2).i32(880001).f32(1.5f);
        b.u8(1).text("600000", 9).f32(0.1f).text("ABCDEFGHIJ", 10);
        b.u8(0).text("000001", 9).f32(0.2f).text("B", 10);
        b.u8(1).text("600001", 9).f32(0.3f).text("C", 12);
    }
    return b;
}

TEST(QuoteListsTest, MarketChangesAreCappedAtTwoHundred) {
    const Value one = ChartCodec::DecodeMarketChange(SignalAnswer(1, 1).bytes());
    ASSERT_EQ(Size(Key(one, "Data")), 1u);
    const Value& row = (*Key(one, "Data").array())[0];
    EXPECT_EQ(Key(row, "Name1"), Value("ABCDEFGHI"));  // nine of ten bytes
    EXPECT_EQ(Key(row, "Code2"), Value("000001"));
    EXPECT_EQ(Key(row, "Data"), Value(1.5));
    EXPECT_EQ(Key(row, "Zaf3"), Value(static_cast<double>(0.3f)));
    EXPECT_EQ(Size(Key(ChartCodec::DecodeMarketChange(SignalAnswer(200, 200).bytes()), "Data")), 200u);
    // 201 rows are refused as a whole, not cut to 200: Data is missing while both counts are still
    // reported.
    EXPECT_EQ(ChartCodec::DecodeMarketChange(SignalAnswer(201, 201).bytes()),
              Dict({{"TotalNum", 900}, {"GetNum", 201}}));
    EXPECT_EQ(Size(Key(ChartCodec::DecodeMarketChange(SignalAnswer(3, 2).bytes()), "Data")), 2u);
    EXPECT_EQ(ChartCodec::DecodeMarketChange({}), Value(ValueMap()));
}

TEST(QuoteListsTest, IntradayAndKLineRows) {
    QuoteBytes minute;
    minute.u16(1).text("600000", 22).i32(20260105).u8(0).f32(9.5f).u16(241);
    // Each row is 18 bytes and carries its own index, so row 240 must show M 240 and NV 24000 if
    // no row was shifted.
    for (int i = 0; i < 241; ++i) minute.u16(static_cast<std::uint16_t>(i)).f32(10).f32(9.9f).i32(i * 100).zeros(4);
    const Value m = ChartCodec::DecodeMinute(minute.bytes());
    EXPECT_EQ(Key(m, "fClose"), Value(9.5));
    ASSERT_EQ(Size(Key(m, "list")), 241u);
    EXPECT_EQ((*Key(m, "list").array())[240],
              Dict({{"M", 240}, {"N", 10.0}, {"A", static_cast<double>(9.9f)}, {"NV", 24000}}));
    EXPECT_EQ(Size(Key(ChartCodec::DecodeMinute(minute.cut(minute.bytes().size() - 1)), "list")), 240u);

    QuoteBytes kline;
    kline.u16(1).text("600000", 22).u16(9).u8(0).u16(2).i32(77);
    kline.i32(20260105).i32(0).f32(1).f32(2).f32(0.5f).f32(1.5f).f32(1e6f).i32(12345).f32(0);
    // The zeros fill this row to the 36 bytes that every K-line row takes.
    kline.i32(20260106).i32(0).zeros(28);
    const Value k = ChartCodec::DecodeKLine(kline.bytes());
    EXPECT_EQ(Key(k, "startxh"), Value(77));
    ASSERT_EQ(Size(Key(k, "list")), 2u);
    const Value& first = (*Key(k, "list").array())[0];
    EXPECT_EQ(Key(first, "volume"), Value(12345));
    EXPECT_EQ(Key(first, "amount"), Value(1e6));
    EXPECT_EQ(ChartCodec::DecodeKLine({}), Value(ValueMap()));
    QuoteBytes none;
    none.u16(1).text("600000", 22).u16(9).u8(0).u16(0).i32(0);
    // A complete head with count 0 gives an empty list, whereas an empty body gives no keys at
    // all.
    EXPECT_EQ(Key(ChartCodec::DecodeKLine(none.bytes()), "list"), Value(Value::Array{}));
}

// Every row of a large answer as the record decoder reads it on its own, key by key.
TEST(QuoteListsTest, TenThousandKLineRowsCarryTheRecordDecodersValues) {
    constexpr int kRows = 10000;
    using T = QuoteField::Type;
    // Spells out the row layout a second time, as nine fields of four bytes. If the row format
    // changes, this table must change with it.
    const QuoteField fields[] = {
        {"ymd", 0, T::I32},     {"second", 4, T::I32},  {"open", 8, T::F32},
        {"high", 12, T::F32},   {"low", 16, T::F32},    {"close", 20, T::F32},
        {"amount", 24, T::F32}, {"volume", 28, T::I32}, {"settle", 32, T::F32},
    };
    QuoteBytes kline;
    kline.u16(1).text("600000", 22).u16(4).u8(0).u16(kRows).i32(0);
    for (int i = 0; i < kRows; ++i) {
        const float f = static_cast<float>(i);
        // Signs and sizes differ between fields and rows, so a swapped field or a lost sign shows
        // up; the second value runs from -3 to 3.
        kline.i32(20000101 + i).i32(i % 7 - 3).f32(f + 0.25f).f32(f * 2).f32(-f).f32(f / 3).f32(f * 1e4f).i32(-i);
        kline.f32(0.5f - f);
    }
    const Value k = ChartCodec::DecodeKLine(kline.bytes());
    // Must hold before the loop, which indexes rows without a check.
    ASSERT_EQ(Size(Key(k, "list")), static_cast<std::size_t>(kRows));
    const QuoteAnswer answer(kline.bytes());
    const Value::Array& rows = *Key(k, "list").array();
    for (int i = 0; i < kRows; ++i) {
        ValueMap expected;
        // Rows start behind the 33-byte head, so row 2 begins at 33 + 72 = 105.
        ReadFields(answer, 33 + 36 * static_cast<std::uint64_t>(i), fields, expected);
        // Stops at the first differing row instead of reporting thousands.
        ASSERT_EQ(rows[static_cast<std::size_t>(i)], Value(expected)) << "row " << i;
    }
}

TEST(QuoteListsTest, BlockXmlTakesItsTextOnlyWhenItIsAllThere) {
    const auto answer = [](std::int32_t length, const std::string& text) {
        QuoteBytes b;
        b.u8(1).u8(2).text("BK01", 19).u16(5).i32(length);
        for (char ch : text) b.u8(static_cast<std::uint8_t>(ch));
        return b;
    };
    EXPECT_EQ(
        BlockSearchCodec::DecodeXmlBlock(answer(3, "<a>").bytes()),
        Dict({{"blocktype", 1}, {"blockstyle", 2}, {"blockid", "BK01"}, {"totalrow", 5}, {"num", 3}, {"buf", "<a>"}}));
    // Ten bytes are announced and three present, so buf is left out rather than filled with part
    // of the text. A negative length is treated likewise.
    EXPECT_FALSE(BlockSearchCodec::DecodeXmlBlock(answer(10, "<a>").bytes()).find("buf"));
    EXPECT_FALSE(BlockSearchCodec::DecodeXmlBlock(answer(-3, "<a>").bytes()).find("buf"));
    EXPECT_EQ(BlockSearchCodec::DecodeXmlBlock({}), Value(ValueMap()));
}

TEST(QuoteListsTest, SearchDatesAndHotRows) {
    QuoteBytes search;
    // Three records are announced but two are there, and the result holds just those two.
    search.u16(3).u16(1).text("600000", 22).u16(0).text("000001", 22);
    EXPECT_EQ(
        BlockSearchCodec::DecodeSearch(search.bytes()),
        Value(Value::Array{Dict({{"market", 1}, {"code", "600000"}}), Dict({{"market", 0}, {"code", "000001"}})}));

    QuoteBytes dates;
    // After two dates only two of the four bytes needed for a third remain, so it is not taken.
    dates.u16(3).i32(20260105).i32(20260106).u16(7);
    EXPECT_EQ(BlockSearchCodec::DecodeCalcDate(dates.bytes()), Value(Value::Array{20260105, 20260106}));

    QuoteBytes hot;
    // RATE comes from two bytes, low byte first: 0x10 and 0x27 give 0x2710, which is 10000. The
    // following 1 is not part of it.
    hot.i32(20260105).u16(1).u16(1).text("600000", 23).text(kChineseGbk, 45).u8(0x10).u8(0x27).u8(1).u8(0);
    EXPECT_EQ(BlockSearchCodec::DecodeHot(hot.bytes()),
              Dict({{"DATE", 20260105},
                    {"DATA",
                     Value(Value::Array{
                         Dict({{"SETCODE", 1}, {"CODE", "600000"}, {"NAME", kChineseUtf8}, {"RATE", 10000}})})}}));
    // An empty body still gives both keys, with date 0 and an empty list, unlike the other
    // dictionary decoders here.
    EXPECT_EQ(BlockSearchCodec::DecodeHot({}), Dict({{"DATE", 0}, {"DATA", Value(Value::Array{})}}));
    EXPECT_EQ(Size(BlockSearchCodec::DecodeSearch({})), 0u);
}

TEST(QuoteListsTest, OptionListPairs) {
    // The default -100 stands for the text's real length; other values are sent as they are, which
    // allows wrong and negative lengths.
    const auto list = [](const std::string& text, int length = -100) {
        QuoteBytes b;
        b.u16(0).u16(static_cast<std::uint16_t>(length == -100 ? static_cast<int>(text.size()) : length));
        for (char ch : text) b.u8(static_cast<std::uint8_t>(ch));
        return OptionListCodec::Decode(b.bytes());
    };
    // Texts are read in pairs of market and code, so the final "2" without a code is dropped.
    EXPECT_EQ(list("0,600000,1,000001,2"),
              Value(Value::Array{Dict({{"ZQCODE", "600000"}, {"ZQSETCODE", 0}}),
                                 Dict({{"ZQCODE", "000001"}, {"ZQSETCODE", 1}})}));
    // An empty code discards its own pair only; the pair after it is still read in step.
    EXPECT_EQ(list("0,,1,000001"), Value(Value::Array{Dict({{"ZQCODE", "000001"}, {"ZQSETCODE", 1}})}));
    EXPECT_EQ(Size(list("600000")), 0u);
    EXPECT_EQ(Size(list("0,600000", 20)), 0u);  // runs past the body
    EXPECT_EQ(Size(list("0,600000", -1)), 0u);
    EXPECT_EQ(Size(list(std::string(1024, '1'))), 0u);
    EXPECT_EQ(Size(OptionListCodec::Decode({})), 0u);
}

}  // namespace
}  // namespace bridge::test
