#pragma once
// Batch numbers of the request cache: the requests of one page refresh share a number. A call
// joins the current batch while the batch is at most 1000 ms old or the previous call at most
// 200 ms back, and fewer than 11 calls were counted; otherwise a new batch begins. Times come
// from the caller (milliseconds), so the owner's clock decides. Not locked: the owner holds
// its state lock around it.

#include <cstdint>

class CacheBatchCounter {
 public:
  explicit CacheBatchCounter(int64_t nNowMs) : m_nStartMs(nNowMs), m_nLastCallMs(nNowMs) {}

  // The batch number of a call at |nNowMs|; |bNewBatch| tells the owner that the previous
  // batch (number - 1) has ended, so it can settle that batch's statistics.
  int Next(int64_t nNowMs, bool& bNewBatch);

  int Current() const { return m_nBatchID; }

 private:
  int m_nBatchID = 1;
  int m_nCalls = 0;
  int64_t m_nStartMs;
  int64_t m_nLastCallMs;
};
