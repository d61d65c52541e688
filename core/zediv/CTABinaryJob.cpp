/*
 * Collects a job's answer from one or more messages. OnAnswer checks the transaction, appends the
 * ready messages to the chain and passes those not yet handled to HandleMessage, which completes
 * the job on an error and ends the answer at the last fragment. Option and body are views into the
 * first message, so they last only as long as the chain, which FreeFragments gives back to the
 * model.
 */
#include "zediv/CTABinaryJob.h"

#include "zediv/CTAPeerBase.h"
#include "zediv/CZedivLog.h"

#include <cstring>

namespace qor::zediv {

const CRTClass CTABinaryJob::classRT = {"CTABinaryJob", sizeof(CTABinaryJob), &RTConstruct<CTABinaryJob>,
                                        &CTAOriginJob::classRT};

CTABinaryJob::CTABinaryJob() { ZedivLogPrintf(5, "CTABinaryJob(),0x%p", static_cast<void*>(this)); }

CTABinaryJob::~CTABinaryJob() {
  ZedivLogPrintf(5, "~CTABinaryJob(),0x%p", static_cast<void*>(this));
  FreeFragments();
}

void CTABinaryJob::FreeFragments() {
  // Both views are emptied before their memory is freed; the zero count lets a later answer start
  // at its first message.
  ViewOption(nullptr, 0);
  ViewBody(nullptr, 0);
  m_pFirst = nullptr;
  m_nHandled = 0;
  if (m_pChain != nullptr && GetModel() != nullptr) GetModel()->FreeMsgChain(&m_pChain);
  m_pChain = nullptr;
}

int CTABinaryJob::_set(LPCSTR lpszName, va_list args) {
  if (lpszName != nullptr && std::strcmp(lpszName, "JobNotify") == 0) {
    auto pNotify = va_arg(args, FragmentNotify);
    void* pUser = va_arg(args, void*);
    // The first non-null callback stays; later ones are ignored, though the call still returns 0.
    if (m_pNotify == nullptr) {
      m_pNotify = pNotify;
      m_pNotifyUser = pUser;
    }
    return 0;
  }
  return CTAOriginJob::_set(lpszName, args);
}

int CTABinaryJob::_get(LPCSTR lpszName, va_list args) {
  if (lpszName != nullptr && std::strcmp(lpszName, "LastCmdNo") == 0) {
    int* pn = va_arg(args, int*);
    if (pn != nullptr) *pn = GetLastCmdNo();
    return 0;
  }
  return CTAOriginJob::_get(lpszName, args);
}

bool CTABinaryJob::HandleMessage(CTAPeerBase* pPeer, SKEP_TRANSACTION* pTrans, SKEP_MSG* pMsg) {
  int nType = 0;
  int nCode = 0;
  char text[kErrorTextSize] = {};
  if (!UnpackAndCheckAnswer(pTrans, pPeer, pMsg, &nType, &nCode, text, sizeof(text))) {
    CompleteWithResult(static_cast<DWORD>(nType), static_cast<DWORD>(nCode), "%s", text);
    return false;
  }
  if (m_pFirst == nullptr) {
    // Room for the zero written after the body, so it reads as a text too.
    if (!GetModel()->GrowMsgBuffer(pMsg, pMsg->m_dwLength + 1, pMsg->m_dwLength)) {
      CompleteWithEngineError(kNoMemory, "\xca\xc2\xce\xf1\xc4\xda\xb4\xe6\xb2\xbb\xd7\xe3\xa1\xa3");  // 事务内存不足。
      return false;
    }
    pMsg->m_pBuf[pMsg->m_dwLength] = 0;
    const BYTE* pOption = nullptr;
    const BYTE* pBody = nullptr;
    int nOption = 0;
    int nBody = 0;
    // Read after GrowMsgBuffer, since growing a buffer may move it and leave earlier pointers
    // stale.
    pPeer->GetAnswerParts(pMsg, &pOption, &nOption, &pBody, &nBody);
    ViewOption(pOption, nOption);
    ViewBody(pBody, nBody);
    m_pFirst = pMsg;
  }
  CTAAnswerIds ids;
  pPeer->ReadAnswerIds(pMsg, ids);
  // A flag of 99 counts as one more handled fragment; 100 ends the answer and sets the last
  // command number.
  if (ids.nFragmentFlag >= 100) {
    SetAnswerComplete(true);
    SetLastCmdNo(static_cast<WORD>(ids.nCommand));
    return false;
  }
  ++m_nHandled;
  return true;
}

void CTABinaryJob::OnAnswer(CTAPeerBase* pPeer, SKEP_TRANSACTION* pTrans) {
  int nType = 0;
  int nCode = 0;
  char text[kErrorTextSize] = {};
  if (!CheckTransactionStatus(pTrans, &nType, &nCode, text, sizeof(text))) {
    CompleteWithResult(static_cast<DWORD>(nType), static_cast<DWORD>(nCode), "%s", text);
    return;
  }
  SKEP_MSG* pReady = pPeer->TakeReadyMessages(pTrans, FALSE);
  if (pReady != nullptr) CSkepCliModel::AppendMsgToChain(&m_pChain, pReady);
  SKEP_MSG* pMsg = m_pChain;
  // With five messages chained and three handled, this stops at the fourth.
  for (int i = 0; i < m_nHandled && pMsg != nullptr; ++i) pMsg = pMsg->m_pNext;
  for (; pMsg != nullptr && !IsAnswerComplete(); pMsg = pMsg->m_pNext) {
    if (!HandleMessage(pPeer, pTrans, pMsg)) return;
  }
}

}  // namespace qor::zediv
