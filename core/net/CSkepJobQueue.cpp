/*
 * Moves finished jobs from posting threads to waiting ones. Each queued pointer carries one
 * reference, taken at the post and then passed to the taker or dropped by Clear. The mutex guards
 * the deque and the closed flag, while a two-slot event wakes the waiters once the mutex is
 * released.
 */
#include "net/CSkepJobQueue.h"

#include "clib/ClibCompat.h"
#include "net/CSkepJob.h"
#include "net/NetErrors.h"

CSkepJobQueue::CSkepJobQueue() = default;

CSkepJobQueue::~CSkepJobQueue() { Clear(); }

void CSkepJobQueue::PostQueuedCompletionJob(CSkepJob* pJob) {
  if (pJob == nullptr) return;
  {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    // A post after closing is ignored before any reference is taken.
    if (m_bClosed) return;
    pJob->AddRef(__FILE__, __LINE__);
    m_jobs.push_back(pJob);
  }
  m_event.SetEvent(kPostedSlot);
}

CSkepJob* CSkepJobQueue::PeekFirstJob() {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  if (m_jobs.empty()) return nullptr;
  CSkepJob* pJob = m_jobs.front();
  pJob->AddRefCaller();
  return pJob;
}

void CSkepJobQueue::Close() {
  {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (m_bClosed) return;
    m_bClosed = 1;
  }
  m_event.SetEvent(kClosedSlot, TRUE);
}

void CSkepJobQueue::Clear() {
  std::deque<CSkepJob*> jobs;
  {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    jobs.swap(m_jobs);
  }
  // Released outside the mutex, because the last reference may run a job's destructor.
  for (CSkepJob* pJob : jobs) pJob->DelRef(__FILE__, __LINE__);
}

int CSkepJobQueue::GetCount() {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  return static_cast<int>(m_jobs.size());
}

BOOL CSkepJobQueue::IsClosed() {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  return m_bClosed;
}

CSkepJob* CSkepJobQueue::GetQueuedCompletionJob(int nMilliseconds, int* pnError) {
  int nDummy = 0;
  int& nError = pnError != nullptr ? *pnError : nDummy;
  nError = 0;
  static const int kSlots[] = {kClosedSlot, kPostedSlot};
  int nLeft = nMilliseconds;
  for (;;) {
    // A closed queue fails at once: the closing signal is taken by one waiter only.
    if (IsClosed()) {
      nError = NETERR_QUEUE_CLOSED;
      return nullptr;
    }
    const INT64 nStart = clibGetCurrentTimeMs();
    const int nSlot = m_event.WaitOneOf(kSlots, 2, nLeft);
    if (nSlot < 0) {
      nError = NETERR_TIMEOUT;
      return nullptr;
    }
    if (nSlot == kClosedSlot) {
      m_event.SetEvent(kClosedSlot, TRUE);  // pass the signal on to the other waiters
      nError = NETERR_QUEUE_CLOSED;
      return nullptr;
    }
    {
      std::lock_guard<std::recursive_mutex> lock(m_mutex);
      // The queue may have been closed between the wake-up and this lock.
      if (m_bClosed) {
        nError = NETERR_QUEUE_CLOSED;
        return nullptr;
      }
      if (!m_jobs.empty()) {
        CSkepJob* pJob = m_jobs.front();
        m_jobs.pop_front();
        return pJob;
      }
    }
    // The queue can be empty after a wake-up if Clear or another taker came first. The wait then
    // goes on with what is left: 500 ms less 200 ms spent leaves 300.
    if (nMilliseconds < 0) continue;
    nLeft -= static_cast<int>(clibGetCurrentTimeMs() - nStart);
    if (nLeft <= 0) {
      nError = NETERR_TIMEOUT;
      return nullptr;
    }
  }
}
