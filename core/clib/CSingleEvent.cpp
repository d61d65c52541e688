#include "clib/CSingleEvent.h"

#include "clib/ClibDeadline.h"

#include <unistd.h>

CSingleEvent::CSingleEvent() {
  pthread_mutex_init(&m_mutex, nullptr);
  clib::detail::InitMonotonicCond(&m_cond);
}

CSingleEvent::~CSingleEvent() {
  pthread_cond_destroy(&m_cond);
  pthread_mutex_destroy(&m_mutex);
}

BOOL CSingleEvent::SetEvent(BOOL bAll, int nCount) {
  pthread_mutex_lock(&m_mutex);
  m_nCount += nCount > 0 ? nCount : 1;
  if (bAll)
    pthread_cond_broadcast(&m_cond);
  else
    pthread_cond_signal(&m_cond);
  pthread_mutex_unlock(&m_mutex);
  return TRUE;
}

BOOL CSingleEvent::WaitEvent(int nTimeout) {
  // One deadline for the whole wait: wake-ups that find nothing do not lengthen it.
  timespec deadline = clib::detail::MonotonicDeadline(nTimeout);
  pthread_mutex_lock(&m_mutex);
  BOOL bResult = TRUE;
  while (m_nCount <= 0) {
    if (clib::detail::WaitUntil(&m_cond, &m_mutex, nTimeout, deadline) != 0) {
      bResult = FALSE;
      break;
    }
  }
  if (bResult) --m_nCount;
  pthread_mutex_unlock(&m_mutex);
  return bResult;
}

BOOL CSingleEvent::PollEvent(int nTimeout) {
  for (int elapsed = 0; elapsed < nTimeout; elapsed += 50) {
    if (GetCount() > 0) return TRUE;
    usleep(50 * 1000);
  }
  return FALSE;
}

void CSingleEvent::ResetEvent() {
  pthread_mutex_lock(&m_mutex);
  m_nCount = 0;
  pthread_mutex_unlock(&m_mutex);
}

int CSingleEvent::GetCount() {
  pthread_mutex_lock(&m_mutex);
  int n = m_nCount;
  pthread_mutex_unlock(&m_mutex);
  return n;
}
