/*
 * Checks handles to an element and to an attribute of a CXML document. An element handle can find
 * its node through a key holding a path, or a name and an index, and creates it if the key asks
 * for that. Values assigned to an attribute handle go straight to the document, while a handle
 * with no node reads as empty or zero and ignores them.
 */
#include "docs/CXMLAttrRef.h"
#include "docs/CXMLItemRef.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(CXMLItemRef, MissingPathWithoutCreateGivesANullHandle) {
  CXML doc("Cfg");
  // Without a leading double slash the path starts at the top level, where just Cfg exists, so a
  // is not found.
  CXMLItemRef item(&doc, CXMLItemKey("a/b", FALSE));
  EXPECT_EQ(item.GetNode(), nullptr);
  EXPECT_EQ(item.GetChildCount(nullptr), 0);
  EXPECT_STREQ(item.GetXmlText(), "");
  CXMLAttrRef attr(item, "x");
  EXPECT_STREQ(attr.AsStr(), "");
  EXPECT_EQ(attr.AsInteger(), 0);
  attr = 5;
  EXPECT_STREQ(attr.AsStr(), "");
  EXPECT_EQ(doc.FindNodeByPath("//a"), nullptr);
}

TEST(CXMLItemRef, ConfigurationStyleAccess) {
  CXML doc("Cfg");
  CXMLItemRef item(&doc, CXMLItemKey("//Net/Proxy", TRUE));
  ASSERT_NE(item.GetNode(), nullptr);
  EXPECT_EQ(item.GetNode(), doc.FindNodeByPath("//Net/Proxy"));
  CXMLAttrRef port(item, "Port");
  EXPECT_EQ(port.GetAttrib(), nullptr);
  port = 8080;
  EXPECT_STREQ(doc.GetPathAttribValue("//Net/Proxy", "Port"), "8080");
  EXPECT_EQ(port.AsInteger(), 8080);
  CXMLAttrRef ratio(item, "Ratio");
  ratio = 1.5;
  EXPECT_STREQ(ratio.AsStr(), "1.500000");
  EXPECT_DOUBLE_EQ(ratio.AsDouble(), 1.5);
  CXMLAttrRef flag(item, "Flag");
  EXPECT_FALSE(flag.AsBool());
  flag = static_cast<BYTE>(0x1FF & 0xFF);
  EXPECT_STREQ(flag.AsStr(), "255");
  flag = "0";
  EXPECT_FALSE(flag.AsBool());
  flag = "12";
  EXPECT_TRUE(flag.AsBool());

  // The index form: a list entry below the item, created with its predecessors.
  CXMLItemRef second(item, CXMLItemKey("Host", 1, TRUE));
  ASSERT_NE(second.GetNode(), nullptr);
  // Index 1 counts from zero and names the second Host; the first is created along the way, so the
  // count is 2.
  EXPECT_EQ(item.GetChildCount("host"), 2);
  EXPECT_EQ(doc.FindChildByIndex(item.GetNode(), "Host", 1, FALSE), second.GetNode());
  CXMLAttrRef copy(CXMLAttrRef(&doc, second.GetNode(), "Name"));
  copy.Ensure(1);
  EXPECT_NE(copy.GetAttrib(), nullptr);
}

TEST(CXMLItemRef, ChildCountsAndElements) {
  CXML doc("r");
  ASSERT_TRUE(doc.ParseBuffer("<r><a/><A></A><!--a--><b/>t</r>", -1, XMLCP_GBK));
  CXMLItemRef root(&doc);
  EXPECT_EQ(root.GetChildCount("a"), 2);
  // Of the five child nodes, null counts four. The comment, whose text is also a, does not add to
  // the count for that name.
  EXPECT_EQ(root.GetChildCount(nullptr), 4);
  EXPECT_TRUE(root.HasChildElements());
  CXMLItemRef b(&doc, doc.FindNodeByPath("//b"));
  EXPECT_FALSE(b.HasChildElements());
}

TEST(CXMLItemRef, XmlTextIsCachedAndSetXmlReplaces) {
  CXML doc("r");
  ASSERT_TRUE(doc.ParseBuffer("<r><a k=\"1\"><x/></a></r>", -1, XMLCP_GBK));
  CXMLItemRef a(&doc, doc.FindNodeByPath("//a"));
  std::string first = static_cast<LPCSTR>(a.GetXmlText());
  EXPECT_EQ(first, "<a k=\"1\">\r\n\t<x/>\r\n</a>\r\n");
  doc.SetAttribValueByName(a.GetNode(), "k", "2");
  EXPECT_EQ(std::string(a.GetXmlText()), first);
  // The text is kept per handle and not refreshed when the document changes; a copied handle
  // renders anew and shows k as 2.
  EXPECT_EQ(std::string(CXMLItemRef(a).GetXmlText()), "<a k=\"2\">\r\n\t<x/>\r\n</a>\r\n");

  TClibStr text;
  EXPECT_TRUE(a.GetXml(text, XMLCP_GBK));
  EXPECT_EQ(text.GetLength(), static_cast<int>(std::strlen(text)));

  // SetXml replaces name, attributes and children, and GetNode on this same handle then gives the
  // new element.
  a.SetXml("<b z=\"9\"><y/><w/></b>");
  EXPECT_STREQ(doc.GetNodeName(a.GetNode()), "b");
  EXPECT_EQ(doc.GetAttribValueByName(a.GetNode(), "k"), nullptr);
  EXPECT_STREQ(doc.GetAttribValueByName(a.GetNode(), "z"), "9");
  EXPECT_EQ(a.GetChildCount(nullptr), 2);

  // A large element renders whole.
  CXMLItemRef big(&doc, doc.FindNodeByPath("//b/y"));
  doc.SetNodeText(big.GetNode(), std::string(200000, 'q').c_str());
  EXPECT_GT(big.GetXmlText().GetLength(), 200000);
}

}  // namespace
