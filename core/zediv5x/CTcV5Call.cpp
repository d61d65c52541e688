#include "zediv5x/CTcV5Call.h"

#include "zediv/CZedivLog.h"
#include "zediv5x/CTAJob_TCV5.h"
#include "zediv5x/CTcPeerEx.h"

namespace qor::zediv {

CTcV5Call::CTcV5Call(CTAJob_TCV5* pOwner, CTcCliModel* pModel, CTcClient* pClient, CTcPeerEx* pPeer, DWORD dwKind,
                     BYTE bFuncType, WORD wFuncId, const CTcParameterSet* pParams, DWORD dwTcFlags)
    : CTcJob(pModel, pClient, dwKind, 0, bFuncType, wFuncId, pParams, dwTcFlags | kDeferRun), m_pOwner(pOwner),
      m_pTcPeer(pPeer) {
  m_pOwner->AddRef(__FILE__, __LINE__);
}

CTcV5Call::~CTcV5Call() {
  // A call that never ended still holds its engine job.
  if (m_pOwner != nullptr) m_pOwner->DelRef(__FILE__, __LINE__);
}

void CTcV5Call::OnTransaction(IThdCtx* pCtx, CSkepPeer* /*pPeer*/, SKEP_TRANSACTION* pTrans) {
  CTcJob::OnTransaction(pCtx, m_pTcPeer, pTrans);
}

void CTcV5Call::OnCompleted() {
  CTAJob_TCV5* pOwner = m_pOwner;
  m_pOwner = nullptr;
  // The TC completion first (client state, login result), then the engine job's.
  AddRef(__FILE__, __LINE__);
  CTcJob::OnCompleted();
  if (pOwner != nullptr) {
    pOwner->OnCallEnded(this);
    pOwner->DelRef(__FILE__, __LINE__);
  }
  DelRef(__FILE__, __LINE__);
}

INT_PTR CTcV5Call::LoginJobHook(CTcCliModel* /*pModel*/, void* pJob, int nEvent, DWORD /*dwUser*/, INT_PTR /*nArg1*/,
                                INT_PTR /*nArg2*/) {
  if ((nEvent != 5 && nEvent != 6) || pJob == nullptr) return 0;
  auto* pCall = dynamic_cast<CTcV5Call*>(static_cast<CTcJob*>(pJob));
  if (pCall == nullptr || pCall->GetKind() != kLogin) return 0;
  if ((nEvent == 5 && pCall->m_dwLastStep == 2) || (nEvent == 6 && pCall->m_dwLastStep == 14)) {
    // An outstanding answer that never comes stops the step machine where it is.
    pCall->AddOutstanding();
    pCall->CompleteWithText("%s", "");
  }
  return 0;
}

}  // namespace qor::zediv
