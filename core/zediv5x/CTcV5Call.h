#pragma once
// The TC side of one TCV5 engine job: a TC job on the 5X client's TC client whose requests go
// through the client's CTcPeerEx, and so on the engine peer. The engine delivers its answers
// with the engine peer; the TC steps see the TC peer. Its end is handed to the engine job that
// made it, which completes with the same result.

#include "tcapi/CTcJob.h"

namespace qor::zediv {

class CTAJob_TCV5;
class CTcPeerEx;

class CTcV5Call : public CTcJob {
 public:
  // The call keeps a reference to its engine job until it has told it its end.
  CTcV5Call(CTAJob_TCV5* pOwner, CTcCliModel* pModel, CTcClient* pClient, CTcPeerEx* pPeer, DWORD dwKind,
            BYTE bFuncType, WORD wFuncId, const CTcParameterSet* pParams, DWORD dwTcFlags);
  ~CTcV5Call() override;

  void OnTransaction(IThdCtx* pCtx, CSkepPeer* pPeer, SKEP_TRANSACTION* pTrans) override;
  void OnCompleted() override;

 private:
  CTAJob_TCV5* m_pOwner;
  CTcPeerEx* m_pTcPeer;
};

}  // namespace qor::zediv
