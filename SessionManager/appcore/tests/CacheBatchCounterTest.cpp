#include "appcore/CacheBatchCounter.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct Call {
  int64_t nAtMs;
  int nBatch;
  bool bNew;
};

void Expect(const std::vector<Call>& calls) {
  CacheBatchCounter counter(0);
  for (const Call& c : calls) {
    bool bNew = false;
    EXPECT_EQ(counter.Next(c.nAtMs, bNew), c.nBatch) << c.nAtMs;
    EXPECT_EQ(bNew, c.bNew) << c.nAtMs;
  }
}

TEST(CacheBatchCounterTest, JoinsWhileYoungOrBusy) {
  // Within the first second everything joins batch 1; later calls join while each follows the
  // previous within 200 ms.
  Expect({{0, 1, false},
          {1000, 1, false},
          {1200, 1, false},
          {1401, 2, true},
          {1601, 2, false},
          {2401, 2, false},
          {2600, 2, false},
          {2801, 3, true}});
  // A first call more than a second after construction begins batch 2.
  Expect({{1001, 2, true}});
}

TEST(CacheBatchCounterTest, AtMostElevenCallsShareANumber) {
  std::vector<Call> calls;
  calls.reserve(12);
  for (int i = 0; i < 11; ++i) calls.push_back({i, 1, false});
  calls.push_back({11, 2, true});
  for (int i = 12; i < 22; ++i) calls.push_back({i, 2, false});
  calls.push_back({22, 3, true});
  Expect(calls);
}

}  // namespace
