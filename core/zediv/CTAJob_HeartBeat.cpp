/*
 * Sends one heartbeat and provides the answer check that the close job uses too. BuildRequest gets
 * a transaction from the client, sets its time-out and sends it; OnAnswer checks the result and
 * hands the message to the client's parser. Both the failed build and the answer call EndHeartbeat
 * before completing, so a receiver that reacts to the completion finds the peer ready for another
 * heartbeat.
 */
#include "zediv/CTAJob_HeartBeat.h"

#include "zediv/CDUZodava.h"
#include "zediv/CTAClient.h"
#include "zediv/CTAPeer.h"
#include "zediv/CZedivLog.h"
#include "zediv/JobErrors.h"

namespace qor::zediv {

namespace {

// The peer starts no heartbeat while one is outstanding.
void EndHeartbeat(CTAPeerBase* pPeer) {
  // The cast gives null both for a null peer and for one that is not a CTAPeer, and then there is
  // nothing to report.
  if (auto* pTaPeer = dynamic_cast<CTAPeer*>(pPeer); pTaPeer != nullptr) pTaPeer->HeartbeatEnded();
}

}  // namespace

bool TakeSessionAnswer(CTAPeerBase* pPeer, SKEP_TRANSACTION* pTrans, SKEP_MSG** ppAnswer, SessionAnswerError& error) {
  // A message that is not yet complete counts as no answer at all and is neither handed out nor
  // unpacked.
  SKEP_MSG* pAnswer = pTrans->m_pAnsMsg != nullptr && pTrans->m_pAnsMsg->m_bComplete ? pTrans->m_pAnsMsg : nullptr;
  *ppAnswer = pAnswer;
  // The status check comes first, and a failure there skips the unpacking, so the transaction's
  // own error is the one reported.
  return CTAOriginJob::CheckTransactionStatus(pTrans, &error.nType, &error.nCode, error.szText, sizeof(error.szText)) &&
      CTAOriginJob::UnpackAndCheckAnswer(pTrans, pPeer, pAnswer, &error.nType, &error.nCode, error.szText,
                                         sizeof(error.szText));
}

SKEP_TRANSACTION* NewOneZeroByteRequest(CTAPeerBase* pPeer, int nCommand, DWORD dwKind) {
  if (pPeer == nullptr) return nullptr;
  // Asks for no option part and a body of one byte, which is set to zero below.
  SKEP_TRANSACTION* pTrans = pPeer->NewRequest(nCommand, 0, 1, dwKind);
  BYTE* pBody = nullptr;
  if (pTrans == nullptr || !pPeer->GetRequestParts(pTrans, nullptr, &pBody, nullptr)) return pTrans;
  pBody[0] = 0;
  return pTrans;
}

const CRTClass CTAJob_HeartBeat::classRT = {"CTAJob_HeartBeat", sizeof(CTAJob_HeartBeat),
                                            &RTConstruct<CTAJob_HeartBeat>, &CTAOriginJob::classRT};

CTAJob_HeartBeat::CTAJob_HeartBeat() { ZedivLogPrintf(5, "CTAJob_HeartBeat(),0x%p", static_cast<void*>(this)); }

CTAJob_HeartBeat::~CTAJob_HeartBeat() { ZedivLogPrintf(5, "~CTAJob_HeartBeat(),0x%p", static_cast<void*>(this)); }

void CTAJob_HeartBeat::BuildRequest() {
  CTAPeerBase* pPeer = GetTaPeer();
  CTAClient* pClient = GetTaClient();
  SKEP_TRANSACTION* pTrans =
      pPeer != nullptr && pClient != nullptr ? pClient->HeartBeatRequestBuilder(pPeer, 0) : nullptr;
  if (pTrans == nullptr) {
    // Nothing is outstanding: the next heartbeat may start.
    EndHeartbeat(pPeer);
    CompleteWithEngineError(kNoMemory, joberr::kTextNoMemory);
    return;
  }
  const int nSpan = GetEngine() != nullptr ? GetEngine()->GetConfig().heartBeatTimeSpan : 20;
  // With the fallback span of 20 seconds this gives 20 * 2000 + 2000 = 42000 milliseconds.
  pTrans->m_nTimeout = TransactionTimeout(nSpan);
  SendTransaction(pTrans, pPeer, SKEP_TF_URGENT);
  GetModel()->ReleaseTransaction(pTrans);
}

void CTAJob_HeartBeat::OnAnswer(CTAPeerBase* pPeer, SKEP_TRANSACTION* pTrans) {
  // Done before the answer is checked, so a failed heartbeat also lets the next one start.
  EndHeartbeat(pPeer);
  SKEP_MSG* pAnswer = nullptr;
  SessionAnswerError error;
  if (!TakeSessionAnswer(pPeer, pTrans, &pAnswer, error)) {
    CompleteWithResult(static_cast<DWORD>(error.nType), static_cast<DWORD>(error.nCode), "%s", error.szText);
    return;
  }
  if (CTAClient* pClient = GetTaClient(); pClient != nullptr) pClient->HeartBeatAnswerParser(pPeer, pAnswer);
  CompleteWithResult(0, 0, "%s", "");
}

}  // namespace qor::zediv
