/*
 * Checks a linked list template through its public calls and through its internal node, block and
 * free list pointers. Nodes are carved out of chained blocks, a removed node waits for the next
 * add, and emptying the list frees the blocks. The later tests cover element order, searching,
 * shared string elements and a round trip through a section held in memory.
 */
#include "clib/TClibList.h"

#include "ContainerContents.h"
#include "MemProfileSection.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using clibtest::Texts;
using clibtest::Values;

// Follows the pointer at the start of each block to the next one; a null chain gives 0.
int Blocks(void* chain) {
  int n = 0;
  for (; chain; chain = *static_cast<void**>(chain)) ++n;
  return n;
}

TEST(TClibList, NodesComeFromBlocksAndAreReusedFirst) {
  TClibList<DWORD> l(10);
  POSITION first = l.AddTail(0);
  EXPECT_EQ(reinterpret_cast<BYTE*>(first), static_cast<BYTE*>(l.m_pBlocks) + 8);
  // With 10 nodes to a block, the eleventh element needs a second block.
  for (DWORD i = 1; i < 11; ++i) l.AddTail(i);
  EXPECT_EQ(Blocks(l.m_pBlocks), 2);

  // The second block still has nine unused nodes, yet the next add has to take the freed node
  // first.
  POSITION p = l.FindIndex(4);
  l.RemoveAt(p);
  EXPECT_EQ(Blocks(l.m_pBlocks), 2);  // others remain: nothing is freed
  EXPECT_EQ(l.AddTail(99), p);  // the node just given back
}

TEST(TClibList, RemovingTheLastNodeFreesEverything) {
  TClibList<DWORD> l;
  POSITION p = l.AddTail(5);
  l.RemoveAt(p);
  EXPECT_EQ(l.m_pNodeHead, nullptr);
  EXPECT_EQ(l.m_pNodeTail, nullptr);
  EXPECT_EQ(l.GetCount(), 0);
  EXPECT_EQ(l.m_pBlocks, nullptr);
  EXPECT_EQ(l.m_pNodeFree, nullptr);
  l.AddTail(6);
  EXPECT_EQ(Blocks(l.m_pBlocks), 1);
}

TEST(TClibList, OrderOfAddsAndInserts) {
  TClibList<DWORD> l;
  for (DWORD v : {1u, 2u, 3u}) l.AddTail(v);
  EXPECT_EQ(Values(l), (std::vector<DWORD>{1, 2, 3}));
  l.RemoveAll();
  for (DWORD v : {1u, 2u, 3u}) l.AddHead(v);
  EXPECT_EQ(Values(l), (std::vector<DWORD>{3, 2, 1}));

  TClibList<DWORD> a, xy;
  xy.AddTail(8);
  xy.AddTail(9);
  a.AddTail(1);
  a.AddHeadList(xy);
  EXPECT_EQ(Values(a), (std::vector<DWORD>{8, 9, 1}));
  a.RemoveAll();
  a.AddTail(1);
  a.AddTailList(xy);
  EXPECT_EQ(Values(a), (std::vector<DWORD>{1, 8, 9}));

  TClibList<DWORD> b;
  b.AddTail(1);
  // A null position stands for the end on that side: 7 goes before the head, 8 behind the tail.
  b.InsertBefore(nullptr, 7);
  b.InsertAfter(nullptr, 8);
  EXPECT_EQ(Values(b), (std::vector<DWORD>{7, 1, 8}));
  POSITION head = b.InsertBefore(b.GetHeadPosition(), 6);
  EXPECT_EQ(b.GetHeadPosition(), head);
  b.InsertAfter(b.GetTailPosition(), 9);
  EXPECT_EQ(Values(b), (std::vector<DWORD>{6, 7, 1, 8, 9}));
  // Each pPrev must mirror the pNext that leads to it; an insert that set one direction alone
  // would fail here.
  for (auto* n = b.m_pNodeHead; n; n = n->pNext)
    if (n->pNext) {
      EXPECT_EQ(n->pNext->pPrev, n);
    }
}

TEST(TClibList, RemoveHeadTailFindAndRemove) {
  TClibList<DWORD> l;
  l.AddTail(1);
  l.AddTail(2);
  l.AddTail(3);
  EXPECT_EQ(l.RemoveTail(), 3u);
  EXPECT_EQ(l.m_pNodeTail->pNext, nullptr);
  EXPECT_EQ(l.RemoveHead(), 1u);
  EXPECT_EQ(l.m_pNodeHead->pPrev, nullptr);
  EXPECT_EQ(Values(l), (std::vector<DWORD>{2}));
  EXPECT_EQ(l.RemoveTail(), 2u);
  EXPECT_EQ(l.m_pNodeHead, nullptr);
  EXPECT_EQ(l.m_pNodeTail, nullptr);
  EXPECT_EQ(l.m_pBlocks, nullptr);

  for (DWORD v : {4u, 5u, 4u}) l.AddTail(v);
  EXPECT_EQ(l.FindIndex(0), l.GetHeadPosition());
  EXPECT_EQ(l.FindIndex(3), nullptr);
  EXPECT_EQ(l.FindIndex(-1), nullptr);
  POSITION first = l.Find(4);
  // A search with a start position begins behind it, so passing the last hit finds the next one,
  // and the single 5 isn't found again.
  POSITION second = l.Find(4, first);
  EXPECT_EQ(second, l.GetTailPosition());
  EXPECT_EQ(l.Find(4, second), nullptr);
  EXPECT_EQ(l.Find(5, l.Find(5)), nullptr);
  EXPECT_FALSE(l.Remove(7));
  EXPECT_EQ(l.GetCount(), 3);
  EXPECT_TRUE(l.Remove(4));
  EXPECT_EQ(Values(l), (std::vector<DWORD>{5, 4}));
  // Takes the address of the stored value, not a POSITION; null is ignored.
  l.RemoveElementAt(&l.GetTail());
  l.RemoveElementAt(nullptr);
  EXPECT_EQ(Values(l), (std::vector<DWORD>{5}));
}

TEST(TClibList, StringElements) {
  TClibStr shared("held");
  {
    TClibList<TClibStr> l;
    l.AddTail(shared);
    EXPECT_EQ(shared.GetRefCount(), 2);  // the element shares the buffer
    l.AddTail("b");
    l.AddHead("a");
    EXPECT_EQ(Texts(l), (std::vector<std::string>{"a", "held", "b"}));
    TClibStr head = l.RemoveHead();
    EXPECT_STREQ(head, "a");
    EXPECT_TRUE(l.Remove("held"));
    EXPECT_EQ(shared.GetRefCount(), 1);
    l.AddHead(shared);
    EXPECT_EQ(shared.GetRefCount(), 2);
    l.RemoveHead();
    // Two nodes now share the buffer and its count is 3; the list's destructor must give back
    // both.
    l.AddTail(shared);
    l.AddTail(shared);
  }
  EXPECT_EQ(shared.GetRefCount(), 1);  // every element released exactly once
}

TEST(TClibList, ExchangeRoundTrip) {
  MemSection m;
  TClibList<TClibStr> l, back;
  l.AddTail("a");
  l.AddTail("b");
  m.Store();
  auto s = m.Section();
  l.Exchange(s);
  EXPECT_EQ(m.root.ItemValues(), (std::vector<std::string>{"a", "b"}));
  // Loading replaces what the list held, so x must be gone afterwards.
  back.AddTail("x");
  m.Load();
  back.Exchange(s);
  EXPECT_EQ(Texts(back), (std::vector<std::string>{"a", "b"}));

  TClibList<LPVOID> p, q;
  p.AddTail(nullptr);
  p.AddTail(reinterpret_cast<LPVOID>(0xABCDEF0));
  m.Store();
  p.Exchange(s);
  EXPECT_EQ(m.root.ItemValues(), (std::vector<std::string>{"0x0", "0xabcdef0"}));
  m.Load();
  q.Exchange(s);
  EXPECT_EQ(Values(q), Values(p));
}

}  // namespace
