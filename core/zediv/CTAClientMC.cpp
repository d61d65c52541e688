#include "zediv/CTAClientMC.h"

#include "net/CSiteFinder.h"
#include "foundation/Bytes.h"
#include "foundation/Secret.h"
#include "net/CSkepCliModel.h"
#include "zediv/CDUZodava.h"
#include "zediv/CTAConnectEvaluator.h"
#include "zediv/CTAFamily.h"
#include "zediv/CTAIdentity.h"
#include "zediv/CTAJob_CheckACC.h"
#include "zediv/CTAJob_Close.h"
#include "zediv/CTAJob_HeartBeat.h"
#include "zediv/CTAJob_InetSSLShake.h"
#include "zediv/CTAJob_InetTouch.h"
#include "zediv/CTAJob_Open.h"
#include "zediv/CTAOriginJob.h"
#include "zediv/CTAPeerBase.h"
#include "zediv/CZedivLog.h"
#include "zediv/JobClassTable.h"
#include "zediv/JobErrors.h"

#include <cstdio>
#include <cstring>
#include <span>

namespace qor::zediv {

namespace {

// 查找最快完成, 服务器连接正常。
constexpr char kTextProbed[] = "\xb2\xe9\xd5\xd2\xd7\xee\xbf\xec\xcd\xea\xb3\xc9";
constexpr int kLoadsEnd = 9;  // byte 0 unread, then maximum and current
constexpr int kLoaderExtraDelay = 100;

void PutLe(BYTE* p, UINT64 nValue, int nBytes) {
  for (int i = 0; i < nBytes; ++i) p[i] = static_cast<BYTE>(nValue >> (8 * i));
}

}  // namespace

const CRTClass CTAClientMC::classRT = {"CTAClientMC", sizeof(CTAClientMC), &RTConstruct<CTAClientMC>,
                                       &CTAClient::classRT};

CTAClientMC::CTAClientMC() {
  m_pIdentityClass = RTCLASS(CTAIdentityMC);
  m_nFamily = CTAFamily::kInet;
  m_nFamilyVersion = 4;
  m_bHeaderTag = 11;
  ZedivLogPrintf(5, "CTAClientMC(),0x%p", static_cast<void*>(this));
}

CTAClientMC::~CTAClientMC() { ZedivLogPrintf(5, "~CTAClientMC(),0x%p", static_cast<void*>(this)); }

void CTAClientMC::WriteIdentification(const CLIB_IP& localIP, UINT64 u64Mac, BYTE* pBuffer) const {
  std::memset(pBuffer, 0, kIdentificationSize);
  const CTAIdentity* pIdentity = GetIdentity();
  if (pIdentity != nullptr) PutLe(pBuffer, pIdentity->GetEntryPointID(), 2);
  std::memcpy(pBuffer + 2, &localIP, 16);
  PutLe(pBuffer + 18, u64Mac, 6);
  if (pIdentity != nullptr) {
    PutLe(pBuffer + 24, pIdentity->GetClientType(), 2);
    PutLe(pBuffer + 26, pIdentity->GetClientVer(), 4);
  }
}

bool CTAClientMC::SiteProbeRequestBuilder(const CLIB_IP& localIP, UINT64 u64Mac, BYTE* pBuffer, int nRoom,
                                          int* pnCommand, int* pnLength) {
  if (pBuffer == nullptr || nRoom < kIdentificationSize) return false;
  WriteIdentification(localIP, u64Mac, pBuffer);
  if (pnCommand != nullptr) *pnCommand = kLoadCommand;
  if (pnLength != nullptr) *pnLength = kIdentificationSize;
  return true;
}

bool CTAClientMC::SiteProbeAnswerParser(const BYTE* pBody, int nLength, SITE_FIND_INFO& info) {
  std::snprintf(info.szStatus, sizeof(info.szStatus), "%s", kTextProbed);
  info.nError = 0;
  if (pBody == nullptr || nLength < kProbeAnswerMin) return false;
  const platform::ByteReader body(std::span<const uint8_t>(pBody, static_cast<size_t>(nLength)));
  info.bFExcp = 0;
  info.bBExcp = 0;
  info.nBeDelay = 0;
  info.nMax = static_cast<int>(body.at<uint32_t>(1));
  info.nCur = static_cast<int>(body.at<uint32_t>(5));
  return true;
}

SKEP_TRANSACTION* CTAClientMC::LoaderRequestBuilderAS(CTAPeerBase* pPeer, DWORD dwTag) {
  if (pPeer == nullptr) return nullptr;
  SKEP_TRANSACTION* pTrans = pPeer->NewRequest(kLoadCommand, 0, kIdentificationSize, dwTag);
  if (pTrans == nullptr) return nullptr;
  BYTE* pBody = nullptr;
  if (!pPeer->GetRequestParts(pTrans, nullptr, &pBody, nullptr) || pBody == nullptr) {
    pPeer->GetModel()->ReleaseTransaction(pTrans);
    return nullptr;
  }
  CLIB_IP local{};
  WORD wPort = 0;
  pPeer->GetLocalAddr(&local, &wPort);
  // The hardware address is not known per connection here: the field stays zero.
  WriteIdentification(local, 0, pBody);
  return pTrans;
}

bool CTAClientMC::LoaderAnswerParser(const BYTE* pBody, int nLength, CTAHostTry& attempt) {
  if (pBody == nullptr || nLength < kLoadsEnd) return false;
  const platform::ByteReader body(std::span<const uint8_t>(pBody, static_cast<size_t>(nLength)));
  attempt.bSuccess = true;
  attempt.strText = joberr::kTextServerOk;
  attempt.nLoadMax = body.at<uint32_t>(1);
  attempt.nLoadNow = body.at<uint32_t>(5);
  attempt.nExtraDelay = kLoaderExtraDelay;
  attempt.bExcluded = false;
  return true;
}

bool CTAClientMC::FilterCompletionJob(CTAClient* pClient, CTAOriginJob* pJob) {
  if (pClient->RemoveTransID(pJob)) return true;
  const JobFilterProc pProc = pClient->GetJobFilterProc();
  if (pProc == nullptr) return false;
  CTAOriginJob* pFirst = pClient->GetChainFirst();
  if (pFirst == nullptr) {
    if (!pClient->HasJobFilterClass(FindJobClass(pJob->GetClassName()))) return false;
    pJob->AddRef(__FILE__, __LINE__);
    pClient->SetChainFirst(pJob);
    pFirst = pJob;
    ZedivLogPrintf(5, "CTAClientMC::FilterCompletionJob(), m_pJobBeginFilter AddRefJobInstance() %s",
                   pJob->GetClassName());
  }
  IJob* pNext = nullptr;
  const int nAnswer = pProc(pClient->GetJobFilterUser(), pJob->ToIJob(), &pNext);
  if (nAnswer == 0 && pNext != nullptr) {
    pNext->Execute();
    pNext->Release();
    return true;
  }
  if (nAnswer == kFilterPass) return false;
  if (pFirst != pJob && pJob->GetErrorType() != 0) {
    pFirst->SetJobError(pJob->GetErrorType(), pJob->GetErrorCode(), "%s", pJob->GetErrorText());
  } else if (nAnswer != 0 && pFirst->GetErrorType() == 0) {
    // The chain ended on a failure of its own (no next job could be made) after a job that
    // succeeded: its first job must not pass as a success.
    pFirst->SetJobError(kEngineErrorType, static_cast<DWORD>(nAnswer), "Job chain failed");
  }
  pClient->SetChainFirst(nullptr);
  if (CDUZodava* pEngine = pClient->GetEngine(); pEngine != nullptr) pEngine->DeliverChainFirst(pFirst);
  pFirst->DelRef(__FILE__, __LINE__);
  return true;
}

SKEP_TRANSACTION* CTAClientMC::HeartBeatRequestBuilder(CTAPeerBase* pPeer, DWORD dwKind) {
  return NewOneZeroByteRequest(pPeer, kHeartBeatCommand, dwKind);
}

SKEP_TRANSACTION* CTAClientMC::CloseRequestBuilder(CTAPeerBase* pPeer, DWORD dwKind) {
  return NewOneZeroByteRequest(pPeer, kCloseCommand, dwKind);
}

BOOL CTAClientMC::Connect() {
  std::lock_guard<std::recursive_mutex> lock(m_stepLock);
  m_nStep = kStepConnecting;
  m_bClosing = false;
  m_bSequence = true;
  m_bLinkLost = false;
  return StepConnect() ? TRUE : FALSE;
}

BOOL CTAClientMC::Disconnect() {
  CDUZodava* pEngine = GetEngine();
  if (pEngine == nullptr) return FALSE;
  m_bClosing = true;
  CTAOriginJob* pJob = pEngine->NewJob(this, RTCLASS(CTAJob_Close), 0, 0, 0);
  if (pJob == nullptr) return FALSE;
  pJob->Execute();
  pJob->Release();
  return TRUE;
}

BOOL CTAClientMC::IsReady() {
  std::lock_guard<std::recursive_mutex> lock(m_stepLock);
  if (m_bClosing) return FALSE;
  if (m_nStep == kStepReady) return TRUE;
  ZedivLogPrintf(5, "CTAClientMC::IsReady() Not");
  if (m_nStep == kStepIdle) {
    m_nStep = kStepConnecting;
    m_bLinkLost = false;
    StepConnect();
  }
  return FALSE;
}

int CTAClientMC::GetConnectStep() {
  std::lock_guard<std::recursive_mutex> lock(m_stepLock);
  return m_nStep;
}

void CTAClientMC::SetAccountTexts(AccountTexts texts) {
  std::lock_guard<std::mutex> lock(m_textLock);
  m_accountTexts = std::move(texts);
}

CTAClientMC::AccountTexts CTAClientMC::GetAccountTexts() {
  std::lock_guard<std::mutex> lock(m_textLock);
  return m_accountTexts;
}

bool CTAClientMC::StartStepJob(const CRTClass* pClass, LPCSTR lpszLog, bool bUseBalance) {
  CTAOriginJob* pJob = GetEngine()->NewJob(this, pClass, 0, 0, 0);
  if (pJob == nullptr) return false;
  if (bUseBalance) pJob->Set("UseBalance", 1);
  pJob->Execute();
  ZedivLogPrintf(5, "%s", lpszLog);
  pJob->Release();
  return true;
}

CTAJob_CheckACC* CTAClientMC::NewAccountCheck() {
  CTAIdentity* pIdentity = GetIdentity();
  if (pIdentity == nullptr || GetEngine() == nullptr) return nullptr;
  CTAOriginJob* pNew = GetEngine()->NewJob(this, RTCLASS(CTAJob_CheckACC), 0, 0, 0);
  auto* pJob = dynamic_cast<CTAJob_CheckACC*>(pNew);
  if (pJob == nullptr) {
    if (pNew != nullptr) pNew->Release();
    return nullptr;
  }
  char password[128] = {};
  int nLength = static_cast<int>(sizeof(password) - 1);
  pIdentity->GetLoginPass(password, &nLength);
  const AccountTexts texts = GetAccountTexts();
  pJob->SetAccountInfo(texts.strBType.c_str(), texts.strAType.c_str(), pIdentity->GetLoginID(), texts.strSID.c_str(),
                       password, texts.strRYYB.c_str(), texts.strLYYB.c_str());
  platform::secureWipe(password, sizeof(password));
  return pJob;
}

bool CTAClientMC::StartAccountCheck() {
  CTAIdentity* pIdentity = GetIdentity();
  if (pIdentity == nullptr) return false;
  if (pIdentity->GetLoginID()[0] != '\0') {
    m_nStep = kStepReady;
    return true;
  }
  CTAJob_CheckACC* pJob = NewAccountCheck();
  if (pJob == nullptr) return false;
  pJob->Execute();
  ZedivLogPrintf(5, "Execute INet::StepConnect CTAJob_CheckACC");
  pJob->Release();
  return true;
}

bool CTAClientMC::StepConnect() {
  if (GetEngine() == nullptr) return false;
  switch (m_nStep) {
  case kStepConnecting: return StartStepJob(RTCLASS(CTAJob_Open), "Execute INet::StepConnect CTAJob_Open", true);
  case kStepTouching:
    return StartStepJob(RTCLASS(CTAJob_InetTouch), "Execute INet::StepConnect CTAJob_InetTouch", false);
  case kStepHandshake:
    return StartStepJob(RTCLASS(CTAJob_InetSSLShake), "Execute INet::StepConnect CTAJob_InetSSLShake", false);
  case kStepAccountCheck: return StartAccountCheck();
  case kStepClosing: return StartStepJob(RTCLASS(CTAJob_Close), "Execute RCP::StepConnect CTAJob_Close", false);
  default: return true;
  }
}

bool CTAClientMC::RemoveTransID(CTAOriginJob* pJob) {
  if (!m_bSequence || pJob == nullptr) return false;
  const CRTClass* pClass = pJob->GetRTClass();
  std::lock_guard<std::recursive_mutex> lock(m_stepLock);
  if (pClass == RTCLASS(CTAJob_Closed)) {
    // The connection ended: a caller who closed it gets the job, otherwise a ready client waits
    // idle for the next readiness question. While a step runs, its own job fails with the
    // connection and moves the steps on; it must still find its step to be taken.
    if (GetEngine() == nullptr || m_bClosing) return false;
    if (m_nStep == kStepReady) {
      m_nStep = kStepIdle;
    } else if (m_nStep != kStepIdle) {
      m_bLinkLost = true;
    }
    return true;
  }
  if (pClass == RTCLASS(CTAJob_Close)) {
    if (m_nStep != kStepClosing) return false;
    // The close has ended the connection: the next readiness question must find the client
    // idle, not still connected until the peer's end is reported.
    ResetSession();
    m_nStep = kStepIdle;
    return true;
  }
  int nOwnStep = -1;
  if (pClass == RTCLASS(CTAJob_Open)) nOwnStep = kStepConnecting;
  if (pClass == RTCLASS(CTAJob_InetTouch)) nOwnStep = kStepTouching;
  if (pClass == RTCLASS(CTAJob_InetSSLShake)) nOwnStep = kStepHandshake;
  if (pClass == RTCLASS(CTAJob_CheckACC)) nOwnStep = kStepAccountCheck;
  if (nOwnStep < 0 || m_nStep != nOwnStep) return false;
  // A step whose link ended under it fails, even when its own answer came first.
  const bool bLinkLost = m_bLinkLost.exchange(false);
  m_nStep = pJob->GetErrorType() != 0 || bLinkLost ? kStepClosing : nOwnStep + 1;
  StepConnect();
  return true;
}

}  // namespace qor::zediv
