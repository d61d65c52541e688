#include "appcore/CacheBatchCounter.h"

namespace {

constexpr int64_t kBatchSpanMs = 1000;
constexpr int64_t kCallGapMs = 200;
constexpr int kMaxCalls = 11;

}  // namespace

int CacheBatchCounter::Next(int64_t nNowMs, bool& bNewBatch) {
  const bool bRecent = nNowMs - m_nStartMs <= kBatchSpanMs || nNowMs - m_nLastCallMs <= kCallGapMs;
  bNewBatch = !(bRecent && m_nCalls < kMaxCalls);
  if (bNewBatch) {
    m_nStartMs = nNowMs;
    ++m_nBatchID;
    m_nCalls = 0;
  }
  m_nLastCallMs = nNowMs;
  ++m_nCalls;
  return m_nBatchID;
}
