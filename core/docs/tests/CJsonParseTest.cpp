/*
 * Checks CJson from text to tree and back: the lenient grammar, error positions, the depth bound,
 * code page conversion, saving to buffers and files, and the bridges to XML. Most cases go through
 * two helpers that turn a whole parse or save into one string, with "FAIL" for a refusal, so that
 * success and failure share a single comparison. The bytes D6 D0 that recur below are the GBK form
 * of 中, which takes three bytes in UTF-8.
 */
#include "docs/CJson.h"

#include "docs/JsonReader.h"

#include "testsupport/FileText.h"
#include "testsupport/TempDir.h"
#include "JsonTestText.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using docstest::Compact;

// The compact rendering of what the text parses to, or "FAIL".
std::string Parsed(const std::string& text, int source = 936, int target = 936) {
  // Source and target are both 936 unless a test says otherwise, so plain cases involve no
  // conversion.
  CJson doc;
  if (!doc.Parse(text.data(), static_cast<int>(text.size()), source, target)) return "FAIL";
  return Compact(doc.GetRoot());
}

std::string Save(CJson& doc, BOOL compact, int target, int source = 936) {
  // A null buffer of size 0 asks only for the length; the second call then gets a buffer of
  // exactly that size. The two failure strings show which of the calls refused.
  int need = 0;
  if (!doc.SaveToBuffer(compact, nullptr, 0, &need, target, source)) return "SIZING FAILED";
  std::string out(static_cast<size_t>(need), '\0');
  int n = 0;
  if (!doc.SaveToBuffer(compact, out.data(), need, &n, target, source)) return "FAIL";
  out.resize(static_cast<size_t>(n));
  return out;
}

// The table fixes the less obvious choices. A key without a value gets null, and a repeated key
// keeps its last value. A gap between commas is null, but a comma before a closing bracket is an
// error. Blanks inside quotes are trimmed for array items and kept for object members. The
// exponent in "-1.5e3" is accepted and keeps its spelling, while "1e+5" is refused.
TEST(CJsonParse, LenientGrammar) {
  struct Case {
    const char* text;
    const char* compact;
  } cases[] = {
      {"{a:1 b:'x' 'c'}", "{\"a\": 1,\"b\": \"x\",\"c\": null}"},
      {"[1,,2]", "[1,null,2]"},
      {"[1,]", "FAIL"},
      {"{'a':1,}", "FAIL"},
      {"{'a':1}}", "FAIL"},
      {"{'a':1,'a':2}", "{\"a\": 2}"},
      {"['  x  ']", "[\"x\"]"},
      {"{'k':'  x  '}", "{\"k\": \"  x  \"}"},
      {"{'n':1e+5}", "FAIL"},
      {"{'n':-1.5e3}", "{\"n\": -1.5e3}"},
      {"'abc'", "\"abc\""},
      {"", "FAIL"},
      {" \r\n\t", "FAIL"},
      {"[abc, NULL, True]", "[abc,null,True]"},
      {"[1 2]", "[2]"},  // a token before a value is the value's key, in arrays too
      {"{\"a\" 1}", "{\"a\": 1}"},
      {"{\"a\":1", "FAIL"},
      {"{\"a\":[1}", "FAIL"},
      {"['it\\'s']", "[\"it's\"]"},
      {"{\"a\": [1, 2, {\"b\": null}], \"c\": \"d\"}", "{\"a\": [1,2,{\"b\": null}],\"c\": \"d\"}"},
      {"{:1}", "{\"\": 1}"},
      {"[\"a\" : \"b\"]", "[\"b\"]"},
      {"{\"a\":}", "{\"a\": null}"},
      {"[\xD6\xD0]", "FAIL"},
      {"42", "42"},
  };
  for (const Case& c : cases) EXPECT_EQ(Parsed(c.text), c.compact) << c.text;
}

TEST(CJsonParse, FailuresTellWhereAndWhy) {
  struct Case {
    const char* text;
    size_t offset;
    int line;
    int column;
    const char* reason;
  } cases[] = {
      {"{\"a\":1,}", 7, 1, 8, "a comma before the closing bracket"},
      {"[1,\n 2,\n ]", 9, 3, 2, "a comma before the closing bracket"},
      {"{\"a\":1}}", 7, 1, 8, "text after the root value"},
      {"[\"abc", 1, 1, 2, "the string is not closed"},
      {"{\"a\": +1}", 6, 1, 7, "unexpected character"},
      {"[1, 2", 5, 1, 6, "the text ends inside a bracket"},
      {"{\"a\": [1}", 8, 1, 9, "the closing bracket does not match"},
      {"  ", 2, 1, 3, "no value"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    CJson doc;
    EXPECT_FALSE(doc.Parse(c.text, static_cast<int>(std::strlen(c.text)), 936, 936));
    // A failed parse leaves no partial tree behind.
    EXPECT_EQ(doc.GetRoot(), nullptr);
    const JsonParseError& e = doc.GetParseError();
    EXPECT_TRUE(e.bFailed);
    EXPECT_EQ(e.nOffset, c.offset);
    EXPECT_EQ(e.nLine, c.line);
    EXPECT_EQ(e.nColumn, c.column);
    EXPECT_STREQ(e.lpszReason, c.reason);
  }
  EXPECT_EQ(CJson::ParseText("[1,]", 936, 936), nullptr);
  CJson doc;
  EXPECT_TRUE(doc.Parse("[1]", 3, 936, 936));
  EXPECT_FALSE(doc.GetParseError().bFailed);
}

TEST(CJsonParse, NestingIsBounded) {
  // Exactly kMaxDepth nested arrays must pass and one more must fail. The reported offset equals
  // kMaxDepth because that is the index, from 0, of the first bracket over the bound.
  std::string deepest(JsonReader::kMaxDepth, '[');
  deepest += std::string(JsonReader::kMaxDepth, ']');
  EXPECT_NE(Parsed(deepest), "FAIL");
  std::string deeper = "[" + deepest + "]";
  CJson doc;
  EXPECT_FALSE(doc.Parse(deeper.data(), static_cast<int>(deeper.size()), 936, 936));
  EXPECT_STREQ(doc.GetParseError().lpszReason, "nesting too deep");
  EXPECT_EQ(doc.GetParseError().nOffset, static_cast<size_t>(JsonReader::kMaxDepth));
  // A hostile text fails at the bound instead of exhausting the stack.
  std::string hostile(1 << 20, '{');
  // This text and the next are unclosed and would be refused in any case; the point is that the
  // call returns at all. The second one nests through member values, where every level has a key.
  EXPECT_EQ(Parsed(hostile), "FAIL");
  std::string objects;
  for (int i = 0; i < 100000; ++i) objects += "{\"a\":";
  EXPECT_EQ(Parsed(objects), "FAIL");
}

// The pair d83d de00 joins into U+1F600, four bytes in UTF-8. A lone d800 becomes the replacement
// character EF BF BD, with the x after it kept. An escape with too few digits gives "?" followed
// by the digits it had.
TEST(CJsonParse, UnicodeEscapesInTheTargetCodePage) {
  const std::string text =
      "[\"\\u4e2d\\u6587\", \"\\ud83d\\ude00\", \"\\u00e9\", \"\\ud800x\", \"\\u12\", \"\\u0000\"]";
  CJson utf8;
  ASSERT_TRUE(utf8.Parse(text.data(), static_cast<int>(text.size()), 936, 65001));
  std::vector<std::string> values;
  for (int i = 0; i < CJsonVariant::GetCount(utf8.GetRoot()); ++i) {
    CJsonVariant* item = CJsonVariant::GetItem(utf8.GetRoot(), i);
    TClibStr s = CJsonVariant::AsStr(item);
    // The length is passed explicitly because the last item is a single NUL byte, which a C string
    // would show as empty.
    values.emplace_back(s.GetString(), static_cast<size_t>(s.GetLength()));
    CJsonVariant::Release(item);
  }
  EXPECT_EQ(
      values,
      (std::vector<std::string>{"中文", "\xF0\x9F\x98\x80", "\xC3\xA9", "\xEF\xBF\xBDx", "?12", std::string(1, '\0')}));
  CJson gbk;
  ASSERT_TRUE(gbk.Parse(text.data(), static_cast<int>(text.size()), 936, 936));
  CJsonVariant* first = CJsonVariant::GetItem(gbk.GetRoot(), 0);
  EXPECT_STREQ(CJsonVariant::AsStr(first).GetString(), "\xD6\xD0\xCE\xC4");
  CJsonVariant::Release(first);
}

// The numbers sit at the limits: the largest unsigned and smallest signed 64-bit integers and the
// largest double. Both layouts are tried, since the indented one adds white space that the reader
// must ignore. Trees are compared through their compact text.
TEST(CJsonParse, WrittenTextParsesBackToTheSameTree) {
  const char* texts[] = {
      "{\"s\": \"q\\\"\\\\\\/\\b\\f\\n\\r\\t\\u0001\\u001f end\", \"e\": \"\\ud83d\\ude00\"}",
      "[18446744073709551615,-9223372036854775808,1.7976931348623157e308,-0.0,true,false,null]",
      "{\"a\": {\"b\": {\"c\": [[], {}, [[[\"x\"]]]]}}, \"\": \"empty key\"}",
  };
  for (const char* text : texts) {
    SCOPED_TRACE(text);
    CJson first;
    ASSERT_TRUE(first.Parse(text, static_cast<int>(std::strlen(text)), 65001, 65001));
    for (BOOL compact : {TRUE, FALSE}) {
      std::string written = Save(first, compact, 65001, 65001);
      CJson second;
      ASSERT_TRUE(second.Parse(written.data(), static_cast<int>(written.size()), 65001, 65001)) << written;
      EXPECT_EQ(Compact(second.GetRoot()), Compact(first.GetRoot()));
    }
  }
}

TEST(CJsonParse, ByteOrderMarksAndUtf16Input) {
  const std::string gbk = "{\"k\": \"\xD6\xD0\"}";
  const std::u16string wide = u"{\"k\": \"中\"}";
  std::string le = "\xFF\xFE", be = "\xFE\xFF", bare;
  for (char16_t c : wide) {
    // Builds the same text in both byte orders, low byte first in le and high byte first in be.
    // The string bare has le's order but no mark, so it is readable only when the source is given
    // as 1200.
    le += static_cast<char>(c & 0xFF), le += static_cast<char>(c >> 8);
    be += static_cast<char>(c >> 8), be += static_cast<char>(c & 0xFF);
    bare += static_cast<char>(c & 0xFF), bare += static_cast<char>(c >> 8);
  }
  std::string expected = Parsed(gbk);
  EXPECT_EQ(Parsed(le), expected);
  EXPECT_EQ(Parsed(be), expected);
  EXPECT_EQ(Parsed(bare + "x", 1200), expected);  // an odd last byte is dropped
  // The mark wins over the source argument, which is still 936 here.
  EXPECT_EQ(Parsed("\xEF\xBB\xBF{\"k\": \"中\"}"), expected);
  EXPECT_EQ(Parsed("{\"k\": \"中\"}", 65001), expected);
  EXPECT_EQ(Parsed("{\"k\": \"中\"}", 65001, 65001), "{\"k\": \"中\"}");
  EXPECT_EQ(Parsed("{\"k\": \"中\"}", 65001, 950), expected);
  // A mark alone holds no value. In the next case the single byte after the mark is half a unit
  // and is dropped, which leaves the same empty text.
  EXPECT_EQ(Parsed("\xFF\xFE"), "FAIL");
  EXPECT_EQ(Parsed("\xFF\xFE{"), "FAIL");
  // Without a mark and from another source the bytes are taken as they are.
  EXPECT_EQ(Parsed(gbk, 936, 65001), gbk);
}

TEST(CJsonSave, SizesConvertsAndRefusesWhatDoesNotFit) {
  CJson doc;
  const std::string text = "{\"k\": \"\xD6\xD0\", \"n\": [1]}";
  ASSERT_TRUE(doc.Parse(text.data(), static_cast<int>(text.size()), 936, 936));
  EXPECT_EQ(Save(doc, TRUE, 936), "{\"k\": \"\xD6\xD0\",\"n\": [1]}");
  EXPECT_EQ(Save(doc, TRUE, 950), "{\"k\": \"\xD6\xD0\",\"n\": [1]}");
  EXPECT_EQ(Save(doc, TRUE, 65001), "{\"k\": \"中\",\"n\": [1]}");
  std::string utf16 = Save(doc, TRUE, 1200);
  // The UTF-8 form has 21 bytes for 19 characters, as 中 takes three. UTF-16 needs 2 * 19 = 38
  // bytes, which is 2 * 21 - 4. The first four bytes show low byte first and no byte order mark.
  ASSERT_EQ(utf16.size(), 2 * std::string("{\"k\": \"中\",\"n\": [1]}").size() - 4);
  EXPECT_EQ(utf16.substr(0, 4), std::string("{\0\"\0", 4));
  EXPECT_EQ(Save(doc, FALSE, 936), "{\r\n  \"k\": \"\xD6\xD0\",\r\n  \"n\": [\r\n    1\r\n  ]\r\n}");

  char small[8];
  int n = -1;
  EXPECT_FALSE(doc.SaveToBuffer(TRUE, small, sizeof(small), &n, 936, 936));
  // Size 0 with a real buffer is a failed write; only a null buffer asks for the length.
  EXPECT_FALSE(doc.SaveToBuffer(TRUE, small, 0, &n, 936, 936));
  // The text fits in GBK but not once it is UTF-8.
  char exact[20];
  // The GBK text is exactly 20 bytes and no room is needed for a NUL. As UTF-8 it grows to 21 and
  // is refused.
  EXPECT_TRUE(doc.SaveToBuffer(TRUE, exact, sizeof(exact), &n, 936, 936));
  EXPECT_EQ(n, 20);
  EXPECT_FALSE(doc.SaveToBuffer(TRUE, exact, sizeof(exact), &n, 65001, 936));
  // A target the converters do not know turns the text into nothing: a failure.
  EXPECT_EQ(Save(doc, TRUE, 65000), "FAIL");
  // A document without a root is still saved, as "null".
  CJson none;
  EXPECT_EQ(Save(none, TRUE, 936), "null");
}

TEST(CJsonSave, FilesRoundTrip) {
  platform::test::TempDir dir;
  CJson doc(JT_OBJECT);
  CJsonVariant* name = CJsonVariant::NewString("\xD6\xD0");
  CJsonVariant::SetItem(doc.GetRoot(), "name", name);
  // The test gives up its own reference once the item is set; the saved file shows that the tree
  // still holds the string.
  CJsonVariant::Release(name);
  std::string path = (dir / "a.json").string();
  ASSERT_TRUE(doc.SaveFile(path.c_str(), FALSE, 65001, 936));
  EXPECT_EQ(platform::test::readFile(path), "{\r\n  \"name\": \"中\"\r\n}");
  CJson back;
  ASSERT_TRUE(back.LoadFile(path.c_str(), 65001, 936));
  EXPECT_EQ(Compact(back.GetRoot()), "{\"name\": \"\xD6\xD0\"}");
  EXPECT_FALSE(back.LoadFile((dir / "missing.json").string().c_str(), 936, 936));
  // A failed load also drops the tree that the earlier load had built.
  EXPECT_EQ(back.GetRoot(), nullptr);
  EXPECT_FALSE(doc.SaveFile((dir / "no/such/dir/a.json").string().c_str(), TRUE, 936, 936));
}

TEST(CJsonBridges, XmlToJsonAndBack) {
  TClibStr json;
  ASSERT_TRUE(CJson::XmlToJson("<root a=\"1\"><a>1</a><b><c>x</c><c>y</c></b><e/><!-- c --></root>", json));
  // Attributes and child elements share one set of members, so the attribute a and the element a
  // end up as one. Of the two c elements the last wins, an empty element becomes an empty string,
  // and the comment is left out.
  EXPECT_STREQ(json.GetString(), "{\"root\": {\"a\": \"1\",\"b\": {\"c\": \"y\"},\"e\": \"\"}}");
  EXPECT_FALSE(CJson::XmlToJson("<root><a></root>", json));

  TClibStr xml;
  ASSERT_TRUE(CJson::JsonToXml("{\"cfg\": {\"a\": 1, \"b\": {\"c\": \"x\"}, \"arr\": [1, 2], \"n\": null}}", xml));
  std::string text = xml.GetString();
  EXPECT_NE(text.find("<cfg>"), std::string::npos) << text;
  EXPECT_NE(text.find("<a>1</a>"), std::string::npos) << text;
  EXPECT_NE(text.find("<c>x</c>"), std::string::npos) << text;
  // An array becomes the text of its element, not a set of child elements.
  EXPECT_NE(text.find("<arr>[1,2]</arr>"), std::string::npos) << text;
  TClibStr again;
  ASSERT_TRUE(CJson::XmlToJson(xml, again));
  // The trip through XML does not keep types: the number 1 and the array come back as strings, and
  // null as an empty string.
  EXPECT_STREQ(again.GetString(), "{\"cfg\": {\"a\": \"1\",\"b\": {\"c\": \"x\"},\"arr\": \"[1,2]\",\"n\": \"\"}}");
  // XML needs an element as its root, so a scalar under the top key and an array at the top are
  // both refused, as is malformed JSON.
  EXPECT_FALSE(CJson::JsonToXml("{\"cfg\": 1}", xml));
  EXPECT_FALSE(CJson::JsonToXml("[{}]", xml));
  EXPECT_FALSE(CJson::JsonToXml("{", xml));
}

}  // namespace
