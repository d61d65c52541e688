/*
 * Checks a tree whose items are addressed by handles, with TVI_ROOT standing for the invisible
 * root above the top-level items. The tests build small trees and then follow their order, item
 * data, deletion, a guided walk with a callback, and saving and loading through a section in
 * memory. Child order is compared through the texts, so the trees use short distinct names.
 */
#include "clib/TTree.h"

#include "MemProfileSection.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Lists the texts of the direct children in sibling order; TVI_ROOT as parent gives the top-level
// items.
std::vector<std::string> Children(const TTree& t, HTREEITEM parent) {
  std::vector<std::string> out;
  for (HTREEITEM h = t.GetChildItem(parent); h; h = t.GetNextSiblingItem(h)) out.emplace_back(t.GetItemText(h));
  return out;
}

// P with the children R, S, Q.
struct Fixture {
  // The members are initialized in the order they are declared, so t must come before the items
  // and p before its children.
  TTree t;
  HTREEITEM p = t.InsertItem("P", 1);
  HTREEITEM q = t.InsertItem("Q", 2, p, TVI_LAST);
  HTREEITEM r = t.InsertItem("R", 3, p, TVI_FIRST);
  // The last argument names the sibling to insert behind, which puts S between R and Q.
  HTREEITEM s = t.InsertItem("S", 4, p, r);
};

TEST(TTree, InsertionOrderAndNavigation) {
  Fixture f;
  EXPECT_EQ(Children(f.t, f.p), (std::vector<std::string>{"R", "S", "Q"}));
  // The item to insert behind must be a child of the given parent; otherwise nothing is inserted
  // and the count stays at 4.
  EXPECT_EQ(f.t.InsertItem("X", 0, TVI_ROOT, f.r), nullptr);  // R is not top-level
  EXPECT_EQ(f.t.GetCount(), 4);

  std::vector<std::string> order;
  // This order visits a parent before its children and ends with null. Starting from TVI_ROOT it
  // gives the first item, and backwards, below, the last one.
  for (HTREEITEM h = f.t.GetNextItem(TVI_ROOT, TVGN_NEXTVISIBLE); h; h = f.t.GetNextItem(h, TVGN_NEXTVISIBLE))
    order.emplace_back(f.t.GetItemText(h));
  EXPECT_EQ(order, (std::vector<std::string>{"P", "R", "S", "Q"}));
  EXPECT_EQ(f.t.GetNextItem(TVI_ROOT, TVGN_PREVIOUSVISIBLE), f.q);
  EXPECT_EQ(f.t.GetNextItem(f.s, TVGN_PREVIOUSVISIBLE), f.r);
  EXPECT_EQ(f.t.GetNextItem(f.r, TVGN_PREVIOUSVISIBLE), f.p);
  EXPECT_EQ(f.t.GetPrevSiblingItem(f.q), f.s);
  EXPECT_EQ(f.t.GetPrevSiblingItem(f.r), nullptr);
  EXPECT_EQ(f.t.GetParentItem(f.s), f.p);
  EXPECT_EQ(f.t.GetRootItem(f.q), f.p);
  EXPECT_EQ(f.t.GetRootItem(TVI_ROOT), nullptr);
  // Null isn't a short form for the root: it gives no child, whereas TVI_ROOT has one.
  EXPECT_EQ(f.t.GetNextItem(nullptr, TVGN_CHILD), nullptr);
  EXPECT_EQ(f.t.GetChildCount(f.p), 3);
  EXPECT_EQ(f.t.GetChildCount(TVI_ROOT), 1);
  EXPECT_TRUE(f.t.ItemHasChildren(TVI_ROOT));
  EXPECT_FALSE(f.t.ItemHasChildren(f.q));
}

TEST(TTree, ItemAccess) {
  Fixture f;
  EXPECT_EQ(f.t.GetItemData(f.s), 4u);
  EXPECT_TRUE(f.t.SetItemData(f.s, 40));
  EXPECT_EQ(f.t.GetItemData(f.s), 40u);
  EXPECT_TRUE(f.t.SetItemText(f.s, nullptr));
  EXPECT_STREQ(f.t.GetItemText(f.s), "");
  EXPECT_STREQ(f.t.GetItemText(TVI_ROOT), "");
  // The root has no record of its own, so its text reads as empty and its info is null.
  EXPECT_EQ(f.t.GetItemInfo(TVI_ROOT), nullptr);
  EXPECT_EQ(f.t.GetItemInfo(f.q)->hParent, f.p);
  EXPECT_EQ(f.t.GetItemParam(f.q), 0u);
  EXPECT_FALSE(f.t.SetItemData(nullptr, 1));
}

TEST(TTree, DeletingAnItemDeletesItsChildrenAndFreesTheStorage) {
  // Records each deletion through the hook, which must run while the item's text can still be
  // read.
  struct Counting : TTree {
    std::vector<std::string> deleted;
    void OnDeleteItem(HTREEITEM h, TTREEITEM*) override { deleted.emplace_back(GetItemText(h)); }
  } t;
  HTREEITEM p = t.InsertItem("P");
  HTREEITEM r = t.InsertItem("R", 0, p);
  t.InsertItem("S", 0, p);
  t.InsertItem("T", 0, r);
  HTREEITEM u = t.InsertItem("U");
  EXPECT_FALSE(t.DeleteItem(TVI_ROOT));
  EXPECT_TRUE(t.DeleteItem(p));
  // The hook runs for a parent before its children, and R's child T comes before R's sibling S.
  EXPECT_EQ(t.deleted, (std::vector<std::string>{"P", "R", "T", "S"}));
  EXPECT_EQ(t.GetCount(), 1);
  EXPECT_EQ(t.GetChildItem(TVI_ROOT), u);
  EXPECT_TRUE(t.DeleteItem(u));
  EXPECT_EQ(t.GetCount(), 0);
  EXPECT_FALSE(t.ItemHasChildren(TVI_ROOT));
  t.InsertItem("again");
  // DeleteItem refuses the root, so this is the call that empties the tree. It also shows that an
  // emptied tree can be filled again.
  EXPECT_TRUE(t.DeleteChildren(TVI_ROOT));
  EXPECT_EQ(t.GetCount(), 0);
}

TEST(TTree, DeletingALaterSiblingRelinksTheOneBefore) {
  TTree t;
  HTREEITEM p = t.InsertItem("P");
  HTREEITEM a = t.InsertItem("A", 0, p);
  HTREEITEM b = t.InsertItem("B", 0, p);
  HTREEITEM c = t.InsertItem("C", 0, p);
  // Removing the middle item must join A and C in both directions; removing the last one must
  // leave A without a successor.
  EXPECT_TRUE(t.DeleteItem(b));
  EXPECT_EQ(t.GetChildItem(p), a);
  EXPECT_EQ(t.GetNextSiblingItem(a), c);
  EXPECT_EQ(t.GetPrevSiblingItem(c), a);
  EXPECT_TRUE(t.DeleteItem(c));
  EXPECT_EQ(t.GetNextSiblingItem(a), nullptr);
  EXPECT_EQ(t.GetChildCount(p), 1);
}

// The return value steers the walk: 1 goes on, 2 skips the item's children and 3 ends the whole
// walk. The 10 added to the value reaches the children, as the next test shows.
int Visit(TTree* tree, HTREEITEM h, void* context, DWORD* value) {
  auto* seen = static_cast<std::vector<std::string>*>(context);
  std::string text = tree->GetItemText(h);
  seen->push_back(text + ":" + std::to_string(*value));
  *value += 10;
  if (text == "P") return 2;
  if (text == "R") return 3;
  return 1;
}

TEST(TTree, WalkPrunesStopsAndPassesValuesDown) {
  TTree t;
  HTREEITEM p = t.InsertItem("P");
  t.InsertItem("Pc", 0, p);
  HTREEITEM a = t.InsertItem("A");
  HTREEITEM b = t.InsertItem("B", 0, a);
  t.InsertItem("C", 0, b);
  t.InsertItem("D", 0, a);
  std::vector<std::string> seen;
  EXPECT_EQ(t.Walk(Visit, &seen, TVI_ROOT, 1), 1);
  // Pc is missing because P returned 2. A gets 1 and not P's 11, since siblings start from their
  // parent's value; D gets 11 from A just as B did.
  EXPECT_EQ(seen, (std::vector<std::string>{"P:1", "A:1", "B:11", "C:21", "D:11"}));

  // R becomes the first child of B, so its 3 ends the walk before C and D, and Walk returns that
  // 3.
  t.InsertItem("R", 0, b, TVI_FIRST);
  seen.clear();
  EXPECT_EQ(t.Walk(Visit, &seen, a, 0), 3);
  EXPECT_EQ(seen, (std::vector<std::string>{"A:0", "B:10", "R:20"}));
}

TEST(TTree, ExchangeRestoresTextsAndShape) {
  TTree t;
  HTREEITEM p = t.InsertItem("P", 5);
  t.InsertItem("Q", 6, p);
  t.InsertItem(nullptr, 0, p);
  t.InsertItem("S");
  MemSection m;
  m.Store();
  auto s = m.Section();
  t.Exchange(TVI_ROOT, s);
  ASSERT_EQ(m.root.Items().size(), 2u);
  EXPECT_EQ(*m.root.Items()[0]->Attr("TEXT"), "P");
  EXPECT_EQ(m.root.Items()[0]->Items().size(), 2u);
  // An item without text is saved without the attribute, yet it keeps its place and loads with an
  // empty text.
  EXPECT_EQ(m.root.Items()[0]->Items()[1]->Attr("TEXT"), nullptr);
  EXPECT_EQ(*m.root.Items()[1]->Attr("TEXT"), "S");

  TTree back;
  back.InsertItem("old");
  m.Load();
  back.Exchange(TVI_ROOT, s);
  // The old item is replaced by the four saved ones.
  EXPECT_EQ(back.GetCount(), 4);
  EXPECT_EQ(Children(back, TVI_ROOT), (std::vector<std::string>{"P", "S"}));
  HTREEITEM bp = back.GetChildItem(TVI_ROOT);
  EXPECT_EQ(Children(back, bp), (std::vector<std::string>{"Q", ""}));
  // P was inserted with data 5; the data isn't saved, so it comes back as 0.
  EXPECT_EQ(back.GetItemData(bp), 0u);

  m.Store();
  // A null parent writes nothing, not even the top-level items.
  t.Exchange(nullptr, s);
  EXPECT_TRUE(m.root.Items().empty());
}

TEST(TTree, StorageListDoesNotSaveItems) {
  TClibList<TTREEITEM> l;
  TTREEITEM item{};
  item.dwData = 7;
  l.AddTail(item);
  MemSection m;
  m.Store();
  auto s = m.Section();
  l.Exchange(s);
  // The element type has no saved form: a fixed text takes its place, and loading turns that into
  // one blank item, so the 7 is lost.
  EXPECT_EQ(m.root.ItemValues(), (std::vector<std::string>{"NotSupport"}));
  m.Load();
  l.Exchange(s);
  EXPECT_EQ(l.GetCount(), 1);
  EXPECT_EQ(l.GetHead().dwData, 0u);
  // Find compares the items by value, and a blank one matches the loaded element.
  EXPECT_NE(l.Find(TTREEITEM{}), nullptr);
}

}  // namespace
