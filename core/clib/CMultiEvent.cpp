#include "clib/CMultiEvent.h"

#include "clib/ClibDeadline.h"

#include <unistd.h>

CMultiEvent::CMultiEvent(int nCount, BYTE cFlag)
    : m_nSlots(nCount < 0 ? 0 : (nCount > kMaxSlots ? kMaxSlots : nCount)), m_cFlag(cFlag) {
  pthread_mutex_init(&m_mutex, nullptr);
  clib::detail::InitMonotonicCond(&m_cond);
}

CMultiEvent::~CMultiEvent() {
  pthread_cond_destroy(&m_cond);
  pthread_mutex_destroy(&m_mutex);
}

template <typename F>
bool CMultiEvent::WaitFor(int nTimeout, F tryTake) {
  timespec deadline = clib::detail::MonotonicDeadline(nTimeout);
  pthread_mutex_lock(&m_mutex);
  bool bTaken = tryTake();
  while (!bTaken) {
    if (clib::detail::WaitUntil(&m_cond, &m_mutex, nTimeout, deadline) != 0) break;
    bTaken = tryTake();
  }
  pthread_mutex_unlock(&m_mutex);
  return bTaken;
}

BOOL CMultiEvent::SetEvent(int nIndex, BOOL bAll, int nCount) {
  if (!IsValid(nIndex)) return FALSE;
  pthread_mutex_lock(&m_mutex);
  m_anCounts[nIndex] += nCount > 0 ? nCount : 1;
  if (bAll)
    pthread_cond_broadcast(&m_cond);
  else
    pthread_cond_signal(&m_cond);
  pthread_mutex_unlock(&m_mutex);
  return TRUE;
}

BOOL CMultiEvent::PollEvent(int nIndex, int nTimeout) {
  if (!IsValid(nIndex)) return FALSE;
  for (int elapsed = 0; elapsed < nTimeout; elapsed += 50) {
    if (GetCount(nIndex) > 0) return TRUE;
    usleep(50 * 1000);
  }
  return FALSE;
}

int CMultiEvent::WaitAny(int nTimeout) {
  if (m_nSlots <= 0) return -1;
  int nFound = -1;
  WaitFor(nTimeout, [&] {
    for (int i = 0; i < m_nSlots; ++i) {
      if (m_anCounts[i] > 0) {
        --m_anCounts[i];
        nFound = i;
        return true;
      }
    }
    return false;
  });
  return nFound;
}

BOOL CMultiEvent::WaitEvent(int nIndex, int nTimeout) {
  if (!IsValid(nIndex)) return FALSE;
  return WaitFor(nTimeout,
                 [&] {
                   if (m_anCounts[nIndex] <= 0) return false;
                   --m_anCounts[nIndex];
                   return true;
                 })
      ? TRUE
      : FALSE;
}

BOOL CMultiEvent::WaitAll(int nTimeout) {
  if (m_nSlots <= 0) return FALSE;
  return WaitFor(nTimeout,
                 [&] {
                   for (int i = 0; i < m_nSlots; ++i)
                     if (m_anCounts[i] <= 0) return false;
                   for (int i = 0; i < m_nSlots; ++i) --m_anCounts[i];
                   return true;
                 })
      ? TRUE
      : FALSE;
}

int CMultiEvent::WaitOneOf(const int* pIndexes, int nCount, int nTimeout) {
  if (m_nSlots <= 0) return -1;
  if (!pIndexes) nCount = 0;
  int nFound = -1;
  WaitFor(nTimeout, [&] {
    for (int k = 0; k < nCount; ++k) {
      int i = pIndexes[k];
      if (IsValid(i) && m_anCounts[i] > 0) {
        --m_anCounts[i];
        nFound = i;
        return true;
      }
    }
    return false;
  });
  return nFound;
}

void CMultiEvent::ConsumeEvent(int nIndex) {
  if (!IsValid(nIndex)) return;
  pthread_mutex_lock(&m_mutex);
  if (m_anCounts[nIndex] > 0) --m_anCounts[nIndex];
  pthread_mutex_unlock(&m_mutex);
}

int CMultiEvent::GetCount(int nIndex) {
  if (!IsValid(nIndex)) return 0;
  pthread_mutex_lock(&m_mutex);
  int n = m_anCounts[nIndex];
  pthread_mutex_unlock(&m_mutex);
  return n;
}
