/*
 * The tests fix the exact text that CXML writes: layout, escaping, code page conversion and the
 * buffer size rules. Documents are built with node calls or by Parse, turned into bytes by Render
 * or SaveToBuffer, and in several tests parsed into a second CXML whose values are compared with
 * the originals. Output is made in two calls: one with a null buffer asks for a size, the next
 * fills a buffer of that size and reports the bytes used. Each test has its own documents, so
 * their order does not matter.
 */
#include "docs/CXML.h"

#include <gtest/gtest.h>

#include "XmlTestDoc.h"

#include <string>
#include <vector>

namespace {

// The size from the first call may be more than the text needs, so the string is cut to the count
// from the second call. EXPECT is used because the fatal ASSERT macros cannot stand in a function
// that returns a value.
std::string Render(CXML& doc, int tc, int oc, XMLNODE* start = nullptr) {
  int need = 0;
  EXPECT_TRUE(doc.RenderDocument(start, nullptr, 0, &need, tc, oc));
  std::string out(static_cast<size_t>(need), '\0');
  int n = 0;
  EXPECT_TRUE(doc.RenderDocument(start, out.data(), need, &n, tc, oc));
  out.resize(static_cast<size_t>(n));
  return out;
}

using docstest::Parse;

TEST(CXMLWrite, GoldenDocument) {
  CXML doc("Root");
  XMLNODE* root = doc.GetRootNode();
  XMLNODE* child = doc.InsertChildNode(root, "Child", XMLNODE_ELEMENT, 2);
  doc.SetAttribValueByName(child, "name", "v");
  EXPECT_EQ(Render(doc, XMLCP_GBK, XMLCP_UTF8),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
            "<Root>\r\n"
            "\t<Child name=\"v\"/>\r\n"
            "</Root>\r\n");
  // The declaration node is kept and updated, not added twice.
  EXPECT_EQ(Render(doc, XMLCP_GBK, XMLCP_GBK).substr(0, 41), "<?xml version=\"1.0\" encoding=\"GB2312\"?>\r\n");
  // A null parent gives the document level, where the declaration is a sibling of the root. Two
  // renders have run by now, so adding a declaration on each one would count 2 here.
  int decls = 0;
  for (XMLNODE* p = doc.GetFirstChildNode(nullptr); p; p = doc.GetNextSiblingNode(p))
    decls += doc.GetNodeType(p) == XMLNODE_DECLARATION;
  EXPECT_EQ(decls, 1);
}

// An element whose only child is text stays on one line, while mixed content gets a line for each
// child. Both spellings of an empty element come out as a self-closed tag, and CDATA content is
// written without escapes.
TEST(CXMLWrite, NodeForms) {
  CXML doc("r");
  ASSERT_TRUE(Parse(doc,
                    "<?pi a=\"1\"?><!--c--><r><one>t</one><mixed>a<b/>c</mixed><e/><x></x>"
                    "<![CDATA[<&>]]></r>"));
  XMLNODE* r = doc.GetRootNode();
  // Setting an empty text must give the same output as having no text at all, so this node is
  // expected as a self-closed tag.
  doc.SetNodeText(doc.InsertChildNode(r, "blank", XMLNODE_ELEMENT, 10), "");
  EXPECT_EQ(Render(doc, XMLCP_GBK, XMLCP_GBK),
            "<?xml version=\"1.0\" encoding=\"GB2312\"?>\r\n"
            "<?pi a=\"1\"?>\r\n"
            "<!--c-->\r\n"
            "<r>\r\n"
            "\t<one>t</one>\r\n"
            "\t<mixed>\r\n"
            "\t\ta\r\n"
            "\t\t<b/>\r\n"
            "\t\tc\r\n"
            "\t</mixed>\r\n"
            "\t<e/>\r\n"
            "\t<x/>\r\n"
            "\t<![CDATA[<&>]]>\r\n"
            "\t<blank/>\r\n"
            "</r>\r\n");
  // From a node other than the root: that node and the siblings after it, at level 0.
  XMLNODE* e = doc.FindNodeByPath("//e");
  EXPECT_EQ(Render(doc, XMLCP_GBK, XMLCP_GBK, e), "<e/>\r\n<x/>\r\n<![CDATA[<&>]]>\r\n<blank/>\r\n");
}

// Tab, CR and LF have to be written as numeric references in an attribute, because an XML parser
// may turn the raw characters into spaces. The apostrophe can stay as it is, since the value
// stands in double quotes.
TEST(CXMLWrite, EscapesRoundTrip) {
  CXML doc("r");
  const char* value = "say \"hi\" & <tab>\there's\r\nline";
  doc.SetAttribValueByName(doc.GetRootNode(), "v", value);
  doc.SetNodeText(doc.GetRootNode(), value);
  std::string text = Render(doc, XMLCP_GBK, XMLCP_GBK);
  EXPECT_NE(text.find("v=\"say &#34;hi&#34; &#38; &#60;tab&#62;&#9;here's&#13;&#10;line\""), std::string::npos) << text;
  CXML back;
  ASSERT_TRUE(Parse(back, text));
  EXPECT_STREQ(back.GetAttribValueByName(back.GetRootNode(), "v"), value);
  EXPECT_STREQ(back.GetPathText("//"), value);
}

// Only the round trip is checked, not how the odd characters are spelled in the output. Each name
// serves as element and attribute name, so both places are covered.
TEST(CXMLWrite, NamesThatWouldEndATagReadBack) {
  CXML doc("r");
  for (const char* name : {"a b", "a/b", "x=y", "q?", "!--c"}) {
    XMLNODE* n = doc.InsertChildNode(doc.GetRootNode(), name, XMLNODE_ELEMENT, 10);
    doc.SetAttribValueByName(n, name, "v");
  }
  std::string text = Render(doc, XMLCP_GBK, XMLCP_GBK);
  CXML back;
  ASSERT_TRUE(Parse(back, text)) << text;
  std::vector<std::string> names;
  for (XMLNODE* p = back.GetFirstChildNode(back.GetRootNode()); p; p = back.GetNextSiblingNode(p)) {
    names.push_back(back.GetNodeName(p));
    EXPECT_STREQ(back.GetAttribName(back.GetFirstAttrib(p)), back.GetNodeName(p));
  }
  EXPECT_EQ(names, (std::vector<std::string>{"a b", "a/b", "x=y", "q?", "!--c"}));
}

// The '&' grows to five characters when escaped, so each 20000-character value takes 20004 in the
// output. A buffer sized from the raw value would be too small.
TEST(CXMLWrite, LongLinesSurvive) {
  std::string big(20000, 'x');
  big[100] = '&';
  CXML doc("r");
  XMLNODE* item = doc.InsertChildNode(doc.GetRootNode(), std::string(5000, 'n').c_str(), XMLNODE_ELEMENT, 2);
  doc.SetAttribValueByName(item, "a", big.c_str());
  doc.SetNodeText(item, big.c_str());
  for (int oc : {XMLCP_GBK, XMLCP_UTF8, CP_UTF16LE}) {
    std::string text = Render(doc, XMLCP_GBK, oc);
    CXML back;
    ASSERT_TRUE(Parse(back, text)) << oc;
    XMLNODE* n = back.FindChildNode(back.GetRootNode(), nullptr);
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(std::string(back.GetNodeName(n)), std::string(5000, 'n'));
    EXPECT_EQ(back.GetAttribValueByName(n, "a"), big);
    EXPECT_EQ(back.GetNodeText(n), big);
  }
}

// The same two characters take four bytes in GBK and six in UTF-8. Parse is not told the encoding
// of the input, so it has to come from the bytes themselves.
TEST(CXMLWrite, CodePagesOfTheOutput) {
  CXML doc("r");
  ASSERT_TRUE(Parse(doc, "<?xml version=\"1.0\" encoding=\"GBK\"?><r>\xC4\xE3\xBA\xC3</r>"));
  std::string utf8 = Render(doc, XMLCP_GBK, XMLCP_UTF8);
  EXPECT_NE(utf8.find("<r>\xE4\xBD\xA0\xE5\xA5\xBD</r>"), std::string::npos);
  std::string le = Render(doc, XMLCP_GBK, CP_UTF16LE);
  // The length is given because the literal holds a NUL, at which the plain string constructor
  // would stop. The first two bytes are the byte order mark.
  EXPECT_EQ(le.substr(0, 4), std::string("\xFF\xFE<\0", 4));
  std::string be = Render(doc, XMLCP_GBK, CP_UTF16BE);
  EXPECT_EQ(be.substr(0, 4), std::string("\xFE\xFF\0<", 4));
  // The match starts at the low byte of '=', so nine characters with eight zero bytes between them
  // make 17.
  EXPECT_NE(be.find(std::string("=\0\"\0u\0n\0i\0c\0o\0d\0e", 17)), std::string::npos);
  for (const std::string* text : {&utf8, &le, &be}) {
    CXML back;
    ASSERT_TRUE(Parse(back, *text));
    EXPECT_STREQ(back.GetPathText("//"), "\xC4\xE3\xBA\xC3");
  }
}

// For UTF-8 output the size query answers with twice the text plus 2. The text here has 52 bytes,
// so need is 106.
TEST(CXMLWrite, BufferSizes) {
  CXML doc("r");
  doc.SetNodeText(doc.GetRootNode(), "abc");
  int need = 0;
  ASSERT_TRUE(doc.SaveToBuffer(nullptr, 0, &need, XMLCP_GBK, XMLCP_UTF8));
  std::string text = Render(doc, XMLCP_GBK, XMLCP_UTF8);
  EXPECT_EQ(need, 2 * static_cast<int>(text.size()) + 2);
  std::string buf(text.size() + 1, '\0');
  int n = -1;
  // One spare byte after the text is refused and two are accepted: 53 fails and 54 succeeds for
  // the 52-byte text.
  EXPECT_FALSE(doc.SaveToBuffer(buf.data(), static_cast<int>(text.size() + 1), &n, XMLCP_GBK, XMLCP_UTF8));
  buf.resize(text.size() + 2);
  EXPECT_TRUE(doc.SaveToBuffer(buf.data(), static_cast<int>(buf.size()), &n, XMLCP_GBK, XMLCP_UTF8));
  EXPECT_EQ(n, static_cast<int>(text.size()));
}

// With equal code pages the size query is exact: the text plus one terminator.
TEST(CXMLWrite, PlainCodePageRefusesAShortBuffer) {
  CXML doc("r");
  int need = 0;
  ASSERT_TRUE(doc.SaveToBuffer(nullptr, 0, &need, XMLCP_GBK, XMLCP_GBK));
  std::string buf(static_cast<size_t>(need), 'z');
  int n = 0;
  EXPECT_TRUE(doc.SaveToBuffer(buf.data(), need, &n, XMLCP_GBK, XMLCP_GBK));
  EXPECT_EQ(n, need - 1);
  EXPECT_FALSE(doc.SaveToBuffer(buf.data(), need - 1, &n, XMLCP_GBK, XMLCP_GBK));
  // This is the last byte of the shortened buffer. The successful call had put the end of the text
  // there, so the NUL shows that the failed call still terminates what it wrote.
  EXPECT_EQ(buf[static_cast<size_t>(need - 2)], '\0');
  EXPECT_EQ(n, need - 1);
}

// The buffer has ample room for this tiny document, so the failures come from the code page pairs
// and not from the size.
TEST(CXMLWrite, UnconvertibleOutputFails) {
  CXML doc("r");
  int n = 0;
  char buf[256];
  EXPECT_FALSE(doc.SaveToBuffer(buf, sizeof(buf), &n, XMLCP_GBK, XMLCP_UTF7));
  EXPECT_FALSE(doc.SaveToBuffer(buf, sizeof(buf), &n, XMLCP_BIG5, XMLCP_UTF8));
}

}  // namespace
