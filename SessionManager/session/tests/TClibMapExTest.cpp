/*
 * Checks a hash map with text, pointer and reference-counted keys: the exact hash values,
 * replacing and removing, iteration, and refused allocations. The table and the node blocks are
 * allocated separately and only when needed, so a map may exist without a table, and either
 * request can fail by itself. The last test follows reference counts through storing, lookup,
 * removal and destruction.
 */
#include "session/TClibMapEx.h"
#include "appcore/TReferPtr.h"

#include "ExContainerTestSupport.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {

TEST(TClibMapExTest, TextKeysHashTheirBytesAsSignedValues) {
  // Fixed figures: a platform whose char is unsigned must give the same buckets.
  struct Case {
    const char* name;
    const char* key;
    UINT nHash;
  };
  // Each step multiplies the hash by 33 and adds the next byte as a signed value. "ab" gives 97 *
  // 33 + 98 = 3299, which falls in bucket 1 of 17. The byte B0 counts as -80, not 176, before it
  // wraps to unsigned.
  const Case cases[] = {
      {"empty", "", 0u},
      {"ascii", "ab", 97u * 33u + 98u},
      {"one high byte", "\xB0", static_cast<UINT>(-80)},
      {"GBK character", "\xD6\xD0", static_cast<UINT>(-42) * 33u + static_cast<UINT>(-48)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(exdetail::HashText(c.key, 0), c.nHash);
    TClibMapEx<TClibStr, int> map;
    EXPECT_EQ(map.BucketOf(TClibStr(c.key)), c.nHash % 17u);
  }
  EXPECT_EQ(exdetail::HashText(nullptr, 0), 0u);
}

TEST(TClibMapExTest, SetLookupAndRemove) {
  TClibMapEx<TClibStr, int> map(1);
  ASSERT_TRUE(map.SetAt(TClibStr("a"), 1));
  ASSERT_TRUE(map.SetAt(TClibStr("\xD6\xD0"), 2));
  ASSERT_TRUE(map.SetAt(TClibStr("a"), 3));  // replaces
  // Three calls but two keys, since the second "a" only replaced the value.
  EXPECT_EQ(map.GetCount(), 2);
  int value = 0;
  ASSERT_TRUE(map.Lookup(TClibStr("a"), value));
  EXPECT_EQ(value, 3);
  EXPECT_TRUE(map.RemoveKey(TClibStr("a")));
  EXPECT_FALSE(map.RemoveKey(TClibStr("a")));
  EXPECT_FALSE(map.Lookup(TClibStr("a"), value));
  ASSERT_TRUE(map.Lookup(TClibStr("\xD6\xD0"), value));
  EXPECT_EQ(value, 2);
}

TEST(TClibMapExTest, IteratingAnEmptyMapVisitsNothingWithOrWithoutATable) {
  TClibMapEx<TClibStr, int> map;
  EXPECT_EQ(map.GetStartPosition(), nullptr);
  // A table without entries must also give no start position.
  ASSERT_TRUE(map.InitHashTable(17, true));
  EXPECT_TRUE(map.HasTable());
  EXPECT_EQ(map.GetStartPosition(), nullptr);
  map.SetAt(TClibStr("x"), 1);
  map.RemoveKey(TClibStr("x"));  // empties the map: auto-free drops the table
  EXPECT_FALSE(map.HasTable());
  EXPECT_EQ(map.GetStartPosition(), nullptr);
}

TEST(TClibMapExTest, IterationVisitsEveryAssociationOnce) {
  // Twelve keys in five buckets must share some, so iteration has to follow the chains as well as
  // the table.
  TClibMapEx<void*, int> map(2, 5);
  int slots[12] = {};
  for (int i = 0; i < 12; ++i) map.SetAt(&slots[i], i);
  std::map<void*, int> seen;
  auto pos = map.GetStartPosition();
  while (pos) {
    void* pKey = nullptr;
    int nValue = -1;
    map.GetNextAssoc(pos, pKey, nValue);
    // emplace reports false for a key seen before, which catches a repeated visit.
    EXPECT_TRUE(seen.emplace(pKey, nValue).second);
  }
  ASSERT_EQ(seen.size(), 12u);
  for (int i = 0; i < 12; ++i) EXPECT_EQ(seen[&slots[i]], i);
}

TEST(TClibMapExTest, ARefusedTableOrBlockLeavesTheMapAsItWas) {
  extest::CountingAllocator allocator;
  TClibMapEx<TClibStr, int> map(1, 17, &allocator);
  allocator.refuse = true;
  {
    extest::VerifyCapture reports;
    EXPECT_FALSE(map.SetAt(TClibStr("a"), 1));
    EXPECT_TRUE(reports.Saw("m_pHashTable!=NULL"));
  }
  EXPECT_EQ(map.GetCount(), 0);
  EXPECT_FALSE(map.HasTable());

  allocator.refuse = false;
  ASSERT_TRUE(map.SetAt(TClibStr("a"), 1));
  allocator.refuse = true;
  {
    extest::VerifyCapture reports;
    // The table exists by now, so the refused request is the node block. This form of SetAt
    // returns null on failure.
    EXPECT_EQ(map.SetAt(TClibStr("b")), nullptr);
    EXPECT_TRUE(reports.Saw("m_pFreeList!=NULL"));
  }
  EXPECT_EQ(map.GetCount(), 1);
  int value = 0;
  // The failed insert must not leave a half-made entry behind.
  EXPECT_FALSE(map.Lookup(TClibStr("b"), value));
  ASSERT_TRUE(map.Lookup(TClibStr("a"), value));
  EXPECT_EQ(value, 1);
  allocator.refuse = false;
  map.RemoveAll();
  EXPECT_EQ(allocator.live, 0);
}

// An interface with a reference count, as the registry's sessions are.
class Counted {
 public:
  long AddRef() { return ++refs; }
  // Never deletes, since the test's objects are on the stack. The count starts at 1 for the test's
  // own reference.
  bool Release() {
    --refs;
    return false;
  }
  int refs = 1;
};

TEST(TClibMapExTest, HeldKeysAndValuesKeepOneReferenceEach) {
  Counted a, b;
  {
    TClibMapEx<TReferPtr<Counted>, TClibStr> byObject(1);
    TClibMapEx<TClibStr, TReferPtr<Counted>> byName(1);
    ASSERT_TRUE(byObject.SetAt(TReferPtr<Counted>(&a), TClibStr("a")));
    ASSERT_TRUE(byName.SetAt(TClibStr("b"), TReferPtr<Counted>(&b)));
    // The temporary pointers are gone by now, leaving the test's reference and the map's.
    EXPECT_EQ(a.refs, 2);
    EXPECT_EQ(b.refs, 2);
    TClibStr name;
    ASSERT_TRUE(byObject.Lookup(TReferPtr<Counted>(&a), name));
    EXPECT_STREQ(name.GetString(), "a");
    EXPECT_EQ(a.refs, 2);
    EXPECT_TRUE(byObject.RemoveKey(TReferPtr<Counted>(&a)));
    EXPECT_EQ(a.refs, 1);
  }
  // Nothing removed "b" by hand; destroying the map gave its reference back.
  EXPECT_EQ(b.refs, 1);
}

}  // namespace
