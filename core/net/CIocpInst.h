#pragma once
// A completion port on epoll. Worker threads wait in GetQueuedStatus; the operations queued
// on the sockets bound to the port are carried out by the waiting worker itself, and the
// instance's event thread only turns epoll readiness into ready flags. Results come back in
// the order: posted packets, finished operations, then operations made possible by readiness.
//
// Each descriptor sits in the epoll set once (level-triggered, one-shot); a direction that
// fired is switched off until a send or receive on it would block (or a short read shows
// the socket empty), so an operation that can run at once needs no further event. The event
// thread leaves at its stop flag, woken by an eventfd.
//
// A waiting worker's record lives on its own stack and belongs to the instance mutex: it is
// linked, unlinked and marked woken under the mutex only, and the thread that took it off the
// list touches nothing of it afterwards but the post of its semaphore, made once the mutex is
// let go (the worker may return and reuse that stack as soon as the post lands).

#include "net/IocpTypes.h"

#include <array>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>

class CIocpInst {
 public:
  static constexpr int kMaxThreads = 3;
  static constexpr int kMaxEvents = 4096;
  static constexpr int kEventWaitMs = 500;
  static constexpr DWORD kInfinite = 0xFFFFFFFF;
  // Workers woken at once for the records of one pass or one close.
  static constexpr int kMaxWakeBatch = 16;

  CIocpInst(void* pOwner, int nSizeHint, int nThreads, BYTE bKqueue);
  virtual ~CIocpInst();
  CIocpInst(const CIocpInst&) = delete;
  CIocpInst& operator=(const CIocpInst&) = delete;

  BOOL HasKqueue() const { return m_bKqueue && m_hEpoll != -1; }

  // Directions are IOCP_READY_READ and IOCP_READY_WRITE.
  BOOL BindToKqueue(SOCK_CNTX* pCntx, DWORD dwFilter);
  BOOL UnbindFromKqueue(SOCK_CNTX* pCntx, DWORD dwFilter);
  BOOL EnableFilter(SOCK_CNTX* pCntx, DWORD dwFilter, BOOL bEnable);
  // Puts the descriptor into the epoll set with the directions asked for so far.
  void Arm(SOCK_CNTX* pCntx);

  BOOL GetQueuedStatus(DWORD* pdwBytes, void** ppKey, IOCP_OVERLAPPED** ppOv, DWORD dwMilliseconds, int* pnError);
  void PostPacket(DWORD dwBytes, void* pKey);
  void PostCompletion(IOCP_OVERLAPPED* pOv);

  // Appends a filled record to the context's pending list and queues the context.
  void QueueOp(SOCK_CNTX* pCntx, IOCP_OVERLAPPED* pOv);
  void SignalContext(SOCK_CNTX* pCntx, DWORD dwFlags);
  // The socket is closing: waits for a worker still running its records, then fails every
  // record it has and every record queued on it later.
  void FailPendingOps(SOCK_CNTX* pCntx);

 private:
  void CommThread();
  void HandleEvent(DWORD dwEvents, UINT64 u64Data);
  int RunOverlappedOps(SOCK_CNTX* pCntx, IOCP_OVERLAPPED* pList, DWORD* pdwFlags);
  void RunAccept(SOCK_CNTX* pCntx, IOCP_OVERLAPPED* pOv, DWORD* pdwFlags);
  void RunSend(SOCK_CNTX* pCntx, IOCP_OVERLAPPED* pOv, DWORD* pdwFlags);
  void RunRecv(SOCK_CNTX* pCntx, IOCP_OVERLAPPED* pOv, DWORD* pdwFlags);
  // True when the context went into the ready list; the caller wakes a worker then.
  bool EnqueueContextLocked(SOCK_CNTX* pCntx);
  void AppendCompletedLocked(IOCP_OVERLAPPED* pOv);
  IOCP_OVERLAPPED* PopCompletionLocked();
  void SyncEpollLocked(SOCK_CNTX* pCntx);
  struct Waiter;
  // Workers taken off the waiting list under the mutex, to be woken once it is let go. The
  // list is built here rather than by linking the waiters: a waiter's fields are the mutex's.
  struct WakeList {
    void WakeAll();
    std::array<Waiter*, kMaxWakeBatch> apWaiters{};
    int nCount = 0;
  };
  // Takes the latest waiting worker off the list (null when none); the caller wakes it with
  // Wake once the mutex is let go.
  Waiter* PopWaiterLocked();
  // Takes up to nCount of the latest waiting workers (kMaxWakeBatch at most) into pWake. A
  // record left over for want of a worker woken is taken by the next worker to come back.
  void PopWaitersLocked(int nCount, WakeList* pWake);
  static void Wake(Waiter* pWaiter);
  static bool WaitPosted(Waiter& waiter, bool bForever, std::chrono::steady_clock::time_point deadline);
  void RemoveWaiterLocked(Waiter* pWaiter);
  // One pass over the ready contexts; true with *ppOv when a record was finished, and
  // *pnMore the further records it finished for other workers.
  bool ProcessReadyLocked(std::unique_lock<std::mutex>& lock, IOCP_OVERLAPPED** ppOv, int* pnMore);

  int m_nThreads;
  BYTE m_bKqueue;
  std::mutex m_mutex;
  Waiter* m_pWaiters = nullptr;  // workers waiting for work, the latest first
  std::condition_variable m_cvIdle;  // a context's last running worker let go of it
  std::mutex m_mtxEpoll;  // a leaf lock: nothing else is taken under it
  int m_hEpoll = -1;
  int m_hWake = -1;
  std::atomic<bool> m_bStop{false};
  std::thread m_aThreads[kMaxThreads];
  std::deque<std::pair<DWORD, void*>> m_lstPosted;
  std::deque<SOCK_CNTX*> m_lstReady;
  IOCP_OVERLAPPED* m_pCompletedHead = nullptr;
  IOCP_OVERLAPPED* m_pCompletedTail = nullptr;
};
