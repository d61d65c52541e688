#pragma once
// A queue of finished jobs from which application threads take them with a time-out. Each
// post wakes one waiter; closing wakes them all and makes every later take fail with 17000,
// even while jobs are still queued (Clear drops those). The caller owns the reference of a
// job it takes.

#include "clib/CMultiEvent.h"
#include "clib/ClibTypes.h"

#include <deque>
#include <mutex>

class CSkepJob;

class CSkepJobQueue {
 public:
  CSkepJobQueue();
  virtual ~CSkepJobQueue();
  CSkepJobQueue(const CSkepJobQueue&) = delete;
  CSkepJobQueue& operator=(const CSkepJobQueue&) = delete;

  virtual void PostQueuedCompletionJob(CSkepJob* pJob);
  virtual void Close();
  virtual void Clear();
  // nMilliseconds -1 waits without end. Null with *pnError 17010 on time-out, 17000 when
  // the queue is closed.
  virtual CSkepJob* GetQueuedCompletionJob(int nMilliseconds, int* pnError);

  // The first queued job with a reference for the caller, left in the queue; null when empty.
  CSkepJob* PeekFirstJob();
  int GetCount();
  BOOL IsClosed();

 private:
  enum { kClosedSlot = 0, kPostedSlot = 1 };

  std::recursive_mutex m_mutex;
  BYTE m_bClosed = 0;
  std::deque<CSkepJob*> m_jobs;
  CMultiEvent m_event{2};
};
