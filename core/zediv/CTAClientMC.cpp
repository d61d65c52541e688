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
#include "zediv/CTALoadQuery.h"
#include "zediv/CTAOriginJob.h"
#include "zediv/CTAPeerBase.h"
#include "zediv/CZedivLog.h"
#include "zediv/JobClassTable.h"
#include "zediv/JobErrors.h"

#include <cstdio>
#include <cstring>
#include <span>

namespace qor::zediv {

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

bool CTAClientMC::SiteProbeRequestBuilder(const CLIB_IP& localIP, UINT64 u64Mac, BYTE* pBuffer, int nRoom,
                                          int* pnCommand, int* pnLength) {
  return CTALoadQuery::BuildProbe(GetIdentity(), localIP, u64Mac, pBuffer, nRoom, pnCommand, pnLength);
}

bool CTAClientMC::SiteProbeAnswerParser(const BYTE* pBody, int nLength, SITE_FIND_INFO& info) {
  return CTALoadQuery::ParseProbe(pBody, nLength, info);
}

SKEP_TRANSACTION* CTAClientMC::LoaderRequestBuilderAS(CTAPeerBase* pPeer, DWORD dwTag) {
  return CTALoadQuery::BuildLoader(GetIdentity(), GetEngine(), pPeer, dwTag);
}

bool CTAClientMC::LoaderAnswerParser(const BYTE* pBody, int nLength, CTAHostTry& attempt) {
  return CTALoadQuery::ParseLoader(pBody, nLength, attempt);
}

bool CTAClientMC::FilterCompletionJob(CTAClient* pClient, CTAOriginJob* pJob) {
  if (pClient->RemoveTransID(pJob)) return true;
  const CTAClient::JobFilter filter = pClient->GetJobFilter();
  if (filter.pProc == nullptr) return false;
  // The chain's first job is handed on and let go only after the lock: it may be the last
  // reference to the job, and the job to the client.
  std::unique_lock<std::recursive_mutex> chain = pClient->LockChain();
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
  const int nAnswer = filter.pProc(filter.pUser, pJob->ToIJob(), &pNext);
  if (nAnswer == 0 && pNext != nullptr) {
    chain.unlock();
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
  CDUZodava* pEngine = pClient->GetEngine();
  chain.unlock();
  if (pEngine != nullptr) pEngine->DeliverChainFirst(pFirst);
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
    // While the open step runs, the connection that ended is an earlier one (its own close
    // may be reported after the next attempt began): the open step learns of its own
    // connection's failure directly.
    if (m_nStep == kStepConnecting) return true;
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
