#pragma once
// A completion queue of the engine: the client model's job queue with a reference count, a
// name, a notification callback, a synchronous waiter and an installed filter.
//
// Posts come from IO threads (and the engine's timer thread). A job whose caller waits in a
// synchronous Execute is handed to that caller and never queued; otherwise an installed
// filter decides where the job goes; otherwise the job is queued and the notification
// callback runs. Callback and filter run on the posting thread outside the queue's locks.
// A queue goes at its last release and then leaves its owner's name map (through the
// remover the owner installs).

#include "net/CSkepJobQueue.h"
#include "clib/CSingleEvent.h"
#include "zediv/IJobQueue.h"

#include <atomic>
#include <functional>
#include <mutex>
#include <string>

namespace qor::zediv {

class CTAOriginJob;

class CTASkepJobQueue : public CSkepJobQueue, public IJobQueue {
 public:
  using NotifyFunc = void (*)(void* pUser);
  using Filter = std::function<void(void* pOwner, CSkepJob* pJob)>;
  // Called with the queue at its last release, before it is deleted.
  using Remover = std::function<void(CTASkepJobQueue* pQueue)>;

  CTASkepJobQueue(void* pOwner, LPCSTR lpszName, NotifyFunc pNotify, void* pUser, bool bMerge, bool bSyncCall);
  ~CTASkepJobQueue() override;

  LONG AddRef();
  // A caller's handle: the queue stays registered under its name while callers hold one, and
  // leaves its owner's name map at the last caller's release even while jobs still hold it.
  LONG AddOwnerRef();
  // At zero the remover runs and the queue is deleted; the result is the count after.
  LONG DelRef();
  LONG GetRefCount() const { return m_nRefCount.load(); }

  void _release() override;
  int _set(LPCSTR lpszName, va_list args) override;
  int _get(LPCSTR lpszName, va_list args) override;
  IJob* GetQueuedCompletionIJob(int nMilliseconds, int* pnError) override;
  IJob* PeekQueuedJob() override;

  void PostQueuedCompletionJob(CSkepJob* pJob) override;
  // Queues the job and runs the notification callback, past the waiter and the filter (the
  // way an installed filter hands a job to this queue itself).
  void PostUnfiltered(CSkepJob* pJob);

  const std::string& GetName() const { return m_strName; }
  bool IsMerge() const { return m_bMerge; }
  bool IsSyncCall() const { return m_bSyncCall; }
  void SetOwner(void* pOwner) { m_pOwner = pOwner; }
  void SetFilter(Filter filter) { m_filter = std::move(filter); }
  void SetRemover(Remover remover) { m_remover = std::move(remover); }

  // A synchronous Execute registers its job before sending; false when another caller
  // already waits on this queue.
  bool RegisterSyncWaiter(CTAOriginJob* pJob);
  void ClearSyncWaiter(CTAOriginJob* pJob);
  // Waits without end for the registered job's completion.
  void WaitSyncCall();
  // The same with a limit in milliseconds; false when it ran out.
  bool WaitSyncCall(int nMilliseconds);

 private:
  static IJob* ToIJob(CSkepJob* pJob);
  void LogCompletion(CSkepJob* pJob);

  std::atomic<LONG> m_nRefCount{1};
  std::atomic<LONG> m_nOwnerRefs{1};
  void* m_pOwner;
  std::string m_strName;
  bool m_bMerge;
  bool m_bSyncCall;
  CSingleEvent m_syncEvent;
  std::mutex m_waiterLock;
  CTAOriginJob* m_pSyncWaiter = nullptr;
  NotifyFunc m_pNotify;
  void* m_pUser;
  Filter m_filter;
  Remover m_remover;
};

}  // namespace qor::zediv
