/*
 * Checks how a table answer in JSON array form is unpacked, read by row and column name, grown row
 * by row and written back as text. The array holds a head, the column names, a third list and then
 * the rows. The two readers differ in how they take a lone fourth element: one as the list of
 * rows, the other as a single row. Results are mostly compared as parsed values, so blanks in the
 * text do not matter.
 */
#include "bridge/util/QorJsonDataRecv.h"

#include "bridge/ValueJson.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace bridge::test {
namespace {

// The head holds error code, error text, row count, cookies and position, in that order. The third
// element is neither names nor rows, and the round-trip test needs it to survive unpacking and
// writing.
const char* kAnswer = R"([[0,"ok",2,"ck","5"],["code","name"],[["1"],["2"]],["600000","PF"],["000001","PA"]])";

Value Parsed(const std::string& text) {
    const std::optional<Value> value = ValueJson::parse(text);
    EXPECT_TRUE(value) << text;
    // A text that fails to parse is reported above and then replaced by an empty value, so the
    // test goes on to its comparison instead of reading an empty optional.
    return value.value_or(Value());
}

TEST(QorJsonDataRecvTest, UnpacksTheRowsAfterTheHead) {
    const auto table = QorJsonDataRecv::unpackJsonDataRecvArray(std::string_view(kAnswer));
    ASSERT_TRUE(table);
    EXPECT_EQ(table->headInfo.errorCode, 0);
    EXPECT_EQ(table->headInfo.errorInfo, "ok");
    EXPECT_EQ(table->headInfo.Num, 2);
    EXPECT_EQ(table->headInfo.cookies, "ck");
    EXPECT_EQ(table->headInfo.pos, 5);
    EXPECT_EQ(table->headInfo.posStr, "5");
    // The name is looked up among the column names and its position picks the cell: "name" is
    // column 1, so row 1 gives "PA". A row below zero, a row past the end or an unknown name gives
    // no value.
    EXPECT_EQ(table->getValue(1, "name"), Value("PA"));
    EXPECT_EQ(table->getValue(0, "code"), Value("600000"));
    EXPECT_FALSE(table->getValue(-1, "code"));
    EXPECT_FALSE(table->getValue(2, "code"));
    EXPECT_FALSE(table->getValue(0, "price"));
}

TEST(QorJsonDataRecvTest, TheFourElementFormsOfBothReaders) {
    // The fourth element [["x"],["y"]] can be read in two ways. unpackJsonDataRecv sees two rows,
    // so row 1 holds "y"; unpackJsonDataRecvArray sees one row whose cells are themselves lists.
    const std::string fourRows = R"([[1,"e",2,"",0],["a"],[],[["x"],["y"]]])";
    const auto all = QorJsonDataRecv::unpackJsonDataRecv(fourRows);
    ASSERT_TRUE(all);
    EXPECT_EQ(all->getValue(1, "a"), Value("y"));
    const auto one = QorJsonDataRecv::unpackJsonDataRecvArray(fourRows);
    ASSERT_TRUE(one);
    EXPECT_EQ(one->data, Parsed(R"([[["x"],["y"]]])"));  // the element is the one row
    const auto none = QorJsonDataRecv::unpackJsonDataRecvArray(std::string_view(R"([[0,"",0,"",0],["a"],[],[]])"));
    ASSERT_TRUE(none);
    // With no element after the third, the data is an empty array and not null.
    EXPECT_EQ(none->data, Value(Value::Array{}));
    EXPECT_FALSE(none->getValue(0, "a"));
}

TEST(QorJsonDataRecvTest, ShortHeadsAndBadInput) {
    // This head has four entries instead of five. It is ignored as a whole, which leaves the error
    // code at 0 although the text says 7, while names and rows are still read.
    const auto shortHead = QorJsonDataRecv::unpackJsonDataRecv(std::string_view(R"([[7,"e",1,""],["a"],[],[["v"]]])"));
    ASSERT_TRUE(shortHead);
    EXPECT_EQ(shortHead->headInfo.errorCode, 0);
    EXPECT_FALSE(shortHead->headInfo.errorInfo);
    EXPECT_EQ(shortHead->getValue(0, "a"), Value("v"));

    // With five entries the head is converted field by field: null gives code 0, an object gives
    // no error text, "12abc" gives its leading number 12, and true becomes the position text "1".
    // Names that are not a list match no column.
    const auto odd = QorJsonDataRecv::unpackJsonDataRecv(std::string_view(R"([[null,{},"12abc",[],true],"names"])"));
    ASSERT_TRUE(odd);
    EXPECT_EQ(odd->headInfo.errorCode, 0);
    EXPECT_FALSE(odd->headInfo.errorInfo);
    EXPECT_EQ(odd->headInfo.Num, 12);
    EXPECT_EQ(odd->headInfo.posStr, "1");
    EXPECT_FALSE(odd->getValue(0, "names"));

    // Both readers refuse text that is no JSON, JSON that is no array, and an empty array, so a
    // result always means that there was at least one element.
    for (const char* bad : {"", "[]", "not json", R"({"a":1})", "[1"}) {
        EXPECT_FALSE(QorJsonDataRecv::unpackJsonDataRecv(std::string_view(bad))) << bad;
        EXPECT_FALSE(QorJsonDataRecv::unpackJsonDataRecvArray(std::string_view(bad))) << bad;
    }
    EXPECT_FALSE(QorJsonDataRecv::unpackJsonDataRecv(std::nullopt));
    const auto rowsAreText = QorJsonDataRecv::unpackJsonDataRecvArray(std::string_view(R"([[],["a"],[],"r1","r2"])"));
    ASSERT_TRUE(rowsAreText);
    // The rows here are plain texts, which have no cells to index.
    EXPECT_FALSE(rowsAreText->getValue(0, "a"));
}

TEST(QorJsonDataRecvTest, GrowsAFreshTable) {
    QorJsonDataRecv table;
    table.AddColumn("");
    table.AddColumn("a");
    table.AddRowData(Value());
    table.AddRowData(Value(std::int64_t{3}));
    table.AddRowData(Value("text"));
    table.AddRowData(Value("second text"));
    // The empty column name, the null and the number are skipped. The first text is taken as a
    // row, the second is not, yet a list row is still accepted after it.
    EXPECT_EQ(table.data, Value(Value::Array{Value("text")}));
    table.AddRowData(Value(Value::Array{Value("x")}));
    EXPECT_EQ(table.fieldNames, Value(Value::Array{Value("a")}));
    EXPECT_EQ(table.data.array()->size(), 2u);
}

// The count in the head comes from the rows, not from a stored number. A single row is wrapped in
// a list as the fourth element, whereas two rows become elements of their own. A lone row
// therefore reads back through unpackJsonDataRecv, while unpackJsonDataRecvArray would nest it one
// level deeper.
TEST(QorJsonDataRecvTest, WritesItsArrayForm) {
    struct Case {
        const char* name;
        std::function<void(QorJsonDataRecv&)> fill;
        const char* expected;
    };
    const Case cases[] = {
        {"fresh", [](QorJsonDataRecv&) {}, R"([[0,"",0,"","0"],[],[],[]])"},
        {"one name one row",
         [](QorJsonDataRecv& t) {
             t.AddColumn("a");
             t.AddRowData(Value(Value::Array{Value("x")}));
         },
         R"([[0,"",1,"","0"],["a"],[],[["x"]]])"},
        {"two rows",
         [](QorJsonDataRecv& t) {
             t.AddColumn("a");
             t.AddRowData(Value(Value::Array{Value("x")}));
             t.AddRowData(Value(Value::Array{Value("y")}));
         },
         R"([[0,"",2,"","0"],["a"],[],["x"],["y"]])"},
        {"map rows",
         [](QorJsonDataRecv& t) {
             ValueMap m;
             m.set("k", Value("v"));
             t.AddRowData(Value(m));
             t.headInfo.pos = 4;
             t.headInfo.errorCode = -2;
         },
         R"([[-2,"",1,"","4"],[],[],[{"k":"v"}]])"},
    };
    for (const Case& c : cases) {
        QorJsonDataRecv table;
        c.fill(table);
        const std::string text = table.toString();
        EXPECT_EQ(text.find('\n'), std::string::npos) << c.name;
        EXPECT_EQ(Parsed(text), Parsed(c.expected)) << c.name << ": " << text;
    }
    QorJsonDataRecv fresh;
    // The writer drops line breaks but keeps the indentation. The parsed comparison above cannot
    // see this, so the exact start of the text is pinned here.
    EXPECT_EQ(fresh.toString().rfind("[  [    0,", 0), 0u) << fresh.toString();  // indentation blanks stay
}

TEST(QorJsonDataRecvTest, RoundTripsAnAnswer) {
    const auto table = QorJsonDataRecv::unpackJsonDataRecvArray(std::string_view(kAnswer));
    ASSERT_TRUE(table);
    EXPECT_EQ(Parsed(table->toString()), Parsed(kAnswer));
}

}  // namespace
}  // namespace bridge::test
