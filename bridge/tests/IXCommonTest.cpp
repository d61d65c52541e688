/*
 * Checks IXCommon as the writer of requests and the reader of answers. A request is started with
 * WriteInit, filled by the setters, closed with AddEOL and SetEOR, and taken out with GetIXStr;
 * some tests read it back through a RequestReader and a second wrapper that borrows its data set.
 * Answers come from BuildIXAnswer and go into ReadInitIXStr, after which the getters read the
 * current row by name, id or column. Other tests cover size limits, packed items, a wrapper
 * without a data set, and values that a trade session's cache carries from an answer into later
 * requests.
 */
#include "bridge/util/IXCommon.h"

#include "ChineseText.h"
#include "IXAnswerBuilder.h"
#include "ix/CIXCommon.h"
#include "ix/CWtCache.h"
#include "ix/ixfunc.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace bridge {
namespace {

using test::BuildIXAnswer;
using test::IXAnswerShape;

constexpr auto kUtf8 = StringEncoding::UTF8;
constexpr auto kGb = StringEncoding::GB18030;
using test::kChineseGbk;
using test::kChineseUtf8;

// A request text as the server side reads it: a data set bound to its bytes as a request.
class RequestReader {
public:
    // The bytes must be taken from text_, not from the parameter, whose content has been moved
    // away. text_ is declared before ix_, so it is built first and destroyed last, and the data
    // set stays bound to living memory.
    explicit RequestReader(std::string text) : text_(std::move(text)), ix_(nullptr, static_cast<CWtCache*>(nullptr)) {
        auto* bytes = reinterpret_cast<BYTE*>(text_.data());
        const auto length = static_cast<DWORD>(text_.size());
        bound_ = ix_.CreateStructAs("0", bytes, length, length, IXCREATE_READ, IXPKGOPT_REQUEST);
        ix_.MoveToLine(1);
    }
    bool bound() const { return bound_; }
    CIXCommon* get() { return &ix_; }

private:
    std::string text_;
    CIXCommon ix_;
    bool bound_ = false;
};

// Cuts the text at its first zero, because GetIXStr ends its text with one that the comparisons
// and the length given to RequestReader leave out. Without a text, as after a refused WriteInit,
// the result is an empty string.
std::string WrittenRequest(IXCommon& writer) {
    std::optional<std::string> text = writer.GetIXStr(kUtf8);
    return text ? text->substr(0, text->find('\0')) : std::string();
}

TEST(IXCommonTest, WrittenRequestReadsBackFieldByField) {
    IXCommon writer;
    ASSERT_TRUE(writer.WriteInit("0", 1024));
    // The value holds a bar, the character that also ends each value in the text, and must still
    // come back as one value.
    EXPECT_TRUE(writer.SetItemValue("GroupName", std::string("zoz|") + kChineseUtf8, false));
    EXPECT_TRUE(writer.SetItemValue2(17, "v17", false));
    EXPECT_TRUE(writer.SetItemValue("Secret", "pw", true));
    EXPECT_TRUE(writer.AddEOL());
    EXPECT_TRUE(writer.SetEOR());

    RequestReader reader(WrittenRequest(writer));
    ASSERT_TRUE(reader.bound());
    IXCommon view(reader.get());
    EXPECT_EQ(view.GetItemValue("GroupName", false, kUtf8, 256), std::string("zoz|") + kChineseUtf8);
    // Field names match without regard to case.
    EXPECT_EQ(view.GetItemValue("groupname", false, kUtf8, 256), std::string("zoz|") + kChineseUtf8);
    EXPECT_EQ(view.GetItemValue2(17, false, kUtf8, 256), "v17");
    EXPECT_EQ(view.GetItemValue("Secret", true, kUtf8, 256), "pw");
    // The secret never travels in the clear.
    EXPECT_EQ(WrittenRequest(writer).find("|pw|"), std::string::npos);
}

TEST(IXCommonTest, IXTextEndsWithItsZeroCharacter) {
    IXCommon writer;
    ASSERT_TRUE(writer.WriteInit("0", 1024));
    writer.SetItemValue("a", "1", false);
    writer.AddEOL();
    writer.SetEOR();
    const std::optional<std::string> text = writer.GetIXStr(kUtf8);
    ASSERT_TRUE(text);
    EXPECT_EQ(*text, IXVersionLine(2834, "0", "\r\n") + "1,a|\r\n1|\r\n" + '\0');
    EXPECT_EQ(text->find('\0'), text->size() - 1);
}

TEST(IXCommonTest, SettersRefuseNothingAsValueAndNullCountsNowhere) {
    IXCommon writer;
    ASSERT_TRUE(writer.WriteInit("0", 1024));
    EXPECT_FALSE(writer.SetItemValue("a", std::nullopt, false));
    EXPECT_FALSE(writer.SetItemValue2(3, std::nullopt, false));
    EXPECT_FALSE(writer.SetItemValue_AsGBK("a", std::nullopt, false));
    EXPECT_TRUE(writer.SetItemValue("a", "", false));
}

TEST(IXCommonTest, WriteInitSetsThePackageOptions) {
    IXCommon writer;
    ASSERT_TRUE(writer.WriteInit("0", 1024));
    EXPECT_EQ(writer.GetPkgOpt(), 0x0B00);
    // Only bits 8-15 take part.
    EXPECT_TRUE(writer.ModifyPkgOpt(0x4000 | 0x1F, 0x0800 | 0x10));
    // The first argument adds bits and the second removes them: 0x0B00 without 0x0800 is 0x0300,
    // and with 0x4000 it is 0x4300. The low bits 0x1F and 0x10 have no effect.
    EXPECT_EQ(writer.GetPkgOpt(), 0x4300);
    EXPECT_TRUE(writer.ModifyPkgOpt(0, 0xFFFFFFFFFF00ull));
    EXPECT_EQ(writer.GetPkgOpt(), 0);
}

struct SizeCase {
    std::uint64_t size;
    bool accepted;
};

TEST(IXCommonTest, BufferSizesOutside1To65535AreRefused) {
    // Cut to 32 bits the last size would be 16, and 65536 would be 0 in 16 bits, so the range has
    // to be checked on the full 64-bit value.
    const SizeCase cases[] = {{0, false}, {1, true}, {65535, true}, {65536, false}, {(1ull << 32) + 16, false}};
    for (const auto& c : cases) {
        IXCommon writer;
        EXPECT_EQ(writer.WriteInit("0", c.size), c.accepted) << c.size;
        if (!c.accepted) {
            EXPECT_FALSE(writer.GetIXStr(kUtf8)) << c.size;
        }
    }

    IXAnswerShape shape;
    shape.fields = {{1, "code", "code"}};
    shape.rows = {{"600000"}};
    const std::string answer = BuildIXAnswer(shape);
    IXCommon reader;
    ASSERT_TRUE(reader.ReadInitIXStr("0", answer));
    for (const auto& c : cases) {
        // A room of one byte holds only the terminating zero.
        std::optional<std::string> expected;
        if (c.accepted && c.size > 1) expected = "600000";
        EXPECT_EQ(reader.GetItemValue("code", false, kUtf8, c.size), expected) << c.size;
        EXPECT_EQ(reader.GetItemValue2(1, false, kUtf8, c.size), expected) << c.size;
        EXPECT_EQ(reader.GetItemValue3(0, false, kUtf8, c.size), expected) << c.size;
    }
    // Four bytes leave room for three characters and the zero.
    EXPECT_EQ(reader.GetItemValue("code", false, kUtf8, 4), "600");
    EXPECT_EQ(reader.GetItemValue_st("code", false, kUtf8), "600000");
}

TEST(IXCommonTest, WriteInitStartsAfreshEachTime) {
    IXCommon writer;
    ASSERT_TRUE(writer.WriteInit("0", 1024));
    writer.SetItemValue("old", "1", false);
    writer.AddEOL();
    writer.SetEOR();
    ASSERT_TRUE(writer.WriteInit("7", 1024));
    writer.SetItemValue("new", "2", false);
    writer.AddEOL();
    writer.SetEOR();
    EXPECT_EQ(WrittenRequest(writer), IXVersionLine(2834, "7", "\r\n") + "1,new|\r\n2|\r\n");
    // A refused WriteInit also discards the request written before it, so there is no text left to
    // take.
    EXPECT_FALSE(writer.WriteInit("7", 0));
    EXPECT_FALSE(writer.GetIXStr(kUtf8));
}

TEST(IXCommonTest, BorrowedDataSetWithoutWriteBufferHasNoIXText) {
    // This data set was never created for writing, so neither text form has a buffer to come from.
    // A default-built wrapper is in the same state until WriteInit.
    CIXCommon borrowed(nullptr, static_cast<CWtCache*>(nullptr));
    IXCommon view(&borrowed);
    EXPECT_FALSE(view.GetIXStr(kUtf8));
    EXPECT_FALSE(view.GetMobIXStr());
    EXPECT_FALSE(IXCommon().GetIXStr(kUtf8));
}

TEST(IXCommonTest, WithoutDataSetEveryCallAnswersNothing) {
    // A wrapper made from a null pointer stays without a data set, so even WriteInit fails; a
    // default-built one can write.
    IXCommon none(static_cast<CIXCommon*>(nullptr));
    EXPECT_FALSE(none.WriteInit("0", 100));
    EXPECT_FALSE(none.SetItemValue("a", "1", false));
    EXPECT_FALSE(none.AddEOL());
    EXPECT_FALSE(none.SetEOR());
    EXPECT_FALSE(none.ModifyPkgOpt(0x100, 0));
    EXPECT_EQ(none.GetPkgOpt(), -1);
    EXPECT_FALSE(none.ReadInitIXStr("0", "x"));
    EXPECT_FALSE(none.ReadInitHttp5XStr("0", "x"));
    EXPECT_EQ(none.GetReturnNo(), -1);
    EXPECT_EQ(none.GetTotalReturn(), -1);
    EXPECT_EQ(none.GetFieldNum(), -1);
    EXPECT_EQ(none.GetFieldIDAt(0), -1);
    EXPECT_EQ(none.GetStructID(), -1);
    EXPECT_FALSE(none.GetFieldKeyAt(0, kUtf8));
    EXPECT_TRUE(none.GetFieldInfoAt(0, kUtf8).isNull());
    EXPECT_FALSE(none.GetErrInfo(kUtf8));
    EXPECT_FALSE(none.MoveToFirst());
    EXPECT_FALSE(none.MoveNext());
    EXPECT_FALSE(none.GetItemValue2(1, false, kUtf8, 100));
    EXPECT_FALSE(none.GetItemValue3_st(0, false, kUtf8));
    none.Reset();
}

TEST(IXCommonTest, AnswerReadsItsReturnLineAndFields) {
    IXAnswerShape shape;
    shape.fields = {{1, "code", "code"}, {2, "name", kChineseGbk, 1, 1}, {3, "bad", "\xff\xfe"}};
    shape.rows = {{"600000", kChineseGbk, "x"}};
    shape.message = "fine|ignored";
    shape.total = 9;
    shape.structName = "1001";
    IXCommon reader;
    ASSERT_TRUE(reader.ReadInitIXStr("1001", BuildIXAnswer(shape)));
    EXPECT_EQ(reader.GetReturnNo(), 0);
    // The total is the 9 claimed by the return line, although the answer has one row. The JSON
    // array form counts the rows instead.
    EXPECT_EQ(reader.GetTotalReturn(), 9);
    EXPECT_EQ(reader.GetErrInfo(kUtf8), "fine");
    EXPECT_EQ(reader.GetFieldNum(), 3);
    EXPECT_EQ(reader.GetFieldIDAt(1), 2);
    EXPECT_EQ(reader.GetFieldKeyAt(1, kUtf8), "name");
    EXPECT_EQ(reader.GetStructID(), 1001);
    EXPECT_EQ(reader.GetStructStrID(kUtf8), "1001");
    EXPECT_EQ(reader.GetItemValue("name", false, kGb, 100), kChineseUtf8);
    // The stored bytes are GBK. Read as UTF-8 they do not decode, and the getter gives no value
    // instead of damaged text.
    EXPECT_EQ(reader.GetItemValue("name", false, kUtf8, 100), std::nullopt);

    const Value info = reader.GetFieldInfoAt(1, kGb);
    std::string keys;
    // Joining the pairs checks their order as well as their content. Showflag=1 here goes with a
    // field whose hidden flag is set, so it must not be read as visible. ExpType=12 equals the
    // width that BuildIXAnswer gives each field.
    for (const auto& [key, value] : *info.map()) keys += key + "=" + value.description() + ";";
    EXPECT_EQ(keys,
              std::string("FieldID=2;DataType=10;DispFlag=0;ExpType=12;FieldName=") + kChineseUtf8 +
                  ";Showflag=1;Cacheflag=1;StructID=0;");
    // A caption that does not decode: empty by column, left out by id.
    EXPECT_EQ(*reader.GetFieldInfoAt(2, kUtf8).find("FieldName")->text(), "");
    EXPECT_FALSE(reader.GetFieldInfoByID(3, kUtf8).map()->contains("FieldName"));
    EXPECT_TRUE(reader.GetFieldInfoByID(99, kUtf8).isNull());
}

TEST(IXCommonTest, AnswerIsReadFromTheWrappersOwnCopy) {
    IXAnswerShape shape;
    shape.fields = {{1, "code", "code"}};
    shape.rows = {{"600000"}};
    IXCommon reader;
    {
        std::string text = BuildIXAnswer(shape);
        ASSERT_TRUE(reader.ReadInitIXStr("0", text));
        // Overwriting the caller's string and then letting it go shows that later reads do not
        // depend on it.
        text.assign(text.size(), 'z');
    }
    EXPECT_EQ(reader.GetItemValue("code", false, kUtf8, 100), "600000");
    EXPECT_FALSE(reader.ReadInitIXStr("0", ""));
}

TEST(IXCommonTest, RowsAreWalkedWithTheCursor) {
    IXAnswerShape shape;
    shape.fields = {{1, "n", "n"}};
    shape.rows = {{"r1"}, {"r2"}, {"(null)"}};
    IXCommon reader;
    ASSERT_TRUE(reader.ReadInitIXStr("0", BuildIXAnswer(shape)));
    ASSERT_TRUE(reader.MoveToFirst());
    EXPECT_EQ(reader.GetItemValue3_st(0, false, kUtf8), "r1");
    ASSERT_TRUE(reader.MoveNext());
    EXPECT_EQ(reader.GetItemValue3_st(0, false, kUtf8), "r2");
    ASSERT_TRUE(reader.MoveToLine(3));
    EXPECT_EQ(reader.GetItemValue3(0, false, kUtf8, 100), "(null)");
    // The column getter with _st turns the text (null) into an empty string; the sized column
    // getter and the _st getter by name return it unchanged.
    EXPECT_EQ(reader.GetItemValue3_st(0, false, kUtf8), "");
    EXPECT_EQ(reader.GetItemValue_st("n", false, kUtf8), "(null)");
}

// Field 50 packs "id=value" items; the getters by id look there first.
struct PackedCase {
    const char* packed;
    std::uint64_t id;
    std::optional<std::string> expected;
};

TEST(IXCommonTest, PackedFieldItemsAreFoundOnlyAtItemStarts) {
    // Commas separate the items, and #2C, #3D and #23 stand for a comma, an equals sign and #,
    // with hex digits in either case. Decoding runs once: #233D gives #3D, not an equals sign. A
    // match must begin an item: the 7= inside 17=a or x#237=q does not count, so the latter case
    // reads r from its next item. A missing or empty item falls back to the field with that id, as
    // 7=,8=z does for 7.
    const PackedCase cases[] = {
        {"8=x#3Dy", 8, "x=y"},
        {"8=x#3Dy", 9, "field9"},
        {"17=a#2Cb,7=x#3Dy", 17, "a,b"},
        {"17=a#2Cb,7=x#3Dy", 7, "x=y"},
        {"17=a", 7, "field7"},
        {"7=,8=z", 7, "field7"},
        {"7=,8=z", 8, "z"},
        {"x#237=q,7=r", 7, "r"},
        {"7=a#23#3d#2c", 7, "a#=,"},
        {"7=#233D", 7, "#3D"},
        {"", 7, "field7"},
        {"9=only", 9, "only"},
    };
    for (const auto& c : cases) {
        IXAnswerShape shape;
        shape.fields = {
            {50, "packed", "packed"}, {7, "f7", "f7"}, {8, "f8", "f8"}, {9, "f9", "f9"}, {17, "f17", "f17"}};
        shape.rows = {{c.packed, "field7", "field8", "field9", "field17"}};
        IXCommon reader;
        ASSERT_TRUE(reader.ReadInitIXStr("0", BuildIXAnswer(shape)));
        EXPECT_EQ(reader.GetItemValue2(c.id, false, kUtf8, 100), c.expected) << c.packed << " id " << c.id;
        EXPECT_EQ(reader.GetItemValue2_st(c.id, false, kUtf8), c.expected) << c.packed << " id " << c.id;
        EXPECT_EQ(reader.GetItemValue2_AsGBK(c.id, false, kUtf8, 100), c.expected) << c.packed << " id " << c.id;
        // The name and column getters never look into the packed field.
        EXPECT_EQ(reader.GetItemValue("f7", false, kUtf8, 100), "field7");
    }
}

TEST(IXCommonTest, PackedValueIsCutToTheRoomOnACharacterBoundary) {
    IXAnswerShape shape;
    shape.fields = {{50, "packed", "packed"}, {7, "f7", "f7"}};
    shape.rows = {{std::string("7=ab") + kChineseGbk, "field7"}};
    IXCommon reader;
    ASSERT_TRUE(reader.ReadInitIXStr("0", BuildIXAnswer(shape)));
    EXPECT_EQ(reader.GetItemValue2(7, false, kGb, 100), std::string("ab") + kChineseUtf8);
    // Four bytes less the zero leave three: ab and half of a two-byte GBK character, which is
    // dropped. Five bytes hold the whole character, though it takes three in UTF-8, so the room is
    // counted before the conversion.
    EXPECT_EQ(reader.GetItemValue2(7, false, kGb, 4), "ab");
    EXPECT_EQ(reader.GetItemValue2(7, false, kGb, 5), std::string("ab") + "\xe4\xb8\xad");
}

TEST(IXCommonTest, BarConversionRoundTrips) {
    IXCommon writer;
    ASSERT_TRUE(writer.WriteInit("0", 1024));
    // 亅 is GBK 0x81 0x7C: its trail byte is the bar's code and must survive.
    const std::string tricky = "\xe4\xba\x85|x";
    EXPECT_TRUE(writer.SetItemValue_AsGBK("a", "left|right", false));
    // The bar has to be looked for by characters, since a search by bytes would break the two-byte
    // one apart.
    EXPECT_TRUE(writer.SetItemValue2_AsGBK(9, tricky, false));
    writer.AddEOL();
    writer.SetEOR();

    RequestReader reader(WrittenRequest(writer));
    ASSERT_TRUE(reader.bound());
    IXCommon view(reader.get());
    // The AsGBK setter stores a bar as \s. The plain getter shows that stored form, and the AsGBK
    // getters turn it back into a bar.
    EXPECT_EQ(view.GetItemValue("a", false, kUtf8, 100), "left\\sright");
    EXPECT_EQ(view.GetItemValue_AsGBK("a", false, kUtf8, 100), "left|right");
    EXPECT_EQ(view.GetItemValue2_AsGBK(9, false, kUtf8, 100), tricky);
    EXPECT_EQ(view.GetItemValue3_AsGBK(0, false, kUtf8, 100), "left|right");
}

// The bridge's cache lookups, as a trade session would answer them.
class FakeTradeCaches : public TradeCacheSource {
public:
    CWtCache* GetTPJYCData(std::int32_t sessionType, std::uint64_t) override {
        return sessionType == 5 ? &cache : nullptr;
    }
    CWtCache* GetTPJYCData2(const std::string& sessionName, std::uint64_t) override {
        return sessionName == "trade" ? &cache : nullptr;
    }
    // Both lookups hand out a pointer to this one cache, so the object must outlive the wrappers
    // that use it.
    CWtCache cache;
};

TEST(IXCommonTest, TradeSessionCacheCarriesAnswerFieldsIntoLaterRequests) {
    FakeTradeCaches caches;
    IXAnswerShape shape;
    // Of the two fields only token has its cache flag set, and its value is the one looked for in
    // the requests below.
    shape.fields = {{1, "code", "code"}, {120, "token", "token", 1}};
    shape.rows = {{"600000", "T-1"}};
    {
        // This wrapper is gone before the requests start, so T-1 can reach them only through the
        // cache.
        IXCommon answer(caches, 5);
        ASSERT_TRUE(answer.ReadInitIXStr("0", BuildIXAnswer(shape)));
    }
    for (bool byName : {false, true}) {
        IXCommon request = byName ? IXCommon(caches, std::string("trade")) : IXCommon(caches, 5);
        ASSERT_TRUE(request.WriteInit("0", 1024));
        request.SetItemValue("q", "1", false);
        request.AddEOL();
        request.SetEOR();
        EXPECT_NE(WrittenRequest(request).find("T-1"), std::string::npos) << byName;
    }
    // Another session type has no cache, and its request carries nothing of it.
    IXCommon other(caches, 2);
    ASSERT_TRUE(other.WriteInit("0", 1024));
    other.SetItemValue("q", "1", false);
    other.AddEOL();
    other.SetEOR();
    EXPECT_EQ(WrittenRequest(other).find("T-1"), std::string::npos);
}

}  // namespace
}  // namespace bridge
