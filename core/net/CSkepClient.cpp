#include "net/CSkepClient.h"

#include "net/CSkepCliModel.h"
#include "net/CSkepPeer.h"

CSkepClient::CSkepClient(CSkepCliModel* pModel) : m_pModel(pModel) {}

CSkepClient::~CSkepClient() = default;

LONG CSkepClient::AddRef(LPCSTR /*lpszFile*/, int /*nLine*/) { return m_nRefCount.fetch_add(1) + 1; }

LONG CSkepClient::DelRef(LPCSTR /*lpszFile*/, int /*nLine*/) {
  const LONG nLeft = m_nRefCount.fetch_sub(1) - 1;
  if (nLeft == 0) Destroy();
  return nLeft;
}

CSkepPeer* CSkepClient::GetPeer(std::recursive_mutex* pMutex) {
  std::lock_guard<std::recursive_mutex> lock(pMutex != nullptr ? *pMutex : m_pModel->GetModelMutex());
  if (m_pPeer != nullptr) m_pPeer->AddRefCaller();
  return m_pPeer;
}

void CSkepClient::AttachPeer(CSkepPeer* pPeer, std::recursive_mutex* pMutex) {
  std::recursive_mutex& mutex = pMutex != nullptr ? *pMutex : m_pModel->GetModelMutex();
  AddRef(__FILE__, __LINE__);
  // Peer mutexes come before the model's: a peer's IO worker holds its own while it reaches
  // the model. So the peers are locked first and the one read stays ours or we go again.
  for (bool bDone = false; !bDone;) {
    CSkepPeer* pOld = GetPeer(pMutex);
    {
      std::unique_lock<std::recursive_mutex> oldLock;
      std::unique_lock<std::recursive_mutex> newLock;
      if (pOld != nullptr) oldLock = std::unique_lock<std::recursive_mutex>(pOld->GetMutex(), std::defer_lock);
      if (pPeer != nullptr && pPeer != pOld)
        newLock = std::unique_lock<std::recursive_mutex>(pPeer->GetMutex(), std::defer_lock);
      if (oldLock.mutex() != nullptr && newLock.mutex() != nullptr) {
        std::lock(oldLock, newLock);
      } else if (oldLock.mutex() != nullptr) {
        oldLock.lock();
      } else if (newLock.mutex() != nullptr) {
        newLock.lock();
      }
      std::lock_guard<std::recursive_mutex> lock(mutex);
      if (m_pPeer == pOld) {
        SwapPeer(pOld, pPeer);
        bDone = true;
      }
    }
    if (pOld != nullptr) pOld->DelRefCaller();
  }
  DelRef(__FILE__, __LINE__);
}

void CSkepClient::SwapPeer(CSkepPeer* pOld, CSkepPeer* pPeer) {
  if (pPeer != nullptr) pPeer->AddRefCaller();
  LONG nChange = 0;
  if (pOld != nullptr) {
    pOld->SetClient(nullptr);
    m_pPeer = nullptr;
    pOld->DelRefCaller();  // the client's reference to it
    nChange = -1;
  }
  if (pPeer != nullptr) {
    pPeer->AddRefCaller();
    m_pPeer = pPeer;
    pPeer->SetClient(this);
    nChange = pOld != nullptr ? 0 : 1;
  }
  m_pModel->UpdateClientRegistry(this, nChange);
  if (pPeer != nullptr) pPeer->DelRefCaller();
}
