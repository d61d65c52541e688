/*
 * Checks how the array grows, zeroes, removes and searches, and what it leaves untouched when a
 * call is refused. Most tests let the array manage its own memory; one lends it a fixed buffer and
 * one an allocator that can be told to refuse. VerifyCapture collects the text of failed checks,
 * so a test can tell which condition turned a call down.
 */
#include "session/TClibArrayEx.h"

#include "ExContainerTestSupport.h"

#include <gtest/gtest.h>

namespace {

struct GrowthCase {
  const char* name;
  int nFilled;  // elements in a full array before the append
  int nExpectedMax;  // capacity after appending one more
};

// Automatic growth adds an eighth of the size, at least 4 and at most 1024 elements.
TEST(TClibArrayExTest, GrowthTable) {
  // An eighth of 1 is 0, so the minimum gives 1 + 4 = 5. An eighth of 100 is 12, giving 112. An
  // eighth of 10000 is 1250, which the cap cuts to 1024, giving 11024.
  const GrowthCase cases[] = {
      {"empty to one allocates exactly one", 0, 1},
      {"one full grows by the minimum four", 1, 5},
      {"hundred full grows by twelve", 100, 112},
      {"ten thousand full grows by the cap", 10000, 11024},
  };
  for (const GrowthCase& c : cases) {
    SCOPED_TRACE(c.name);
    TClibArrayEx<int> array;
    if (c.nFilled > 0) {
      ASSERT_TRUE(array.SetSize(c.nFilled));
      // Size and capacity must be equal here, or the append would fit without growing and the case
      // would test nothing.
      ASSERT_EQ(array.GetMaxSize(), c.nFilled);
    }
    ASSERT_GE(array.Add(7), 0);
    EXPECT_EQ(array.GetSize(), c.nFilled + 1);
    EXPECT_EQ(array.GetMaxSize(), c.nExpectedMax);
    EXPECT_EQ(array[c.nFilled], 7);
  }
}

TEST(TClibArrayExTest, GrowthKeepsElementsAndZeroesNewOnes) {
  TClibArrayEx<int> array;
  for (int i = 0; i < 5; ++i) array.Add(i + 1);
  // Index 9 lies beyond the five elements, so the size becomes 10 and slots 5 to 8 are filled with
  // zeros.
  ASSERT_TRUE(array.SetAtGrow(9, 42));
  EXPECT_EQ(array.GetSize(), 10);
  const int expected[] = {1, 2, 3, 4, 5, 0, 0, 0, 0, 42};
  for (int i = 0; i < 10; ++i) EXPECT_EQ(array[i], expected[i]) << i;
  // Slot 3 held 4 before the shrink, so reading 0 after regrowing shows that it was cleared.
  array.SetSize(3);
  array.SetSize(6);  // within capacity: the regrown tail is zeroed again
  EXPECT_EQ(array[3], 0);
  EXPECT_EQ(array[5], 0);
}

TEST(TClibArrayExTest, AFixedArrayKeepsItsBufferOnSizeZeroAndRefusesToGrow) {
  // The nines make the zeroing visible.
  int buffer[4] = {9, 9, 9, 9};
  TClibArrayEx<int> array(buffer, 4);
  ASSERT_TRUE(array.SetSize(3));
  EXPECT_EQ(buffer[0], 0);  // grown elements are zeroed
  ASSERT_TRUE(array.SetSize(0));
  EXPECT_EQ(array.GetData(), buffer);
  EXPECT_EQ(array.GetMaxSize(), 4);
  EXPECT_EQ(array.GetSize(), 0);

  extest::VerifyCapture reports;
  ASSERT_TRUE(array.SetSize(4));
  // Five elements do not fit the four lent slots, and a fixed array cannot allocate, so size and
  // buffer stay as they were.
  EXPECT_FALSE(array.SetSize(5));
  EXPECT_TRUE(reports.Saw("m_bDynamic"));
  EXPECT_EQ(array.GetSize(), 4);
  EXPECT_EQ(array.GetData(), buffer);
}

TEST(TClibArrayExTest, RemovingTheLastElementLeavesItsBytesBehind) {
  TClibArrayEx<int> array;
  for (int value : {10, 20, 30}) array.Add(value);
  ASSERT_TRUE(array.RemoveAt(2));
  EXPECT_EQ(array.GetSize(), 2);
  // Read through GetData because index 2 is now outside the size, though still inside the
  // allocated buffer.
  EXPECT_EQ(array.GetData()[2], 30);
  ASSERT_TRUE(array.RemoveAt(0));
  EXPECT_EQ(array[0], 20);
  EXPECT_EQ(array.GetData()[1], 20);  // moved down; the old slot is not cleared
}

TEST(TClibArrayExTest, BadArgumentsAreReportedAndChangeNothing) {
  struct Case {
    const char* name;
    int nIndex;
    int nCount;
    const char* lpszReport;
  };
  // The last case has valid signs but asks for 2 + 2 = 4 elements out of 3.
  const Case cases[] = {
      {"negative index", -1, 1, "nIndex>=0"},
      {"negative count", 0, -1, "nCount>=0"},
      {"past the end", 2, 2, "nIndex+nCount<=m_nSize"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TClibArrayEx<int> array;
    for (int value : {1, 2, 3}) array.Add(value);
    extest::VerifyCapture reports;
    EXPECT_FALSE(array.RemoveAt(c.nIndex, c.nCount));
    EXPECT_TRUE(reports.Saw(c.lpszReport)) << reports.text;
    EXPECT_EQ(array.GetSize(), 3);
  }
  TClibArrayEx<int> array;
  extest::VerifyCapture reports;
  EXPECT_FALSE(array.SetSize(-1));
  EXPECT_FALSE(array.SetAtGrow(-1, 5));
  EXPECT_TRUE(reports.Saw("nNewSize>=0"));
  EXPECT_TRUE(reports.Saw("nIndex>=0"));
  EXPECT_EQ(array.GetSize(), 0);
}

TEST(TClibArrayExTest, ARefusedAllocationLeavesTheArrayAsItWas) {
  // Declared before the array so that it outlives it.
  extest::CountingAllocator allocator;
  TClibArrayEx<int> array(&allocator);
  allocator.refuse = true;
  {
    extest::VerifyCapture reports;
    // The first allocation and a later regrowth fail different checks, hence the two report texts
    // in this test.
    EXPECT_EQ(array.Add(1), -1);
    EXPECT_TRUE(reports.Saw("m_pData!=NULL"));
  }
  EXPECT_EQ(array.GetSize(), 0);
  EXPECT_EQ(array.GetData(), nullptr);

  allocator.refuse = false;
  for (int value : {1, 2, 3, 4}) ASSERT_GE(array.Add(value), 0);
  int* const pBefore = array.GetData();
  const int nMaxBefore = array.GetMaxSize();
  allocator.refuse = true;
  {
    extest::VerifyCapture reports;
    // Four appends leave a capacity of 5 (1, then 1 + 4). Index 5 is therefore the first that
    // forces a reallocation.
    EXPECT_FALSE(array.SetAtGrow(array.GetMaxSize(), 5));
    EXPECT_TRUE(reports.Saw("pNewData!=NULL"));
  }
  EXPECT_EQ(array.GetData(), pBefore);
  EXPECT_EQ(array.GetMaxSize(), nMaxBefore);
  ASSERT_EQ(array.GetSize(), 4);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(array[i], i + 1);
  allocator.refuse = false;
  array.RemoveAll();
  EXPECT_EQ(allocator.live, 0);
}

TEST(TClibArrayExTest, FindSearchesAfterTheStart) {
  TClibArrayEx<int> array;
  for (int value : {5, 6, 5, 7}) array.Add(value);
  EXPECT_EQ(array.Find(5), 0);
  // The start index itself is skipped: from 0 the next 5 is at index 2.
  EXPECT_EQ(array.Find(5, 0), 2);
  EXPECT_EQ(array.Find(5, 2), -1);
  EXPECT_EQ(array.Find(9), -1);
}

}  // namespace
