/*
 * Builds deep-warning answers byte by byte and checks what DeepWarnCodec makes of them, then
 * checks the request bodies it builds. WarnFields describes a record, WarnRecord lays it out and
 * Answer puts a count before the records and an optional names text after them. The large table
 * decodes each case in full and short form, so wording, color and value must agree between the
 * two. The remaining tests cover keys, names, cut or bad input, and request layout.
 */
#include "bridge/quote/DeepWarnCodec.h"

#include "QuoteBytes.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace bridge::test {
namespace {

using quote::DeepWarnCodec;

struct WarnFields {
    std::int16_t type = 0;
    std::uint8_t variant = 0;
    float a = 0, b = 0, c = 0;
    // Type 1 and type 20 overlay these on the value bytes.
    std::uint8_t count = 0, kind = 0;
    std::int32_t first = 0, step = 0;
    float x = 0, y = 0;
    std::int8_t hour = 9;
    std::int16_t clock = 3107;  // 31 minutes 7 seconds
    const char* code = "600000";
    std::int16_t market = 1;
};

// The value bytes after the variant have a layout chosen by the type, so the same offsets mean
// different things from one type to another. The fixed 77 comes back as WarnID.
void WarnRecord(QuoteBytes& b, const WarnFields& f) {
    b.u16(static_cast<std::uint16_t>(f.market))
        .text(f.code, 7)
        .u16(static_cast<std::uint16_t>(f.type))
        .u16(77)
        .zeros(2);
    b.u8(f.variant);
    if (f.type == 20) {
        // 1 + 4 + 4 + 3 bytes fill the same 12 as the three floats of the last branch.
        b.u8(f.kind).f32(f.x).f32(f.y).zeros(3);
    } else if (f.type == 1) {
        b.f32(f.a).u8(f.count).i32(f.first).i32(f.step).zeros(3);
    } else {
        b.f32(f.a).f32(f.b).f32(f.c);
    }
    b.zeros(1).u8(static_cast<std::uint8_t>(f.hour)).u16(static_cast<std::uint16_t>(f.clock));
}

// The names follow the last record with neither length nor terminator, so where they start depends
// on how many records the decoder took.
QuoteBytes Answer(std::initializer_list<WarnFields> records, const std::string& names = "") {
    QuoteBytes b;
    b.u16(static_cast<std::uint16_t>(records.size()));
    for (const WarnFields& f : records) WarnRecord(b, f);
    for (char ch : names) b.u8(static_cast<std::uint8_t>(ch));
    return b;
}

struct WarnCase {
    const char* label;
    WarnFields fields;
    // Sets the decimals of a price: 2 gives 10.50 and 3 gives 10.500. A 0 gives none for types 17
    // and 18 but two for type 1, and 7 gives two for type 18.
    std::int64_t xsFlag;
    const char* description;
    // Empty means the key must be absent, which differs from -1, a value the decoder does write.
    std::optional<int> moreType;
    const char* color;
    const char* value;
};

TEST(DeepWarnTest, EachTypeHasItsMeaning) {
    // The tractor range ends at 100 + 10 × (3 - 1) = 120. A type 2 price is a / b, 1000 / 100 =
    // 10.00, and its amount b shows in hundreds for market 1 (100 as 1) but whole for market 5.
    // Type 17 does the same: 12345 shows as 123 in market 1 and as 12345 in market 2. Types 10 and
    // 11 take their direction from a sign, and a zero b in type 11 drops the percentage.
    const WarnCase cases[] = {
        {"tractor buy",
         {.type = 1, .a = 10.5f, .count = 3, .first = 100, .step = 10},
         2,
         "拖拉机买",
         0,
         "Up",
         "10.50/(100-120)×3"},
        {"tractor, three decimals",
         {.type = 1, .variant = 1, .a = 10.5f, .count = 3, .first = 100, .step = 10},
         3,
         "拖拉机卖",
         1,
         "Down",
         "10.500/(100-120)×3"},
        {"tractor, no variant",
         {.type = 1, .variant = 4, .a = 1, .count = 1, .first = 5},
         0,
         "",
         -1,
         "Level",
         "1.00/(5-5)×1"},
        {"big order", {.type = 2, .variant = 1, .a = 1000, .b = 100}, 2, "撤大买量", 3, "Down", "10.00/1"},
        {"big order of another market",
         {.type = 2, .variant = 3, .a = 1000, .b = 100, .market = 5},
         3,
         "撤大卖量",
         5,
         "Up",
         "10.000/100"},
        {"big order, no variant", {.type = 2, .variant = 9, .a = 1, .b = 1}, 2, "", std::nullopt, "Level", "1.00/0"},
        {"main force both ways",
         {.type = 3, .variant = 2, .a = 8.25f, .b = 1000},
         1,
         "主力买卖",
         -1,
         "TxtColor",
         "8.2/10"},
        {"rise", {.type = 4, .a = 0.0125f}, 2, "加速拉升", 8, "Up", "1.25％"},
        {"single fall", {.type = 10, .a = -0.01f}, 2, "单笔冲跌", 15, "Down", "-1.00％"},
        {"single rise", {.type = 10, .a = 0.01f}, 2, "单笔冲涨", 14, "Up", "1.00％"},
        {"volume, flat", {.type = 11, .a = 2.5f, .b = 0}, 2, "区间放量", 18, "VolumeColor", "2.5倍"},
        {"volume, up", {.type = 11, .a = 2.5f, .b = 0.125f}, 2, "区间放量", 16, "Up", "2.5倍12.50％"},
        {"volume, down", {.type = 11, .a = 2.5f, .b = -0.125f}, 2, "区间放量", 17, "Down", "2.5倍-12.50％"},
        {"futures", {.type = 14, .a = 3.5f, .b = 20}, 4, "特大空开", 39, "Down", "3.5000/20"},
        {"bid support", {.type = 16, .a = 1, .b = 500, .c = 7.5f}, 2, "大单托盘", 19, "Up", "7.50/5"},
        {"ask pressure, Shanghai", {.type = 17, .a = 9, .b = 12345}, 0, "大单压盘", 20, "Down", "9/123"},
        {"ask pressure, other market",
         {.type = 17, .a = 9, .b = 12345, .market = 2},
         0,
         "大单压盘",
         20,
         "Down",
         "9/12345"},
        {"lock, no decimals", {.type = 18, .a = 9, .c = 4}, 0, "大单锁盘", 21, "TxtColor", "9/4"},
        {"lock, unknown decimals", {.type = 18, .a = 9, .c = 4}, 7, "大单锁盘", 21, "TxtColor", "9.00/4.00"},
        {"auction try sell", {.type = 19, .variant = 1, .a = 2, .b = 3}, 2, "竞价试卖", 23, "Down", "2.00/3"},
        {"near limit up",
         {.type = 20, .variant = 0, .kind = 1, .x = 10.5f, .y = 200},
         2,
         "接近涨停",
         27,
         "Up",
         "10.50/200"},
        {"limit down lock shrinks", {.type = 20, .variant = 1, .kind = 4, .x = 1}, 2, "封跌大减", 33, "Up", "1.00/0"},
        {"limit event, no variant", {.type = 20, .variant = 2, .kind = 5}, 2, "", -1, "Level", ""},
        {"limit event, other kind", {.type = 20, .kind = 3, .x = 2, .y = 1}, 2, "", std::nullopt, "Level", "2.00/1"},
        {"auction pull", {.type = 21, .variant = 2, .a = 0.05f, .b = 300}, 2, "竞价/尾盘拉升", 25, "Up", "5.00％/+300"},
        {"auction, no variant", {.type = 21, .variant = 0, .a = 0.05f, .b = 300}, 2, "", -1, "Level", "5.00％/+300"},
        {"strong", {.type = 22, .variant = 1, .a = 0.02f}, 2, "盘中强势", 35, "Up", "2.00％"},
        {"strong, variant 0", {.type = 22, .variant = 0, .a = 0.02f}, 2, "", -1, "Level", "2.00％"},
        {"unknown type", {.type = 99, .a = 1}, 2, "", std::nullopt, "Level", ""},
    };
    for (const WarnCase& c : cases) {
        SCOPED_TRACE(c.label);
        const QuoteBytes b = Answer({c.fields});
        const Value full = DeepWarnCodec::Decode(b.bytes(), c.xsFlag, false);
        const Value brief = DeepWarnCodec::Decode(b.bytes(), c.xsFlag, true);
        ASSERT_EQ(full.array()->size(), 1u);
        const Value& f = (*full.array())[0];
        const Value& s = (*brief.array())[0];
        EXPECT_EQ(*f.find("Description"), Value(c.description));
        EXPECT_EQ(*f.find("Color"), Value(c.color));
        EXPECT_EQ(*f.find("BigVolDescription"), Value(c.value));
        if (c.moreType) {
            ASSERT_TRUE(f.find("WarnMoreType"));
            EXPECT_EQ(*f.find("WarnMoreType"), Value(*c.moreType));
        } else {
            EXPECT_FALSE(f.find("WarnMoreType"));
        }
        EXPECT_EQ(*s.find("WarnDes"), *f.find("Description"));
        EXPECT_EQ(*s.find("Color"), *f.find("Color"));
        EXPECT_EQ(*s.find("Value"), *f.find("BigVolDescription"));
    }
}

TEST(DeepWarnTest, FullAndShortFormsCarryTheirKeys) {
    const QuoteBytes b = Answer({{.type = 4, .a = 0.01f}});
    // The decoded answer stays in a variable because the record below is a reference into its
    // array.
    const Value fullAnswer = DeepWarnCodec::Decode(b.bytes(), 2, false);
    const Value& full = (*fullAnswer.array())[0];
    // The whole dictionary is compared, so an extra key fails too. Name is absent because the
    // answer carried no names text.
    EXPECT_EQ(full,
              Dict({{"Time", "09:31"},
                    {"DetailTime", "09:31:07"},
                    {"WarnType", 4},
                    {"Code", "600000"},
                    {"SetCode", 1},
                    {"WarnID", 77},
                    {"Color", "Up"},
                    {"Description", "加速拉升"},
                    {"BigVolDescription", "1.00％"},
                    {"WarnMoreType", 8}}));
    const Value briefAnswer = DeepWarnCodec::Decode(b.bytes(), 2, true);
    const Value& brief = (*briefAnswer.array())[0];
    // Time holds the seconds here, which the full form keeps in DetailTime; WarnType, WarnID and
    // WarnMoreType are dropped.
    EXPECT_EQ(brief,
              Dict({{"Time", "09:31:07"},
                    {"Code", "600000"},
                    {"SetCode", 1},
                    {"Color", "Up"},
                    {"WarnDes", "加速拉升"},
                    {"Value", "1.00％"}}));
}

TEST(DeepWarnTest, NamesGoToEveryRecordOrToNone) {
    const WarnFields r{.type = 99};
    const auto names = [&](const std::string& text) {
        std::vector<Value> got;
        const Value decoded = DeepWarnCodec::Decode(Answer({r, r, r}, text).bytes(), 2, false);
        for (const Value& record : *decoded.array()) {
            // A missing Name becomes a null Value, which keeps it apart from a name that is
            // present but empty.
            got.push_back(record.find("Name") ? *record.find("Name") : Value());
        }
        return got;
    };
    // Two names for three records name none of them, and a fourth name is ignored. An empty name
    // between commas still counts, so C stays with the third record.
    EXPECT_EQ(names("A,B"), (std::vector<Value>{Value(), Value(), Value()}));
    EXPECT_EQ(names("A,B,C,D"), (std::vector<Value>{Value("A"), Value("B"), Value("C")}));
    EXPECT_EQ(names("\xd6\xd0,,C"), (std::vector<Value>{Value("中"), Value(""), Value("C")}));
}

TEST(DeepWarnTest, ShortAnswersAndBadCodesEndTheList) {
    const WarnFields r{.type = 99};
    const QuoteBytes b = Answer({r, r, r});
    // A type 99 record takes 32 bytes after the 2-byte count, so the third one lacks its last byte
    // and is dropped.
    EXPECT_EQ(DeepWarnCodec::Decode(b.cut(2 + 32 * 2 + 31), 2, false).array()->size(), 2u);
    QuoteBytes claimsMore;
    // The promised 500 is bounded by the bytes that arrived.
    claimsMore.u16(500);
    WarnRecord(claimsMore, r);
    EXPECT_EQ(DeepWarnCodec::Decode(claimsMore.bytes(), 2, false).array()->size(), 1u);
    // A code that does not convert ends the list, so the good record after it is lost as well.
    const WarnFields bad{.type = 99, .code = "\xff\xfe"};
    // The names text then starts at the bad record, and is too short to name the one taken.
    EXPECT_EQ(DeepWarnCodec::Decode(Answer({r, bad, r}, "N").bytes(), 2, false).array()->size(), 1u);
    EXPECT_TRUE(DeepWarnCodec::Decode({}, 2, false).array()->empty());
}

Value Secus(int n) {
    Value::Array list;
    for (int i = 0; i < n; ++i) list.push_back(Dict({{"ZQCODE", "600000"}, {"ZQSETCODE", 1}}));
    return Value(std::move(list));
}

TEST(DeepWarnTest, RequestBodies) {
    const auto body = [](const Value& request) { return DeepWarnCodec::Build(request); };
    // 23 fixed bytes and 24 per security make 23 + 80 × 24 = 1943. With 81 there is no body at
    // all, not a shortened list.
    EXPECT_EQ(body(Dict({{"Secu", Secus(80)}}))->size(), 1943u);
    EXPECT_FALSE(body(Dict({{"Secu", Secus(81)}})));
    // A missing POSTION is sent as -1, the filter is cut to 8 characters, and an empty list is
    // followed by one zero byte.
    const Value::Bytes empty = *body(Dict({{"ZQSETCODE", 1}, {"WANTNUM", 20}, {"FILTERCODE", "ABCDEFGHIJ"}}));
    EXPECT_EQ(empty, QuoteBytes().u16(4663).u16(1).i32(-1).i32(20).u8(1).text("ABCDEFGH", 8).u16(0).zeros(1).bytes());
    // The absent ZQSETCODE, WANTNUM and FILTERCODE are sent as zeros in full width, so the later
    // fields keep their offsets.
    const Value::Bytes one = *body(Dict({{"POSTION", 5}, {"Secu", Secus(1)}}));
    EXPECT_EQ(one, QuoteBytes().u16(4663).u16(0).i32(5).i32(0).u8(1).zeros(8).u16(1).u16(1).text("600000", 22).bytes());
}

}  // namespace
}  // namespace bridge::test
