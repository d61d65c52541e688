/*
 * Ends a session through three jobs. One sends the client's close request if the client is opened
 * and closes the peer once the answer is in, one closes the peer directly, and one resets the
 * client's session when a transaction result reaches it. The two closing jobs share ClosePeer and
 * complete only after calling it, so a receiver never hears of the result before the peer was told
 * to close.
 */
#include "zediv/CTAJob_Close.h"

#include "zediv/CTAClient.h"
#include "zediv/CTAJob_HeartBeat.h"
#include "zediv/CTAPeerBase.h"
#include "zediv/CZedivLog.h"
#include "zediv/JobErrors.h"

namespace qor::zediv {

namespace {

// Accepts null, so a job without a peer can still complete.
void ClosePeer(CTAPeerBase* pPeer) {
  if (pPeer != nullptr) pPeer->Close(joberr::kTypeFramework, joberr::kCodeClosed, nullptr, FALSE);
}

}  // namespace

const CRTClass CTAJob_Close::classRT = {"CTAJob_Close", sizeof(CTAJob_Close), &RTConstruct<CTAJob_Close>,
                                        &CTAOriginJob::classRT};
const CRTClass CTAJob_CloseEx::classRT = {"CTAJob_CloseEx", sizeof(CTAJob_CloseEx), &RTConstruct<CTAJob_CloseEx>,
                                          &CTAOriginJob::classRT};
const CRTClass CTAJob_Closed::classRT = {"CTAJob_Closed", sizeof(CTAJob_Closed), &RTConstruct<CTAJob_Closed>,
                                         &CTAOriginJob::classRT};

CTAJob_Close::CTAJob_Close() { ZedivLogPrintf(5, "CTAJob_Close(),0x%p", static_cast<void*>(this)); }

CTAJob_Close::~CTAJob_Close() { ZedivLogPrintf(5, "~CTAJob_Close(),0x%p", static_cast<void*>(this)); }

void CTAJob_Close::BuildRequest() {
  CTAPeerBase* pPeer = GetTaPeer();
  CTAClient* pClient = GetTaClient();
  if (pPeer != nullptr && pClient != nullptr && pClient->IsOpened()) {
    SKEP_TRANSACTION* pTrans = pClient->CloseRequestBuilder(pPeer, 0);
    if (pTrans == nullptr) {
      // The session ends all the same.
      ClosePeer(pPeer);
      CompleteWithEngineError(kNoMemory, joberr::kTextNoMemory);
      return;
    }
    // Nothing completes on this path; the result comes later from OnAnswer. The transaction
    // obtained from the builder still has to be released here.
    SendTransaction(pTrans, pPeer, 0);
    GetModel()->ReleaseTransaction(pTrans);
    return;
  }
  ClosePeer(pPeer);
  CompleteWithResult(0, 0, "%s", "");
}

void CTAJob_Close::OnAnswer(CTAPeerBase* pPeer, SKEP_TRANSACTION* pTrans) {
  SKEP_MSG* pAnswer = nullptr;
  SessionAnswerError error;
  const bool bPassed = TakeSessionAnswer(pPeer, pTrans, &pAnswer, error);
  if (bPassed) {
    // The parser gets the answer before the peer is closed; the close then follows on both
    // outcomes.
    if (CTAClient* pClient = GetTaClient(); pClient != nullptr) pClient->CloseAnswerParser(pPeer, pAnswer);
  }
  ClosePeer(pPeer);
  if (!bPassed) {
    // The error text is passed as an argument to "%s", because a percent sign inside it would
    // otherwise be read as a format.
    CompleteWithResult(static_cast<DWORD>(error.nType), static_cast<DWORD>(error.nCode), "%s", error.szText);
    return;
  }
  CompleteWithResult(0, 0, "%s", "");
}

CTAJob_CloseEx::CTAJob_CloseEx() { ZedivLogPrintf(5, "CTAJob_CloseEx(),0x%p", static_cast<void*>(this)); }

CTAJob_CloseEx::~CTAJob_CloseEx() { ZedivLogPrintf(5, "~CTAJob_CloseEx(),0x%p", static_cast<void*>(this)); }

void CTAJob_CloseEx::BuildRequest() {
  ClosePeer(GetTaPeer());
  CompleteWithResult(0, 0, "%s", "");
}

CTAJob_Closed::CTAJob_Closed() { ZedivLogPrintf(5, "CTAJob_Closed(),0x%p", static_cast<void*>(this)); }

CTAJob_Closed::~CTAJob_Closed() { ZedivLogPrintf(5, "~CTAJob_Closed(),0x%p", static_cast<void*>(this)); }

void CTAJob_Closed::OnAnswer(CTAPeerBase* pPeer, SKEP_TRANSACTION* pTrans) {
  if (CTAClient* pClient = GetTaClient(); pClient != nullptr) pClient->ResetSession();
  OnTransactionResult(pPeer, pTrans);
}

}  // namespace qor::zediv
