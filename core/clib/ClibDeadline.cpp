#include "clib/ClibDeadline.h"

namespace clib::detail {

void InitMonotonicCond(pthread_cond_t* pCond) {
  pthread_condattr_t attr;
  pthread_condattr_init(&attr);
  pthread_condattr_setclock(&attr, CLOCK_MONOTONIC);
  pthread_cond_init(pCond, &attr);
  pthread_condattr_destroy(&attr);
}

timespec DeadlineAfter(const timespec& now, int nTimeoutMs) {
  timespec deadline = now;
  if (nTimeoutMs < 0) return deadline;  // -1 is handled by the caller; others are due now
  deadline.tv_sec += nTimeoutMs / 1000;
  deadline.tv_nsec += static_cast<long>(nTimeoutMs % 1000) * 1000000L;
  if (deadline.tv_nsec >= 1000000000L) {
    deadline.tv_sec += 1;
    deadline.tv_nsec -= 1000000000L;
  }
  return deadline;
}

timespec MonotonicDeadline(int nTimeoutMs) {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return DeadlineAfter(now, nTimeoutMs);
}

int WaitUntil(pthread_cond_t* pCond, pthread_mutex_t* pMutex, int nTimeoutMs, const timespec& deadline) {
  if (nTimeoutMs == -1) return pthread_cond_wait(pCond, pMutex);
  return pthread_cond_timedwait(pCond, pMutex, &deadline);
}

}  // namespace clib::detail
