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
  AddRef(__FILE__, __LINE__);
  CSkepPeer* pOld = nullptr;
  if (pPeer != nullptr) pPeer->AddRefCaller();
  {
    std::lock_guard<std::recursive_mutex> lock(pMutex != nullptr ? *pMutex : m_pModel->GetModelMutex());
    pOld = m_pPeer;
    LONG nChange = 0;
    if (pOld != nullptr) {
      m_pPeer = nullptr;
      nChange = -1;
    }
    if (pPeer != nullptr) {
      pPeer->AddRefCaller();
      m_pPeer = pPeer;
      nChange = pOld != nullptr ? 0 : 1;
    }
    m_pModel->UpdateClientRegistry(this, nChange);
  }
  // Peers are told outside the model mutex: a peer's mutex comes before the model's, and an
  // IO worker holding a peer's mutex may be waiting for the model's.
  if (pOld != nullptr) {
    pOld->SetClient(nullptr);
    pOld->DelRefCaller();  // the client's reference to it
  }
  if (pPeer != nullptr) {
    pPeer->SetClient(this);
    pPeer->DelRefCaller();
  }
  DelRef(__FILE__, __LINE__);
}
