#pragma once
// A TC job that builds one request and keeps it instead of sending it: the 5X client makes a
// short-lived one to have the TC heartbeat step build its request on the engine peer, and
// the engine's heartbeat job sends what it kept.

#include "tcapi/CTcJob.h"

namespace qor::zediv {

class CTcJobEx : public CTcJob {
 public:
  CTcJobEx(CTcCliModel* pModel, CTcClient* pClient, DWORD dwKind, const CTcParameterSet* pParams, DWORD dwTcFlags);
  ~CTcJobEx() override;

  // Keeps the request (with its own reference) in the engine's form, its options added.
  void SendTransaction(SKEP_TRANSACTION* pTrans, CSkepPeer* pPeer, DWORD dwOptions) override;
  // The kept request with its reference, or null; the job keeps nothing afterwards.
  SKEP_TRANSACTION* TakeKept();
  // Ends the job without delivering it anywhere: nobody waits for a job that sent nothing.
  void Discard();
  void OnCompleted() override;

 private:
  CSkepPeer* m_pKeptPeer = nullptr;
  SKEP_TRANSACTION* m_pKept = nullptr;
};

}  // namespace qor::zediv
