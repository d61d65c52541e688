#pragma once
// Absolute deadlines for the timed waits of the events. They are taken on the monotonic
// clock, and the condition variables are bound to that clock, so that setting the wall clock
// neither cuts a wait short nor stretches it.

#include "clib/ClibTypes.h"

#include <pthread.h>
#include <time.h>

namespace clib::detail {

// A condition variable whose timed waits measure CLOCK_MONOTONIC.
void InitMonotonicCond(pthread_cond_t* pCond);

// Deadline nTimeoutMs after `now`. Negative time-outs other than -1 are already due.
timespec DeadlineAfter(const timespec& now, int nTimeoutMs);

// Deadline nTimeoutMs from now on the monotonic clock.
timespec MonotonicDeadline(int nTimeoutMs);

// Waits on the condition (mutex held) until woken or the deadline. -1 waits without end.
// Returns 0 on a wake-up, the failure code (ETIMEDOUT or an error) otherwise.
int WaitUntil(pthread_cond_t* pCond, pthread_mutex_t* pMutex, int nTimeoutMs, const timespec& deadline);

}  // namespace clib::detail
