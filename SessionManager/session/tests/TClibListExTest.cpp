/*
 * Checks a linked list that takes its nodes from blocks: element order, when blocks are requested
 * and returned, and what happens when a block is refused or the list is empty. A counting
 * allocator shows the block traffic. The last test stores job references to show that each job is
 * released exactly once.
 */
#include "session/IJobPtr.h"
#include "session/TClibListEx.h"

#include "ExContainerTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>

namespace {

// A job that counts its releases.
class CountedJob : public qor::zediv::IJob {
 public:
  int _set(LPCSTR, va_list) override { return -1; }
  int _get(LPCSTR, va_list) override { return -1; }
  // Only counts and never deletes, so the jobs can live on the stack.
  void _release() override { ++releases; }
  int releases = 0;
};

TEST(TClibListExTest, KeepsOrderAndRecyclesNodes) {
  // With three nodes to a block, five elements need a second block.
  TClibListEx<int> list(3);
  for (int i = 1; i <= 5; ++i) ASSERT_NE(list.AddTail(i), nullptr);
  EXPECT_EQ(list.GetCount(), 5);
  int value = 0;
  for (int i = 1; i <= 5; ++i) {
    ASSERT_TRUE(list.RemoveHead(&value));
    EXPECT_EQ(value, i);
  }
  EXPECT_TRUE(list.IsEmpty());
}

TEST(TClibListExTest, AutoFreeGivesEveryBlockBackWhenTheLastNodeGoes) {
  // Must outlive the list, which returns its blocks to it.
  extest::CountingAllocator allocator;
  TClibListEx<int> list(2, true, &allocator);
  for (int i = 0; i < 3; ++i) list.AddTail(i);
  EXPECT_EQ(allocator.live, 2);  // two blocks of two nodes
  int value = 0;
  while (list.RemoveHead(&value)) {}
  EXPECT_EQ(allocator.live, 0);
  EXPECT_FALSE(list.HasBlocks());
  const size_t nRequests = allocator.sizes.size();
  list.AddTail(9);
  EXPECT_EQ(allocator.sizes.size(), nRequests + 1);  // a fresh block
  EXPECT_EQ(allocator.live, 1);
}

TEST(TClibListExTest, WithoutAutoFreeTheBlocksStayForReuse) {
  extest::CountingAllocator allocator;
  TClibListEx<int> list(2, false, &allocator);
  list.AddTail(1);
  int value = 0;
  list.RemoveHead(&value);
  EXPECT_EQ(allocator.live, 1);
  list.AddTail(2);
  // The freed node was used again, so the allocator saw one request in total.
  EXPECT_EQ(allocator.sizes.size(), 1u);
}

TEST(TClibListExTest, ARefusedBlockLeavesTheListAsItWas) {
  extest::CountingAllocator allocator;
  // One node per block makes the second append ask for a new block, which is then refused.
  TClibListEx<int> list(1, true, &allocator);
  list.AddTail(1);
  allocator.refuse = true;
  extest::VerifyCapture reports;
  EXPECT_EQ(list.AddTail(2), nullptr);
  EXPECT_TRUE(reports.Saw("m_pNodeFree!=NULL"));
  EXPECT_EQ(list.GetCount(), 1);
  int value = 0;
  ASSERT_TRUE(list.RemoveHead(&value));
  EXPECT_EQ(value, 1);
  EXPECT_TRUE(list.IsEmpty());
}

TEST(TClibListExTest, RemovingFromAnEmptyListIsReported) {
  TClibListEx<int> list;
  extest::VerifyCapture reports;
  // The 7 shows that a failed removal leaves the caller's variable alone.
  int value = 7;
  EXPECT_FALSE(list.RemoveHead(&value));
  EXPECT_EQ(value, 7);
  EXPECT_TRUE(reports.Saw("m_pNodeHead!=NULL"));
}

TEST(TClibListExTest, HeldJobsAreReleasedOnceWhenTheirNodesGo) {
  CountedJob first, second, third;
  {
    TClibListEx<qor::mobile::IJobPtr> list(2);
    list.AddTail(qor::mobile::IJobPtr(&first));
    list.AddTail(qor::mobile::IJobPtr(&second));
    list.AddTail(qor::mobile::IJobPtr(&third));
    qor::mobile::IJobPtr taken;
    ASSERT_TRUE(list.RemoveHead(&taken));
    EXPECT_EQ(taken.Get(), &first);
    EXPECT_EQ(first.releases, 0);  // the reference moved out with the element
    taken.Reset();
    EXPECT_EQ(first.releases, 1);
    // RemoveAll drops the two remaining references. The checks after the scope show that
    // destroying the list and the emptied pointer releases nothing again.
    list.RemoveAll();
    EXPECT_EQ(second.releases, 1);
    EXPECT_EQ(third.releases, 1);
  }
  EXPECT_EQ(first.releases, 1);
  EXPECT_EQ(second.releases, 1);
  EXPECT_EQ(third.releases, 1);
}

}  // namespace
