/*
 * Checks CTinyXML, a small strict parser that turns a buffer or file into a tree of elements,
 * texts and declarations. Lookups go by slash-separated paths or by walking children, siblings and
 * attributes, and names compare without regard to case. A null parent stands for the top level of
 * the document. Each load replaces the previous tree, and a refused load leaves the object empty,
 * so nodes must not be used after another load.
 */
#include "ix/CTinyXML.h"

#include "testsupport/TempDir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

namespace {

// The string is often a temporary that is gone before the lookups begin, so the tests rely on the
// parser keeping its own copy.
bool Load(CTinyXML& xml, const std::string& text) { return xml.LoadBuffer(text.data(), static_cast<int>(text.size())); }

const char kSample[] = "<doc>\n  <a x='1' y=\"2\"/>\n  <b> t </b>\n</doc>";

TEST(CTinyXML, FindsEmptyElementsTextsAndAttributes) {
  CTinyXML xml;
  ASSERT_TRUE(Load(xml, kSample));
  const TINYNODE* a = xml.FindNode("doc/a");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->nKind, TINYXML_EMPTY);
  EXPECT_STREQ(xml.GetAttrib(a, "x"), "1");
  EXPECT_STREQ(xml.GetAttrib(a, "Y"), "2");
  EXPECT_EQ(xml.GetAttrib(a, "z"), nullptr);
  // Blanks around a text are trimmed: the source holds a space on each side of the t.
  EXPECT_STREQ(xml.GetText("doc/b"), "t");
  // An element without text gives null, not an empty string.
  EXPECT_EQ(xml.GetText("doc/a"), nullptr);
  EXPECT_EQ(xml.FindNode("doc")->nKind, TINYXML_ELEMENT);
  EXPECT_STREQ(xml.GetAttribByPath("doc/a", "x"), "1");
  // Attributes walk in document order.
  const TINYATTRIB* first = xml.GetFirstAttrib(a);
  ASSERT_NE(first, nullptr);
  EXPECT_STREQ(first->lpszName, "x");
  EXPECT_STREQ(xml.GetNextAttrib(first)->lpszName, "y");
  EXPECT_EQ(xml.GetNextAttrib(xml.GetNextAttrib(first)), nullptr);
  EXPECT_EQ(xml.GetNextAttrib(nullptr), nullptr);
  EXPECT_EQ(xml.GetNextSibling(nullptr), nullptr);
}

TEST(CTinyXML, PathsIgnoreCaseAndStraySlashes) {
  CTinyXML xml;
  ASSERT_TRUE(Load(xml, kSample));
  const TINYNODE* a = xml.FindNode("doc/a");
  const TINYNODE* b = xml.FindNode("doc/b");
  for (const char* path : {"DOC/A", "/doc/a", "doc//a", "doc/a/", " doc / a "}) {
    EXPECT_EQ(xml.FindNode(path), a) << path;
  }
  EXPECT_EQ(xml.FindNode("Doc/B"), b);
  // A path starts at the top level, so a alone does not find doc/a, and a path without any name
  // finds nothing.
  for (const char* path : {"", "/", "doc/c", "a", "doc/a/x"}) EXPECT_EQ(xml.FindNode(path), nullptr) << path;
  EXPECT_EQ(xml.FindNode(nullptr), nullptr);
  EXPECT_EQ(xml.FindChild(xml.FindNode("doc"), "B"), b);
  EXPECT_EQ(xml.FindChild(nullptr, "doc"), xml.FindNode("doc"));
}

TEST(CTinyXML, RefusesMalformedDocumentsAndStaysEmpty) {
  const char* const bad[] = {
      "<doc>",  // never closed
      "<a></b>",  // wrong end tag
      "</a>",  // end tag alone
      "<doc><!-- c --></doc>",  // comments are not known
      "<doc><![CDATA[x]]></doc>",  // nor CDATA
      "<!DOCTYPE x><doc/>",  // nor document types
      "<doc a=1/>",  // unquoted value
      "<doc a='1/>",  // value never closed
      "<doc a/>",  // attribute without value
      "<doc\n a='1'/>",  // line break right after a name
      "<doc a\n='1'/>",
      "x<doc/>",  // text outside any element
      "<doc>text",  // text never ended
      "<?xml version='1.0'/>",  // declaration closed as an element
      "<doc?>",  // element closed as a declaration
      "< >",
      "<>",
      "</ >",
      "<doc></ >",
      "<doc>",
  };
  for (const char* text : bad) {
    CTinyXML xml;
    // Loading a good document first shows that the failure discards the old tree as well.
    ASSERT_TRUE(Load(xml, "<ok/>"));
    EXPECT_FALSE(Load(xml, text)) << text;
    EXPECT_EQ(xml.GetFirstChild(nullptr), nullptr) << text;
    EXPECT_EQ(xml.GetLength(), 0) << text;
  }
}

TEST(CTinyXML, DeclarationsAndTopLevelSiblings) {
  CTinyXML xml;
  ASSERT_TRUE(Load(xml, "<?xml version=\"1.0\" encoding='GBK'?>\r\n<doc/>"));
  const TINYNODE* decl = xml.GetFirstChild(nullptr);
  ASSERT_NE(decl, nullptr);
  EXPECT_EQ(decl->nKind, TINYXML_DECLARATION);
  EXPECT_STREQ(decl->lpszName, "xml");
  EXPECT_STREQ(xml.GetAttrib(decl, "encoding"), "GBK");
  ASSERT_NE(xml.GetNextSibling(decl), nullptr);
  // The declaration is an ordinary top-level node, so code that takes the first child as the root
  // element must step past it.
  EXPECT_EQ(xml.GetNextSibling(decl), xml.FindNode("doc"));
  EXPECT_EQ(xml.FindNode("doc")->nKind, TINYXML_EMPTY);

  // A top-level node after a closed top-level element is never reached.
  ASSERT_TRUE(Load(xml, "<a></a><b/>"));
  EXPECT_NE(xml.FindNode("a"), nullptr);
  EXPECT_EQ(xml.FindNode("b"), nullptr);
}

TEST(CTinyXML, TakesValuesAndTextsAsTheyStand) {
  CTinyXML xml;
  ASSERT_TRUE(Load(xml, "<r v='a > b\nc' w=\"it's\"><t>a &amp; b</t><m>x<e/>y</m></r>"));
  const TINYNODE* r = xml.FindNode("r");
  // Inside quotes a closing bracket and a line break are plain characters, and the other kind of
  // quote needs no escape.
  EXPECT_STREQ(xml.GetAttrib(r, "v"), "a > b\nc");
  EXPECT_STREQ(xml.GetAttrib(r, "w"), "it's");
  // References are not decoded, so callers see them as written.
  EXPECT_STREQ(xml.GetText("r/t"), "a &amp; b");
  // Mixed content keeps every child in order.
  const TINYNODE* m = xml.FindNode("r/m");
  ASSERT_NE(m, nullptr);
  const TINYNODE* x = xml.GetFirstChild(m);
  ASSERT_NE(x, nullptr);
  EXPECT_EQ(x->nKind, TINYXML_TEXT);
  EXPECT_STREQ(x->lpszName, "x");
  ASSERT_NE(x->pNext, nullptr);
  EXPECT_STREQ(x->pNext->lpszName, "e");
  ASSERT_NE(x->pNext->pNext, nullptr);
  EXPECT_STREQ(x->pNext->pNext->lpszName, "y");
  // End tags and names compare without regard to case; blanks before '>' are allowed.
  EXPECT_FALSE(Load(xml, "<Doc ><A/ ></DOC >"));
  EXPECT_TRUE(Load(xml, "<Doc ><A /></DOC >"));
  EXPECT_NE(xml.FindNode("doc/a"), nullptr);
}

TEST(CTinyXML, EmptyInputsAndFiles) {
  CTinyXML xml;
  // An empty buffer is a valid document without nodes, whereas a null pointer or a negative length
  // is refused.
  EXPECT_TRUE(xml.LoadBuffer("", 0));
  EXPECT_EQ(xml.FindNode("doc"), nullptr);
  EXPECT_FALSE(xml.LoadBuffer(nullptr, 0));
  EXPECT_FALSE(xml.LoadBuffer("<a/>", -1));
  // A NUL ends the document.
  EXPECT_TRUE(xml.LoadBuffer("<a/>\0garbage", 12));
  EXPECT_NE(xml.FindNode("a"), nullptr);

  platform::test::TempDir dir("tinyxml");
  const std::string empty = (dir / "empty.xml").string();
  std::ofstream(empty).close();
  EXPECT_TRUE(xml.LoadFile(empty.c_str()));
  // Loading the empty file succeeds and still removes the element left from the buffer above.
  EXPECT_EQ(xml.FindNode("a"), nullptr);
  const std::string sample = (dir / "sample.xml").string();
  std::ofstream(sample) << kSample;
  EXPECT_TRUE(xml.LoadFile(sample.c_str()));
  EXPECT_STREQ(xml.GetText("doc/b"), "t");
  // A file that cannot be opened also clears the tree, so the sample loaded just before is no
  // longer found.
  EXPECT_FALSE(xml.LoadFile((dir / "missing.xml").string().c_str()));
  EXPECT_EQ(xml.FindNode("doc"), nullptr);
  // A directory is refused, unlike the empty file above.
  EXPECT_FALSE(xml.LoadFile(dir.path().string().c_str()));
}

}  // namespace
