/*
 * Runs a job as a chain of steps on the model's workers: the send event leads to BuildRequest and
 * SendTransaction, and what comes back enters through OnTransaction and goes to OnAnswer.
 * PassesGuards stands before both entry points and turns away a job that has already completed.
 * Building and answer handling run between HoldCompletion and ReleaseCompletion, so a waiter does
 * not see a job whose step is still running. The options stored by _set become transaction flags
 * when SendTransaction runs, so they must be set before that.
 */
#include "zediv/CTAOriginJob.h"

#include "zediv/CDUZodava.h"
#include "zediv/CTAClient.h"
#include "zediv/CTAPeerBase.h"
#include "zediv/CTASkepJobQueue.h"
#include "zediv/CZedivLog.h"
#include "zediv/JobErrors.h"
#include "zediv/OptionText.h"

#include <cstdio>
#include <cstring>

namespace qor::zediv {

namespace {

// 作业已取消, 作业已超时, 连接已经建立, 连接未建立, 不允许该操作。, 数据解包错误。
constexpr char kTextCancelled[] = "\xd7\xf7\xd2\xb5\xd2\xd1\xc8\xa1\xcf\xfb";
constexpr char kTextTimedOut[] = "\xd7\xf7\xd2\xb5\xd2\xd1\xb3\xac\xca\xb1";
constexpr char kTextNotConnected[] = "\xc1\xac\xbd\xd3\xce\xb4\xbd\xa8\xc1\xa2";
// 通讯错误或者客户机错误(%d:%d)。
constexpr char kTextTransaction[] =
    "\xcd\xa8\xd1\xb6\xb4\xed\xce\xf3\xbb\xf2\xd5\xdf\xbf\xcd\xbb\xa7\xbb\xfa\xb4\xed\xce\xf3(%d:%d)\xa1\xa3";

// Either sign is enough: a nonzero error type, or one of the three failing end states even if the
// error type is zero.
bool TransactionFailed(const SKEP_TRANSACTION* pTrans) {
  const DWORD dwStatus = pTrans->m_dwStatus;
  return pTrans->m_dwErrType != 0 || dwStatus == SKEP_TS_FAILED || dwStatus == SKEP_TS_CANCELLED ||
      dwStatus == SKEP_TS_TIMEDOUT;
}

}  // namespace

const CRTClass CTAOriginJob::classRT = {"CTAOriginJob", sizeof(CTAOriginJob), &RTConstruct<CTAOriginJob>,
                                        &CRTObject::classRT};

CTAOriginJob::CTAOriginJob() : CTAOriginJob(nullptr, 0, 0) {}

CTAOriginJob::CTAOriginJob(CSkepCliModel* pModel, DWORD dwFlags, UINT64 u64User)
    : CSkepJob(pModel, 0, dwFlags, u64User) {
  ZedivLogPrintf(5, "CTAOriginJob(),0x%p", static_cast<void*>(this));
}

CTAOriginJob::~CTAOriginJob() {
  ZedivLogPrintf(5, "~CTAOriginJob(),0x%p", static_cast<void*>(this));
  // After TakeJobQueue the pointer is null, so a reference that was handed on is not dropped a
  // second time here.
  if (m_pQueue != nullptr) m_pQueue->DelRef();
}

std::string CTAOriginJob::GetDescription() const {
  char text[32];
  std::snprintf(text, sizeof(text), "0x%p", static_cast<const void*>(this));
  return text;
}

// The engine pointer is set in DelayConstruct, so a job that never went through it is deleted
// plainly, while one that did goes back through its engine.
void CTAOriginJob::Destroy() {
  if (m_pEngine != nullptr) {
    m_pEngine->FreeObject(this);
  } else {
    delete this;
  }
}

CTAClient* CTAOriginJob::GetTaClient() const { return dynamic_cast<CTAClient*>(GetClient()); }

CTAPeerBase* CTAOriginJob::GetTaPeer() const { return dynamic_cast<CTAPeerBase*>(GetPeer()); }

void CTAOriginJob::DelayConstruct(CDUZodava* pEngine, CTAClient* pClient, int nJobType, DWORD dwFlags, UINT64 u64User) {
  ZedivLogPrintf(5, "CTAJob::DelayConstruct, 0x%p, 0x%p, 0x%p", static_cast<void*>(pEngine),
                 static_cast<void*>(pClient), static_cast<void*>(this));
  m_pEngine = pEngine;
  SetJobType(nJobType);
  Reinitialize(pEngine, 0, dwFlags, u64User);
  if (pClient == nullptr) return;
  // A client without a model is not asked for a peer. The reference that GetPeer gives is dropped
  // below, after SetClientPeer has used the peer.
  CSkepPeer* pPeer = pClient->GetModel() != nullptr ? pClient->GetPeer(nullptr) : nullptr;
  SetClientPeer(pClient, pPeer);
  if (pPeer != nullptr) pPeer->DelRefCaller();
  m_nJobTimeout = pClient->GetJobTimeout();
}

void CTAOriginJob::SetJobQueue(CTASkepJobQueue* pQueue) {
  if (pQueue == nullptr) return;
  // The new queue is referenced before the old one is released, so setting the same queue again
  // cannot drop its last reference.
  pQueue->AddRef();
  if (m_pQueue != nullptr) m_pQueue->DelRef();
  m_pQueue = pQueue;
}

void CTAOriginJob::_release() {
  // Logged before DelRef, because that call may destroy the job; the count shown is the one before
  // the drop.
  ZedivLogPrintf(5, "%s::_release() 0x%p, refcount=%u", GetClassName(), static_cast<void*>(this),
                 static_cast<unsigned>(GetRefCount()));
  DelRef();
}

void CTAOriginJob::CompleteWithEngineError(DWORD dwCode, LPCSTR lpszText) {
  // The text is passed as an argument and not as the format, so a percent sign in it comes out as
  // it stands.
  CompleteWithResult(SKEP_ERRT_JOB, dwCode, "%s", lpszText);
}

void CTAOriginJob::Execute() {
  CTAClient* pClient = GetTaClient();
  ZedivLogPrintf(5, "%s::Execute() 0x%p, 0x%p", GetClassName(), static_cast<void*>(static_cast<IClient*>(pClient)),
                 static_cast<void*>(ToIJob()));
  if (GetModel() == nullptr) {
    CompleteWithEngineError(kNotConnected, kTextNotConnected);
    return;
  }
  // Held for the call: the job's own reference goes when the job is delivered, which may be
  // before the wait below begins.
  CTASkepJobQueue* pQueue = m_pQueue;
  if (pQueue != nullptr) pQueue->AddRef();
  const bool bSync = pQueue != nullptr && pQueue->IsSyncCall();
  // A second caller on a synchronous queue would wait for the first one's signal: refused at
  // once, nothing is sent.
  if (bSync && !pQueue->RegisterSyncWaiter(this)) {
    CompleteWithEngineError(kNotAllowed, joberr::kTextNotAllowed);
    pQueue->DelRef();
    return;
  }
  // From here on the job may complete on another thread. That is why the synchronous waiter is
  // registered before the event is posted, and why the lines below use the local pQueue and not
  // m_pQueue.
  PostPendingEvent(kEventSend, 0, 0);
  if (pQueue == nullptr) return;
  ZedivLogPrintf(5, "%s::Execute() SYNC CALL", GetClassName());
  if (bSync) pQueue->WaitSyncCall();
  pQueue->DelRef();
}

// Posts the event and returns; OnJobEvent completes the job with kCancelled unless it has
// completed by then or a guard ends it first.
void CTAOriginJob::Cancel() { PostEvent(kEventCancel, 0, 0); }

bool CTAOriginJob::PassesGuards(bool bEvent) {
  if (GetCompletionCount() != 0) return false;
  CTAClient* pClient = GetTaClient();
  // Before an event the job is moved to the client's current peer, so a request goes out on the
  // connection in use now, even if the client has changed peers since the job was made. For a
  // transaction the job's peer is left alone.
  if (bEvent && pClient != nullptr && pClient->GetModel() != nullptr) {
    CSkepPeer* pPeer = pClient->GetPeer(nullptr);
    if (pPeer != GetPeer()) SetClientPeer(pClient, pPeer);
    if (pPeer != nullptr) pPeer->DelRefCaller();
  }
  // For a job that needs no connection the rule is turned round: with a peer set and the client
  // already connected, it completes with kConnected.
  if (!m_bNeedsConnection && GetPeer() != nullptr && pClient != nullptr &&
      pClient->GetConnectState() == CTAClient::kConnected) {
    CompleteWithEngineError(kConnected, joberr::kTextConnected);
    return false;
  }
  // A missing peer ends the job with kNotConnected, except for an event whose client answers true
  // to ReservedQuery. A transaction gets no such exception, because bEvent is false.
  if (m_bNeedsConnection && GetPeer() == nullptr && (!bEvent || pClient == nullptr || !pClient->ReservedQuery())) {
    CompleteWithEngineError(kNotConnected, kTextNotConnected);
    return false;
  }
  return true;
}

void CTAOriginJob::OnJobEvent(BYTE bAborted, DWORD dwEvent, UINT64 u64Value1, UINT64 u64Value2) {
  if (bAborted || GetCompletionCount() != 0) return;
  // The guards come before the switch, so a cancel or time-out of a job without a peer can end
  // with kNotConnected and not with its own code.
  if (!PassesGuards(true)) return;
  switch (dwEvent) {
  case kEventTimeout:
    ReservedHookB();
    CompleteWithEngineError(kTimedOut, kTextTimedOut);
    break;
  case kEventCancel:
    ReservedHookA();
    CompleteWithEngineError(kCancelled, kTextCancelled);
    break;
  case kEventSend:
    // A request that cannot be built completes the job, yet the step still clears the
    // buffers: the waiter sees the job only once the step is over.
    HoldCompletion();
    m_nSendTime = GetModel()->Now();
    BuildRequest();
    // SendTransaction sets m_bBuffersReset when a request goes out. Resetting again after that
    // could wipe what an answer on another worker has already stored.
    if (!m_bBuffersReset) ResetBuffers();
    ReleaseCompletion();
    break;
  default: ReservedHookC(dwEvent, u64Value1, u64Value2); break;
  }
}

void CTAOriginJob::OnTransaction(IThdCtx* /*pCtx*/, CSkepPeer* pPeer, SKEP_TRANSACTION* pTrans) {
  if (!PassesGuards(false)) return;
  auto* pTaPeer = dynamic_cast<CTAPeerBase*>(pPeer);
  if (pTaPeer == nullptr || pTrans == nullptr) return;
  // A handler that fails the job still finishes its own work before the caller sees it.
  HoldCompletion();
  OnAnswer(pTaPeer, pTrans);
  // Serves handlers that call SetAnswerComplete(true) and leave the completing to this line. While
  // the flag is false, the job stays open unless OnAnswer completed it.
  if (m_bAnswerComplete) CompleteWithResult(0, 0, "%s", "");
  ReleaseCompletion();
}

void CTAOriginJob::SendTransaction(SKEP_TRANSACTION* pTrans, CTAPeerBase* pPeer, WORD wExtraFlags) {
  if (pPeer == nullptr) ZedivLogPrintf(1, "Must be True: pPeer != NULL");
  // Without a peer or a transaction nothing is sent and the job is not completed here, so that is
  // left to the caller.
  if (pTrans == nullptr || pPeer == nullptr) return;
  ZedivLogPrintf(4, "\xb7\xa2\xcb\xcd\xd7\xf7\xd2\xb5 %s, 0x%p, 0x%p, tid:%u", GetClassName(),  // 发送作业
                 static_cast<void*>(static_cast<IClient*>(GetTaClient())), static_cast<void*>(ToIJob()),
                 static_cast<unsigned>(pTrans->m_dwSeqId));
  WORD wFlags = 0;
  if (m_bComposite) wFlags |= SKEP_TF_PROGRESSIVE;
  if (m_bOneway) wFlags |= SKEP_TF_NO_ANSWER;
  if (m_bCompress) wFlags |= SKEP_TF_COMPRESS;
  if (m_bNoEncrypt) wFlags |= SKEP_TF_PLAIN;
  // The result replaces whatever flags the transaction had; a bit beyond the four options has to
  // come in through wExtraFlags.
  pTrans->m_wFlags = static_cast<WORD>(wFlags | wExtraFlags);
  // Once a request has gone out, a second SendTransaction of the same job skips the reset and
  // keeps what earlier answers left in the buffers.
  if (!m_bBuffersReset) ResetBuffers();
  m_bBuffersReset = true;
  pPeer->ResetTransaction(pTrans, this);
}

bool CTAOriginJob::CheckTransactionStatus(const SKEP_TRANSACTION* pTrans, int* pnType, int* pnCode, LPSTR lpszText,
                                          int nSize) {
  // On success the outputs are not touched, so callers set them beforehand. On failure each output
  // is optional, and the text is cut to nSize with its NUL; type 3 and code 5 show in it as (3:5).
  if (!TransactionFailed(pTrans)) return true;
  if (pnType != nullptr) *pnType = static_cast<int>(pTrans->m_dwErrType);
  if (pnCode != nullptr) *pnCode = static_cast<int>(pTrans->m_dwErrCode);
  if (lpszText != nullptr && nSize > 0) {
    std::snprintf(lpszText, static_cast<size_t>(nSize), kTextTransaction, static_cast<int>(pTrans->m_dwErrType),
                  static_cast<int>(pTrans->m_dwErrCode));
  }
  return false;
}

bool CTAOriginJob::UnpackAndCheckAnswer(SKEP_TRANSACTION* pTrans, CTAPeerBase* pPeer, SKEP_MSG* pAnswer, int* pnType,
                                        int* pnCode, LPSTR lpszText, int nSize) {
  if (pAnswer == nullptr) return true;
  // Unpacking has to succeed before the head is checked. A frame that does not unpack is reported
  // as kUnpackFailed, whatever its head says.
  if (!pPeer->UnpackAnswer(pTrans, pAnswer)) {
    if (pnType != nullptr) *pnType = SKEP_ERRT_JOB;
    if (pnCode != nullptr) *pnCode = kUnpackFailed;
    CopyOptionText(joberr::kTextUnpackFailed, lpszText, nSize);
    return false;
  }
  return pPeer->CheckAnswerHead(CTAPeerBase::GetRequestCommand(pTrans), pAnswer, pnType, pnCode, lpszText, nSize);
}

void CTAOriginJob::OnTransactionResult(CTAPeerBase* pPeer, SKEP_TRANSACTION* pTrans) {
  // An answer that has arrived only in part is treated as none: it is neither unpacked nor
  // checked.
  SKEP_MSG* pAnswer = pTrans->m_pAnsMsg != nullptr && pTrans->m_pAnsMsg->m_bComplete ? pTrans->m_pAnsMsg : nullptr;
  CTAAnswerIds ids;
  // Done ahead of the checks, so the last command number is kept even when the answer is then
  // found to be an error. It is cut to 16 bits.
  if (pAnswer != nullptr && pPeer->ReadAnswerIds(pAnswer, ids)) m_wLastCmdNo = static_cast<WORD>(ids.nCommand);
  int nType = 0;
  int nCode = 0;
  char text[kErrorTextSize] = {};
  // Evaluation stops at the first failure: if the transaction itself failed, the answer is not
  // unpacked, and type, code and text describe the transaction.
  if (!CheckTransactionStatus(pTrans, &nType, &nCode, text, sizeof(text)) ||
      !UnpackAndCheckAnswer(pTrans, pPeer, pAnswer, &nType, &nCode, text, sizeof(text))) {
    CompleteWithResult(static_cast<DWORD>(nType), static_cast<DWORD>(nCode), "%s", text);
    return;
  }
  CompleteWithResult(0, 0, "%s", "");
}

// A null argument keeps that part of the error as it is, so one part can be replaced alone. The
// text is cut to kErrorTextSize - 1 bytes.
void CTAOriginJob::SetErrorPart(const DWORD* pdwType, const DWORD* pdwCode, LPCSTR lpszText) {
  // The text is copied first: the job's own text may be the one passed back in.
  const std::string text =
      lpszText != nullptr ? std::string(lpszText, strnlen(lpszText, kErrorTextSize - 1)) : std::string(GetErrorText());
  SetJobError(pdwType != nullptr ? *pdwType : GetErrorType(), pdwCode != nullptr ? *pdwCode : GetErrorCode(), "%s",
              text.c_str());
}

// Returns 0 for a name handled here and -1 for a null name. The name decides which type is read
// from args, so an unknown one goes to CTAJob::_set with args still unread.
int CTAOriginJob::_set(LPCSTR lpszName, va_list args) {
  if (lpszName == nullptr) return -1;
  if (opt::Is(lpszName, "ErrCode") || opt::Is(lpszName, "ErrType")) {
    const DWORD dwValue = static_cast<DWORD>(va_arg(args, int));
    SetErrorPart(opt::Is(lpszName, "ErrType") ? &dwValue : nullptr, opt::Is(lpszName, "ErrCode") ? &dwValue : nullptr,
                 nullptr);
    return 0;
  }
  if (opt::Is(lpszName, "ErrInfo")) {
    LPCSTR lpszText = va_arg(args, LPCSTR);
    SetErrorPart(nullptr, nullptr, lpszText != nullptr ? lpszText : "");
    return 0;
  }
  // The two arrays are matched by index: a further option needs its entry at the same place in
  // both and a higher loop bound.
  bool* const flags[] = {&m_bComposite, &m_bOneway, &m_bCompress, &m_bNoEncrypt};
  const char* const names[] = {"Composite", "Oneway", "Compress", "NoEncrypt"};
  for (size_t i = 0; i < 4; ++i) {
    if (!opt::Is(lpszName, names[i])) continue;
    // A value starting with a capital Y turns the flag on; null, an empty text or "yes" in small
    // letters turns it off.
    LPCSTR lpszText = va_arg(args, LPCSTR);
    *flags[i] = lpszText != nullptr && lpszText[0] == 'Y';
    return 0;
  }
  if (opt::Is(lpszName, "AddRef")) {
    // Gives the caller one more reference, which a later _release has to drop.
    const LONG nCount = AddRef();
    ZedivLogPrintf(5, "%s::AddRefJobInstance() 0x%p, refcount=%u", GetClassName(), static_cast<void*>(this),
                   static_cast<unsigned>(nCount));
    return 0;
  }
  if (opt::Is(lpszName, "JobTimeOut")) {
    m_nJobTimeout = va_arg(args, int);
    return 0;
  }
  return CTAJob::_set(lpszName, args);
}

int CTAOriginJob::_get(LPCSTR lpszName, va_list args) {
  if (lpszName == nullptr) return -1;
  if (opt::Is(lpszName, "ErrCode") || opt::Is(lpszName, "ErrType") || opt::Is(lpszName, "JobFlag")) {
    int* pn = va_arg(args, int*);
    // A null target is accepted: nothing is written and the result is still 0.
    if (pn == nullptr) return 0;
    if (opt::Is(lpszName, "ErrCode")) *pn = static_cast<int>(GetErrorCode());
    if (opt::Is(lpszName, "ErrType")) *pn = static_cast<int>(GetErrorType());
    if (opt::Is(lpszName, "JobFlag")) *pn = static_cast<int>(GetFlags());
    return 0;
  }
  if (opt::Is(lpszName, "ErrInfo")) {
    CopyText(GetErrorText(), args);
    return 0;
  }
  if (opt::Is(lpszName, "ObjClsName")) {
    CopyText(GetClassName(), args);
    return 0;
  }
  if (opt::Is(lpszName, "JobData")) {
    INT64* pn = va_arg(args, INT64*);
    if (pn != nullptr) *pn = static_cast<INT64>(GetUserValue());
    return 0;
  }
  if (opt::Is(lpszName, "Engine") || opt::Is(lpszName, "Client")) {
    void** pp = va_arg(args, void**);
    if (pp == nullptr) return 0;
    // The target is written only when there is an object to give, and 0 is returned either way, so
    // a caller can tell the cases apart by setting it to null beforehand. The cast to the
    // interface comes before the conversion to void*, since a base's address can differ from the
    // object's. No reference is added for the caller.
    if (opt::Is(lpszName, "Engine") && m_pEngine != nullptr && m_pEngine->GetFacade() != nullptr) {
      *pp = static_cast<IEngine*>(m_pEngine->GetFacade());
    }
    if (opt::Is(lpszName, "Client") && GetTaClient() != nullptr) *pp = static_cast<IClient*>(GetTaClient());
    return 0;
  }
  return CTAJob::_get(lpszName, args);
}

}  // namespace qor::zediv
