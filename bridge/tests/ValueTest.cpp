/*
 * Covers the Value type with its ordered map, and the JSON reader and writer built on it. A Value
 * holds one kind at a time, and the accessor of another kind gives null, which is why the tests
 * may dereference just the matching one. Key order counts throughout: the map keeps it, equality
 * compares it, and JSON is read and written in it. The parser answers with an empty optional for
 * bad input, and so does the writer for values that JSON cannot express.
 */
#include "bridge/Value.h"
#include "bridge/ValueJson.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

namespace bridge {
namespace {

TEST(ValueTest, EachKindReportsItsTypeAndOnlyItsOwnAccessor) {
    EXPECT_TRUE(Value().isNull());
    EXPECT_TRUE(Value(nullptr).isNull());
    EXPECT_EQ(Value(true).type(), Value::Type::Bool);
    EXPECT_EQ(Value(7).type(), Value::Type::Int);
    // Two to the power of 40 does not fit 32 bits, yet it is the same Int type as 7; there is no
    // separate wide kind.
    EXPECT_EQ(Value(std::int64_t{1} << 40).type(), Value::Type::Int);
    EXPECT_EQ(Value(1.5).type(), Value::Type::Double);
    EXPECT_EQ(Value("text").type(), Value::Type::Text);
    EXPECT_EQ(Value(Value::Bytes{1, 0, 2}).type(), Value::Type::Bytes);
    EXPECT_EQ(Value(Value::Array{1, "a"}).type(), Value::Type::Array);
    EXPECT_EQ(Value(ValueMap()).type(), Value::Type::Map);

    const Value text("abc");
    EXPECT_EQ(*text.text(), "abc");
    EXPECT_EQ(text.integer(), nullptr);
    EXPECT_EQ(text.map(), nullptr);
    EXPECT_EQ(Value(nullptr).text(), nullptr);
    // A null C string is an empty text, never a crash.
    EXPECT_EQ(*Value(static_cast<const char*>(nullptr)).text(), "");
    const Value bytes(Value::Bytes{0, 255});
    ASSERT_NE(bytes.bytes(), nullptr);
    EXPECT_EQ(bytes.bytes()->size(), 2u);
}

TEST(ValueTest, MapKeepsFirstSetOrderAndReplacesInPlace) {
    ValueMap map;
    map.set("ERR_TYPE", 0);
    map.set("ERR_CODE", 5);
    map.set("ERR_INFO", "x");
    // Setting a key again changes the value where it stands: ERR_CODE becomes 6 but stays second
    // in the order.
    map.set("ERR_CODE", 6);
    std::string keys;
    for (const auto& [key, value] : map) keys += key + ";";
    EXPECT_EQ(keys, "ERR_TYPE;ERR_CODE;ERR_INFO;");
    EXPECT_EQ(*map.find("ERR_CODE")->integer(), 6);
    EXPECT_EQ(map.find("KEY_DATA"), nullptr);
    EXPECT_TRUE(map.erase("ERR_TYPE"));
    EXPECT_FALSE(map.erase("ERR_TYPE"));
    EXPECT_EQ(map.size(), 2u);

    const Value answer(map);
    EXPECT_EQ(*answer.find("ERR_INFO")->text(), "x");
    // Looking up a key in something that is not a map gives null, so callers need not test the
    // type first.
    EXPECT_EQ(Value(5).find("ERR_INFO"), nullptr);
}

// No conversion takes place when comparing, so 1, 1.0 and true all differ. Two maps with the same
// entries differ as well if the keys were set in another order.
TEST(ValueTest, EqualityLooksAtTypeAndOrder) {
    ValueMap ab, ba;
    ab.set("a", 1);
    ab.set("b", 2);
    ba.set("b", 2);
    ba.set("a", 1);
    EXPECT_EQ(Value(ab), Value(ab));
    EXPECT_NE(Value(ab), Value(ba));
    EXPECT_NE(Value(1), Value(1.0));
    EXPECT_NE(Value(true), Value(1));
}

struct DescriptionCase {
    Value value;
    std::string text;
};

TEST(ValueTest, DescriptionFormatsNumbersAsTheBridgeShowsThem) {
    // Whole doubles lose their fraction, so 2.0 reads "2", and negative zero loses its sign. Null,
    // arrays and bytes have no text of their own and give an empty one.
    const DescriptionCase cases[] = {
        {Value("abc"), "abc"},
        {Value(true), "1"},
        {Value(false), "0"},
        {Value(-42), "-42"},
        {Value(std::numeric_limits<std::int64_t>::min()), "-9223372036854775808"},
        {Value(2.0), "2"},
        {Value(-0.0), "0"},
        {Value(1.5), "1.5"},
        {Value(0.1), "0.1"},
        {Value(1e300), "1e+300"},
        {Value(), ""},
        {Value(Value::Array{1}), ""},
        {Value(Value::Bytes{1}), ""},
    };
    for (const auto& c : cases) EXPECT_EQ(c.value.description(), c.text);
}

// The fraction is cut towards zero, so -3.9 gives -3 and not -4. Doubles out of range stop at the
// nearest limit, since a plain cast would be undefined there; NaN gives 0, and a text is not read
// as a number.
TEST(ValueTest, ToInt64CutsAndSaturates) {
    EXPECT_EQ(Value(true).toInt64(), 1);
    EXPECT_EQ(Value(-3.9).toInt64(), -3);
    EXPECT_EQ(Value(1e30).toInt64(), std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(Value(-1e30).toInt64(), std::numeric_limits<std::int64_t>::min());
    EXPECT_EQ(Value(std::numeric_limits<double>::quiet_NaN()).toInt64(), 0);
    EXPECT_EQ(Value("12").toInt64(), 0);
}

TEST(ValueJsonTest, ParsesScalarsAndKeepsDocumentOrder) {
    // The key "z" comes twice: it keeps its first place and takes the last value, 3. The number
    // under "big" is above 9223372036854775807, the largest signed 64-bit value, so it cannot be
    // stored as an Int.
    const auto parsed = ValueJson::parse(R"( {"z":1,"a":-2.5,"m":"t\u00e9\n","b":true,"f":false,"n":null,
        "big":12345678901234567890,"arr":[1,[],{}],"z":3} )");
    ASSERT_TRUE(parsed);
    const ValueMap& map = *parsed->map();
    std::string keys;
    for (const auto& [key, value] : map) keys += key + ";";
    EXPECT_EQ(keys, "z;a;m;b;f;n;big;arr;");
    EXPECT_EQ(*map.find("z")->integer(), 3);
    EXPECT_EQ(*map.find("a")->real(), -2.5);
    EXPECT_EQ(*map.find("m")->text(), "t\xc3\xa9\n");
    EXPECT_EQ(*map.find("b")->boolean(), true);
    EXPECT_TRUE(map.find("n")->isNull());
    // Beyond 64 bits an integer reads as a double.
    EXPECT_EQ(map.find("big")->type(), Value::Type::Double);
    EXPECT_EQ(map.find("arr")->array()->size(), 3u);
}

TEST(ValueJsonTest, SurrogatePairsJoinIntoOneCharacter) {
    const auto parsed = ValueJson::parse(R"(["\ud83d\ude00"])");
    ASSERT_TRUE(parsed);
    // The halves D83D and DE00 combine to 10000 + F400 + 200 = 1F600 in hexadecimal, which takes
    // four bytes in UTF-8.
    EXPECT_EQ(*(*parsed->array())[0].text(), "\xf0\x9f\x98\x80");
}

TEST(ValueJsonTest, RefusesWhatIsNotOneValidValue) {
    // Besides broken syntax the list holds subtler cases: leading zeros, a second value after the
    // first, half of a surrogate pair, a raw control character, a byte that is not UTF-8, and
    // 1e999, which no double can hold.
    const char* const bad[] = {
        "",
        "   ",
        "{",
        "[1,]",
        "{\"a\":1,}",
        "{'a':1}",
        "[01]",
        "[1.]",
        "[.5]",
        "[1e]",
        "[-]",
        "[tru]",
        "[1] [2]",
        "[\"\\x\"]",
        "[\"\\ud83d\"]",
        "[\"\\ude00\"]",
        "[\"\\u12\"]",
        "[\"a\x01\"]",
        "[\"\xff\"]",
        "[1e999]",
        "{1:2}",
    };
    for (const char* text : bad) EXPECT_FALSE(ValueJson::parse(text)) << text;
}

// The limit is exact: kMaxDepth nested arrays are accepted, one more is refused although its
// brackets match. The long run of braces must come back as a plain refusal, not as a crash.
TEST(ValueJsonTest, NestingIsBoundedSoDeepInputCannotExhaustTheStack) {
    const std::string deepest(ValueJson::kMaxDepth, '[');
    EXPECT_TRUE(ValueJson::parse(deepest + std::string(ValueJson::kMaxDepth, ']')));
    const std::string tooDeep(ValueJson::kMaxDepth + 1, '[');
    EXPECT_FALSE(ValueJson::parse(tooDeep + std::string(ValueJson::kMaxDepth + 1, ']')));
    EXPECT_FALSE(ValueJson::parse(std::string(100000, '{')));
}

TEST(ValueJsonTest, WritesCompactAndPrettyForms) {
    ValueMap map;
    map.set("k", Value::Array{1, "a\"\\\r\n\t\x01", true, Value(), 2.5});
    map.set("e", Value::Array{});
    map.set("o", ValueMap());
    const Value value(map);
    EXPECT_EQ(*ValueJson::write(value, ValueJson::Style::Compact),
              R"({"k":[1,"a\"\\\r\n\t\u0001",true,null,2.5],"e":[],"o":{}})");
    // Pretty form indents by two spaces and puts a space on both sides of the colon, while empty
    // arrays and maps stay on one line.
    EXPECT_EQ(*ValueJson::write(value, ValueJson::Style::Pretty),
              "{\n  \"k\" : [\n    1,\n    \"a\\\"\\\\\\r\\n\\t\\u0001\",\n    true,\n    null,\n    2.5\n  ],\n"
              "  \"e\" : [],\n  \"o\" : {}\n}");
    // What was written reads back equal.
    EXPECT_EQ(*ValueJson::parse(*ValueJson::write(value, ValueJson::Style::Pretty)), value);
}

TEST(ValueJsonTest, BytesAndNonFiniteNumbersHaveNoJsonForm) {
    // The bytes sit inside an array, so one value without a JSON form makes the whole write fail
    // instead of being skipped.
    EXPECT_FALSE(ValueJson::write(Value(Value::Array{Value(Value::Bytes{1})}), ValueJson::Style::Compact));
    EXPECT_FALSE(ValueJson::write(Value(std::numeric_limits<double>::infinity()), ValueJson::Style::Compact));
}

}  // namespace
}  // namespace bridge
