#pragma once
// The plex socket service: one completion port and a pool of IO threads ("<PlexSvc.IO>")
// that collect completions and finish the operations of the plex sockets (CPlexSock), whose
// callers block on their own events. Sockets register themselves in the service's set for
// their whole life; the service counts the operations queued on all of them.

#include "clib/ClibTypes.h"
#include "net/CIocpInst.h"

#include <atomic>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

class CPlexSock;

class IPlexSockModel {
 public:
  virtual ~IPlexSockModel() = default;
  virtual CIocpInst* GetIocp() = 0;
  virtual void AddSocket(CPlexSock* pSock) = 0;
  virtual void RemoveSocket(CPlexSock* pSock) = 0;
  virtual BOOL IsRunning() = 0;
  virtual void AddPending() = 0;
  virtual void RemovePending() = 0;
};

class CPlexSockModel : public IPlexSockModel {
 public:
  static constexpr int kMaxThreads = 32;
  static constexpr DWORD kIoWaitMs = 10000;

  explicit CPlexSockModel(int nThreads);
  ~CPlexSockModel() override;
  CPlexSockModel(const CPlexSockModel&) = delete;
  CPlexSockModel& operator=(const CPlexSockModel&) = delete;

  BOOL Startup();
  void Shutdown();

  CIocpInst* GetIocp() override { return m_pIocp; }
  void AddSocket(CPlexSock* pSock) override;
  void RemoveSocket(CPlexSock* pSock) override;
  BOOL IsRunning() override { return m_nRunning.load() != 0; }
  void AddPending() override { ++m_nPending; }
  void RemovePending() override { --m_nPending; }
  int GetPending() const { return m_nPending.load(); }

 private:
  struct Worker {
    std::thread thread;
    std::atomic<bool> bStop{false};
  };

  void IoThread(Worker* pWorker);
  void StopIoThreads();
  void HandleCompletion(BOOL bOk, DWORD dwBytes, void* pKey, IOCP_OVERLAPPED* pOv, int nError);

  int m_nThreads;
  CIocpInst* m_pIocp = nullptr;
  std::vector<std::unique_ptr<Worker>> m_workers;
  std::atomic<int> m_nRunning{0};
  std::recursive_mutex m_mutex;
  std::set<CPlexSock*> m_sockets;
  std::atomic<int> m_nPending{0};
};
