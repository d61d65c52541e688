#pragma once
// A completion queue of the engine as callers hold it.

#include "zediv/IObject.h"

namespace qor::zediv {

class IJobQueue : public qor::IObject {
 public:
  // The next finished job, with the queue's reference, which the caller releases. Null with
  // *pnError 17010 after the time-out (-1 waits without end), 17000 when the queue is closed.
  virtual IJob* GetQueuedCompletionIJob(int nMilliseconds, int* pnError) = 0;
  // The first queued job with a reference of its own, left in the queue; null when empty.
  virtual IJob* PeekQueuedJob() = 0;
};

}  // namespace qor::zediv
