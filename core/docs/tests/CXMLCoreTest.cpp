/*
 * Exercises the XML tree through its public calls: the tests build small trees, change them, and
 * read back names, order, types and return values. A null parent stands for the top level, where
 * the root element sits beside comments and declarations. Node pointers are kept across edits and
 * compared, so a check can tell that an existing node was reused and not replaced by an equal one.
 */
#include "docs/CXMLCore.h"
#include "docs/XmlSharedHeaps.h"

#include <gtest/gtest.h>

#include "SmallStack.h"
#include "XmlTestDoc.h"

#include <string>
#include <vector>

namespace {

using docstest::ChildNames;

using Names = std::vector<std::string>;

TEST(CXMLCore, NewTreeHoldsOneRootElement) {
  CXMLCore plain;
  XMLNODE* root = plain.GetFirstChildNode(nullptr);
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(plain.GetNextSiblingNode(root), nullptr);
  EXPECT_STREQ(plain.GetNodeName(root), "ROOT");
  EXPECT_EQ(plain.GetNodeType(root), XMLNODE_ELEMENT);
  EXPECT_TRUE(plain.UsesSharedHeaps());

  CXMLCore named("Config");
  EXPECT_EQ(ChildNames(named, nullptr), Names{"Config"});
  CXMLCore longName(std::string(300, 'x').c_str());
  EXPECT_EQ(std::string(longName.GetRootName()).size(), 255u);
}

TEST(CXMLCore, TopLevelInsertionRenamesTheRoot) {
  CXMLCore t;
  XMLNODE* root = t.GetFirstChildNode(nullptr);
  EXPECT_EQ(t.InsertChildNode(nullptr, "Other", XMLNODE_ELEMENT, XMLINSERT_FIND), root);
  EXPECT_STREQ(t.GetNodeName(root), "Other");
  EXPECT_STREQ(t.GetRootName(), "Other");
  EXPECT_EQ(t.FindChildNode(nullptr, "oTHER"), root);
  // Flag 8 is ignored at the top level: still the one root.
  EXPECT_EQ(t.InsertChildNode(nullptr, "Third", XMLNODE_ELEMENT, 10), root);
  EXPECT_EQ(ChildNames(t, nullptr), Names{"Third"});
  // Declarations are added beside it.
  XMLNODE* decl = t.InsertChildNode(nullptr, "xml", XMLNODE_DECLARATION, XMLINSERT_HEAD);
  EXPECT_EQ(ChildNames(t, nullptr), (Names{"xml", "Third"}));
  EXPECT_EQ(t.GetNodeType(decl), XMLNODE_DECLARATION);
}

TEST(CXMLCore, InsertChildNodeFlags) {
  CXMLCore t;
  XMLNODE* root = t.GetFirstChildNode(nullptr);
  XMLNODE* a = t.InsertChildNode(root, "a", XMLNODE_ELEMENT, 2);
  EXPECT_EQ(t.InsertChildNode(root, "A", XMLNODE_ELEMENT, 2), a);
  // 10 is 2 plus 8. With 2 alone an existing name is found, ignoring case; the 8 bit forces a
  // second node, placed after the first.
  XMLNODE* a2 = t.InsertChildNode(root, "a", XMLNODE_ELEMENT, 10);
  EXPECT_NE(a2, a);
  EXPECT_EQ(t.GetNextSiblingNode(a), a2);
  t.InsertChildNode(root, "head", XMLNODE_ELEMENT, 2 | XMLINSERT_HEAD);
  EXPECT_EQ(ChildNames(t, root), (Names{"head", "a", "a"}));

  t.InsertChildNode(a, "inner", XMLNODE_ELEMENT, 2);
  t.SetAttribValueByName(a, "k", "v");
  // The clear bit empties the node that was found, children and attributes alike, but returns the
  // same pointer. Pointers to the node stay usable, while those to its old contents do not.
  EXPECT_EQ(t.InsertChildNode(root, "a", XMLNODE_ELEMENT, 2 | XMLINSERT_CLEAR), a);
  EXPECT_EQ(t.GetFirstChildNode(a), nullptr);
  EXPECT_EQ(t.GetFirstAttrib(a), nullptr);
}

TEST(CXMLCore, InsertionUnderEmptyAndTextNodes) {
  CXMLCore t;
  XMLNODE* root = t.GetFirstChildNode(nullptr);
  XMLNODE* e = t.InsertChildNode(root, "e", XMLNODE_EMPTY, 2);
  ASSERT_NE(t.InsertChildNode(e, "c", XMLNODE_ELEMENT, 2), nullptr);
  EXPECT_EQ(t.GetNodeType(e), XMLNODE_ELEMENT);
  XMLNODE* text = t.InsertNode(root, nullptr, "words", 5, XMLNODE_TEXT);
  // Text and declaration nodes cannot hold children, so the insertion returns null.
  EXPECT_EQ(t.InsertChildNode(text, "c", XMLNODE_ELEMENT, 2), nullptr);
  XMLNODE* decl = t.InsertNode(root, nullptr, "pi", 2, XMLNODE_DECLARATION);
  EXPECT_EQ(t.InsertChildNode(decl, "c", XMLNODE_ELEMENT, 2), nullptr);
}

TEST(CXMLCore, InsertNodeKeepsExactBytesAndOrder) {
  CXMLCore t;
  XMLNODE* root = t.GetFirstChildNode(nullptr);
  XMLNODE* first = t.InsertNode(root, nullptr, "one-and-more", 3, XMLNODE_TEXT);
  t.InsertNode(root, first, "three", 5, XMLNODE_COMMENT);
  // The second argument is the sibling to insert after. Putting two after first pushes three,
  // added the same way just before, one place on.
  t.InsertNode(root, first, "two", 3, XMLNODE_CDATA);
  EXPECT_EQ(ChildNames(t, root), (Names{"one", "two", "three"}));
  // A length of 0 and a null pointer both give a node with an empty name, even when the null comes
  // with a length of 4.
  EXPECT_STREQ(t.GetNodeName(t.InsertNode(root, nullptr, "x", 0, XMLNODE_TEXT)), "");
  EXPECT_STREQ(t.GetNodeName(t.InsertNode(root, nullptr, nullptr, 4, XMLNODE_TEXT)), "");
  // An element at the top level is the root, renamed.
  EXPECT_EQ(t.InsertNode(nullptr, nullptr, "Doc-extra", 3, XMLNODE_ELEMENT), root);
  EXPECT_STREQ(t.GetNodeName(root), "Doc");
  // Comments at the top level are nodes of their own.
  t.InsertNode(nullptr, nullptr, "note", 4, XMLNODE_COMMENT);
  EXPECT_EQ(ChildNames(t, nullptr), (Names{"note", "Doc"}));
}

TEST(CXMLCore, FindChildNodeSkipsCommentsAndCData) {
  CXMLCore t;
  XMLNODE* root = t.GetFirstChildNode(nullptr);
  t.InsertNode(root, nullptr, "x", 1, XMLNODE_COMMENT);
  // The comment and the CDATA section carry the same text as the element and stand before it, so a
  // search that considered them would stop too early.
  XMLNODE* cdata = t.InsertNode(root, t.GetFirstChildNode(root), "x", 1, XMLNODE_CDATA);
  XMLNODE* x = t.InsertNode(root, cdata, "X", 1, XMLNODE_ELEMENT);
  EXPECT_EQ(t.FindChildNode(root, "x"), x);
  EXPECT_EQ(t.FindChildNode(root, nullptr), x);
  EXPECT_EQ(t.FindChildNode(root, ""), x);
  EXPECT_EQ(t.FindChildNode(root, "y"), nullptr);
}

TEST(CXMLCore, RemovalKeepsARootUnlessTheWholeDocumentGoes) {
  CXMLCore t("Doc");
  XMLNODE* root = t.GetFirstChildNode(nullptr);
  t.InsertChildNode(root, "a", XMLNODE_ELEMENT, 2);
  t.InsertNode(nullptr, nullptr, "c", 1, XMLNODE_COMMENT);
  EXPECT_TRUE(t.RemoveChildNodes(nullptr, nullptr));
  EXPECT_EQ(ChildNames(t, nullptr), Names{"Doc"});
  EXPECT_EQ(t.GetNodeType(t.GetFirstChildNode(nullptr)), XMLNODE_ELEMENT);

  // The root is fetched again because the clearing above may have replaced the node. Removing it
  // reports success, yet a root called Doc is still there afterwards.
  EXPECT_TRUE(t.RemoveNode(t.GetFirstChildNode(nullptr)));
  EXPECT_EQ(ChildNames(t, nullptr), Names{"Doc"});

  // This special handle leaves the document with no top-level node at all. A plain null is
  // refused, so it cannot stand for the whole document here.
  EXPECT_TRUE(t.RemoveNode(XmlWholeDocument()));
  EXPECT_EQ(t.GetFirstChildNode(nullptr), nullptr);
  EXPECT_FALSE(t.RemoveNode(nullptr));
}

TEST(CXMLCore, RemoveChildNodesByNameAndAttribute) {
  CXMLCore t;
  XMLNODE* root = t.GetFirstChildNode(nullptr);
  XMLNODE* a1 = t.InsertChildNode(root, "a", XMLNODE_ELEMENT, 10);
  XMLNODE* a2 = t.InsertChildNode(root, "a", XMLNODE_ELEMENT, 10);
  XMLNODE* b = t.InsertChildNode(root, "b", XMLNODE_ELEMENT, 10);
  t.SetAttribValueByName(a1, "k", "One");
  t.SetAttribValueByName(a2, "k", "two");
  t.SetAttribValueByName(b, "k", "one");
  // Name and value must both match, ignoring case: a1 holds One and goes, a2 holds two and stays,
  // and b has the value but not the name.
  t.RemoveChildNodesByAttrib(root, "a", "k", "ONE");
  EXPECT_EQ(ChildNames(t, root), (Names{"a", "b"}));
  // A null name accepts any child and a null value any value, so having k at all is enough.
  t.RemoveChildNodesByAttrib(root, nullptr, "k", nullptr);
  EXPECT_TRUE(ChildNames(t, root).empty());

  t.InsertChildNode(root, "x", XMLNODE_ELEMENT, 10);
  t.InsertChildNode(root, "y", XMLNODE_ELEMENT, 10);
  t.InsertChildNode(root, "X", XMLNODE_ELEMENT, 10);
  t.RemoveChildNodes(root, "x");
  EXPECT_EQ(ChildNames(t, root), Names{"y"});
}

TEST(CXMLCore, RemoveNodeKeepChildrenSplicesInOrder) {
  CXMLCore t;
  XMLNODE* root = t.GetFirstChildNode(nullptr);
  t.InsertChildNode(root, "before", XMLNODE_ELEMENT, 10);
  XMLNODE* mid = t.InsertChildNode(root, "mid", XMLNODE_ELEMENT, 10);
  t.InsertChildNode(root, "after", XMLNODE_ELEMENT, 10);
  XMLNODE* c1 = t.InsertChildNode(mid, "c1", XMLNODE_ELEMENT, 10);
  t.InsertChildNode(mid, "c2", XMLNODE_ELEMENT, 10);
  // The children take the place of the removed node in their own order. Their parent links must
  // move too, or a walk upwards from c1 would reach a released node.
  EXPECT_TRUE(t.RemoveNodeKeepChildren(mid));
  EXPECT_EQ(ChildNames(t, root), (Names{"before", "c1", "c2", "after"}));
  EXPECT_EQ(t.GetParentNode(c1), root);

  XMLNODE* lone = t.FindChildNode(root, "c2");
  EXPECT_TRUE(t.RemoveNodeKeepChildren(lone));
  EXPECT_EQ(ChildNames(t, root), (Names{"before", "c1", "after"}));
  EXPECT_FALSE(t.RemoveNodeKeepChildren(root));
}

TEST(CXMLCore, NodeTextAndTypes) {
  CXMLCore t;
  XMLNODE* root = t.GetFirstChildNode(nullptr);
  XMLNODE* e = t.InsertChildNode(root, "e", XMLNODE_EMPTY, 2);
  EXPECT_EQ(t.GetNodeText(e), nullptr);
  EXPECT_TRUE(t.SetNodeText(e, "first"));
  // Text is stored as a child, so a node of the empty type has to become an element when it gets
  // some.
  EXPECT_EQ(t.GetNodeType(e), XMLNODE_ELEMENT);
  EXPECT_STREQ(t.GetNodeText(e), "first");
  EXPECT_TRUE(t.SetNodeText(e, "second"));
  EXPECT_STREQ(t.GetNodeText(e), "second");
  EXPECT_FALSE(t.SetNodeText(e, nullptr));
  EXPECT_FALSE(t.SetNodeText(root, "x"));  // its first child is an element
  EXPECT_EQ(t.GetNodeText(root), nullptr);
  // A name set from its own text survives.
  EXPECT_TRUE(t.SetNodeName(e, t.GetNodeName(e)));
  EXPECT_STREQ(t.GetNodeName(e), "e");
}

TEST(CXMLCore, Attributes) {
  CXMLCore t;
  XMLNODE* n = t.GetFirstChildNode(nullptr);
  XMLATTRIB* a = t.AddAttrib(n, "a");
  t.SetAttribValue(a, "1");
  EXPECT_EQ(t.AddAttrib(n, "A"), a);
  EXPECT_STREQ(t.GetAttribValue(a), "");  // AddAttrib clears the value
  EXPECT_TRUE(t.SetAttribValueByName(n, "b", "2"));
  EXPECT_TRUE(t.SetAttribValueByName(n, "a", "3"));
  EXPECT_STREQ(t.GetAttribValueByName(n, "A"), "3");
  EXPECT_FALSE(t.SetAttribValueByName(n, "c", nullptr));
  // AllocAttrib puts a new attribute after the one given; its name and value are set by the next
  // call.
  XMLATTRIB* blank = t.AllocAttrib(n, t.FindAttrib(n, "b"));
  EXPECT_TRUE(t.SetAttribNameValue(blank, "c", "4"));
  std::vector<std::string> order;
  for (XMLATTRIB* p = t.GetFirstAttrib(n); p; p = t.GetNextAttrib(p)) order.push_back(t.GetAttribName(p));
  EXPECT_EQ(order, (Names{"a", "b", "c"}));
  t.AddAttrib(n, "a");
  t.RemoveAttrib(n, "A");
  // One removal is enough because adding a again cleared the old attribute instead of making
  // another.
  EXPECT_EQ(t.FindAttrib(n, "a"), nullptr);
  EXPECT_FALSE(t.RemoveAttrib(nullptr, "b"));
  t.RemoveAllAttribs(n);
  EXPECT_EQ(t.GetFirstAttrib(n), nullptr);
  EXPECT_EQ(t.AddAttrib(nullptr, "x"), nullptr);
  EXPECT_EQ(t.GetAttribValueByName(n, "none"), nullptr);
}

TEST(CXMLCore, ShortStringsComeFromTheSmallHeap) {
  CXMLCore t;
  XMLNODE* root = t.GetFirstChildNode(nullptr);
  // The border lies between 15 and 16 characters: 15 plus the terminating null fill 16 bytes,
  // while 16 need 17.
  XMLNODE* n15 = t.InsertChildNode(root, std::string(15, 'a').c_str(), XMLNODE_ELEMENT, 10);
  XMLNODE* n16 = t.InsertChildNode(root, std::string(16, 'b').c_str(), XMLNODE_ELEMENT, 10);
  EXPECT_EQ(n15->name.m_bSmall, 1);
  EXPECT_EQ(n16->name.m_bSmall, 0);
  EXPECT_EQ(std::string(t.GetNodeName(n16)), std::string(16, 'b'));
}

TEST(CXMLCore, Paths) {
  struct Case {
    const char* path;
    const char* expect;  // name of the node found, or null
  };
  CXMLCore t("Doc");
  XMLNODE* root = t.GetFirstChildNode(nullptr);
  XMLNODE* a = t.InsertChildNode(root, "a", XMLNODE_ELEMENT, 2);
  t.InsertChildNode(a, "b", XMLNODE_ELEMENT, 2);
  // A leading double slash starts below the root, while a path without it names a top-level node
  // first, so Doc/A/B works and a/b finds nothing. Empty steps and blanks around names are
  // skipped, hence //a//b/ equals //a/b. The bare double slash is the root itself.
  const Case cases[] = {
      {"//a/b", "b"}, {"  //a//b/", "b"}, {"// a /\tb ", "b"}, {"Doc/A/B", "b"},
      {"//", "Doc"},  {"//x", nullptr},   {"a/b", nullptr},    {nullptr, nullptr},
  };
  for (const Case& c : cases) {
    XMLNODE* n = t.FindNodeByPath(c.path);
    if (!c.expect) {
      EXPECT_EQ(n, nullptr) << (c.path ? c.path : "(null)");
    } else {
      ASSERT_NE(n, nullptr) << c.path;
      EXPECT_STREQ(t.GetNodeName(n), c.expect) << c.path;
    }
  }
  EXPECT_EQ(t.FindNodeByPath(""), nullptr);  // no steps: the top level
}

TEST(CXMLCore, CreateNodeByPath) {
  CXMLCore t("Doc");
  // The given type applies to the last step; the missing x and y on the way are made as elements.
  XMLNODE* made = t.CreateNodeByPath("//x/y/z", XMLNODE_EMPTY, 2);
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(t.GetNodeType(made), XMLNODE_EMPTY);
  EXPECT_EQ(t.GetNodeType(t.FindNodeByPath("//x/y")), XMLNODE_ELEMENT);
  EXPECT_EQ(t.CreateNodeByPath("//x/y/z", XMLNODE_EMPTY, 2), made);

  // Under an element of type 1 nothing is created.
  XMLNODE* root = t.GetFirstChildNode(nullptr);
  t.InsertChildNode(root, "leaf", XMLNODE_EMPTY, 2);
  // InsertChildNode behaves differently: it would turn the leaf into an element and add the child.
  EXPECT_EQ(t.CreateNodeByPath("//leaf/child", XMLNODE_ELEMENT, 2), nullptr);
  EXPECT_EQ(t.GetFirstChildNode(t.FindNodeByPath("//leaf")), nullptr);

  // A first step naming no top-level node adds one.
  ASSERT_NE(t.CreateNodeByPath("Second", XMLNODE_ELEMENT, 2), nullptr);
  EXPECT_EQ(ChildNames(t, nullptr), (Names{"Doc", "Second"}));
  // Declarations go after the leading run of declarations.
  t.CreateNodeByPath("xml", XMLNODE_DECLARATION, 0);
  t.CreateNodeByPath("pi", XMLNODE_DECLARATION, 0);
  // The second declaration lands after the first, still ahead of both elements.
  EXPECT_EQ(ChildNames(t, nullptr), (Names{"xml", "pi", "Doc", "Second"}));
}

TEST(CXMLCore, DeepTreesAreReleasedWithoutRecursion) {
  RunWithSmallStack([] {
    CXMLCore t;
    XMLNODE* n = t.GetFirstChildNode(nullptr);
    // Each new node becomes the parent of the next, giving a chain 20000 levels deep. A release
    // that called itself for each level would need as many stack frames. The destructor of t also
    // runs inside this callback, under the same limit.
    for (int i = 0; i < 20000; ++i) n = t.InsertChildNode(n, "d", XMLNODE_ELEMENT, 10);
    EXPECT_TRUE(t.RemoveChildNodes(nullptr, nullptr));
  });
}

TEST(CXMLCore, TreesWithTheirOwnHeapsWork) {
  ASSERT_TRUE(XmlSharedHeaps::Ready());
  // The caller owns the returned heap and gives it back through THeapList::Destroy. Its item size
  // must equal XMLNODE, since an item holds one node.
  IHeapList* nodes = XmlSharedHeaps::CreateNodeHeap();
  EXPECT_STREQ(nodes->GetName(), "XMLNODE");
  EXPECT_EQ(nodes->GetItemSize(), static_cast<int>(sizeof(XMLNODE)));
  THeapList::Destroy(nodes);
}

}  // namespace
