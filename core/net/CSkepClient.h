#pragma once
// A logical client of a server, bound to at most one Skep peer at a time. While a peer is
// attached through AttachPeer the model's client registry holds the client; replacing the
// peer, or detaching, takes it out. Reference counted; the peer it is attached to, the
// registry and the jobs that use it each hold a reference.

#include "net/CSkepCaller.h"

#include <atomic>
#include <mutex>

class CSkepCliModel;
class CSkepPeer;

class CSkepClient : public CSkepCaller {
 public:
  explicit CSkepClient(CSkepCliModel* pModel);
  ~CSkepClient() override;
  CSkepClient(const CSkepClient&) = delete;
  CSkepClient& operator=(const CSkepClient&) = delete;

  LONG AddRefCaller() override { return AddRef(); }
  LONG DelRefCaller() override { return DelRef(); }
  DWORD GetRoutingIndex() const override { return m_dwRouting; }
  void SetRoutingIndex(DWORD dwRouting) { m_dwRouting = dwRouting; }

  virtual void Destroy() { delete this; }
  virtual LONG AddRef(LPCSTR lpszFile = nullptr, int nLine = 0);
  virtual LONG DelRef(LPCSTR lpszFile = nullptr, int nLine = 0);
  // Called by the attached peer's heartbeat on the model's timer thread.
  virtual void OnClientTimer(IThdCtx* /*pCtx*/) {}
  virtual void DetachPeer() { AttachPeer(nullptr, nullptr); }

  // pMutex null: the model mutex.
  void AttachPeer(CSkepPeer* pPeer, std::recursive_mutex* pMutex);
  // The peer with a reference the caller drops, or null.
  CSkepPeer* GetPeer(std::recursive_mutex* pMutex);
  CSkepCliModel* GetModel() const { return m_pModel; }
  // For clients constructed before their model is known.
  void SetModel(CSkepCliModel* pModel) { m_pModel = pModel; }
  LONG GetRefCount() const { return m_nRefCount.load(); }

 private:
  // With the peers' mutexes and the client mutex held: m_pPeer goes from pOld to pPeer.
  void SwapPeer(CSkepPeer* pOld, CSkepPeer* pPeer);

  DWORD m_dwRouting = 0;
  CSkepCliModel* m_pModel;
  std::atomic<LONG> m_nRefCount{1};
  CSkepPeer* m_pPeer = nullptr;
};
