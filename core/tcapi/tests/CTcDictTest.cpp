#include "tcapi/CTcDict.h"

#include "tcapi/tests/TcTestFields.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

// Counts its destruction so that the tests see exactly when the last reference goes.
class ProbeDict : public CTcDict {
 public:
  explicit ProbeDict(int* pnDestroyed) : m_pnDestroyed(pnDestroyed) {}

 protected:
  ~ProbeDict() override { ++*m_pnDestroyed; }

 private:
  int* m_pnDestroyed;
};

TEST(CTcDict, StartsWithOneReferenceAndGoesAtTheLastRelease) {
  int nDestroyed = 0;
  CTcDict* pDict = new ProbeDict(&nDestroyed);
  EXPECT_EQ(pDict->AddRef(), pDict);
  EXPECT_EQ(pDict->Release(), 1u);
  EXPECT_EQ(nDestroyed, 0);
  EXPECT_EQ(pDict->Release(), 0u);
  EXPECT_EQ(nDestroyed, 1);
}

TEST(CTcDict, StartsEmptyWithDefaultCodePages) {
  CTcDict* pDict = new CTcDict;
  EXPECT_EQ(pDict->GetDict().GetFieldCount(), 0);
  EXPECT_EQ(pDict->GetDict().GetStructCount(), 0);
  EXPECT_EQ(pDict->GetDict().GetMappedStructCount(), 0);
  EXPECT_EQ(pDict->GetDict().GetLocalCodePage(), CIXDict::kDefaultCodePage);
  EXPECT_EQ(pDict->GetCache().GetCount(), 0);
  pDict->Release();
}

// A client swaps the dictionary of a function type while a job still reads the old one:
// the old one must stay whole until the job lets it go.
TEST(CTcDict, ReplacedDictionaryLivesUntilItsLastJobReleasesIt) {
  int nOldDestroyed = 0;
  int nNewDestroyed = 0;
  CTcDict* pSlot = new ProbeDict(&nOldDestroyed);
  const IXFieldInfo field = TcTestField(10);
  ASSERT_TRUE(pSlot->GetDict().RegisterFieldInfos(&field, 1, false));
  ASSERT_TRUE(pSlot->GetCache().SetValue(10, "v", 1));

  CTcDict* pJobRef = pSlot->AddRef();
  CTcDict* pNewer = new ProbeDict(&nNewDestroyed);
  std::swap(pSlot, pNewer);
  pNewer->Release();  // the client's reference to the old dictionary
  EXPECT_EQ(nOldDestroyed, 0);
  ASSERT_NE(pJobRef->GetDict().GetFieldInfoById(10), nullptr);
  char value[4] = {};
  WORD wLength = 0;
  EXPECT_TRUE(pJobRef->GetCache().GetValue(10, sizeof(value), value, &wLength));
  EXPECT_EQ(pJobRef->Release(), 0u);
  EXPECT_EQ(nOldDestroyed, 1);

  EXPECT_EQ(nNewDestroyed, 0);
  pSlot->Release();
  EXPECT_EQ(nNewDestroyed, 1);
}

TEST(CTcDict, ReferencesFromManyThreadsBalance) {
  int nDestroyed = 0;
  CTcDict* pDict = new ProbeDict(&nDestroyed);
  constexpr int kThreads = 4;
  constexpr int kRounds = 20000;
  std::vector<std::thread> threads;
  threads.reserve(kThreads);
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([pDict] {
      for (int i = 0; i < kRounds; ++i) {
        pDict->AddRef();
        pDict->Release();
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(nDestroyed, 0);
  EXPECT_EQ(pDict->AddRef()->Release(), 1u);
  EXPECT_EQ(pDict->Release(), 0u);
  EXPECT_EQ(nDestroyed, 1);
}

}  // namespace
