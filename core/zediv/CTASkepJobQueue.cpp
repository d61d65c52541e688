/*
 * Takes finished jobs and sends each one of three ways: to the thread waiting on it in a
 * synchronous call, to the filter, or into the base queue followed by the notification. Callers
 * fetch queued jobs as IJob, and jobs without that interface are dropped. The queue's life hangs
 * on one reference count, with a second count for the owner references among them. For a
 * synchronous call the waiter is registered before the job can finish, then waited for.
 */
#include "zediv/CTASkepJobQueue.h"

#include "zediv/CTAOriginJob.h"
#include "zediv/CZedivLog.h"

#include <cstring>

namespace qor::zediv {

namespace {

// The log's %p arguments are passed as plain void*, so const is taken off here; nothing is written
// through the result.
void* P(const void* p) { return const_cast<void*>(p); }

}  // namespace

CTASkepJobQueue::CTASkepJobQueue(void* pOwner, LPCSTR lpszName, NotifyFunc pNotify, void* pUser, bool bMerge,
                                 bool bSyncCall)
    : m_pOwner(pOwner), m_strName(lpszName != nullptr ? lpszName : ""), m_bMerge(bMerge), m_bSyncCall(bSyncCall),
      m_pNotify(pNotify), m_pUser(pUser) {
  ZedivLogPrintf(5, "CTASkepJobQueue(),0x%p", P(this));
}

CTASkepJobQueue::~CTASkepJobQueue() { ZedivLogPrintf(5, "~CTASkepJobQueue()"); }

LONG CTASkepJobQueue::AddRef() {
  ZedivLogPrintf(5, "CTASkepJobQueue::AddRef() 0x%p, refcount=%u", P(this), static_cast<unsigned>(m_nRefCount.load()));
  return m_nRefCount.fetch_add(1) + 1;
}

LONG CTASkepJobQueue::DelRef() {
  ZedivLogPrintf(5, "CTASkepJobQueue::DelRef() 0x%p, refcount=%u", P(this), static_cast<unsigned>(m_nRefCount.load()));
  const LONG nLeft = m_nRefCount.fetch_sub(1) - 1;
  if (nLeft == 0) {
    // The remover runs while the object is still whole, so it can take the pointer out of its
    // owner's records before the delete.
    if (m_remover) m_remover(this);
    delete this;
  }
  return nLeft;
}

LONG CTASkepJobQueue::AddOwnerRef() {
  // An owner reference counts in both counters, and _release takes it back from both.
  m_nOwnerRefs.fetch_add(1);
  return AddRef();
}

void CTASkepJobQueue::_release() {
  ZedivLogPrintf(5, "CTASkepJobQueue::_release() 0x%p, refcount=%u", P(this),
                 static_cast<unsigned>(m_nRefCount.load()));
  // The last owner reference calls the remover even if other references keep the queue alive. When
  // the DelRef below also takes the last reference, the remover runs a second time for the same
  // queue, so it must bear that.
  if (m_nOwnerRefs.fetch_sub(1) == 1 && m_remover) m_remover(this);
  DelRef();
}

int CTASkepJobQueue::_set(LPCSTR lpszName, va_list args) {
  if (lpszName != nullptr && std::strcmp(lpszName, "JobNotify") == 0) {
    NotifyFunc pNotify = va_arg(args, NotifyFunc);
    void* pUser = va_arg(args, void*);
    // The first callback stays: a later one, or a null one, is ignored, though the call still
    // returns 0.
    if (m_pNotify == nullptr && pNotify != nullptr) {
      m_pNotify = pNotify;
      m_pUser = pUser;
    }
    return 0;
  }
  ZedivLogPrintf(3, "CTASkepJobQueue::_set NOT FOUND %s", lpszName != nullptr ? lpszName : "");
  return -1;
}

int CTASkepJobQueue::_get(LPCSTR lpszName, va_list args) {
  ZedivLogPrintf(5, "CTASkepJobQueue::_get, %s", lpszName != nullptr ? lpszName : "");
  if (lpszName != nullptr && std::strcmp(lpszName, "ObjClsName") == 0) {
    // The buffer is read in its own statement because C++ does not fix the order in which call
    // arguments are evaluated, and it must be pulled before the length.
    LPSTR lpBuffer = va_arg(args, LPSTR);
    CopyOptionText("CTASkepJobQueue", lpBuffer, va_arg(args, int));
    return 0;
  }
  ZedivLogPrintf(3, "CTASkepJobQueue::_get NOT FOUND %s", lpszName != nullptr ? lpszName : "");
  return -1;
}

IJob* CTASkepJobQueue::ToIJob(CSkepJob* pJob) {
  // The cast gives null for a job of another class, and both callers then drop the job.
  auto* pOrigin = dynamic_cast<CTAOriginJob*>(pJob);
  return pOrigin != nullptr ? pOrigin->ToIJob() : nullptr;
}

IJob* CTASkepJobQueue::GetQueuedCompletionIJob(int nMilliseconds, int* pnError) {
  CSkepJob* pJob = GetQueuedCompletionJob(nMilliseconds, pnError);
  if (pJob == nullptr) return nullptr;
  IJob* pIJob = ToIJob(pJob);
  // A job no caller can hold is dropped rather than leaked.
  if (pIJob == nullptr) pJob->DelRef();
  return pIJob;
}

IJob* CTASkepJobQueue::PeekQueuedJob() {
  CSkepJob* pJob = PeekFirstJob();
  if (pJob == nullptr) return nullptr;
  IJob* pIJob = ToIJob(pJob);
  // Dropping here relies on PeekFirstJob handing out a reference of its own.
  if (pIJob == nullptr) pJob->DelRef();
  return pIJob;
}

void CTASkepJobQueue::LogCompletion(CSkepJob* pJob) {
  auto* pOrigin = dynamic_cast<CTAOriginJob*>(pJob);
  LPCSTR lpszClass = pOrigin != nullptr ? pOrigin->GetClassName() : "CSkepJob";
  ZedivLogPrintf(4, "\xbd\xd3\xca\xd5\xd7\xf7\xd2\xb5 %s, 0x%p, 0x%p", lpszClass,  // 接收作业
                 static_cast<void*>(pJob->GetClient()),
                 static_cast<void*>(pOrigin != nullptr ? pOrigin->ToIJob() : nullptr));
  // A failed job is logged with its error at level 1 and ends here, so its option and body are not
  // dumped.
  if (pJob->GetErrorType() != 0) {
    const std::string description = pOrigin != nullptr ? pOrigin->GetDescription() : std::string();
    ZedivLogPrintf(1, "Job %s, %s, ErrType=%d, ErrCode=%d, ErrInfo=%s", lpszClass, description.c_str(),
                   static_cast<int>(pJob->GetErrorType()), static_cast<int>(pJob->GetErrorCode()),
                   pJob->GetErrorText());
    return;
  }
  // Asking for the level first spares the work of preparing both dumps when nobody would see them.
  if (pOrigin == nullptr || !CZedivLog::Instance().Wants(4)) return;
  ZedivLogPrintf(4, "Job %s, Option len=%u", lpszClass, static_cast<unsigned>(pOrigin->GetOptionLength()));
  ZedivLogRaw(4, pOrigin->GetOption(), pOrigin->GetOptionLength());
  ZedivLogPrintf(4, "Job %s, Data len=%u", lpszClass, static_cast<unsigned>(pOrigin->GetBodyLength()));
  ZedivLogRaw(4, pOrigin->GetBody(), pOrigin->GetBodyLength());
}

void CTASkepJobQueue::PostQueuedCompletionJob(CSkepJob* pJob) {
  ZedivLogPrintf(5, "CTASkepJobQueue::PostQueuedCompletionJob() Enter");
  if (pJob == nullptr) {
    ZedivLogPrintf(5, "CTASkepJobQueue::PostQueuedCompletionJob() pCSkepJob == NULL leave");
    return;
  }
  // Logged before the job is handed on, because afterwards another thread may already be using or
  // releasing it.
  LogCompletion(pJob);
  if (m_bSyncCall) {
    std::unique_lock<std::mutex> lock(m_waiterLock);
    // The waiter is converted to CSkepJob* so that both sides compare as the same base pointer. A
    // job other than the awaited one goes on to the filter or the queue.
    if (m_pSyncWaiter != nullptr && static_cast<CSkepJob*>(m_pSyncWaiter) == pJob) {
      m_pSyncWaiter = nullptr;
      // The slot is emptied under the lock, and the lock is given back before the signal so the
      // woken thread does not run into it. This job is neither queued nor announced through
      // m_pNotify.
      lock.unlock();
      m_syncEvent.SetEvent();
      ZedivLogPrintf(5, "CTASkepJobQueue::PostQueuedCompletionJob() SyncCall Signal leave");
      return;
    }
  }
  if (m_filter) {
    ZedivLogPrintf(5, "CTASkepJobQueue::PostQueuedCompletionJob() Filter Addr=%p, m_pEngine=%p, pCSkepJob=%p",
                   static_cast<void*>(&m_filter), m_pOwner, static_cast<void*>(pJob));
    // The filter gets the job in place of the queue; nothing after this call queues it or
    // notifies.
    m_filter(m_pOwner, pJob);
    ZedivLogPrintf(5, "CTASkepJobQueue::PostQueuedCompletionJob() Filter leave");
    return;
  }
  PostUnfiltered(pJob);
  ZedivLogPrintf(5, "CTASkepJobQueue::PostQueuedCompletionJob() Normal leave");
}

void CTASkepJobQueue::PostUnfiltered(CSkepJob* pJob) {
  // The state is read before posting, so a job posted to a closed queue raises no notification.
  // The notification comes after the post so that its receiver can find the job.
  const bool bWasClosed = IsClosed() != FALSE;
  CSkepJobQueue::PostQueuedCompletionJob(pJob);
  if (!bWasClosed && m_pNotify != nullptr) m_pNotify(m_pUser);
}

bool CTASkepJobQueue::RegisterSyncWaiter(CTAOriginJob* pJob) {
  std::lock_guard<std::mutex> guard(m_waiterLock);
  // There is one slot, so a second waiter is refused until the first job finishes or is cleared.
  if (m_pSyncWaiter != nullptr) return false;
  m_pSyncWaiter = pJob;
  return true;
}

void CTASkepJobQueue::ClearSyncWaiter(CTAOriginJob* pJob) {
  std::lock_guard<std::mutex> guard(m_waiterLock);
  // Comparing first protects another job's registration. After a normal completion the slot is
  // already empty and this does nothing.
  if (m_pSyncWaiter == pJob) m_pSyncWaiter = nullptr;
}

void CTASkepJobQueue::WaitSyncCall() {
  // Register the waiter before the job can finish; a job that completes with no waiter set takes
  // the ordinary route and does not signal this event.
  if (m_bSyncCall) m_syncEvent.WaitEvent(-1);
}

bool CTASkepJobQueue::WaitSyncCall(int nMilliseconds) {
  // A queue without synchronous calls returns true at once, so true alone does not prove that a
  // job has finished.
  return !m_bSyncCall || m_syncEvent.WaitEvent(nMilliseconds) != FALSE;
}

}  // namespace qor::zediv
