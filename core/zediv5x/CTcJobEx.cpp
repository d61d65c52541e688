/*
 * Lets a TC step build its request as usual but catches it in SendTransaction, so that TakeKept
 * can pass it on to be sent elsewhere. The job holds one request at a time with a reference of its
 * own.
 */
#include "zediv5x/CTcJobEx.h"

#include "net/CSkepCliModel.h"
#include "net/CSkepPeer.h"
#include "zediv/CZedivLog.h"

#include <atomic>

namespace qor::zediv {

CTcJobEx::CTcJobEx(CTcCliModel* pModel, CTcClient* pClient, DWORD dwKind, const CTcParameterSet* pParams,
                   DWORD dwTcFlags)
    : CTcJob(pModel, pClient, dwKind, 0, 0, 0, pParams, dwTcFlags) {
  ZedivLogPrintf(5, "CTcJobEx(),0x%p", static_cast<void*>(this));
}

CTcJobEx::~CTcJobEx() {
  ZedivLogPrintf(5, "~CTcJobEx(),0x%p", static_cast<void*>(this));
  // Only a request nobody took is still here; TakeKept clears both fields.
  if (m_pKept != nullptr && m_pKeptPeer != nullptr) m_pKeptPeer->GetModel()->ReleaseTransaction(m_pKept);
}

void CTcJobEx::SendTransaction(SKEP_TRANSACTION* pTrans, CSkepPeer* pPeer, DWORD dwOptions) {
  // A second request is ignored while one is kept.
  if (pTrans == nullptr || pPeer == nullptr || m_pKept != nullptr) return;
  DWORD dw = dwOptions;
  if (GetTcFlags() & kAlwaysCompress) dw |= SKEP_TF_COMPRESS;
  if (GetTcFlags() & kNoEncrypt) dw |= SKEP_TF_PLAIN;
  pTrans->m_wFlags = static_cast<WORD>(pTrans->m_wFlags | dw);
  // The TC peer turns the body length into the frame length; packing waits for the send.
  if (!pPeer->BuildRequestHeader(pTrans, pTrans->m_pReqMsg)) return;
  // The job's own reference keeps the request alive after the TC step drops its one.
  std::atomic_ref<LONG>(pTrans->m_nRefCount).fetch_add(1);
  m_pKept = pTrans;
  m_pKeptPeer = pPeer;
}

SKEP_TRANSACTION* CTcJobEx::TakeKept() {
  // The reference moves to the caller, who must release it.
  SKEP_TRANSACTION* pTrans = m_pKept;
  m_pKept = nullptr;
  m_pKeptPeer = nullptr;
  return pTrans;
}

}  // namespace qor::zediv

namespace qor::zediv {

void CTcJobEx::Discard() { CompleteWithText("%s", ""); }

void CTcJobEx::OnCompleted() {
  // The reference an asynchronous job holds until its completion.
  DelRef(__FILE__, __LINE__);
}

}  // namespace qor::zediv
