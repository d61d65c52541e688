/*
 * Carries one client request from first run to completion, be it a call, notice, heartbeat, logout
 * or a login of several exchanges. A count of outstanding work drives it: SendTransaction adds
 * one, RunStep takes one off and acts at zero, and OnCompleted sets it to -1. Answers enter
 * through OnTransaction, which turns away those of an earlier connection and hands the rest to the
 * reader for the job's kind. A login answer updates the client and then calls RunStep to send the
 * next step. These paths hold the client's recursive lock, so they can nest.
 */
#include "tcapi/CTcJob.h"

#include "clib/ClibVerify.h"
#include "ix/CIXCommon.h"
#include "ix/CPolymer.h"
#include "tcapi/CTcCliModel.h"
#include "tcapi/CTcClient.h"
#include "tcapi/CTcDict.h"
#include "tcapi/CTcPeer.h"
#include "tcapi/TcAnswer.h"
#include "tcapi/TcCallAnswerReader.h"
#include "tcapi/TcCallRequest.h"
#include "tcapi/TcLoginResult.h"
#include "foundation/Bytes.h"
#include "foundation/Secret.h"
#include "net/CSkepKeyStore.h"
#include "net/CSkepSecurity.h"

#include <array>
#include <cstdio>
#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

namespace {

// The login steps in their order; each answer moves the job to the step it answered.
constexpr DWORD kLoginSteps[] = {1, 2, 3, 7, 9, 10, 11, 12, 13, 14, 15};

// What the server announced that shapes the login requests.
TC_SERVER_CAPS ServerCaps(CTcPeer& peer) {
  TC_SERVER_CAPS caps;
  // Byte 28 bit 2; the peer keeps word 30 bits 1-8, 10 and 11 as options 0-9.
  caps.bSecondDigest = peer.GetScntrSupported() != 0;
  // By the numbering above, options 0 to 7 are bits 1 to 8 and the count then skips bit 9, so
  // option 5 is bit 6 and option 8 is bit 10.
  caps.bKeyExtension = peer.GetServerOption(5) != 0;
  caps.bDictLengths = peer.GetServerOption(8) != 0;
  return caps;
}

bool IsCallKind(DWORD dwKind) {
  return dwKind == CTcJob::kRawCall || dwKind == CTcJob::kSimpleCall || dwKind == CTcJob::kFunctionCall;
}

// Keeps a client lock for a step when the job has a client.
std::unique_lock<std::recursive_mutex> LockClient(CTcClient* pClient) {
  // A job without a client gets an empty lock and goes on unlocked, which is why OnTransaction
  // asks owns_lock before it unlocks.
  if (pClient == nullptr) {
    clibAssertFailed(__FILE__, __LINE__, "m_pObject != __null");
    return {};
  }
  return std::unique_lock<std::recursive_mutex>(pClient->GetLock());
}

}  // namespace

// Checks how the transaction ended and unpacks its answer; false with the error.
bool CTcJob::CheckTransaction(CTcPeer* pPeer, SKEP_TRANSACTION* pTrans, TC_ANSWER_ERROR* pError) {
  // An answer exists only in the handed-over state; in any other state the transaction's own type
  // and code become the error. Callers that pass a null peer have ruled out the handed-over state
  // first, since it would be reported as an unpacking failure here.
  if (pTrans->m_dwStatus != SKEP_TS_HANDED) {
    char text[96];
    std::snprintf(text, sizeof(text), "通讯错误或者客户机错误(%u:%u)。", pTrans->m_dwErrType, pTrans->m_dwErrCode);
    *pError = {pTrans->m_dwErrType, pTrans->m_dwErrCode, text};
    return false;
  }
  if (pPeer == nullptr || !pPeer->UnpackAnswer(pTrans, pTrans->m_pAnsMsg)) {
    *pError = {kTcLocalError, 10006, "数据解包失败。"};
    return false;
  }
  return true;
}

std::span<const BYTE> CTcJob::AnswerBytes(SKEP_TRANSACTION* pTrans) {
  const SKEP_MSG* pAns = pTrans->m_pAnsMsg;
  if (pAns == nullptr || pAns->m_pBuf == nullptr) return {};
  // The announced length comes from the message and is capped by the buffer: with a capacity of
  // 100 and a length of 200 the span is 100 bytes. The sum is made in size_t, so that on a 64-bit
  // build a length near the DWORD limit cannot wrap to a small number.
  const size_t n = std::min<size_t>(pAns->m_dwCapacity, TcAnswer::kHeaderSize + size_t{pAns->m_dwLength});
  return {pAns->m_pBuf, n};
}

CTcJob::CTcJob(CTcCliModel* pModel, CTcClient* pClient, DWORD dwKind, DWORD dwRequestValue, BYTE bFuncType,
               WORD wFuncId, const CTcParameterSet* pParams, DWORD dwTcFlags, DWORD dwSkepFlags, UINT64 u64User)
    : CSkepJob(pModel, dwKind, dwSkepFlags, u64User), m_dwRequestValue(dwRequestValue),
      m_dwJobSerial(pModel->NextJobSerial()), m_bFuncType(bFuncType), m_wFuncId(wFuncId), m_bSentType(bFuncType),
      m_wSentId(wFuncId), m_dwTcFlags(dwTcFlags), m_pTcClient(pClient), m_pTcModel(pModel) {
  // The caller's parameters are placed in the result set, where StartByKind and SendRawCall pick
  // them up when the job starts.
  m_result.Reset(0, bFuncType, wFuncId, pParams);
  if (pClient != nullptr) SetClientPeer(pClient, pClient->GetTcPeer());
  // Without kDeferRun the job may send, or even complete, before the constructor returns. With the
  // flag set, someone has to call RunStep later.
  if ((dwTcFlags & kDeferRun) == 0) RunStep();
}

CTcJob::~CTcJob() {
  ReleaseConnections(nullptr);
  if (m_pDictRef != nullptr) m_pDictRef->Release();
}

CTcPeer* CTcJob::GetTcPeer() { return dynamic_cast<CTcPeer*>(GetPeer()); }

CTcClient* CTcJob::GetTcClient() { return m_pTcClient; }

CTcCliModel* CTcJob::GetCliModel() { return m_pTcModel; }

// Puts one more hold on the job, for example from a hook that needs time. Each hold must be
// matched by a RunStep call, or the job stays where it is. After completion the count is -1 and
// holds are no longer taken.
void CTcJob::AddOutstanding() {
  auto lock = LockClient(GetTcClient());
  if (m_nPending >= 0) ++m_nPending;
}

// Null lets the login go ahead. FirstRun raises the run count before it asks, so a first run sees
// 1. A later run finds the client in the logging-in or relogging state that the job's own first
// run set, and must not be refused for it.
LPCSTR CTcJob::LoginRefusal(int nState, DWORD dwRunCount) {
  switch (nState) {
  case CTcClient::kLoggedIn: return "尚未从服务器注销,当前请求提交失败。";
  case CTcClient::kLoggingIn: return dwRunCount > 1 ? nullptr : "正在登录到服务器,当前请求提交失败。";
  case CTcClient::kRelogging: return dwRunCount > 1 ? nullptr : "正在重连连接到服务器,当前请求提交失败。";
  case CTcClient::kLoggingOut: return "正在从服务器注销,当前请求提交失败。";
  case CTcClient::kLostInTransition: return "系统重新连接中,可能存在通讯故障,必要时请退出客户端后重新登录(4)。";
  default: return nullptr;
  }
}

LPCSTR CTcJob::CallRefusal(int nState) {
  static const char* const kTexts[] = {
      nullptr,
      "未能连接到服务器,当前请求提交失败。",
      "连接已经断开(2),当前请求提交失败,请检查网络状态或退出客户端后重新登录。",
      "连接已经断开(1),当前请求提交失败,请检查网络状态或退出客户端后重新登录。",
      "系统连接中,可能存在通讯故障,必要时请退出客户端后重新登录(1)。",
      "系统重新连接中,可能存在通讯故障,必要时请退出客户端后重新登录(2)。",
      "用户注销操作尚未完成,当前请求提交失败。",
      "系统重新连接失败,可能存在通讯故障,必要时请退出客户端后重新登录(1)。",
      "系统重新连接失败,可能存在通讯故障,必要时请退出客户端后重新登录(2)。",
      "用户已经注销了连接,当前请求提交失败。",
      "系统重新连接中,可能存在通讯故障,必要时请退出客户端后重新登录(3)。",
  };
  // The state is used as the index into the table, where entry 0 is null and lets the call
  // through. A new client state needs a text at its own position and a wider bound here; until
  // then it gets the text for an unknown state.
  if (nState < 0 || nState > 10) return "客户机状态未知错误,当前请求提交失败。";
  return kTexts[nState];
}

void CTcJob::RunStep() {
  CTcClient* pClient = GetTcClient();
  auto lock = LockClient(pClient);
  // With two holds the first call leaves 1 and returns, and the second reaches 0 and runs the
  // step. A count of 0 or -1 means that nothing is waited for or that the job has completed, so a
  // surplus call does nothing.
  if (m_nPending <= 0 || --m_nPending > 0) return;
  m_tLastRun = m_pTcModel->Now();
  // An error left on the job while it waited, by a hook for instance, ends it here before anything
  // more is sent.
  if (GetErrorType() != 0) {
    CompleteWithResult(GetErrorType(), GetErrorCode(), "%s", GetErrorText());
    return;
  }
  // A step number other than 0 means the job has already had an answer or stopped at a hook step,
  // so it resumes instead of starting again.
  if (m_dwStep != 0) {
    const DWORD dwKind = GetKind();
    if (dwKind == kLogin || dwKind == kRelogin) {
      const int nState = pClient != nullptr ? pClient->GetStatus() : -1;
      // While the job waited the client may have been logged out or lost its connection. Going on
      // would send login steps for a client that is no longer logging in.
      if (nState != CTcClient::kLoggedIn && nState != CTcClient::kLoggingIn && nState != CTcClient::kRelogging) {
        RefuseForState(kLostText);
        return;
      }
      NextLoginStep();
    } else if (dwKind == kConnect) {
      CompleteWithText("%s", "");
    }
    return;
  }
  // A completion inside FirstRun can drop other references to the job; this one keeps it alive
  // until FirstRun has returned.
  AddRef(__FILE__, __LINE__);
  FirstRun();
  DelRef(__FILE__, __LINE__);
}

// Admits the job by its kind, ties it to a connection number, lets the hook look at it and then
// starts it. It can run more than once: if the hook adds a hold, the step number is still 0, so
// the RunStep that removes the hold comes back here with a higher run count.
void CTcJob::FirstRun() {
  CTcClient* pClient = GetTcClient();
  ++m_dwRunCount;
  m_tFirstRun = m_pTcModel->Now();
  // From its first run the job is timed by the model like any job, so that a step that waits
  // for something that never comes still ends it.
  if (GetModel() != nullptr) GetModel()->EnterPendingJob(this);
  const DWORD dwKind = GetKind();
  if (dwKind == kRawCall || dwKind == kSimpleCall || dwKind == kFunctionCall) {
    if ((m_dwTcFlags & kNoConnCheck) == 0 && pClient != nullptr) {
      // This gives up one level of the recursive lock while the model deals with the reconnect.
      // The lock object in RunStep still counts itself as the owner, so the lock has to be taken
      // again before any return. The client can change in between, hence the fresh look at its
      // peer afterwards.
      pClient->GetLock().unlock();
      m_pTcModel->RequestReconnect(pClient, 2, m_pTcModel->NowSeconds());
      pClient->GetLock().lock();
      if (GetPeer() == nullptr && pClient->GetTcPeer() != nullptr) SetClientPeer(pClient, pClient->GetTcPeer());
    }
    if (GetPeer() == nullptr) {
      RefuseForState(kLostText);
      return;
    }
    // A call records the present connection number. OnTransaction compares it with the client's
    // number when an answer arrives, so a call started on connection 4 cannot deliver its answer
    // once a login has moved the client to 5.
    m_dwConnSnapshot = pClient != nullptr ? pClient->GetConnectSeq() : 0;
  } else if (dwKind == kLogin || dwKind == kRelogin) {
    if (pClient == nullptr) {
      RefuseForState(kLostText);
      return;
    }
    if (LPCSTR lpszRefusal = LoginRefusal(pClient->GetStatus(), m_dwRunCount)) {
      RefuseForState(lpszRefusal);
      return;
    }
    pClient->SetStatus(dwKind == kLogin ? CTcClient::kLoggingIn : CTcClient::kRelogging);
    // A login takes a new number rather than the present one, which makes the answers to requests
    // of the earlier connection stale.
    m_dwConnSnapshot = pClient->NextConnectSeq();
  } else if (dwKind == kConnect) {
    if (pClient == nullptr || pClient->GetStatus() != CTcClient::kIdle) {
      RefuseForState("连接必须为空连接。");
      return;
    }
    pClient->SetStatus(CTcClient::kLoggingIn);
    m_dwConnSnapshot = pClient->NextConnectSeq();
  } else {
    m_dwConnSnapshot = pClient != nullptr ? pClient->GetConnectSeq() : 0;
  }
  // The first run raises event 0 whatever the options are; later runs raise event 4, and only when
  // the model has that hook switched on.
  const int nEvent = m_dwRunCount == 1 ? 0 : 4;
  if (nEvent == 0 || m_pTcModel->m_bJobHook4 != 0) {
    m_pTcModel->RaiseJobHook(this, nEvent, m_bFuncType, m_wFuncId);
    if (GetErrorType() != 0) {
      CompleteWithResult(GetErrorType(), GetErrorCode(), "%s", GetErrorText());
      return;
    }
    // A hold added by the hook postpones the start until RunStep has removed it.
    if (m_nPending > 0) return;
  }
  StartByKind();
}

void CTcJob::StartByKind() {
  switch (GetKind()) {
  case kConnect:
  case kLogin:
  case kRelogin: ConnectPeers(); break;
  case kLogout: SendLogout(); break;
  case kSystemNotice: SendNotice(TcRequest::kSystemNotice); break;
  case kBranchNotice: SendNotice(TcRequest::kBranchNotice); break;
  case kHeartBeat: SendHeartBeat(); break;
  case kRawCall: SendRawCall(); break;
  case kSimpleCall: SendSimpCall(17, m_bFuncType, m_wFuncId, &m_result.GetParameterSet()); break;
  case kFunctionCall: {
    // The set belongs to m_result, which Reset is about to rewrite, so the call works from a copy.
    CTcParameterSet params = m_result.GetParameterSet();
    m_result.Reset(18, m_bFuncType, m_wFuncId, &params);
    SendFuncCall(18, m_bFuncType, m_wFuncId, &params);
    break;
  }
  default: break;
  }
}

void CTcJob::SendServerInfoRequest() {
  CTcPeer* pPeer = GetTcPeer();
  if (pPeer == nullptr) {
    CompleteWithError(10000, "%s", kNoPeerText);
    return;
  }
  if (!CheckSendState(1)) return;
  TC_SERVER_INFO_REQUEST req;
  CTcClient* pClient = GetTcClient();
  req.option.wClientType = pClient->GetClientType();
  req.option.dwClientOptions = pClient->GetOptions();
  req.option.bLoginJob = GetKind() == kLogin;
  req.option.bExtOptionBit = m_pTcModel->m_bExtOptionBit;
  req.option.dwReqFlagBits = m_pTcModel->m_nReqFlagBits;
  req.option.bGlobalOption = m_pTcModel->m_bGlobalOption;
  req.option.bOptionBit31 = m_pTcModel->m_bOptionBit31;
  // Both code pages start as the model's neutral page. LoadServerTables gets their addresses and
  // can replace them with the pages of the stored tables before they go into the request.
  UINT nText = m_pTcModel->m_nNeutralCodePage;
  UINT nDict = m_pTcModel->m_nNeutralCodePage;
  pPeer->LoadServerTables(&nText, &nDict);
  req.dwTextCodePage = nText;
  req.dwDictCodePage = nDict;
  req.nPeerKind = pPeer->GetServerKind();
  req.strExtText = m_pTcModel->m_szExtText;
  req.dwReqExtValue = m_pTcModel->m_dwReqExtValue;
  // The build takes the high 16 bits and the version the low 16: build 3 with version 7 gives 3 *
  // 65536 + 7 = 196615.
  req.dwClientVersionValue = (DWORD{pClient->GetClientBuild()} << 16) | pClient->GetClientVersion();
  req.strTag1 = m_pTcModel->m_szClientTag1;
  req.strTag2 = m_pTcModel->m_szClientTag2;
  // What the client holds already, so that the server sends only what changed.
  std::memcpy(req.abTableDigests[0], pPeer->FirstTable().Digest().data(), 16);
  std::memcpy(req.abTableDigests[1], pPeer->SecondTable().Digest().data(), 16);
  std::memcpy(req.abTableDigests[2], pPeer->ThirdTable().Digest().data(), 16);
  std::memcpy(req.abKeyDigest, pPeer->Security().GetKeyDigest(), 16);
  req.dwTableValue = pPeer->GetHostValue1();
  // These three texts come from the last client of the link chain, while the type, options and
  // version above come from the job's own client.
  CTcClient* pLast = pClient->GetLastClient();
  req.strProduct = pLast->GetClientText(2);
  req.strUser = pLast->GetClientText(3);
  req.strToken = pLast->GetClientText(4);
  TcRequestBuffer buf(TcRequestBuffer::kSmallSize);
  SendFixed(TcRequest::kServerInfo, buf, TcWriteServerInfo(buf, req), 3002);
}

// True tells NextLoginStep to stop, because the job was completed with the hook's error or the
// hook holds it back. False means the hook is switched off or had no objection, and the login goes
// on at once.
bool CTcJob::RunHookStep(int nEvent, DWORD dwStep) {
  if (m_pTcModel->m_bJobHook56 == 0) return false;
  m_pTcModel->RaiseJobHook(this, nEvent, m_bFuncType, m_wFuncId);
  if (GetErrorType() != 0) {
    CompleteWithResult(GetErrorType(), GetErrorCode(), "%s", GetErrorText());
    return true;
  }
  if (m_nPending > 0) {
    // The step is recorded as done although the login waits, so the RunStep that ends the hold
    // goes on behind it. After a hold at step 3 the next step is 7, and the hook is not raised
    // twice.
    m_dwStep = dwStep;
    return true;
  }
  return false;
}

// Looks up the last finished step and walks on from there until a request goes out, a hook holds
// the login or the job is completed. Steps that do not apply are skipped within the same pass, so
// one call may pass over several. A step number that is not in the table leads straight to
// FinishLogin.
void CTcJob::NextLoginStep() {
  size_t i = 0;
  while (i < std::size(kLoginSteps) && kLoginSteps[i] != m_dwStep) ++i;
  for (++i; i < std::size(kLoginSteps); ++i) {
    const DWORD dwStep = kLoginSteps[i];
    if (dwStep == 3 || dwStep == 14) {
      if (RunHookStep(dwStep == 3 ? 5 : 6, dwStep)) return;
      continue;
    }
    if (dwStep == 15) {
      // Reached after the last request and the second hook step, so automatic reconnection is
      // enabled at the end of a login that got this far.
      if (GetTcClient() != nullptr) GetTcClient()->SetReconnectEnabled(1);
      continue;
    }
    // RecvDictInfo sets this flag when the dictionaries have to be fetched in pieces. Otherwise
    // step 9 has already installed them.
    if (dwStep == 10 && m_bDictDownload == 0) continue;
    if (dwStep >= 11 && dwStep <= 13) {
      // m_wFuncId holds the login function that SendCall stored in step 7. A login by function 98
      // therefore skips steps 11 to 13, and one by function 100 does step 11 and, if the model's
      // option is on, 12 and 13 as well.
      if (m_wFuncId != 100) continue;
      if (dwStep > 11 && m_pTcModel->m_bStepOption100 == 0) continue;
    }
    if (SendLoginStep(dwStep)) return;
    // A step that completed the job (its completion may still be on its way) ends the login.
    if (IsDone() || GetCompletionCount() != 0) return;
  }
  FinishLogin();
}

// The time used is written before the job completes without an error. The client's status becomes
// kLoggedIn later, in OnCompleted.
void CTcJob::FinishLogin() {
  if (GetTcClient() != nullptr) GetTcClient()->WriteSessionUsed();
  CompleteWithText("%s", "");
}

// Gathers the client facts that several requests share. Without a client the defaults of the
// structure are returned.
TC_REQUEST_VALUES CTcJob::RequestValues() {
  TC_REQUEST_VALUES v;
  CTcClient* pClient = GetTcClient();
  if (pClient == nullptr) return v;
  v.wEntry = pClient->GetBranchOrEntryId();
  v.dwLoginBranch = pClient->GetLoginBranch();
  pClient->GetLocalMac(nullptr, v.abMac);
  CLIB_IP ip = {};
  WORD wPort = 0;
  pClient->GetInternetInfo(nullptr, &ip, &wPort);
  // The address has 16 bytes and an IPv4 address sits in the last four, so the copy starts at byte
  // 12.
  std::memcpy(v.abIpv4, ip.b + 12, 4);
  v.wClientType = pClient->GetClientType();
  v.wClientVersion = pClient->GetClientVersion();
  v.wClientBuild = pClient->GetClientBuild();
  v.dwBranchValue1 = pClient->GetBranchValue(0);
  return v;
}

// False means that the job has already been completed with the reason, so callers just return.
// Kind 18 is judged by the table for calls; other kinds need a client that is logging in or
// relogging. Kind 21 is let through because SendLogout has by then moved the client to
// kLoggingOut, which both tests would refuse.
bool CTcJob::CheckSendState(DWORD dwTransKind) {
  CTcClient* pClient = GetTcClient();
  if ((m_dwTcFlags & kNoStateCheck) == 0 && dwTransKind != 21 && pClient != nullptr) {
    const int nState = pClient->GetStatus();
    if (dwTransKind == 18) {
      if (LPCSTR lpszRefusal = CallRefusal(nState)) {
        RefuseForState(lpszRefusal);
        return false;
      }
    } else if (nState != CTcClient::kLoggingIn && nState != CTcClient::kRelogging) {
      RefuseForState(kBusyText);
      return false;
    }
  }
  if (GetTcPeer() == nullptr) {
    CompleteWithError(10000, "%s", kNoPeerText);
    return false;
  }
  return true;
}

void CTcJob::SendTransaction(SKEP_TRANSACTION* pTrans, CSkepPeer* pPeer, DWORD dwOptions) {
  DWORD dw = dwOptions;
  if (m_dwTcFlags & kAlwaysCompress) dw |= SKEP_TF_COMPRESS;
  if (m_dwTcFlags & kNoEncrypt) dw |= SKEP_TF_PLAIN;
  pTrans->m_wFlags = static_cast<WORD>(dw);
  // The frame is packed with the flags just set: compression and cipher follow them.
  auto* pTcPeer = dynamic_cast<CTcPeer*>(pPeer);
  // If the header cannot be built nothing is sent and the count stays as it was, so no answer is
  // waited for.
  if (pTcPeer != nullptr && !pTcPeer->BuildRequestHeader(pTrans, pTrans->m_pReqMsg)) {
    CompleteWithError(10008, "%s", "参数太多或者太长,导致缓冲区溢出。");
    return;
  }
  // Counted before it is handed over, so that an answer that comes back at once finds its
  // transaction in the count.
  ++m_nPending;
  pPeer->SendTransaction(pTrans, this, FALSE);
}

// Sends a request whose body is already written in buf. A length of 0 is how the writers report
// that the body did not fit. True says that a transaction was made and handed on, not that it
// left: SendTransaction may have completed the job with an error. Unless pOn is given, the job
// must have a peer.
bool CTcJob::SendFixed(TcRequest eRequest, const TcRequestBuffer& buf, DWORD dwBodyLength, WORD wCode, CTcPeer* pOn) {
  CTcPeer* pPeer = pOn != nullptr ? pOn : GetTcPeer();
  const TC_REQUEST_HEAD head = TcRequestHead(eRequest, wCode, m_pTcModel->m_byClientFlag);
  if (dwBodyLength == 0) {
    CompleteWithError(10008, "%s", "参数太多或者太长,导致缓冲区溢出。");
    return false;
  }
  SKEP_TRANSACTION* pTrans =
      pPeer->NewTalking(head.dwTransKind, head.wCode, buf.Size(), head.bExtLength, head.bEncType, __FILE__, __LINE__);
  if (pTrans == nullptr) {
    CompleteWithError(10002, "%s", "事务内存不足。");
    return false;
  }
  SKEP_MSG* pReq = pTrans->m_pReqMsg;
  // The copy ends with the used part and never runs past the source buffer. It starts behind the
  // fixed header, whose place in the message is filled when the frame is packed.
  const DWORD dwUsed = TcRequestBuffer::kHeaderSize + head.bExtLength + dwBodyLength;
  std::memcpy(pReq->m_pBuf + TcRequestBuffer::kHeaderSize, buf.Data() + TcRequestBuffer::kHeaderSize,
              std::min(dwUsed, buf.Size()) - TcRequestBuffer::kHeaderSize);
  pReq->m_dwLength = dwBodyLength;
  if (eRequest == TcRequest::kHeartBeat) pTrans->m_nTimeout = m_lHeartBeatTimeout;
  SendTransaction(pTrans, pPeer, head.dwOptions);
  pPeer->ReleaseTalking(pTrans);
  return true;
}

// Builds and sends a call for login steps, a logout and the owner's requests alike. It picks the
// dictionary, then the code for the peer, builds the body and copies it into a new transaction. On
// false, a refusal has been reported through the job's completion.
bool CTcJob::SendCall(TcCallKind eKind, DWORD dwTransKind, BYTE bFuncType, WORD wFuncId,
                      const CTcParameterSet* pParams) {
  CTcClient* pClient = GetTcClient();
  if (!CheckSendState(dwTransKind)) return false;
  // The answer is read with the type and number stored here, so they must match the latest
  // request.
  m_bSentType = bFuncType;
  m_wSentId = wFuncId;
  // A function call leaves the job's own number alone. If step 11 stored its 112 here,
  // NextLoginStep would no longer find the 100 it tests for and would skip steps 12 and 13.
  if (eKind != TcCallKind::kFunctionCall) {
    m_bFuncType = bFuncType;
    m_wFuncId = wFuncId;
  }
  // The job owns one dictionary reference at a time. The one taken below stays until the next call
  // or the destructor, because the answer has to be read with the dictionary that its request was
  // built with, even if the client installs a newer one meanwhile.
  if (m_pDictRef != nullptr) m_pDictRef->Release();
  m_pDictRef = nullptr;
  if (pClient != nullptr) {
    if (eKind == TcCallKind::kClientCheck) {
      m_pDictRef = pClient->GetCommonDict(0);
    } else if (eKind == TcCallKind::kSimpleCall && bFuncType < 2) {
      m_pDictRef = pClient->GetCommonDict(bFuncType);
    } else {
      m_pDictRef = pClient->GetFuncDict(bFuncType);
    }
  }
  if (m_pDictRef == nullptr) {
    clibAssertFailed(__FILE__, __LINE__, bFuncType > 5 ? "cFuncType < ARRAYSIZE(m_apDicts)" : "m_pDictRef != __null");
    CompleteWithError(10007, "创建数据字典实例(%d-%d)失败，当前功能不被支持。", bFuncType, wFuncId);
    return false;
  }
  CTcPeer* pPeer = GetTcPeer();
  const WORD wCode = eKind == TcCallKind::kClientCheck ? pPeer->GetClientCheckCode()
      : eKind == TcCallKind::kSimpleCall               ? pPeer->GetSimpleCallCode()
                                                       : pPeer->GetFunctionCallCode();
  TC_CALL_REQUEST req;
  req.eKind = eKind;
  req.wCode = wCode;
  req.bFuncType = bFuncType;
  req.wFuncId = wFuncId;
  req.dwCallSerial = m_pTcModel->NextCallSerial();
  req.pCallerParams = pParams;
  req.pOwnParams = &m_result.GetParameterSet();
  char szPosition[260];
  req.strPagePosition = m_result.GetPagePosition(szPosition, sizeof(szPosition));
  // The client check keeps its serial apart, so that RecvClientCheck can trace its answer under
  // the serial of its own request.
  if (eKind == TcCallKind::kClientCheck) m_dwCheckSerial = req.dwCallSerial;
  m_dwCallSerial = req.dwCallSerial;
  // The owner sees every request before it is closed; an error it leaves stops the call.
  req.beforeEnd = [this, pClient, &req](CIXCommon& ix) {
    const DWORD adwValues[8] = {m_dwRequestValue, m_dwJobSerial, req.dwCallSerial, 0, 0, 0, 0, 0};
    m_pTcModel->TraceCall(pClient, this, &ix, 1, adwValues);
    if (GetErrorType() == 0) return true;
    CompleteWithResult(GetErrorType(), GetErrorCode(), "%s", GetErrorText());
    return false;
  };
  TC_CALL_ITEMS items;
  if (pClient != nullptr) {
    items.bCliKind = pClient->GetCliKind();
    items.bCliSubKind = pClient->GetCliSubKind();
    items.wClientVersion = pClient->GetClientVersion();
    items.wClientBuild = pClient->GetClientBuild();
    items.strLoginText = pClient->GetLoginExtText();
    items.bRequestOption = m_pTcModel->m_bRequestOption;
    items.bUidType = pClient->GetLoginUidType();
    items.strUid = pClient->GetLoginUid();
    items.bRelogin = GetKind() == kRelogin || pClient->GetStatus() == CTcClient::kRelogging;
    // Both secrets pass through one scratch buffer, which is wiped as soon as the items have been
    // filled.
    std::vector<char> secret(4096, '\0');
    items.password = pClient->GetSecretText(1, secret.data(), static_cast<int>(secret.size()));
    items.secondSecret = pClient->GetSecretText(0, secret.data(), static_cast<int>(secret.size()));
    platform::secureWipe(secret.data(), secret.size());
  }
  const TC_REQUEST_HEAD head = TcRequestHead(eKind == TcCallKind::kClientCheck      ? TcRequest::kClientCheck
                                                 : eKind == TcCallKind::kSimpleCall ? TcRequest::kSimpleCall
                                                                                    : TcRequest::kFunctionCall,
                                             wCode, m_pTcModel->m_byClientFlag, dwTransKind);
  TcRequestBuffer buf(TcRequestBuffer::kLargeSize);
  const TC_CALL_BUILT built = TcBuildCallRequest(buf, RequestValues(), *m_pDictRef, req, items);
  if (built.dwBodyLength == 0) {
    // A refusal in beforeEnd has completed the job already, so just a code from the builder is
    // reported here.
    if (built.dwErrCode != 0) CompleteWithError(built.dwErrCode, "%s", built.strError.c_str());
    return false;
  }
  // This waits until the request is built, because the builder reads the parameters and page
  // position in m_result. A function call keeps the set, since the following pages are merged into
  // it; StartByKind clears it before the first page.
  if (eKind != TcCallKind::kFunctionCall) m_result.Reset(static_cast<int>(dwTransKind), bFuncType, wFuncId, pParams);
  SKEP_TRANSACTION* pTrans =
      pPeer->NewTalking(dwTransKind, wCode, buf.Size(), head.bExtLength, head.bEncType, __FILE__, __LINE__);
  if (pTrans == nullptr) {
    CompleteWithError(10002, "%s", "事务内存不足。");
    return false;
  }
  SKEP_MSG* pReq = pTrans->m_pReqMsg;
  // The end is the offset of the length field plus its four bytes plus the data: with the field at
  // 40 and 100 bytes of data, copying stops at 144.
  const DWORD dwEnd = TcCallLengthOffset(eKind, wCode) + 4 + built.dwIxSize;
  std::memcpy(pReq->m_pBuf + TcRequestBuffer::kHeaderSize, buf.Data() + TcRequestBuffer::kHeaderSize,
              dwEnd - TcRequestBuffer::kHeaderSize);
  pReq->m_dwLength = built.dwBodyLength;
  SendTransaction(pTrans, pPeer, head.dwOptions);
  pPeer->ReleaseTalking(pTrans);
  return true;
}

bool CTcJob::SendSimpCall(DWORD dwTransKind, BYTE bFuncType, WORD wFuncId, const CTcParameterSet* pParams) {
  return SendCall(TcCallKind::kSimpleCall, dwTransKind, bFuncType, wFuncId, pParams);
}

bool CTcJob::SendFuncCall(DWORD dwTransKind, BYTE bFuncType, WORD wFuncId, const CTcParameterSet* pParams) {
  return SendCall(TcCallKind::kFunctionCall, dwTransKind, bFuncType, wFuncId, pParams);
}

// Sends the request of one login step. The step number is also the transaction kind, and
// OnTransactionAnswer takes it from the answer to know how far the login has come. False goes with
// a completed job or a step that has no request.
bool CTcJob::SendLoginStep(DWORD dwStep) {
  CTcClient* pClient = GetTcClient();
  CTcPeer* pPeer = GetTcPeer();
  if (!CheckSendState(dwStep)) return false;
  TcRequestBuffer buf(TcRequestBuffer::kLargeSize);
  const TC_REQUEST_VALUES v = RequestValues();
  TC_SERVER_CAPS caps = ServerCaps(*pPeer);
  switch (dwStep) {
  case 2: {
    SetStepText("和主站协商密钥");
    TC_KEY_EXCHANGE_REQUEST req;
    pClient->GetCommonDictDigest(0, req.abDictDigests[0]);
    pClient->GetCommonDictDigest(1, req.abDictDigests[1]);
    req.strQsid = pClient->GetQsidText();
    req.strPid = pClient->GetPid();
    CLIB_IP ip = {};
    pClient->GetInternetInfo(nullptr, &ip, &req.wInetPort);
    std::memcpy(req.abInetIp, ip.b, 16);
    // The key block goes when the model asks for one and the server keys sessions.
    m_bWithKey = m_pTcModel->m_byClientFlag == 1 && pPeer->GetOptionFlagA() != 0 ? 1 : 0;
    // The key block has to be ready before the request is written. If it fails, the login ends
    // here and nothing is sent.
    if (m_bWithKey != 0 && !BuildKeyBlock(&req)) {
      CompleteWithError(10006, "%s", "数据解密失败。");
      return false;
    }
    const bool bSent = SendFixed(TcRequest::kKeyExchange, buf, TcWriteKeyExchange(buf, v, req, caps), 3005);
    // The reply text belongs to the key negotiation and is wiped whether or not the request went
    // out.
    platform::secureWipe(req.reply.data(), req.reply.size());
    return bSent;
  }
  case 7: {
    SetStepText("校验客户身份");
    // The server that announced login function 98 (word 30 bit 8) gets it; else 100.
    // A login function the owner configured comes first.
    const WORD wConfigured = pClient->GetKhjyFuncId();
    const WORD wLogin = wConfigured != 0 ? wConfigured : pPeer->GetServerOption(7) != 0 ? 98 : 100;
    return SendCall(TcCallKind::kClientCheck, 7, 0, wLogin, nullptr);
  }
  case 9: {
    SetStepText("读取数据字典信息");
    TC_DICT_INFO_REQUEST req;
    pClient->GetConfigsDigest(req.abConfigsDigest);
    for (int t = 0; t < 6; ++t) {
      DWORD dwLength = 0;
      pClient->GetFuncDictDigest(t, req.abDigests[t], &dwLength);
      // Digests go out for six function types but lengths just for types 0 to 2, as the length
      // array of the request has no more places used here.
      if (t < 3) req.adwLengths[t] = dwLength;
    }
    return SendFixed(TcRequest::kDictInfo, buf, TcWriteDictInfo(buf, v, req, caps), 3007);
  }
  case 10: {
    SetStepText("获取数据字典");
    BYTE abDigest[16] = {};
    DWORD dwLength = 0;
    pClient->GetFuncDictDigest(m_download.GetFuncType(), abDigest, &dwLength);
    // The count of bytes received so far goes along with the digest, so a repeated step 10 asks
    // for the continuation of the same dictionary.
    return SendFixed(TcRequest::kDictPiece, buf,
                     TcWriteDictPiece(buf, v, m_download.GetFuncType(), abDigest, dwLength, m_download.GetReceived()),
                     3014);
  }
  case 11: SetStepText("交换会话信息(缓存信息)"); return SendCall(TcCallKind::kFunctionCall, 11, 0, 112, nullptr);
  case 12: SetStepText("查询股东列表"); return SendCall(TcCallKind::kFunctionCall, 12, 0, 1122, nullptr);
  case 13: SetStepText("查询银行列表"); return SendCall(TcCallKind::kFunctionCall, 13, 0, 908, nullptr);
  default: return false;
  }
}

void CTcJob::OnTransaction(IThdCtx* pCtx, CSkepPeer* pPeer, SKEP_TRANSACTION* pTrans) {
  CTcClient* pClient = GetTcClient();
  auto lock = LockClient(pClient);
  // The connection a connect step chose stays bound to the job: its end is the peer's news.
  if (pTrans != nullptr && pTrans->m_dwTag == 22 && FindConnection(pPeer) == nullptr) {
    if (lock.owns_lock()) lock.unlock();  // the peer tells its client as it does on its own
    if (auto* pTcPeer = dynamic_cast<CTcPeer*>(pPeer)) pTcPeer->OnTransaction(pCtx, pPeer, pTrans);
    return;
  }
  if (pClient != nullptr && m_dwConnSnapshot != pClient->GetConnectSeq()) {
    // The link's end may start the re-login that moves the client on before a call that
    // waited on that link hears of it: such a call ends with the link's error. Only an
    // answer that came is stale.
    if (IsCallKind(GetKind()) && pTrans != nullptr && pTrans->m_dwStatus != SKEP_TS_HANDED) {
      TC_ANSWER_ERROR error;
      CheckTransaction(nullptr, pTrans, &error);  // not handed over: it only reads how it ended
      CompleteWith(error);
      return;
    }
    // An answer for an older connection number must not touch the client's present login, so the
    // job ends with a refusal, which OnCompleted treats as stale.
    RefuseForState(kStaleText);
    return;
  }
  AddRef(__FILE__, __LINE__);
  switch (GetKind()) {
  case kConnect:
  case kLogin:
  case kRelogin: OnTransactionAnswer(pPeer, pTrans); break;
  case kLogout: OnLogoutAnswer(pPeer); break;
  case kHeartBeat: OnHeartBeatAnswer(pTrans); break;
  case kRawCall:
  case kSimpleCall:
  case kFunctionCall: OnCallAnswer(pTrans); break;
  default: break;  // the notices' answers are not read
  }
  DelRef(__FILE__, __LINE__);
}

void CTcJob::OnSilenced(CSkepPeer* /*pPeer*/, SKEP_TRANSACTION* pTrans) {
  // Another close (a logout, a failed login, the owner) silenced an answer this job still
  // waits for: without it the job would never complete and never let go of itself. It ends as
  // the lost answer would have ended it. The connect step silences its own records on purpose
  // when it lets its other connections go.
  const DWORD dwTransKind = pTrans->m_dwTag;
  if (dwTransKind == 22 || dwTransKind == 23 || dwTransKind == 24) return;
  auto lock = LockClient(GetTcClient());
  // A job that has completed already has its result, and a silenced transaction must not change
  // it.
  if (GetCompletionCount() != 0) return;
  // The answer had arrived but will not be delivered. CheckTransaction without a peer would call
  // that an unpacking failure, so the missing connection is reported directly.
  if (pTrans->m_dwStatus == SKEP_TS_HANDED) {
    CompleteWithError(10000, "%s", kNoPeerText);
    return;
  }
  TC_ANSWER_ERROR error;
  CheckTransaction(nullptr, pTrans, &error);  // not handed over: it only reads how it ended
  CompleteWith(error);
}

void CTcJob::ClosePeer(CSkepPeer* pPeer) {
  if (pPeer != nullptr) pPeer->Close(2, 6, nullptr, TRUE);
}

void CTcJob::SendLogout() {
  CTcClient* pClient = GetTcClient();
  if (pClient == nullptr) {
    CompleteWithText("%s", "");
    return;
  }
  // The old status is kept because the next line overwrites it, and it decides whether the server
  // is told: that takes a client that was logged in, a peer and the model's option. In other cases
  // the logout is finished locally without a request.
  const int nWas = pClient->GetStatus();
  pClient->SetStatus(CTcClient::kLoggingOut);
  if (nWas == CTcClient::kLoggedIn && GetTcPeer() != nullptr && m_pTcModel->m_bLogoutCall != 0) {
    SendFuncCall(21, 0, 116, nullptr);
    return;
  }
  pClient->SetStatus(CTcClient::kLoggedOut);
  ClosePeer(GetPeer());
  CompleteWithText("%s", "");
}

// The answer is not examined, so a logout call that failed or timed out on the link also leaves
// the client logged out and the connection closed.
void CTcJob::OnLogoutAnswer(CSkepPeer* pPeer) {
  if (GetTcClient() != nullptr) GetTcClient()->SetStatus(CTcClient::kLoggedOut);
  ClosePeer(pPeer);
  CompleteWithText("%s", "");
}

void CTcJob::SendNotice(TcRequest eRequest) {
  if (!CheckSendState(eRequest == TcRequest::kSystemNotice ? 27 : 28)) return;
  TcRequestBuffer buf(TcRequestBuffer::kSmallSize);
  const DWORD dwBody =
      eRequest == TcRequest::kSystemNotice ? TcWriteSystemNotice(buf) : TcWriteBranchNotice(buf, RequestValues());
  SendFixed(eRequest, buf, dwBody, 0);
}

void CTcJob::SendHeartBeat() {
  // Heartbeats skip CheckSendState and go out in any client status, as long as there is a peer.
  if (GetTcPeer() == nullptr) {
    CompleteWithError(10000, "%s", kNoPeerText);
    return;
  }
  TcRequestBuffer buf(TcRequestBuffer::kSmallSize);
  TC_REQUEST_VALUES v = RequestValues();
  v.dwTableValue = GetTcPeer()->GetHostValue1();
  // The wait is two heartbeat spans and a margin: a span of 30 gives 30 * 2000 + 2000 = 62000.
  m_lHeartBeatTimeout = m_pTcModel->m_nHeartBeatSpan * 2000 + 2000;
  SendFixed(TcRequest::kHeartBeat, buf, TcWriteHeartBeat(buf, v), 0);
}

void CTcJob::OnHeartBeatAnswer(SKEP_TRANSACTION* pTrans) {
  // The client sends the next heartbeat only once this one is answered (or has failed).
  if (CTcPeer* pPeer = GetTcPeer(); pPeer != nullptr && pPeer->m_nHeartBeatsOut.load() > 0) {
    pPeer->m_nHeartBeatsOut.fetch_sub(1);
  }
  TC_ANSWER_ERROR error;
  if (!CheckTransaction(GetTcPeer(), pTrans, &error)) return CompleteWith(error);
  const TcAnswer answer(AnswerBytes(pTrans));
  if (!answer.Check(pTrans->m_wOwnerValue, &error, nullptr)) return CompleteWith(error);
  CompleteWithText("%s", "");
}

void CTcJob::SendRawCall() {
  m_bFuncType = m_bSentType = 255;
  m_wSentId = m_wFuncId;
  if (GetTcPeer() == nullptr) {
    CompleteWithError(10000, "%s", kNoPeerText);
    return;
  }
  const CTcParameterSet& params = m_result.GetParameterSet();
  std::vector<BYTE> block(TcRequestBuffer::kLargeSize);
  DWORD dwLength = 0;
  TcRequestBuffer buf(TcRequestBuffer::kLargeSize);
  // The overflow mark is tested first, because a set that overflowed while it was filled would
  // yield incomplete data.
  if (params.IsOverflow() || !params.GetRawData(block.data(), static_cast<DWORD>(block.size()), &dwLength)) {
    CompleteWithError(10008, "%s", "参数太多或者太长,导致缓冲区溢出。");
    return;
  }
  SendFixed(TcRequest::kRawCall, buf, TcWriteRawCall(buf, std::span<const BYTE>(block.data(), dwLength)), m_wFuncId);
}

void CTcJob::RefuseForState(LPCSTR lpszText) {
  // The mark is set just when this refusal is the first completion; otherwise an earlier genuine
  // error would look like a refusal. OnCompleted reads it and then leaves the client's status and
  // connection untouched.
  if (GetCompletionCount() == 0) m_bStateRefusal = 1;
  CompleteWithError(kStateCode, "%s", lpszText);
}

void CTcJob::CompleteWith(const TC_ANSWER_ERROR& error) {
  CompleteWithResult(error.dwType, error.dwCode, "%s", error.strText.c_str());
}

void CTcJob::OnCallAnswer(SKEP_TRANSACTION* pTrans) {
  // Takes back the count that SendTransaction added. Call answers do not pass through RunStep,
  // which does this for login answers.
  if (m_nPending > 0) --m_nPending;
  TC_ANSWER_ERROR error;
  CTcPeer* pPeer = GetTcPeer();
  // This unpacks the message in place, so it has to come before AnswerBytes looks at the length
  // and content.
  if (!CheckTransaction(pPeer, pTrans, &error)) return CompleteWith(error);
  const TcAnswer answer(AnswerBytes(pTrans));
  DWORD dwFlags = 0;
  if (!answer.Check(pTrans->m_wOwnerValue, &error, &dwFlags)) {
    if (dwFlags != 0 && GetTcClient() != nullptr) GetTcClient()->AddProtocolFlags(static_cast<BYTE>(dwFlags));
    return CompleteWith(error);
  }
  const DWORD dwKind = GetKind();
  if (dwKind == kRawCall) {
    DWORD dwValue = 0;
    std::span<const BYTE> data;
    if (!TcReadRawAnswer(answer, &dwValue, &data, &error)) return CompleteWith(error);
    m_result.SetRawAnswer(16, answer.GetCode(), static_cast<int>(dwValue), data.data(),
                          static_cast<DWORD>(data.size()));
    CompleteWithText("%s", "");
    return;
  }
  TC_CALL_PAGE page;
  page.eKind = dwKind == kSimpleCall ? TcCallAnswerKind::kSimpleCall : TcCallAnswerKind::kFunctionCall;
  page.bFuncType = m_bSentType;
  page.wFuncId = m_wSentId;
  page.pDict = m_pDictRef;
  page.bReport = true;
  page.merged = [this](CIXCommon& ix, DWORD dwServerValue) { TraceAnswer(ix, m_dwCallSerial, dwServerValue); };
  // No merged rows yet means that this is the first page, and the reader is told so.
  const bool bFirst = m_result.GetMergedRows() == 0;
  const int nResult = TcCallAnswerReader::ReadPage(
      answer, page, m_result, bFirst,
      [this] {
        CTcParameterSet params = m_result.GetParameterSet();
        // The reader calls this when another page should be fetched. Just function calls without
        // the single-page mark go on, and they repeat the type and number of the last request with
        // the parameters now in the result set.
        return GetKind() == kFunctionCall && m_bSinglePage == 0 && SendFuncCall(18, m_bSentType, m_wSentId, &params);
      },
      &error);
  if (nResult == 0) return CompleteWith(error);
  if (nResult == 1) return;  // the next page is on its way
  char text[CTcResultSet::kTextSize];
  m_result.GetErrmsg(text, sizeof(text));
  // A negative return number is a business error of type 6, otherwise the type is 0. The number
  // itself becomes the code as a DWORD: -5 is reported as 4294967291, and 3 completes without an
  // error but with code 3.
  CompleteWithResult(m_result.GetReturnNo() < 0 ? 6 : 0, static_cast<DWORD>(m_result.GetReturnNo()), "%s", text);
}

void CTcJob::OnTransactionAnswer(CSkepPeer* pPeer, SKEP_TRANSACTION* pTrans) {
  const DWORD dwTransKind = pTrans->m_dwTag;
  if (dwTransKind == 22) return OnConnectionResult(pPeer, pTrans);
  if (dwTransKind == 23 || dwTransKind == 24) return OnProbeAnswer(pPeer, pTrans);
  TC_ANSWER_ERROR error;
  CTcClient* pClient = GetTcClient();
  // An answer from a connection that the client does not use now must not drive its login, even if
  // the connection number still matches.
  if (pClient == nullptr || pPeer != pClient->GetTcPeer()) {
    CompleteWithError(10000, "%s", kNoPeerText);
    return;
  }
  if (!CheckTransaction(GetTcPeer(), pTrans, &error)) return CompleteWith(error);
  const TcAnswer answer(AnswerBytes(pTrans));
  DWORD dwFlags = 0;
  if (!answer.Check(pTrans->m_wOwnerValue, &error, &dwFlags)) {
    if (dwFlags != 0) pClient->AddProtocolFlags(static_cast<BYTE>(dwFlags));
    return CompleteWith(error);
  }
  // The answers of steps 1 and 2 are deciphered in place, after the checks above and before any
  // reader looks at their bodies.
  if ((dwTransKind == 1 || dwTransKind == 2) && !DecryptLoginAnswer(dwTransKind, pTrans, answer)) {
    CompleteWithError(10006, "%s", "数据解密失败。");
    return;
  }
  m_dwStep = dwTransKind;
  // The cap at 1 lets the RunStep below bring the count to 0 even if further holds were
  // outstanding at the end of a range.
  if (EndsRange(dwTransKind) && m_nPending > 1) m_nPending = 1;
  bool bRepeat = false;
  // 2 means that the answer was taken and the login may go on. After any other value there is no
  // next step to run here.
  if (RecvLoginAnswer(dwTransKind, answer, &bRepeat) != 2) return;
  // Repeating is reported by step 10 alone. Its number is lowered to 9, so NextLoginStep finds 10
  // as the step that follows and asks for the next piece.
  if (bRepeat) --m_dwStep;
  RunStep();
}

bool CTcJob::DecryptLoginAnswer(DWORD dwTransKind, SKEP_TRANSACTION* pTrans, const TcAnswer& answer) {
  // The server information is enciphered whole, the key negotiation as far as its header's
  // raw length says; both in whole cipher blocks and never past the body.
  const DWORD dwBody = answer.GetEnd() - TcAnswer::kHeaderSize;
  DWORD dwLength = dwTransKind == 1 ? dwBody : std::min<DWORD>(answer.Reader().at<uint16_t>(14), dwBody);
  // Clearing the low three bits rounds down to whole blocks of 8 bytes: of 45 bytes, 40 are
  // deciphered and the last 5 stay as they are.
  dwLength &= ~DWORD{7};
  if (dwLength == 0) return true;
  CTcPeer* pPeer = GetTcPeer();
  // The exchange key has to be selected before the call below, as the session key is not agreed on
  // until step 2 has been read.
  pPeer->UseExchangeKeyText();
  return pPeer->Security().BlowfishDecrypt(pTrans->m_pAnsMsg->m_pBuf + TcAnswer::kHeaderSize,
                                           static_cast<int>(dwLength)) != FALSE;
}

int CTcJob::RecvLoginAnswer(DWORD dwTransKind, const TcAnswer& answer, bool* pbRepeat) {
  TC_ANSWER_ERROR error;
  switch (dwTransKind) {
  case 1: {
    const DWORD dwBody = answer.GetEnd() - TcAnswer::kHeaderSize;
    const std::span<const BYTE> body = answer.Reader().sub(TcAnswer::kHeaderSize, dwBody);
    if (!GetTcPeer()->UpdateServerInfo(this, body.data(), dwBody)) return 0;
    // The entry number is taken when bytes 20 and 21 lie within the answer; a shorter answer
    // leaves the client's number unchanged.
    if (answer.Reader().fits(20, 2)) GetTcClient()->SetEntryId(answer.Reader().at<uint16_t>(20));
    return 2;
  }
  case 2: return RecvKeyExchange(answer);
  case 7: return RecvClientCheck(answer);
  case 9: return RecvDictInfo(answer);
  case 10: return RecvDictPiece(answer, pbRepeat);
  case 11:
  case 12:
  case 13: return RecvFuncCallStep(dwTransKind, answer);
  default: return 2;
  }
}

// Loads the key pair for the peer's key type and size, gives it to the peer's security object and
// writes the key block into the request. The pair must be set first, because RecvKeyExchange later
// opens the server's session key with the same object. On false the caller completes the job.
bool CTcJob::BuildKeyBlock(TC_KEY_EXCHANGE_REQUEST* pReq) {
  CSkepSecurity& security = GetTcPeer()->Security();
  std::array<BYTE, CSkepKeyStore::kPublicSize> abPublic{};
  platform::Secret<std::array<BYTE, CSkepKeyStore::kPrivateSize>> privateKey;
  if (!m_pTcModel->KeyStore().LoadPkiKeys(security.GetPKIType(), security.GetKeySizeCode(), abPublic.data(),
                                          privateKey->data()) ||
      !security.SetKeyPair(abPublic.data(), privateKey->data())) {
    return false;
  }
  WORD wLength = sizeof(pReq->abKeyBlock);
  std::vector<char> reply(1024, '\0');
  int nReply = static_cast<int>(reply.size());
  if (!security.BuildKeyExchange(pReq->abKeyBlock, &wLength, reply.data(), &nReply)) return false;
  pReq->bWithKey = true;
  // Item 3 follows the model unless the client's connection option says otherwise.
  const int nConnOption = GetTcClient()->GetLastClient()->GetConnOption();
  // A connection option of -1 means that the client has no choice of its own and the model
  // decides; 0 turns the reply off and other values turn it on.
  const bool bReply = nConnOption != -1 ? nConnOption != 0 : m_pTcModel->m_bAnswerOption != 0;
  if (bReply && nReply > 0) pReq->reply.assign(reply.begin(), reply.begin() + nReply);
  platform::secureWipe(reply.data(), reply.size());
  return true;
}

int CTcJob::RecvKeyExchange(const TcAnswer& answer) {
  TC_ANSWER_ERROR error;
  std::string store;
  CPolymer poly;
  if (!TcOpenAnswerExtension(answer, 534, 538, &store, &poly, &error)) {
    CompleteWith(error);
    return 0;
  }
  CTcPeer* pPeer = GetTcPeer();
  // m_bWithKey remembers whether the request carried a key block, since a session key can be
  // expected just in that case.
  if (m_bWithKey != 0 && pPeer->GetOptionFlagA() != 0) {
    // The server's session key, sealed for our key pair. A malformed block is 10014; a key
    // that cannot be opened fails the login here rather than every enciphered request after it.
    std::span<const BYTE> sealed;
    if (!TcReadKeyBlock(answer, &sealed, &error)) {
      CompleteWith(error);
      return 0;
    }
    // The buffer has room for the sealed block and a session key besides, because
    // ExchangeSessionKey gets no other buffer to work in.
    platform::Secret<std::vector<BYTE>> key(CSkepSecurity::kSessionKeySize + sealed.size());
    if (!sealed.empty()) std::memcpy(key.data(), sealed.data(), sealed.size());
    if (sealed.empty() || !pPeer->Security().ExchangeSessionKey(key.data(), static_cast<int>(sealed.size()))) {
      CompleteWithError(10017, "%s", "密钥交换失败。");
      return 0;
    }
  }
  CTcClient* pClient = GetTcClient();
  // A dictionary that is missing from the answer leaves the client's present one in place. The
  // request carried the digests of both.
  if (poly.HasItem(15)) pClient->SetCommonDict(0, poly.GetItemPtr(15), static_cast<DWORD>(poly.GetItemLen(15)));
  // Option 9 selects between two sets of item numbers; RecvDictInfo makes the same choice for the
  // function dictionaries.
  const BYTE cSecond = GetTcPeer()->GetServerOption(9) != 0 ? 36 : 18;
  if (poly.HasItem(cSecond)) {
    pClient->SetCommonDict(1, poly.GetItemPtr(cSecond), static_cast<DWORD>(poly.GetItemLen(cSecond)));
  }
  return 2;
}

int CTcJob::RecvClientCheck(const TcAnswer& answer) {
  TC_ANSWER_ERROR error;
  TC_CALL_PAGE page;
  page.eKind = TcCallAnswerKind::kClientCheck;
  page.bFuncType = 0;
  page.wFuncId = m_wSentId;
  page.pDict = m_pDictRef;
  CIXCommon ix(nullptr, nullptr);
  TC_CALL_ANSWER fields;
  CTcClient* pClient = GetTcClient();
  const int nRead = TcCallAnswerReader::Read(answer, page, &ix, &fields, &error);
  // The flags are moved down by one bit before they are stored: 6 becomes 3. They are passed on
  // even when the answer is then rejected.
  if (fields.dwProtocolFlags != 0) pClient->AddProtocolFlags(static_cast<BYTE>((fields.dwProtocolFlags >> 1) & 0xFF));
  if (nRead != 2) {
    CompleteWith(error);
    return 0;
  }
  int nRows = 0;
  m_result.Reset(7, 0, m_wSentId, nullptr);
  // The rows stay in m_result because ApplyLoginResult needs them after step 9 or 10, when this
  // answer is gone. Nothing in between may reset the result set.
  m_result.MergeAnswer(&ix, true, &nRows);
  TraceAnswer(ix, m_dwCheckSerial, fields.bHasServerValue ? fields.dwServerValue : 0);
  if (m_result.GetTotalRows() < 1 && nRows < 1) {
    CompleteWithError(10011, "%s", "客户校验请求返回的记录集为空。");
    return 0;
  }
  pClient->SetServerStartupTime(fields.dwServerStartup);
  pClient->OnLoginAnswer(ix, nullptr);  // the client describes its own peer
  return 2;
}

int CTcJob::RecvDictInfo(const TcAnswer& answer) {
  TC_ANSWER_ERROR error;
  std::string store;
  CPolymer poly;
  if (!TcOpenAnswerExtension(answer, 24, 28, &store, &poly, &error)) {
    CompleteWith(error);
    return 0;
  }
  CTcClient* pClient = GetTcClient();
  if (poly.HasItem(16)) pClient->SetConfigs(poly.GetItemPtr(16), static_cast<DWORD>(poly.GetItemLen(16)));
  auto text = [&poly](BYTE cKey) -> std::string {
    if (!poly.HasItem(cKey)) return {};
    const char* p = reinterpret_cast<const char*>(poly.GetItemPtr(cKey));
    const size_t n = static_cast<size_t>(poly.GetItemLen(cKey));
    // The text ends at the first zero byte or at the item's length, so an item without a
    // terminator is not read past its end.
    return std::string(p, strnlen(p, n));
  };
  if (poly.HasItem(21)) pClient->SetBranchName(text(21).substr(0, 259).c_str());
  const std::string t11 = text(11), t12 = text(12), t13 = text(13);
  // Absent items are passed as null, so the client can tell them from items that are present but
  // empty.
  pClient->SetBranchInfo(this, answer.Reader().at<uint32_t>(20), answer.Reader().at<uint32_t>(16),
                         poly.HasItem(11) ? t11.c_str() : nullptr, poly.HasItem(12) ? t12.c_str() : nullptr,
                         poly.HasItem(13) ? t13.c_str() : nullptr);
  auto record = std::make_unique<TC_LOGIN_MESSAGE_RECORD>();
  record->pJob = this;
  std::snprintf(record->szMessage, sizeof(record->szMessage), "%s", pClient->GetLoginMessage());
  record->bHasMessage = record->szMessage[0] != '\0' ? 1 : 0;
  // The record is handed over as a pointer and freed when this method returns, so a handler must
  // copy what it wants to keep.
  m_pTcModel->RaiseClientEvent(pClient, 11, reinterpret_cast<INT_PTR>(record.get()), 0);
  if (poly.HasItem(39)) {
    // With item 39 the dictionaries follow in pieces. The flag makes NextLoginStep send step 10,
    // and the login result is applied by RecvDictPiece after the last one instead of here.
    m_bDictDownload = 1;
    return 2;
  }
  static const BYTE kNewKeys[] = {35, 36, 37, 38};
  static const BYTE kOldKeys[] = {17, 18, 19, 20};
  const bool bNew = GetTcPeer()->GetServerOption(9) != 0;
  for (int t = 0; t < 4; ++t) {
    const BYTE cKey = bNew ? kNewKeys[t] : kOldKeys[t];
    // Missing and empty items are passed over, which leaves the client's dictionary for that type
    // in place.
    if (poly.GetItemLen(cKey) > 0)
      pClient->SetFuncDict(t, poly.GetItemPtr(cKey), static_cast<DWORD>(poly.GetItemLen(cKey)));
  }
  return ApplyLoginResult();
}

int CTcJob::RecvDictPiece(const TcAnswer& answer, bool* pbRepeat) {
  TC_ANSWER_ERROR error;
  TC_DICT_PIECE piece;
  if (!TcReadDictPiece(answer, &piece, &error)) {
    CompleteWith(error);
    return 0;
  }
  switch (m_download.Accept(piece, &error)) {
  case TcDictDownload::Step::kFailed: CompleteWith(error); return 2;  // the next run sees the error
  // The same dictionary has more to come, so step 10 runs again from the new position.
  case TcDictDownload::Step::kMore: *pbRepeat = true; return 2;
  case TcDictDownload::Step::kNext: break;
  case TcDictDownload::Step::kInstall:
    GetTcClient()->SetFuncDict(m_download.GetFuncType(), m_download.GetDictionary().data(),
                               static_cast<DWORD>(m_download.GetDictionary().size()));
    break;
  }
  // Moves on to the next dictionary, and step 10 is repeated for it. When none is left, all are
  // installed and the login result can be applied.
  if (!m_download.Advance()) return ApplyLoginResult();
  *pbRepeat = true;
  return 2;
}

int CTcJob::ApplyLoginResult() {
  TC_ANSWER_ERROR error;
  CIXCommon* pIX = m_result.GetIXCommon();
  TC_PEER_FACTS facts;
  if (auto* pSource = dynamic_cast<ITcPeerFacts*>(GetPeer())) pSource->GetTcPeerFacts(&facts);
  // The structure number is one above the login function: 101 for function 100 and 99 for 98. This
  // relies on m_wSentId still naming the login function, which holds because steps 9 and 10 go out
  // through SendFixed and do not change it.
  const WORD wStruct = static_cast<WORD>(m_wSentId + 1);
  if (TcLoginResult::Apply(*GetTcClient(), *pIX, wStruct, facts, this, &error) != 2) {
    CompleteWith(error);
    return 0;
  }
  return 2;
}

// Reads the answers of the three calls that follow a login by function 100. They are part of the
// login, so an answer that cannot be read fails the whole login.
int CTcJob::RecvFuncCallStep(DWORD dwTransKind, const TcAnswer& answer) {
  TC_ANSWER_ERROR error;
  TC_CALL_PAGE page;
  page.bFuncType = m_bSentType;
  page.wFuncId = m_wSentId;
  page.pDict = m_pDictRef;
  CIXCommon ix(nullptr, nullptr);
  TC_CALL_ANSWER fields;
  if (TcCallAnswerReader::Read(answer, page, &ix, &fields, &error) != 2) {
    CompleteWith(error);
    return 0;
  }
  TraceAnswer(ix, m_dwCallSerial, fields.bHasServerValue ? fields.dwServerValue : 0);
  CTcClient* pClient = GetTcClient();
  if (dwTransKind == 11) {
    if (ix.MoveToLine(1)) ix.SaveCache();
  } else {
    pClient->WriteFieldInfo(ix, dwTransKind == 12 ? "Gddms" : "Yhxxs");
  }
  return 2;
}

void CTcJob::OnCompleted() {
  CTcClient* pClient = GetTcClient();
  {
    auto lock = LockClient(pClient);
    // From here on RunStep and AddOutstanding do nothing, so late answers and hooks cannot start
    // the job again.
    m_nPending = -1;
    if (pClient != nullptr) {
      // A refusal for the client's state speaks for no connection; a malformed answer, which
      // reports the same code, does and fails the login.
      m_bStale = m_bStateRefusal != 0 || m_dwConnSnapshot != pClient->GetConnectSeq() ? 1 : 0;
      const DWORD dwKind = GetKind();
      if (dwKind == kLogin || dwKind == kRelogin) {
        if (GetErrorType() != 0) {
          // A stale login must not mark the client as failed or close its peer, because both may
          // belong to a newer connection by now.
          if (!m_bStale) {
            pClient->SetStatus(dwKind == kLogin ? CTcClient::kLoginFailed : CTcClient::kReloginFailed);
            CSkepPeer* pPeer = pClient->GetTcPeer();
            if (pPeer != nullptr) {
              // The client's hold on the peer ends with AttachPeer, so the job takes one of its
              // own to be able to close the peer afterwards.
              pPeer->AddRefCaller();
              pClient->AttachPeer(nullptr, nullptr);
              pPeer->Close(2, 6, nullptr, TRUE);
              pPeer->DelRefCaller();
            }
          }
          // The model hears of a failed re-login even when it is stale, unlike the status change
          // above.
          if (dwKind == kRelogin) {
            const int nCount = pClient->GetState8Count();
            m_pTcModel->OnReconnectFailed(pClient, this, nCount);
          }
        } else {
          // Read before SetStatus, so that the change of status cannot alter the count that the
          // model is given.
          const int nCount = pClient->GetState8Count();
          if (!m_bStale) pClient->SetStatus(CTcClient::kLoggedIn);
          if (dwKind == kRelogin) m_pTcModel->OnReconnectSucceeded(pClient, this, nCount);
        }
      } else if (dwKind == kFunctionCall) {
        TakeChangedPassword();
      } else if (dwKind == kConnect) {
        pClient->SetStatus(CTcClient::kIdle);
      }
    }
  }
  // The block above has ended, so this method's own hold on the client lock is released before the
  // base class finishes the completion.
  CSkepJob::OnCompleted();
}

void CTcJob::OnTimeout() { CompleteWithResult(kTcLocalError, kTimeoutCode, "%s", kTimeoutText); }

void CTcJob::SetStepText(LPCSTR lpszText) {
  std::snprintf(m_szStepText, sizeof(m_szStepText), "%s", lpszText != nullptr ? lpszText : "");
  // Raised after the text has been stored, so the hook can read the new step from the job.
  m_pTcModel->RaiseJobHook(this, 2, 0, 0);
}

// A job that ended with an error gives out no result set, even if earlier pages had been merged
// into it.
CTcResultSet* CTcJob::GetResultSet() { return GetErrorType() != 0 ? nullptr : &m_result; }

bool CTcJob::SetCallParameters(const CTcParameterSet* pParams) {
  if (pParams != nullptr) m_result.GetParameterSet().CopyFrom(pParams);
  return true;
}

bool CTcJob::SetUserValue(int nFlag, DWORD dwValue) {
  if (nFlag != 0) return false;
  m_dwSiteId = dwValue;
  return true;
}

bool CTcJob::MergeResult(CTcJob* pOther) {
  // Both jobs must be free of errors; otherwise this job's rows stay as they are.
  if (pOther == nullptr || GetErrorType() != 0 || pOther->GetErrorType() != 0) return false;
  int nRows = 0;
  return m_result.MergeFrom(&pOther->m_result, &nRows);
}
