/*
 * Feeds texts to the parser of CXML and checks the tree, the code pages and the error position it
 * leaves behind. The tests go through docstest::Parse, except where the pointer or the length
 * given to ParseBuffer is itself the subject. Results are read back through the node getters,
 * where a null parent stands for the document level above the root. A document can be parsed
 * again, which discards its former tree, and a failed parse leaves an empty root instead of a
 * partial tree.
 */
#include "docs/CXML.h"

#include <gtest/gtest.h>

#include "SmallStack.h"
#include "XmlTestDoc.h"

#include <string>
#include <vector>

namespace {

// Turns UTF-16 units into bytes behind the matching byte order mark. The unit 0x4F60 becomes 4F 60
// in big-endian order and 60 4F in little-endian order.
std::string Utf16(const std::u16string& s, bool bBigEndian) {
  std::string out = bBigEndian ? "\xFE\xFF" : "\xFF\xFE";
  for (char16_t u : s) {
    char lo = static_cast<char>(u & 0xFF), hi = static_cast<char>(u >> 8);
    out += bBigEndian ? hi : lo;
    out += bBigEndian ? lo : hi;
  }
  return out;
}

using docstest::Parse;

const char kGbkHello[] = "\xC4\xE3\xBA\xC3";  // two characters in GBK
const char kUtf8Hello[] = "\xE4\xBD\xA0\xE5\xA5\xBD";  // the same in UTF-8

TEST(CXMLParse, EncodingsAndMarks) {
  struct Case {
    const char* label;
    std::string bytes;
    // Code page the caller asks for. UTF-8 and UTF-16 input is converted to it, but text declared
    // as GBK stays GBK, as the row "gbk declared" shows with its UTF-8 target.
    int target;
    bool ok;
    int textCodePage;
    // For UTF-16 the mark settles the value: the row declaring "unicode" reports CP_UTF16BE. It is
    // 0 when the text has no declaration, and rows that fail do not compare it.
    int declared;
    const char* text;  // text of the root element when ok
  };
  const std::string utf8Decl = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
  // Mark and declaration have to agree: a UTF-8 mark fails with a GBK declaration or with none, a
  // UTF-16 mark fails with a UTF-8 declaration, and a UTF-16 declaration fails without a mark.
  const Case cases[] = {
      {"utf8 mark", "\xEF\xBB\xBF" + utf8Decl + "<a>" + kUtf8Hello + "</a>", XMLCP_GBK, true, XMLCP_GBK, XMLCP_UTF8,
       kGbkHello},
      {"utf8 mark kept utf8", "\xEF\xBB\xBF" + utf8Decl + "<a>" + kUtf8Hello + "</a>", XMLCP_UTF8, true, XMLCP_UTF8,
       XMLCP_UTF8, kUtf8Hello},
      {"utf8 mark declaring gbk", "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"GBK\"?><a/>", XMLCP_GBK, false, 0, 0,
       nullptr},
      {"utf8 mark undeclared", "\xEF\xBB\xBF<a/>", XMLCP_GBK, false, 0, 0, nullptr},
      {"utf8 declared no mark", utf8Decl + "<a>" + kUtf8Hello + "</a>", XMLCP_GBK, true, XMLCP_GBK, XMLCP_UTF8,
       kGbkHello},
      {"gbk declared", std::string("<?xml version=\"1.0\" encoding=\"gb2312\"?><a>") + kGbkHello + "</a>", XMLCP_UTF8,
       true, XMLCP_GBK, XMLCP_GBK, kGbkHello},
      {"undeclared", std::string("<a>") + kGbkHello + "</a>", XMLCP_UTF8, true, 0, 0, kGbkHello},
      {"utf16 declared no mark", "<?xml version=\"1.0\" encoding=\"UTF-16\"?><a/>", XMLCP_GBK, false, 0, 0, nullptr},
      {"utf7 declared", "<?xml version=\"1.0\" encoding=\"UTF-7\"?><a/>", XMLCP_GBK, false, 0, 0, nullptr},
      {"utf16le", Utf16(u"<?xml version=\"1.0\" encoding=\"UTF-16\"?><a>\u4F60\u597D</a>", false), XMLCP_GBK, true,
       XMLCP_GBK, CP_UTF16LE, kGbkHello},
      {"utf16be", Utf16(u"<?xml version=\"1.0\" encoding=\"unicode\"?><a>\u4F60\u597D</a>", true), XMLCP_UTF8, true,
       XMLCP_UTF8, CP_UTF16BE, kUtf8Hello},
      {"utf16 declaring utf8", Utf16(u"<?xml version=\"1.0\" encoding=\"UTF-8\"?><a/>", false), XMLCP_GBK, false, 0, 0,
       nullptr},
      {"utf16 to big5", Utf16(u"<?xml version=\"1.0\" encoding=\"UTF-16\"?><a/>", false), XMLCP_BIG5, false, 0, 0,
       nullptr},
      {"utf16 mark only", "\xFF\xFE", XMLCP_GBK, false, 0, 0, nullptr},
  };
  for (const Case& c : cases) {
    CXML doc;
    ASSERT_EQ(Parse(doc, c.bytes, c.target), c.ok) << c.label;
    if (!c.ok) {
      // A failure leaves one empty root element.
      XMLNODE* root = doc.GetRootNode();
      ASSERT_NE(root, nullptr) << c.label;
      EXPECT_EQ(doc.GetFirstChildNode(root), nullptr) << c.label;
      // The null parent yields the first top-level node, here the root, so a null sibling proves
      // that nothing stands beside it.
      EXPECT_EQ(doc.GetNextSiblingNode(doc.GetFirstChildNode(nullptr)), nullptr) << c.label;
      continue;
    }
    EXPECT_EQ(doc.GetTextCodePage(), c.textCodePage) << c.label;
    EXPECT_EQ(doc.GetDeclaredCodePage(), c.declared) << c.label;
    // The bare path "//" addresses the root itself.
    EXPECT_STREQ(doc.GetPathText("//"), c.text) << c.label;
  }
}

TEST(CXMLParse, DeclarationScan) {
  CXML doc;
  ASSERT_TRUE(Parse(doc, "<?xml  version = \"1.5\"\tencoding=\"UTF-8\" standalone=\"yes\"?><r/>"));
  EXPECT_FLOAT_EQ(doc.GetVersion(), 1.5f);
  // The declaration stays in the tree as a top-level node ahead of the root, so its attributes can
  // be read like those of an element.
  XMLNODE* decl = doc.GetFirstChildNode(nullptr);
  EXPECT_EQ(doc.GetNodeType(decl), XMLNODE_DECLARATION);
  EXPECT_STREQ(doc.GetAttribValueByName(decl, "standalone"), "yes");
  // A single-quoted encoding ends the scan: the document counts as undeclared.
  ASSERT_TRUE(Parse(doc, "<?xml version='1.0' encoding='UTF-8'?><r/>"));
  EXPECT_EQ(doc.GetDeclaredCodePage(), 0);
  // The first parse set the version to 1.5, so 1.0 also shows that nothing is carried over from
  // one parse to the next.
  EXPECT_FLOAT_EQ(doc.GetVersion(), 1.0f);
}

TEST(CXMLParse, StructureAndContent) {
  CXML doc;
  // The text combines several lenient rules: the attribute a appears twice, the CDATA keyword is
  // in lower case, and the end tag R closes r.
  ASSERT_TRUE(Parse(doc,
                    "<!-- head --><r a='1' b=\"two\" a='3'>\r\n"
                    "  <e>  x  </e>\n"
                    "  lead <br/> tail\n"
                    "  <![cdata[<raw & stuff>]]><!--inner--></R>\n<!--after-->"));
  std::vector<DWORD> top;
  for (XMLNODE* p = doc.GetFirstChildNode(nullptr); p; p = doc.GetNextSiblingNode(p)) top.push_back(doc.GetNodeType(p));
  EXPECT_EQ(top, (std::vector<DWORD>{XMLNODE_COMMENT, XMLNODE_ELEMENT, XMLNODE_COMMENT}));
  XMLNODE* r = doc.GetRootNode();
  EXPECT_STREQ(doc.GetNodeName(r), "r");
  EXPECT_STREQ(doc.GetRootName(), "r");
  std::vector<std::string> attribs;
  for (XMLATTRIB* a = doc.GetFirstAttrib(r); a; a = doc.GetNextAttrib(a))
    attribs.push_back(std::string(doc.GetAttribName(a)) + "=" + doc.GetAttribValue(a));
  EXPECT_EQ(attribs, (std::vector<std::string>{"a=1", "b=two", "a=3"}));
  EXPECT_STREQ(doc.GetPathText("//e"), "x");
  std::vector<std::pair<DWORD, std::string>> kids;
  for (XMLNODE* p = doc.GetFirstChildNode(r); p; p = doc.GetNextSiblingNode(p))
    kids.emplace_back(doc.GetNodeType(p), doc.GetNodeName(p));
  using K = std::pair<DWORD, std::string>;
  // Text, CDATA and comment nodes keep their content as the node name. Text is trimmed at both
  // ends, while CDATA is taken without decoding, so its < and & survive.
  EXPECT_EQ(kids,
            (std::vector<K>{{XMLNODE_ELEMENT, "e"},
                            {XMLNODE_TEXT, "lead"},
                            {XMLNODE_EMPTY, "br"},
                            {XMLNODE_TEXT, "tail"},
                            {XMLNODE_CDATA, "<raw & stuff>"},
                            {XMLNODE_COMMENT, "inner"}}));
}

TEST(CXMLParse, EntitiesAreDecoded) {
  CXML doc;
  // Entity names match without regard to case, as &GT; shows, and an unknown entity vanishes:
  // "c&unknown;d" becomes "cd".
  ASSERT_TRUE(Parse(doc, "<r v=\"&quot;&amp;&#9;'&lt;&GT;\">a&#38;b&#x4F60;c&unknown;d</r>", XMLCP_UTF8));
  EXPECT_STREQ(doc.GetAttribValueByName(doc.GetRootNode(), "v"), "\"&\t'<>");
  // U+4F60 is E4 BD A0 in UTF-8, the target here. The literal is split because a c directly after
  // \xA0 would be read as one more hex digit.
  EXPECT_STREQ(doc.GetPathText("//"),
               "a&b\xE4\xBD\xA0"
               "cd");
}

TEST(CXMLParse, LongNamesValuesAndTextAreKeptWhole) {
  std::string name(6000, 'n'), value(9000, 'v'), text(5000, 't');
  CXML doc;
  ASSERT_TRUE(Parse(doc, "<" + name + " k=\"" + value + "\">" + text + "</" + name + ">"));
  XMLNODE* root = doc.GetRootNode();
  EXPECT_EQ(std::string(doc.GetNodeName(root)), name);
  EXPECT_EQ(std::string(doc.GetAttribValueByName(root, "k")), value);
  EXPECT_EQ(std::string(doc.GetNodeText(root)), text);
}

TEST(CXMLParse, EmptyAndBlankTextsLeaveNoNode) {
  // A text with no content is a success that leaves no node at all, unlike a failed parse, which
  // leaves an empty root.
  for (const char* text : {"", " \r\n\t "}) {
    CXML doc;
    EXPECT_TRUE(doc.ParseBuffer(text, static_cast<int>(std::strlen(text)), XMLCP_GBK));
    EXPECT_EQ(doc.GetFirstChildNode(nullptr), nullptr);
  }
  CXML doc;
  EXPECT_FALSE(doc.ParseBuffer(nullptr, 3, XMLCP_GBK));
}

TEST(CXMLParse, MalformedDocumentsFailWithAPosition) {
  struct Case {
    const char* text;
    int line;
    int column;
  };
  const Case cases[] = {
      {"<r>", 1, 4},
      {"<r>\n  <a>x</b></r>", 2, 7},
      {"<r a=1/>", 1, 4},
      {"<r a></r>", 1, 4},
      {"<r a=\"x></r>", 1, 4},
      {"text<r/>", 1, 1},
      {"<r/>\ntail", 2, 1},
      {"<r/><s/>", 1, 5},
      {"<r><!-- open</r>", 1, 4},
      {"<r><![CDATA[ open</r>", 1, 4},
      {"<r></>", 1, 4},
      {"</r>", 1, 1},
      {"<r>\n\n<a/ ></r>", 3, 3},
      {"<?pi x=\"1\"/>", 1, 11},
      {"<r?>", 1, 3},
      {"<!DOCTYPE html><r/>", 1, 11},
      {"<>", 1, 1},
      {"<r>text", 1, 4},
      {"<r\n   k", 2, 4},
      {"<&bogus;/>", 1, 1},
      {"<r &#0;=\"1\"/>", 1, 4},
  };
  for (const Case& c : cases) {
    // The document starts with a root of its own, so the checks below also cover a failure that
    // follows a usable state.
    CXML doc("Keep");
    EXPECT_FALSE(Parse(doc, c.text)) << c.text;
    const XmlParseError& err = doc.GetParseError();
    EXPECT_TRUE(err.bFailed) << c.text;
    EXPECT_EQ(err.nLine, c.line) << c.text << ": " << err.lpszReason;
    EXPECT_EQ(err.nColumn, c.column) << c.text << ": " << err.lpszReason;
    EXPECT_STRNE(err.lpszReason, "") << c.text;
    ASSERT_NE(doc.GetRootNode(), nullptr);
    EXPECT_EQ(doc.GetFirstChildNode(doc.GetRootNode()), nullptr);
  }
}

TEST(CXMLParse, EndTagsMatchWithoutRegardToCase) {
  CXML doc;
  EXPECT_TRUE(Parse(doc, "<Root><Item></ITEM ></root>"));
  EXPECT_FALSE(doc.GetParseError().bFailed);
}

TEST(CXMLParse, ParsingReplacesTheFormerTree) {
  CXML doc;
  ASSERT_TRUE(Parse(doc, "<a><b/></a>"));
  ASSERT_TRUE(Parse(doc, "<c/>"));
  EXPECT_EQ(doc.FindNodeByPath("//b"), nullptr);
  EXPECT_STREQ(doc.GetNodeName(doc.GetRootNode()), "c");
}

TEST(CXMLParse, DeepNestingParsesWritesAndReleases) {
  RunWithSmallStack([] {
    std::string text;
    // Recursion with one call per level would need 20000 nested frames on the small stack. The
    // documents are destroyed inside the lambda, so releasing their trees runs under the same
    // limit.
    const int depth = 20000;
    for (int i = 0; i < depth; ++i) text += "<d>";
    for (int i = 0; i < depth; ++i) text += "</d>";
    CXML doc;
    EXPECT_TRUE(Parse(doc, text));
    int need = 0;
    // A null buffer of size 0 is a size query. The size includes the terminating zero, which the
    // count of the real write leaves out; hence n + 1 equals need below.
    ASSERT_TRUE(doc.SaveToBuffer(nullptr, 0, &need, XMLCP_GBK, XMLCP_GBK));
    std::string out(static_cast<size_t>(need), '\0');
    int n = 0;
    EXPECT_TRUE(doc.SaveToBuffer(out.data(), need, &n, XMLCP_GBK, XMLCP_GBK));
    EXPECT_EQ(n + 1, need);
    CXML copy;
    EXPECT_TRUE(copy.Merge(nullptr, &doc, nullptr, 0, nullptr, FALSE, TRUE));
    char digest[33];
    EXPECT_TRUE(doc.GetNodeDigest("//", digest, sizeof(digest), TRUE));
  });
}

TEST(CXMLParse, BytesAfterANulAreIgnored) {
  CXML doc;
  // The explicit length of 8 covers "<r/>", the zero byte and "<<<". Without it the string would
  // end at the zero and the tail would not reach the parser.
  std::string text("<r/>\0<<<", 8);
  EXPECT_TRUE(Parse(doc, text));
}

}  // namespace
