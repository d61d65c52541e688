#include "clib/CAutoLock.h"
#include "clib/CParallelLock.h"
#include "clib/CRWLock.h"
#include "testsupport/WaitFor.h"
#include "DebugSinkCapture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

namespace {

using platform::test::waitFor;

}  // namespace

TEST(CAutoLock, RecursiveSectionIsEnteredAgainByItsOwner) {
  CRITICAL_SECTION cs;
  InitializeCriticalSection(&cs);
  std::atomic<bool> otherEntered{false};
  std::thread other;
  {
    CAutoLock outer(&cs);
    CAutoLock inner(&cs);
    inner.Unlock();
    inner.Unlock();  // a second Unlock does nothing
    // The outer guard still holds the section, so another thread must wait.
    other = std::thread([&] {
      CAutoLock lock(&cs);
      otherEntered = true;
    });
    EXPECT_FALSE(waitFor([&] { return otherEntered.load(); }, std::chrono::milliseconds(50)));
  }
  // Free again once both guards are gone.
  EXPECT_TRUE(waitFor([&] { return otherEntered.load(); }));
  other.join();
  DeleteCriticalSection(&cs);
}

TEST(CParallelLock, WithoutWaitingASecondCallerTimesOutOrIsRefused) {
  CParallelLock gate(3, 1, 0);
  EXPECT_EQ(gate.Lock(), CParallelLock::kAdmitted);
  EXPECT_EQ(gate.Lock(), CParallelLock::kTimedOut);
  EXPECT_EQ(gate.GetInsideCount(), 1);
  EXPECT_EQ(gate.WaitForPlace(), CParallelLock::kTimedOut);
  gate.Unlock();

  CParallelLock single(1, 1, 0);
  EXPECT_EQ(single.Lock(), CParallelLock::kAdmitted);
  EXPECT_EQ(single.Lock(), CParallelLock::kRefused);
  single.Unlock();
  EXPECT_EQ(single.Lock(), CParallelLock::kAdmitted);
  single.Unlock();
}

TEST(CParallelLock, WaiterIsAdmittedSoonAfterUnlock) {
  CParallelLock gate(10, 1, 5000);
  ASSERT_EQ(gate.Lock(), CParallelLock::kAdmitted);
  auto waiter = std::async(std::launch::async, [&] { return gate.Lock(); });
  ASSERT_TRUE(waitFor([&] { return gate.GetInsideCount() == 2; }));
  gate.Unlock();
  // A waiter the unlock did not wake would wait out its 5 s and leave timed out.
  ASSERT_EQ(waiter.wait_for(std::chrono::seconds(3)), std::future_status::ready);
  EXPECT_EQ(waiter.get(), CParallelLock::kAdmitted);
  EXPECT_EQ(gate.GetAdmittedCount(), 1);
  gate.Unlock();
  EXPECT_EQ(gate.GetInsideCount(), 0);
}

TEST(CParallelLock, CancelWakesTheWaiterWithCode2) {
  CParallelLock gate(10, 1, 5000);
  ASSERT_EQ(gate.Lock(), CParallelLock::kAdmitted);
  auto waiter = std::async(std::launch::async, [&] { return gate.Lock(); });
  ASSERT_TRUE(waitFor([&] { return gate.GetInsideCount() == 2; }));
  gate.Cancel();
  ASSERT_EQ(waiter.wait_for(std::chrono::seconds(3)), std::future_status::ready);
  EXPECT_EQ(waiter.get(), CParallelLock::kCancelled);
  EXPECT_EQ(gate.GetInsideCount(), 1);
  gate.Unlock();
}

TEST(CParallelLock, ShortWaitTimesOutAndLeaves) {
  CParallelLock gate(10, 1, 60);
  ASSERT_EQ(gate.Lock(), CParallelLock::kAdmitted);
  auto waiter = std::async(std::launch::async, [&] { return gate.Lock(); });
  EXPECT_EQ(waiter.get(), CParallelLock::kTimedOut);
  EXPECT_EQ(gate.GetInsideCount(), 1);
  gate.Unlock();
}

TEST(CParallelLock, NeverAdmitsMoreThanTheLimit) {
  CParallelLock gate(100, 2, 3000);
  std::atomic<int> inside{0};
  std::atomic<int> maxInside{0};
  std::atomic<int> admitted{0};
  std::vector<std::thread> threads;
  threads.reserve(6);
  for (int t = 0; t < 6; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 20; ++i) {
        if (gate.Lock() != CParallelLock::kAdmitted) continue;
        int now = ++inside;
        int seen = maxInside.load();
        while (now > seen && !maxInside.compare_exchange_weak(seen, now)) {}
        ++admitted;
        --inside;
        gate.Unlock();
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_LE(maxInside.load(), 2);
  EXPECT_GT(admitted.load(), 0);
  EXPECT_EQ(gate.GetInsideCount(), 0);
}

TEST(CRWLock, OnlyReaderUpgradesAtOnce) {
  CRWLock lock;
  lock.Lock(FALSE);
  lock.Lock(TRUE);  // waiting for its own read lock, it would wait for ever
  lock.Lock(FALSE);  // the writer may also read
  lock.Unlock(FALSE);
  lock.Unlock(TRUE);
  lock.Unlock(FALSE);
  EXPECT_EQ(lock.GetReadLockCount(), 0);
}

TEST(CRWLock, UpgradeWaitsForTheOtherReader) {
  CRWLock lock;
  CSingleEvent release;
  std::atomic<bool> released{false};
  std::thread reader([&] {
    lock.Lock(FALSE);
    release.WaitEvent(3000);
    released = true;
    lock.Unlock(FALSE);
  });
  ASSERT_TRUE(waitFor([&] { return lock.GetReadLockCount() == 1; }));
  lock.Lock(FALSE);
  // The reader is let go only once this thread waits to upgrade.
  std::thread releaser([&] {
    EXPECT_TRUE(waitFor([&] { return lock.GetWaitingWriterCount() == 1; }));
    release.SetEvent();
  });
  lock.Lock(TRUE);
  EXPECT_TRUE(released.load());
  lock.Unlock(TRUE);
  lock.Unlock(FALSE);
  reader.join();
  releaser.join();
}

TEST(CRWLock, WriterWaitsForEveryReadUnlock) {
  CRWLock lock;
  lock.Lock(FALSE);
  lock.Lock(FALSE);
  lock.Lock(FALSE);
  std::atomic<bool> writing{false};
  std::thread writer([&] {
    lock.Lock(TRUE);
    writing = true;
    lock.Unlock(TRUE);
  });
  ASSERT_TRUE(waitFor([&] { return lock.GetWaitingWriterCount() == 1; }));
  lock.Unlock(FALSE);
  lock.Unlock(FALSE);
  EXPECT_FALSE(waitFor([&] { return writing.load(); }, std::chrono::milliseconds(30))) << "one read lock is left";
  lock.Unlock(FALSE);
  writer.join();
  EXPECT_TRUE(writing.load());
}

TEST(CRWLock, WaitingWriterGoesBeforeNewReaders) {
  CRWLock lock;
  std::atomic<int> order{0};
  std::atomic<int> writerTurn{0};
  std::atomic<int> readerTurn{0};
  lock.Lock(FALSE);
  std::thread writer([&] {
    lock.Lock(TRUE);
    writerTurn = ++order;
    lock.Unlock(TRUE);
  });
  ASSERT_TRUE(waitFor([&] { return lock.GetWaitingWriterCount() == 1; }));
  std::atomic<bool> asking{false};
  std::thread reader([&] {
    asking = true;
    lock.Lock(FALSE);
    readerTurn = ++order;
    lock.Unlock(FALSE);
  });
  ASSERT_TRUE(waitFor([&] { return asking.load(); }));
  // Held back while the writer waits.
  EXPECT_FALSE(waitFor([&] { return readerTurn.load() != 0; }, std::chrono::milliseconds(50)));
  lock.Unlock(FALSE);
  writer.join();
  reader.join();
  EXPECT_EQ(writerTurn.load(), 1);
  EXPECT_EQ(readerTurn.load(), 2);
}

// A writer that takes a read lock while another writer waits must not wait for it: the
// other writer cannot get in while the first holds the section.
TEST(CRWLock, WriterReadsWhileAnotherWriterWaits) {
  CRWLock lock;
  lock.Lock(FALSE);
  auto writeThenRead = [&] {
    lock.Lock(TRUE);
    lock.Lock(FALSE);
    lock.Unlock(FALSE);
    lock.Unlock(TRUE);
  };
  auto first = std::async(std::launch::async, writeThenRead);
  auto second = std::async(std::launch::async, writeThenRead);
  ASSERT_TRUE(waitFor([&] { return lock.GetWaitingWriterCount() == 2; }));
  lock.Unlock(FALSE);
  ASSERT_EQ(first.wait_for(std::chrono::seconds(4)), std::future_status::ready);
  ASSERT_EQ(second.wait_for(std::chrono::seconds(4)), std::future_status::ready);
  EXPECT_EQ(lock.GetReadLockCount(), 0);
}

TEST(CRWLock, ReadUnlockWithoutLockIsReportedAndTheLockStaysUsable) {
  DebugSinkCapture capture;
  CRWLock lock;
  lock.Unlock(FALSE);
  auto lines = capture.Lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("m_mapReadLockCount.Lookup((DWORD_PTR)nThreadId,dwReadLockCount)"), std::string::npos);
  EXPECT_EQ(lock.GetReadLockCount(), 0);
  lock.Lock(TRUE);  // a count gone wrong would leave it waiting for a reader for ever
  lock.Unlock(TRUE);
}

TEST(CRWLock, ManyReadersAndWritersKeepTheDataConsistent) {
  CRWLock lock;
  long long a = 0, b = 0;  // written together under the write lock
  std::atomic<bool> torn{false};
  std::vector<std::thread> threads;
  threads.reserve(4);
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 200; ++i) {
        if ((i + t) % 4 == 0) {
          lock.Lock(TRUE);
          ++a;
          ++b;
          lock.Unlock(TRUE);
        } else {
          lock.Lock(FALSE);
          if (a != b) torn = true;
          lock.Unlock(FALSE);
        }
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_FALSE(torn.load());
  EXPECT_EQ(a, 200);
}
