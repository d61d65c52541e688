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

  // A login that ends at a step of its range ("TransRang"): 0 runs every step.
  void SetLastStep(DWORD dwStep) { m_dwLastStep = dwStep; }
  DWORD GetLastStep() const { return m_dwLastStep; }
  // The engine's job hook on its TC client model: a login whose range ends at the key
  // negotiation (2, hook event 5) or at step 14 (event 6) completes there, and its step
  // machine waits for nothing further.
  static INT_PTR LoginJobHook(CTcCliModel* pModel, void* pJob, int nEvent, DWORD dwUser, INT_PTR nArg1, INT_PTR nArg2);

 protected:
  bool EndsRange(DWORD dwTransKind) const override {
    return GetKind() == kLogin && m_dwLastStep != 0 && dwTransKind == m_dwLastStep;
  }

 private:
  CTAJob_TCV5* m_pOwner;
  CTcPeerEx* m_pTcPeer;
  DWORD m_dwLastStep = 0;
};

}  // namespace qor::zediv
