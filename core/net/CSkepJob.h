#pragma once
// One unit of work of a Skep client (a login, a call, a download). A job may wait in the
// model's pending list with a deadline, receives events on an IO worker of its port and is
// completed exactly once: the first completion wins, later ones return at once. Completion
// is delivered on an IO worker: asynchronous jobs (flag 1) go to the model's completion hook
// and drop the reference they held on themselves; the others go to the model's sync queue
// and, with flag 2, wake the job's waiter.

#include "clib/CSingleEvent.h"
#include "clib/ClibSafeFormat.h"
#include "net/CSkepCaller.h"
#include "net/CSkepCliModel.h"

#include <atomic>
#include <cstdarg>
#include <memory>

class CSkepClient;
class CSkepPeer;

class CSkepJob : public CSkepCaller {
 public:
  enum : DWORD { kAsync = 0x01, kSyncWaiter = 0x02 };
  static constexpr int kErrorTextSize = 1024;

  CSkepJob(CSkepCliModel* pModel, DWORD dwKind, DWORD dwFlags, UINT64 u64User);
  ~CSkepJob() override;
  CSkepJob(const CSkepJob&) = delete;
  CSkepJob& operator=(const CSkepJob&) = delete;

  LONG AddRefCaller() override { return AddRef(); }
  LONG DelRefCaller() override { return DelRef(); }
  DWORD GetRoutingIndex() const override { return static_cast<DWORD>(m_nRouting.load(std::memory_order_relaxed)); }

  virtual void Destroy() { delete this; }
  virtual LONG AddRef(LPCSTR lpszFile = nullptr, int nLine = 0);
  virtual LONG DelRef(LPCSTR lpszFile = nullptr, int nLine = 0);
  virtual void ReservedJobHook() {}
  virtual void OnTimeout() {}
  virtual void OnCompleted();

  void Reinitialize(CSkepCliModel* pModel, DWORD dwKind, DWORD dwFlags, UINT64 u64User);
  void ModifyFlags(DWORD dwClear, DWORD dwSet);
  void SetRoutingIndex(LONG nRouting) { m_nRouting.store(nRouting, std::memory_order_relaxed); }
  // References the new ones and drops the old; the routing index follows the client, else the
  // peer, and stays when both are null.
  void SetClientPeer(CSkepClient* pClient, CSkepPeer* pPeer);
  CSkepClient* GetClient() const { return m_pClient; }
  CSkepPeer* GetPeer() const { return m_pPeer; }

  void PostPendingEvent(DWORD dwEvent, UINT64 u64Value1, UINT64 u64Value2);
  void PostEvent(DWORD dwEvent, UINT64 u64Value1, UINT64 u64Value2);

  void CompleteWithError(DWORD dwCode, LPCSTR lpszFormat, ...) CLIB_PRINTF(3, 4);
  void CompleteWithResult(DWORD dwType, DWORD dwCode, LPCSTR lpszFormat, ...) CLIB_PRINTF(4, 5);
  void CompleteWithCode(DWORD dwCode, LPCSTR lpszFormat, ...) CLIB_PRINTF(3, 4);
  void CompleteWithText(LPCSTR lpszFormat, ...) CLIB_PRINTF(2, 3);
  void CompleteJob();
  // The model's clean-up ends a job still pending: that counts as its completion, delivered at
  // once, and later completion calls return at once. Nothing happens when one was made already.
  void CompleteAtCleanup();
  void SetJobError(DWORD dwType, DWORD dwCode, LPCSTR lpszFormat, ...) CLIB_PRINTF(4, 5);
  // A completion made between these two is posted by the second, so an answer handler can
  // finish its own bookkeeping (routes, keys, bodies) before a waiter sees the job.
  void HoldCompletion();
  void ReleaseCompletion();

  // Waits for a synchronous job's completion; FALSE on time-out or without a waiter.
  BOOL WaitCompleted(int nTimeoutMs);

  LONG GetRefCount() const { return m_nRefCount.load(); }
  DWORD GetFlags() const { return m_dwFlags; }
  DWORD GetKind() const { return m_dwKind; }
  UINT64 GetUserValue() const { return m_u64User; }
  DWORD GetErrorType() const { return m_dwErrType; }
  DWORD GetErrorCode() const { return m_dwErrCode; }
  LPCSTR GetErrorText() const { return m_szErrText; }
  BOOL HasWaiter() const { return m_pWaiter != nullptr; }
  BOOL IsDone() const { return m_bDone.load(); }
  // How many completion calls have been made; the first one counted.
  DWORD GetCompletionCount() const { return m_dwCompletions.load(); }
  CSkepCliModel* GetModel() const { return m_pModel; }

  // Kept by the model while the job waits in a pending list (guarded by the model mutex).
  BYTE m_bPending = 0;
  CSkepCliModel::JobList::iterator m_itPending;
  int m_nPendingPort = -1;
  INT64 m_nPendingStart = 0;

 private:
  void SetError(DWORD dwType, DWORD dwCode, LPCSTR lpszFormat, va_list args) CLIB_PRINTF(4, 0);
  // TRUE for the one call that completes the job.
  bool BeginCompletion();

  // Picks the port of the job's events and completion. The job's own worker changes it as the
  // job finds its client or peer, while a completion from another thread (a time-out on the
  // timer thread, the owner's cancel) reads it: any port it names delivers the job.
  std::atomic<LONG> m_nRouting{0};
  std::atomic<LONG> m_nRefCount{1};
  CSkepCliModel* m_pModel;
  CSkepClient* m_pClient = nullptr;
  CSkepPeer* m_pPeer = nullptr;
  DWORD m_dwKind;
  DWORD m_dwFlags;
  UINT64 m_u64User;
  DWORD m_dwErrType = 0;
  DWORD m_dwErrCode = 0;
  char m_szErrText[kErrorTextSize] = {};
  std::unique_ptr<CSingleEvent> m_pWaiter;
  std::atomic<DWORD> m_dwCompletions{0};
  std::atomic<BYTE> m_bDone{0};
  // 0: completions post at once; 1: held; 2: held with a completion waiting.
  std::atomic<int> m_nCompletionHold{0};

  void PostCompletion();
};
