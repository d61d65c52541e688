#include "clib/TClibArray.h"

#include "ContainerContents.h"
#include "MemProfileSection.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using clibtest::Texts;
using clibtest::Values;

void Fill(TClibArray<DWORD>& a, std::initializer_list<DWORD> values) {
  a.SetSize(0);
  for (DWORD v : values) a.SetAtGrow(a.GetSize(), v);
}

TEST(TClibArray, GrowthCapacitiesFollowTheStepRule) {
  TClibArray<BYTE> a;
  a.SetSize(3);
  EXPECT_EQ(a.GetCapacity(), 3);
  EXPECT_EQ(Values(a), (std::vector<BYTE>{0, 0, 0}));
  a.SetSize(4);
  EXPECT_EQ(a.GetCapacity(), 7);

  TClibArray<BYTE> b;
  b.SetSize(40);
  b.SetSize(41);
  EXPECT_EQ(b.GetCapacity(), 45);

  TClibArray<BYTE> c;
  c.SetSize(9000);
  c.SetSize(9001);
  EXPECT_EQ(c.GetCapacity(), 10024);

  // One element at a time: 1, 5, 9, ... 33, then an eighth of the size.
  TClibArray<DWORD> d;
  std::vector<int> caps;
  for (int i = 1; i <= 50; ++i) {
    int before = d.GetCapacity();
    d.SetSize(i);
    if (d.GetCapacity() != before) caps.push_back(d.GetCapacity());
  }
  EXPECT_EQ(caps, (std::vector<int>{1, 5, 9, 13, 17, 21, 25, 29, 33, 37, 41, 46, 51}));
}

TEST(TClibArray, FixedGrowByAndShrinkClearsDroppedBytes) {
  TClibArray<BYTE> a(16);
  a.SetSize(3);
  EXPECT_EQ(a.GetCapacity(), 16);
  a.SetSize(17);
  EXPECT_EQ(a.GetCapacity(), 32);

  TClibArray<BYTE> b;
  b.SetSize(5);
  for (int i = 0; i < 5; ++i) b[i] = static_cast<BYTE>(i + 1);
  b.SetSize(2);
  EXPECT_EQ(b.GetCapacity(), 5);
  EXPECT_EQ(b.GetData()[2], 0);  // cleared, not left behind
  b.SetSize(5);
  EXPECT_EQ(Values(b), (std::vector<BYTE>{1, 2, 0, 0, 0}));
  b.SetSize(0);
  EXPECT_EQ(b.GetData(), nullptr);
  EXPECT_EQ(b.GetCapacity(), 0);
}

TEST(TClibArray, InsertRemoveFindAppend) {
  TClibArray<DWORD> a;
  a.SetAtGrow(7, 9);
  EXPECT_EQ(Values(a), (std::vector<DWORD>{0, 0, 0, 0, 0, 0, 0, 9}));

  Fill(a, {1, 2, 3});
  a.InsertAt(1, 7, 2);
  EXPECT_EQ(Values(a), (std::vector<DWORD>{1, 7, 7, 2, 3}));
  Fill(a, {1, 2});
  a.InsertAt(5, 7, 1);
  EXPECT_EQ(Values(a), (std::vector<DWORD>{1, 2, 0, 0, 0, 7}));

  Fill(a, {1, 2, 3, 4});
  int cap = a.GetCapacity();
  a.RemoveAt(1, 2);
  EXPECT_EQ(Values(a), (std::vector<DWORD>{1, 4}));
  EXPECT_EQ(a.GetCapacity(), cap);

  Fill(a, {5, 6, 5});
  EXPECT_EQ(a.Find(5), 0);
  EXPECT_EQ(a.Find(5, 0), 2);
  EXPECT_EQ(a.Find(5, 2), -1);
  TClibArray<DWORD> empty;
  EXPECT_EQ(empty.Find(5), -1);

  TClibArray<DWORD> other;
  Fill(other, {8, 9, 10});
  Fill(a, {1, 2, 3, 4, 5});
  EXPECT_EQ(a.Append(other), 5);
  EXPECT_EQ(a.GetSize(), 8);
  a.InsertAt(1, other);
  EXPECT_EQ(Values(a), (std::vector<DWORD>{1, 8, 9, 10, 2, 3, 4, 5, 8, 9, 10}));

  TClibArray<DWORD> copy(4);
  copy.Copy(other);
  EXPECT_EQ(Values(copy), Values(other));
  EXPECT_EQ(copy.m_nGrowBy, 4);
}

TEST(TClibArray, FreeExtra) {
  TClibArray<DWORD> a;
  a.SetSize(10);
  a.SetSize(0, -1);
  a.SetSize(10);
  a.RemoveAt(0, 10);
  a.FreeExtra();
  EXPECT_EQ(a.GetData(), nullptr);
  EXPECT_EQ(a.GetCapacity(), 0);

  Fill(a, {1, 2, 3});
  a.SetSize(10);
  a.SetSize(3);
  a.FreeExtra();
  EXPECT_EQ(a.GetCapacity(), 3);
  EXPECT_EQ(Values(a), (std::vector<DWORD>{1, 2, 3}));
}

TEST(TClibArray, StringElementsAreSharedAndReleasedOnce) {
  TClibArray<TClibStr> a;
  a.SetSize(3);
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(a[i].IsEmpty());
  TClibStr shared("shared text");
  a[1] = shared;
  a[2] = shared;
  EXPECT_EQ(shared.GetRefCount(), 3);
  a.RemoveAt(1);
  EXPECT_EQ(shared.GetRefCount(), 2);
  a.SetSize(40);  // reallocates: the element moves, still one reference
  EXPECT_EQ(shared.GetRefCount(), 2);
  a.InsertAt(0, "x", 2);
  a.InsertAt(0, a[0].GetString(), 1);  // a value from the array itself
  EXPECT_EQ(Texts(a)[0], "x");
  EXPECT_EQ(a.Find("shared text"), 4);
  a.FreeExtra();
  a.SetSize(0);
  EXPECT_EQ(shared.GetRefCount(), 1);
}

TEST(TClibArray, ExchangeRoundTrip) {
  MemSection m;
  m.root.Add("OTHER");
  m.root.AddItem({{"VALUE", "99"}});
  TClibArray<BYTE> a;
  a.SetAtGrow(0, 1);
  a.SetAtGrow(1, 2);
  a.SetAtGrow(2, 0);
  m.Store();
  auto s = m.Section();
  EXPECT_TRUE(a.Exchange(s));
  EXPECT_EQ(m.root.ItemValues(), (std::vector<std::string>{"1", "2", "0"}));
  EXPECT_EQ(m.root.children[0]->name, "OTHER");  // other children stay, ITEMs after them

  TClibArray<BYTE> b;
  b.SetAtGrow(0, 77);
  m.Load();
  b.Exchange(s);
  EXPECT_EQ(Values(b), (std::vector<BYTE>{1, 2, 0}));

  TClibArray<TClibStr> t, u;
  t.SetAtGrow(0, "a");
  t.SetAtGrow(1, "");
  m.Store(PROFILE_OPT_OMIT_DEFAULT);
  t.Exchange(s);
  EXPECT_EQ(m.root.ItemValues(), (std::vector<std::string>{"a", "-"}));
  m.Load(PROFILE_OPT_OMIT_DEFAULT);
  u.Exchange(s);
  EXPECT_EQ(Texts(u), (std::vector<std::string>{"a", ""}));
}

TEST(TClibArray, LoadingAMissingSectionEmptiesTheArray) {
  MemProfile profile;
  CMemProfileSection missing(&profile, nullptr);
  TClibArray<LPVOID> a;
  a.SetAtGrow(3, &profile);
  a.Exchange(missing);
  EXPECT_EQ(a.GetSize(), 0);
  EXPECT_EQ(a.GetData(), nullptr);
}

}  // namespace
