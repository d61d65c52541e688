/*
 * Drives one connection through its steps by jobs and answers load queries from its cluster's
 * hosts. Connect sets the first step and StepConnect starts that step's job; when the job
 * completes, RemoveTransID passes it to TakeStepJob, which moves the step on and calls StepConnect
 * again. A failed job leads through the close job to idle, and IsReady starts over from there. The
 * step is read and changed under m_stepLock, while the ServerID and Domain options are written
 * under a lock of their own.
 */
#include "zediv/CTAClientRPC.h"

#include "zediv/CTALoadQuery.h"
#include "zediv/CDUZodava.h"
#include "zediv/CTAFamily.h"
#include "zediv/CTAJob_RPCInvoke.h"
#include "zediv/CTAOriginJob.h"
#include "zediv/CTAJob_HeartBeat.h"
#include "zediv/CTAPeerBase.h"
#include "zediv/CZedivLog.h"
#include "zediv/JobClassTable.h"
#include "zediv/OptionText.h"

#include <cstring>

namespace qor::zediv {

namespace {

// The job class of each connect step; none for ready and idle.
LPCSTR StepClassName(int nStep) {
  switch (nStep) {
  case CTAClientRPC::kStepOpen: return "CTAJob_Open";
  case CTAClientRPC::kStepTouch: return "CTAJob_RPCTouch";
  case CTAClientRPC::kStepSessionKey: return "CTAJob_RPCSessionKey";
  case CTAClientRPC::kStepLogin: return "CTAJob_RPCLogin";
  case CTAClientRPC::kStepClosing: return "CTAJob_Close";
  default: return nullptr;
  }
}

}  // namespace

const CRTClass CTAIdentityRPC::classRT = {"CTAIdentityRPC", sizeof(CTAIdentityRPC), &RTConstruct<CTAIdentityRPC>,
                                          &CTAIdentity::classRT};

CTAIdentityRPC::CTAIdentityRPC() { ZedivLogPrintf(5, "CTAIdentityRPC(),0x%p", static_cast<void*>(this)); }

CTAIdentityRPC::~CTAIdentityRPC() { ZedivLogPrintf(5, "~CTAIdentityRPC(),0x%p", static_cast<void*>(this)); }

const CRTClass CTAClientRPC::classRT = {"CTAClientRPC", sizeof(CTAClientRPC), &RTConstruct<CTAClientRPC>,
                                        &CTAClient::classRT};

CTAClientRPC::CTAClientRPC() {
  m_pIdentityClass = RTCLASS(CTAIdentityRPC);
  m_nFamily = CTAFamily::kInet;
  m_nFamilyVersion = 4;
  m_bHeaderTag = 11;
  m_stepClass = [](LPCSTR lpszName) { return JobClassRecord(FindJobClass(lpszName)); };
  ZedivLogPrintf(5, "CTAClientRPC(),0x%p", static_cast<void*>(this));
}

CTAClientRPC::~CTAClientRPC() { ZedivLogPrintf(5, "~CTAClientRPC(),0x%p", static_cast<void*>(this)); }

int CTAClientRPC::_set(LPCSTR lpszName, va_list args) {
  if (opt::Is(lpszName, "ServerID")) {
    std::lock_guard<std::mutex> lock(m_optionLock);
    // The value travels through the variable arguments as an int, so va_arg must name int and the
    // caller must pass one.
    m_dwServerID = static_cast<DWORD>(va_arg(args, int));
    return 0;
  }
  if (opt::Is(lpszName, "Domain")) {
    LPCSTR lpszText = va_arg(args, LPCSTR);
    std::lock_guard<std::mutex> lock(m_optionLock);
    m_strDomain = lpszText != nullptr ? lpszText : "";
    return 0;
  }
  return CTAClient::_set(lpszName, args);
}

int CTAClientRPC::_get(LPCSTR lpszName, va_list args) {
  ZedivLogPrintf(5, "CTAClientRPC::_get, %s", lpszName != nullptr ? lpszName : "");
  if (opt::Is(lpszName, "ServerID")) {
    int* pn = va_arg(args, int*);
    if (pn != nullptr) *pn = static_cast<int>(m_dwServerID);
    return 0;
  }
  return CTAClient::_get(lpszName, args);
}

std::string CTAClientRPC::GetDomain() {
  std::lock_guard<std::mutex> lock(m_optionLock);
  // Returns a copy made under the lock, so the caller's text stays valid when _set replaces the
  // domain.
  return m_strDomain;
}

void CTAClientRPC::SetCluster(CTACluster* pCluster) { m_pCluster.store(pCluster); }

CTACluster* CTAClientRPC::GetCluster() {
  // Loaded once, so the pointer tested is the pointer returned even if SetCluster runs in between.
  CTACluster* pCluster = m_pCluster.load();
  return pCluster != nullptr ? pCluster : CTAClient::GetCluster();
}

bool CTAClientRPC::SiteProbeRequestBuilder(const CLIB_IP& localIP, UINT64 u64Mac, BYTE* pBuffer, int nRoom,
                                           int* pnCommand, int* pnLength) {
  return CTALoadQuery::BuildProbe(GetIdentity(), localIP, u64Mac, pBuffer, nRoom, pnCommand, pnLength);
}

bool CTAClientRPC::SiteProbeAnswerParser(const BYTE* pBody, int nLength, SITE_FIND_INFO& info) {
  return CTALoadQuery::ParseProbe(pBody, nLength, info);
}

SKEP_TRANSACTION* CTAClientRPC::LoaderRequestBuilderAS(CTAPeerBase* pPeer, DWORD dwTag) {
  return CTALoadQuery::BuildLoader(GetIdentity(), GetEngine(), pPeer, dwTag);
}

bool CTAClientRPC::LoaderAnswerParser(const BYTE* pBody, int nLength, CTAHostTry& attempt) {
  return CTALoadQuery::ParseLoader(pBody, nLength, attempt);
}

void CTAClientRPC::SetGroupValues(BYTE bPartition, BYTE bMSFlag, BYTE bFromExtern) {
  m_bPartition = bPartition;
  m_bMSFlag = bMSFlag;
  m_bFromExtern = bFromExtern;
}

int CTAClientRPC::GetStep() {
  std::lock_guard<std::recursive_mutex> lock(m_stepLock);
  return m_nStep;
}

BOOL CTAClientRPC::Connect() {
  std::lock_guard<std::recursive_mutex> lock(m_stepLock);
  m_nStep = kStepOpen;
  m_bClosing = false;
  // Until the first Connect this is false and RemoveTransID takes no step jobs.
  m_bSequence = true;
  return StepConnect() ? TRUE : FALSE;
}

BOOL CTAClientRPC::Disconnect() {
  if (GetEngine() == nullptr) return FALSE;
  std::lock_guard<std::recursive_mutex> lock(m_stepLock);
  m_bClosing = true;
  return TRUE;
}

BOOL CTAClientRPC::IsReady() {
  std::lock_guard<std::recursive_mutex> lock(m_stepLock);
  if (m_bClosing) return FALSE;
  if (m_nStep == kStepReady) return TRUE;
  ZedivLogPrintf(5, "CTAClientRPC::IsReady() Not");
  // Only an idle client starts over; in the other steps the question changes nothing, so frequent
  // asking does not start a second job. The answer stays FALSE even when the restart succeeds,
  // because the steps have yet to complete, and the caller must ask again.
  if (m_nStep == kStepIdle) {
    m_nStep = kStepOpen;
    StepConnect();
  }
  return FALSE;
}

bool CTAClientRPC::StepConnect() {
  CDUZodava* pEngine = GetEngine();
  if (pEngine == nullptr) return false;
  LPCSTR lpszClass = StepClassName(m_nStep);
  if (lpszClass == nullptr) return true;
  const CRTClass* pClass = m_stepClass ? m_stepClass(lpszClass) : nullptr;
  CTAOriginJob* pJob = pClass != nullptr ? pEngine->NewJob(this, pClass, 0, 0, 0) : nullptr;
  if (pJob == nullptr) return false;
  if (m_nStep == kStepOpen) pJob->Set("UseBalance", 1);
  pJob->Execute();
  ZedivLogPrintf(5, "Execute RCP::StepConnect %s", lpszClass);
  // Gives up the reference that came with NewJob; pJob must not be used after this.
  pJob->DelRef(__FILE__, __LINE__);
  return true;
}

bool CTAClientRPC::TakeStepJob(CTAOriginJob* pJob) {
  LPCSTR lpszClass = pJob->GetClassName();
  std::lock_guard<std::recursive_mutex> lock(m_stepLock);
  if (opt::Is(lpszClass, "CTAJob_Closed")) {
    if (GetEngine() == nullptr || m_bClosing) return false;
    m_nStep = kStepIdle;
    return true;
  }
  if (opt::Is(lpszClass, "CTAJob_Close")) {
    // Only a close that ends while the step is closing belongs to the sequence; in another step
    // the job is left to the caller.
    if (m_nStep != kStepClosing) return false;
    m_nStep = kStepIdle;
    return true;
  }
  // The range test comes first because StepClassName has no name for ready or idle. The name test
  // keeps a job of another step from advancing the current one.
  if (m_nStep > kStepLogin || !opt::Is(lpszClass, StepClassName(m_nStep))) return false;
  // A session key job without an error moves step 2 to 3 and starts the login; with an error the
  // step becomes 5 and the close job starts, whose completion then sets 6. After a good login,
  // step 4 has no job, so StepConnect starts nothing.
  m_nStep = pJob->GetErrorType() != 0 ? kStepClosing : m_nStep + 1;
  StepConnect();
  return true;
}

bool CTAClientRPC::RemoveTransID(CTAOriginJob* pJob) {
  if (pJob == nullptr) return false;
  if (m_bSequence.load() && TakeStepJob(pJob)) return true;
  // An invoke job has EndCall run on it but is not taken: the answer stays false, so
  // FilterCompletionJob goes on to the client's job filter.
  if (auto* pInvoke = dynamic_cast<CTAJob_RPCInvoke*>(pJob); pInvoke != nullptr) pInvoke->EndCall("RemoveTransID");
  return false;
}

SKEP_TRANSACTION* CTAClientRPC::HeartBeatRequestBuilder(CTAPeerBase* pPeer, DWORD dwKind) {
  return NewOneZeroByteRequest(pPeer, kHeartBeatCommand, dwKind);
}

SKEP_TRANSACTION* CTAClientRPC::CloseRequestBuilder(CTAPeerBase* pPeer, DWORD dwKind) {
  return NewOneZeroByteRequest(pPeer, kCloseCommand, dwKind);
}

}  // namespace qor::zediv
