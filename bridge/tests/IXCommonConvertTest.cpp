/*
 * Checks how IXCommon converts between IX text, JSON, Mobix text and packed version numbers. The
 * answer tests build an IX text with BuildIXAnswer and compare its JSON array form, which holds a
 * head, the field names, the field infos and then the rows. The request tests render what a writer
 * holds after WriteInit, the setters, AddEOL and SetEOR, or turn a JSON object into a request.
 */
#include "bridge/util/IXCommon.h"

#include "ChineseText.h"
#include "IXAnswerBuilder.h"
#include "ix/ixfunc.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace bridge {
namespace {

using test::BuildIXAnswer;
using test::IXAnswerShape;

constexpr auto kUtf8Text = StringEncoding::UTF8;

IXAnswerShape QuoteAnswer() {
    IXAnswerShape shape;
    // The second field has no key, so the name list shows it as F2, from its id. Its hidden flag
    // comes back as the 1 in its info array.
    shape.fields = {{1, "code", "code"}, {2, "", "name", 0, 1}};
    shape.rows = {{"600000", "a"}, {"000001", "b"}};
    shape.message = "ok";
    return shape;
}

// The JSON array form with its line feeds taken out, as callers get it.
std::string Flat(const std::string& pretty) {
    std::string out;
    for (char c : pretty) {
        if (c != '\n') out += c;
    }
    return out;
}

const std::string kQuoteNames = R"(  [    "code",    "F2"  ],)";
const std::string kQuoteInfos =
    R"(  [    [      "0",      "1",      "code",      "10",      "",      "0",      "0",      ""    ],)"
    R"(    [      "0",      "2",      "name",      "10",      "",      "0",      "1",      ""    ]  ],)";
const std::string kQuoteRows = R"(  [    "600000",    "a"  ],  [    "000001",    "b"  ]])";

std::string QuoteJson(const char* rowCount) {
    return std::string(R"([  [    "0",    "ok",    ")") + rowCount + R"(",    "",    "ok"  ],)" + kQuoteNames +
        kQuoteInfos + kQuoteRows;
}

TEST(IXCommonConvertTest, JsonArrayFormCountsTheRowsPresent) {
    // The return line's total may claim more or fewer rows than the answer holds.
    for (int claimed : {-1, 0, 1, 5}) {
        IXAnswerShape shape = QuoteAnswer();
        // -1 makes the builder claim the true two rows; 0 and 1 claim too few and 5 too many. The
        // head must say 2 each time.
        shape.total = claimed;
        EXPECT_EQ(IXCommon::GetJsonStr(BuildIXAnswer(shape)), QuoteJson("2")) << claimed;
    }
}

TEST(IXCommonConvertTest, JsonArrayFormOfAFailedAnswerHasOnlyItsHead) {
    IXAnswerShape shape;
    shape.code = -5;
    // The message ends at its first bar, so abc|def arrives as abc. With the code -5 the row is
    // not counted and both arrays stay empty.
    shape.message = "abc|def";
    shape.fields = {{1, "code", "code"}};
    shape.rows = {{"600000"}};
    EXPECT_EQ(IXCommon::GetJsonStr(BuildIXAnswer(shape)),
              Flat("[\n  [\n    \"-5\",\n    \"abc\",\n    \"0\",\n    \"\",\n    \"abc\"\n  ],\n  [],\n  []\n]"));
}

TEST(IXCommonConvertTest, JsonArrayFormOfTextThatDoesNotReadCarriesTheUnreadCode) {
    EXPECT_EQ(IXCommon::GetJsonStr(""), R"([  [    "-1",    "",    "0",    "",    ""  ],  [],  []])");
    EXPECT_FALSE(IXCommon::GetJsonStrFromIXCommon(nullptr, kUtf8Text));
}

struct BreakCase {
    const char* value;
    const char* shown;
};

TEST(IXCommonConvertTest, LineBreaksBecomeHtmlBreaks) {
    // A real CR LF pair becomes one break, but the written-out \r\n becomes two, since each escape
    // is replaced on its own. A tab is no line break and ends as a JSON escape.
    const BreakCase cases[] = {
        {"a\r\nb", "a<br>b"}, {"a\nb", "a<br>b"},         {"a\rb", "a<br>b"},          {"a\\nb", "a<br>b"},
        {"a\\rb", "a<br>b"},  {"a\\r\\nb", "a<br><br>b"}, {"tab\there", "tab\\there"},
    };
    for (const auto& c : cases) {
        IXAnswerShape shape;
        shape.fields = {{1, "v", "v"}};
        shape.rows = {{c.value}};
        const std::optional<std::string> json = IXCommon::GetJsonStr(BuildIXAnswer(shape));
        ASSERT_TRUE(json);
        EXPECT_NE(json->find(std::string("\"") + c.shown + "\""), std::string::npos) << c.value << " in " << *json;
        EXPECT_EQ(json->find('\n'), std::string::npos);
    }
}

TEST(IXCommonConvertTest, MobixAnswerReadsIntoTheSameJsonArrayForm) {
    const std::string mobix = "0|2|ok|\r\nF1|code|0|F2|name|1|\r\n600000|a|\r\n000001|b|\r\n";
    IXCommon reader;
    ASSERT_TRUE(reader.ReadInitHttp5XStr("0", mobix));
    EXPECT_EQ(reader.GetItemValue2(1, false, kUtf8Text, 100), "600000");
    const std::optional<std::string> json = IXCommon::GetJsonStrHttp5XStr(mobix);
    ASSERT_TRUE(json);
    EXPECT_NE(json->find(kQuoteRows), std::string::npos) << *json;
    EXPECT_EQ(json->rfind(R"([  [    "0",    "ok",    "2",)", 0), 0u) << *json;

    EXPECT_FALSE(reader.ReadInitHttp5XStr("", mobix));
    EXPECT_FALSE(reader.ReadInitHttp5XStr("0", ""));
}

TEST(IXCommonConvertTest, RequestRendersAsMobixAndJsonMix) {
    IXCommon writer;
    ASSERT_TRUE(writer.WriteInit("0", 1024));
    writer.SetItemValue("GroupName", std::string("zoz|") + test::kChineseUtf8, false);
    writer.SetItemValue2(17, "v17", false);
    writer.AddEOL();
    writer.SetEOR();
    // Mobix names fields by id: GroupName was set first and has id 1, hence F1. The bar in its
    // value stays.
    EXPECT_EQ(writer.GetMobIXStr(), std::string("F1=zoz|") + test::kChineseUtf8 + "&F17=v17");

    const std::optional<std::string> ix = writer.GetIXStr(kUtf8Text);
    ASSERT_TRUE(ix);
    EXPECT_EQ(IXCommon::GetJsonMIXStr(*ix),
              std::string(R"([{"GroupName": "zoz|)") + test::kChineseUtf8 +
                  R"(","": "v17","@FIELDSEQ": ["GroupName",""]}])");
    EXPECT_FALSE(IXCommon::GetJsonMIXStr(""));
    EXPECT_FALSE(IXCommon().GetMobIXStr());
}

TEST(IXCommonConvertTest, JsonObjectBecomesARequestInDocumentOrder) {
    const std::optional<std::string> ix = IXCommon::GetIXFromJsonStr(
        "S1", R"({"b":1,"a":"x","t":true,"n":null,"o":{"k":[1,2]},"d":1.5,"f":false,"a":"again"})");
    // The second "a" keeps the place of the first, field 2, but replaces x with again. True
    // becomes 1, false 0 and null an empty value, and the nested object travels as JSON text in
    // one field.
    EXPECT_EQ(ix,
              IXVersionLine(2834, "S1", "\r\n") +
                  std::string("1,b|2,a|3,t|4,n|5,o|6,d|7,f|\r\n"
                              "1|again|1||{  \"k\" : [    1,    2  ]}|1.5|0|\r\n") +
                  '\0');
}

TEST(IXCommonConvertTest, JsonThatIsNoObjectGivesARequestWithoutFields) {
    const std::string empty = IXVersionLine(2834, "S1", "\r\n") + std::string("\r\n\r\n") + '\0';
    for (const char* json : {"{", "", "[1,2]", "\"text\"", "3", "{\"a\":}"}) {
        EXPECT_EQ(IXCommon::GetIXFromJsonStr("S1", json), empty) << json;
    }
}

struct VersionCase {
    std::optional<std::string> text;
    std::string packed;
};

TEST(IXCommonConvertTest, VersionTextsPackAndUnpack) {
    // The packed number is third part * 65536 + first * 256 + second: 6.05.12 gives 786432 + 1536
    // + 5 = 787973. A single digit in the second part counts as tens, so 1.5 gives 256 + 50 = 306.
    // Missing text, empty text and four parts give 0.
    const VersionCase cases[] = {
        {std::nullopt, "0"}, {"1.5", "306"}, {"6.05.12", "787973"}, {"1.2.3.4", "0"}, {"", "0"},
    };
    for (const auto& c : cases) EXPECT_EQ(IXCommon::UpdateVersionFormat(c.text), c.packed) << c.text.value_or("nil");
    EXPECT_EQ(IXCommon::UpdateVersionDwordStringFormat("787973"), "6.05.12");
    // The leading blank and the trailing letters are ignored. 306 unpacks to 1.50.0, so a short
    // form such as 1.5 does not come back as it was written.
    EXPECT_EQ(IXCommon::UpdateVersionDwordStringFormat(" 306tail"), "1.50.0");
    EXPECT_EQ(IXCommon::UpdateVersionDwordStringFormat("junk"), "0.00.0");
}

}  // namespace
}  // namespace bridge
