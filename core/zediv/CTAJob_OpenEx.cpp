/*
 * Runs a whole login as one chain: connect, touch, key exchange and an optional account check.
 * BuildRequest puts a filter on the client before connecting, and each finished job then passes
 * through ChainFilterProc, where RunChain finds its place in a list of class names and creates the
 * next job. The client's earlier filter is kept aside meanwhile and put back when the chain ends,
 * fails or is destroyed. The RPC variant uses the same machinery with other names.
 */
#include "zediv/CTAJob_OpenEx.h"

#include "zediv/CDUZodava.h"
#include "zediv/CTAClientMC.h"
#include "zediv/CTAJob_CheckACC.h"
#include "zediv/CTAPeerBase.h"
#include "zediv/CZedivLog.h"
#include "zediv/JobClassTable.h"
#include "zediv/JobErrors.h"
#include "zediv/OptionText.h"

#include <cstring>
#include <string>

namespace qor::zediv {

namespace {

constexpr DWORD kCodeNoClient = 10003;
constexpr DWORD kEngineError = CTAClientMC::kEngineErrorType;
constexpr LPCSTR kTextNoClient = "Client is NULL";

// Building a std::string from a null pointer is undefined, so missing texts become empty ones.
LPCSTR OrEmpty(LPCSTR lpszText) { return lpszText != nullptr ? lpszText : ""; }

// If the job does not fill the value in, the result is 0, which for "ErrType" reads as no error.
int NumberOf(IJob* pJob, LPCSTR lpszName) {
  int nValue = 0;
  pJob->Get(lpszName, &nValue);
  return nValue;
}

}  // namespace

const CRTClass CTAJob_OpenEx::classRT = {"CTAJob_OpenEx", sizeof(CTAJob_OpenEx), &RTConstruct<CTAJob_OpenEx>,
                                         &CTAJob_Open::classRT};
const CRTClass CTAJob_OpenRPCEx::classRT = {"CTAJob_OpenRPCEx", sizeof(CTAJob_OpenRPCEx),
                                            &RTConstruct<CTAJob_OpenRPCEx>, &CTAJob_OpenEx::classRT};

CTAJob_OpenEx::CTAJob_OpenEx() { ZedivLogPrintf(5, "CTAJob_OpenEx(),0x%p", static_cast<void*>(this)); }

CTAJob_OpenEx::~CTAJob_OpenEx() {
  ZedivLogPrintf(5, "~CTAJob_OpenEx(),0x%p", static_cast<void*>(this));
  // A chain that never finished gives the client its filter back; the connection, if any,
  // stays as it is.
  RestoreJobFilter();
}

int CTAJob_OpenEx::_set(LPCSTR lpszName, va_list args) {
  if (opt::Is(lpszName, "HasCheckACC")) {
    std::array<LPCSTR, 7> texts{};
    // The loop takes the seven strings in the caller's order, and SetCheckACC relies on these
    // positions.
    for (LPCSTR& lpszText : texts) lpszText = OrEmpty(va_arg(args, LPCSTR));
    SetCheckACC(texts);
    return 0;
  }
  return CTAJob_Open::_set(lpszName, args);
}

int CTAJob_OpenEx::_get(LPCSTR lpszName, va_list args) {
  if (opt::Is(lpszName, "ServerNow")) {
    if (int* pn = va_arg(args, int*)) *pn = static_cast<int>(m_dwServerNow);
    return 0;
  }
  return CTAJob_Open::_get(lpszName, args);
}

// Needs the job to be bound to its client already; without one the cast gives null and the job
// later fails with 10003. The flag that adds the check to the chain is set last, once the client
// holds the texts.
void CTAJob_OpenEx::SetCheckACC(const std::array<LPCSTR, 7>& args) {
  CTAClientMC::AccountTexts texts;
  texts.strBType = args[0];
  texts.strAType = args[1];
  LPCSTR lpszAID = args[2];
  texts.strSID = args[3];
  LPCSTR lpszPassword = args[4];
  texts.strRYYB = args[5];
  texts.strLYYB = args[6];
  auto* pClient = dynamic_cast<CTAClientMC*>(GetTaClient());
  if (pClient == nullptr) {
    // Told when the job runs, so the caller collects it from its queue as any other failure.
    m_bNotMC = true;
    return;
  }
  pClient->SetAccountTexts(std::move(texts));
  pClient->Set("LoginID", lpszAID);
  pClient->Set("LoginPass", lpszPassword);
  m_bHasCheckACC = true;
}

void CTAJob_OpenEx::BuildRequest() {
  CTAClient* pClient = GetTaClient();
  if (pClient == nullptr || m_bNotMC) {
    CompleteWithEngineError(kCodeNoClient, kTextNoClient);
    return;
  }
  // The swap works both ways: the client takes this pair, and afterwards the locals hold its
  // previous filter, which is saved for RestoreJobFilter.
  CTAClient::JobFilterProc pProc = &ChainFilterProc;
  void* pUser = this;
  pClient->SwapJobFilter(&pProc, &pUser);
  m_pSavedProc = pProc;
  m_pSavedUser = pUser;
  m_nRegisteredClass = FindJobClass(GetClassName());
  pClient->SetJobFilterClass(m_nRegisteredClass, true);
  // Set before the base class runs, because the connect can fail at once and the filter must then
  // already count as installed.
  m_bFilterInstalled = true;
  CTAJob_Open::BuildRequest();
}

// May be called repeatedly, as several paths lead here: the flag is cleared first, so only the
// first call acts.
void CTAJob_OpenEx::RestoreJobFilter() {
  if (!m_bFilterInstalled) return;
  m_bFilterInstalled = false;
  CTAClient* pClient = GetTaClient();
  if (pClient == nullptr) return;
  pClient->SetJobFilterClass(m_nRegisteredClass, false);
  // This swap leaves the chain's own filter in the saved members, which is why they are cleared
  // right after.
  pClient->SwapJobFilter(&m_pSavedProc, &m_pSavedUser);
  m_pSavedProc = nullptr;
  m_pSavedUser = nullptr;
  m_nRegisteredClass = -1;
}

int CTAJob_OpenEx::ChainFilterProc(void* pUser, IJob* pJob, IJob** ppNext) {
  auto* pOpen = static_cast<CTAJob_OpenEx*>(pUser);
  if (pOpen == nullptr || pJob == nullptr) return static_cast<int>(kCodeNoClient);
  const int nResult = pOpen->OnChainJobCompleted(pJob, ppNext);
  // A result other than 0 or kPass ends the chain, so the client's filter goes back at once.
  if (nResult != 0 && nResult != kPass) pOpen->RestoreJobFilter();
  return nResult;
}

// An unknown class name and a failed creation are reported alike, as out of memory.
int CTAJob_OpenEx::NextJob(LPCSTR lpszClass, IJob** ppNext) {
  const CRTClass* pClass = JobClassRecord(FindJobClass(lpszClass));
  CTAOriginJob* pNext = pClass != nullptr ? GetEngine()->NewJob(GetTaClient(), pClass, 0, 0, 0) : nullptr;
  if (pNext == nullptr) {
    SetJobError(kEngineError, CTAOriginJob::kNoMemory, "%s", joberr::kTextNoMemory);
    return CTAOriginJob::kNoMemory;
  }
  if (ppNext != nullptr) *ppNext = pNext->ToIJob();
  return 0;
}

// Returning 0 without writing *ppNext means there is no further job.
int CTAJob_OpenEx::Finish() {
  RestoreJobFilter();
  return 0;
}

// The position of the finished job's class in names is its step. An empty entry marks a shorter
// chain: after the third job, an empty fourth name leads to Finish. Errors are returned as the
// job's error type, which makes ChainFilterProc stop.
int CTAJob_OpenEx::RunChain(IJob* pJob, IJob** ppNext, const std::array<LPCSTR, 4>& names) {
  CTAClient* pClient = GetTaClient();
  const std::string name = opt::ClassNameOf(pJob);
  // Turning away an empty name here also keeps it from matching an empty entry in names.
  if (GetEngine() == nullptr || pClient == nullptr || name.empty()) {
    SetJobError(kEngineError, kCodeNoClient, "%s", kTextNoClient);
    return static_cast<int>(kCodeNoClient);
  }
  size_t nStep = 0;
  while (nStep < names.size() && name != names[nStep]) ++nStep;
  if (nStep == names.size()) {
    // Jobs outside the chain go to the filter that was there before. The comparison avoids calling
    // this same function again through a saved pointer to it.
    if (m_pSavedProc != nullptr && m_pSavedProc != &ChainFilterProc) return m_pSavedProc(m_pSavedUser, pJob, ppNext);
    return kPass;
  }
  if (const int nType = NumberOf(pJob, "ErrType"); nType != 0) {
    // Only a failed connect resets the session; when a later step fails, the connection is left in
    // place.
    if (nStep == 0) {
      // The connect itself failed: nothing of the session is left to keep.
      RestoreJobFilter();
      if (CTAPeerBase* pPeer = pClient->GetCurrentPeer(); pPeer != nullptr) {
        pPeer->Close(joberr::kTypeFramework, joberr::kCodeClosed, nullptr, FALSE);
        pPeer->DelRefCaller();
      }
      pClient->ResetSession();
    }
    return nType;
  }
  if (nStep + 1 < names.size() && names[nStep + 1][0] != '\0') return NextJob(names[nStep + 1], ppNext);
  return Finish();
}

int CTAJob_OpenEx::OnChainJobCompleted(IJob* pJob, IJob** ppNext) {
  if (opt::ClassNameOf(pJob) == "CTAJob_InetTouch") m_dwServerNow = static_cast<DWORD>(NumberOf(pJob, "ServerNow"));
  // The account check is created by the client instead of NextJob, so this step is handled before
  // RunChain. A failed key exchange skips this branch and has its error reported by RunChain.
  if (m_bHasCheckACC && opt::ClassNameOf(pJob) == "CTAJob_InetSSLShake" && NumberOf(pJob, "ErrType") == 0) {
    auto* pClient = dynamic_cast<CTAClientMC*>(GetTaClient());
    CTAJob_CheckACC* pCheck = pClient != nullptr ? pClient->NewAccountCheck() : nullptr;
    if (pCheck == nullptr) {
      SetJobError(kEngineError, CTAOriginJob::kNoMemory, "%s", joberr::kTextNoMemory);
      return CTAOriginJob::kNoMemory;
    }
    if (ppNext != nullptr) *ppNext = pCheck->ToIJob();
    return 0;
  }
  return RunChain(
      pJob, ppNext,
      {"CTAJob_OpenEx", "CTAJob_InetTouch", "CTAJob_InetSSLShake", m_bHasCheckACC ? "CTAJob_CheckACC" : ""});
}

CTAJob_OpenRPCEx::CTAJob_OpenRPCEx() { ZedivLogPrintf(5, "CTAJob_OpenRPCEx(),0x%p", static_cast<void*>(this)); }

CTAJob_OpenRPCEx::~CTAJob_OpenRPCEx() { ZedivLogPrintf(5, "~CTAJob_OpenRPCEx(),0x%p", static_cast<void*>(this)); }

// Always four steps: it does not look at m_bHasCheckACC, and it does not record "ServerNow" as the
// base class does.
int CTAJob_OpenRPCEx::OnChainJobCompleted(IJob* pJob, IJob** ppNext) {
  return RunChain(pJob, ppNext, {"CTAJob_OpenRPCEx", "CTAJob_RPCTouch", "CTAJob_RPCSessionKey", "CTAJob_RPCLogin"});
}

}  // namespace qor::zediv
