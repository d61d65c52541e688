#include "clib/CRWLock.h"

#include "clib/ClibVerify.h"

namespace {
// Waits on the lock's events are bounded so that a lost or surplus signal delays a waiter
// by at most this long before it tests its condition again.
constexpr int kRecheckMs = 1000;
}  // namespace

CRWLock::CRWLock() {
  m_mapReadLockCount.InitHashTable(256);
  InitializeCriticalSection(&m_cs);
}

CRWLock::~CRWLock() { DeleteCriticalSection(&m_cs); }

void CRWLock::Lock(BOOL bWrite) {
  DWORD_PTR nThreadId = GetCurrentThreadId();
  EnterCriticalSection(&m_cs);
  if (bWrite) {
    DWORD dwOwn = 0;
    m_mapReadLockCount.Lookup(nThreadId, dwOwn);
    while (static_cast<DWORD>(m_nReadLockCount) != dwOwn) {
      ++m_nWaitingWriters;
      LeaveCriticalSection(&m_cs);
      m_evWriter.WaitEvent(kRecheckMs);
      EnterCriticalSection(&m_cs);
      --m_nWaitingWriters;
      dwOwn = 0;
      m_mapReadLockCount.Lookup(nThreadId, dwOwn);
    }
    m_nWriterThread = nThreadId;
    ++m_nWriteDepth;
    return;  // the section stays held: it is the write lock
  }
  bool bOwnsWrite = m_nWriteDepth > 0 && m_nWriterThread == nThreadId;
  while (m_nWaitingWriters > 0 && !bOwnsWrite) {
    LeaveCriticalSection(&m_cs);
    m_evReader.WaitEvent(kRecheckMs);
    EnterCriticalSection(&m_cs);
  }
  DWORD dwCount = 0;
  m_mapReadLockCount.Lookup(nThreadId, dwCount);
  m_mapReadLockCount.SetAt(nThreadId, dwCount + 1);
  ++m_nReadLockCount;
  LeaveCriticalSection(&m_cs);
}

void CRWLock::Unlock(BOOL bWrite) {
  if (bWrite) {
    if (--m_nWriteDepth == 0) m_nWriterThread = 0;
    m_evReader.SetEvent(FALSE, 1);
    LeaveCriticalSection(&m_cs);
    return;
  }
  DWORD_PTR nThreadId = GetCurrentThreadId();
  EnterCriticalSection(&m_cs);
  DWORD dwReadLockCount = 0;
  if (m_mapReadLockCount.Lookup((DWORD_PTR)nThreadId, dwReadLockCount)) {
    if (dwReadLockCount <= 1)
      m_mapReadLockCount.RemoveKey(nThreadId);
    else
      m_mapReadLockCount.SetAt(nThreadId, dwReadLockCount - 1);
    --m_nReadLockCount;
    m_evWriter.SetEvent(FALSE, 1);
  } else {
    // A misuse: the counts stay as they are so that correct callers keep a working lock.
    // The check is logged by its text; keep that text as it stands.
    // clang-format off
    CLIBVERIFY(m_mapReadLockCount.Lookup((DWORD_PTR)nThreadId,dwReadLockCount));
    // clang-format on
  }
  LeaveCriticalSection(&m_cs);
}

int CRWLock::GetReadLockCount() {
  EnterCriticalSection(&m_cs);
  int n = m_nReadLockCount;
  LeaveCriticalSection(&m_cs);
  return n;
}

int CRWLock::GetWaitingWriterCount() {
  EnterCriticalSection(&m_cs);
  int n = m_nWaitingWriters;
  LeaveCriticalSection(&m_cs);
  return n;
}
