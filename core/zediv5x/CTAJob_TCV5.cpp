/*
 * Runs TC logins and calls as engine jobs on a 5X client. Options set through _set collect the
 * function and its parameters; BuildRequest then checks that the engine and client can carry TC
 * calls and hands over to the member's SendRequest. That ends in StartCall, which creates a
 * CTcV5Call and runs its first step. When the call ends, OnCallEnded completes the job with the
 * call's error or result, and MOBIX members convert the Body to parameters beforehand and the
 * result to a Body afterwards. The job holds its current call in m_pCall under m_callLock, so
 * results can be read while calls are swapped.
 */
#include "zediv5x/CTAJob_TCV5.h"

#include "foundation/Secret.h"
#include "ix/CIXCommon.h"
#include "tcapi/CTcClient.h"
#include "tcapi/CTcDict.h"
#include "tcapi/CTcResultSet.h"
#include "zediv/CTAPeerBase.h"
#include "zediv/CZedivLog.h"
#include "zediv/EngineExtensions.h"
#include "zediv/OptionText.h"
#include "zediv5x/CTAClient5X.h"
#include "zediv5x/CTcPeerEx.h"
#include "zediv5x/CTcV5Call.h"
#include "zediv5x/TcEngineModel.h"
#include "zediv5x/TcMobixCodec.h"

#include <cstring>
#include <span>
#include <string>

namespace qor::zediv {

namespace {

// TCAPI 没有启用
constexpr char kTextTcapiOff[] = "TCAPI \xc3\xbb\xd3\xd0\xc6\xf4\xd3\xc3";
// 参数为空。
constexpr char kTextNoParams[] = "\xb2\xce\xca\xfd\xce\xaa\xbf\xd5\xa1\xa3";
// MobIX解析失败。
constexpr char kTextMobixBad[] = "MobIX\xbd\xe2\xce\xf6\xca\xa7\xb0\xdc\xa1\xa3";
// 数据转换失败
constexpr char kTextNoRoom[] = "\xca\xfd\xbe\xdd\xd7\xaa\xbb\xbb\xca\xa7\xb0\xdc";
// 数据错误
constexpr char kTextNoData[] = "\xca\xfd\xbe\xdd\xb4\xed\xce\xf3";
// 操作不允许。
constexpr char kTextNotAllowed[] = "\xb2\xd9\xd7\xf7\xb2\xbb\xd4\xca\xd0\xed\xa1\xa3";

// These are only starting values for m_wFuncId; the FuncID option replaces them.
constexpr WORD kLoginFuncId = 3006;
constexpr WORD kRawFuncId = 3012;
constexpr WORD kSimpleFuncId = 3013;
constexpr WORD kCallFuncId = 4000;
// Size in bytes of each stack buffer the login copies its strings into, terminator included.
constexpr int kLoginSecretSize = 64;

}  // namespace

// The construct entry is null, so this base cannot be created from its class record; the concrete
// members pass RTConstruct instead.
const CRTClass CTAJob_TCV5::classRT = {"CTAJob_TCV5", sizeof(CTAJob_TCV5), nullptr, &CTAOriginJob::classRT};

// The call kind is not stored. Each member passes it again to StartCall.
CTAJob_TCV5::CTAJob_TCV5(WORD wDefaultFuncId, DWORD /*dwCallKind*/, bool bMobix)
    : m_bMobix(bMobix), m_wFuncId(wDefaultFuncId) {
  ZedivLogPrintf(5, "CTAJob_TCV5(),0x%p", static_cast<void*>(this));
}

CTAJob_TCV5::~CTAJob_TCV5() {
  ZedivLogPrintf(5, "~CTAJob_TCV5(),0x%p", static_cast<void*>(this));
  // Drops the reference StartCall stored with the call, which is null if the job never got as far
  // as sending.
  if (m_pCall != nullptr) m_pCall->DelRef(__FILE__, __LINE__);
}

// Gives null when the job's client is of another kind. BuildRequest rejects that case first, which
// is why SendRequest, StartCall and TakeMobixRequest use the result unchecked.
CTAClient5X* CTAJob_TCV5::Client5X() const { return dynamic_cast<CTAClient5X*>(GetTaClient()); }

CTcResultSet* CTAJob_TCV5::GetResultSet() {
  // StartCall may be replacing m_pCall on another thread. The call stays held after it has ended,
  // until a new StartCall or the destructor drops it.
  std::lock_guard<std::mutex> guard(m_callLock);
  return m_pCall != nullptr ? m_pCall->GetResultSet() : nullptr;
}

// ---- Options --------------------------------------------------------------------------------

int CTAJob_TCV5::_set(LPCSTR lpszName, va_list args) {
  if (lpszName == nullptr) return -1;
  // Each branch must read exactly the arguments its option is passed with, in that order and with
  // their promoted types; a wrong type or count would misread everything after it.
  if (opt::Is(lpszName, "FuncID")) {
    m_wFuncId = static_cast<WORD>(va_arg(args, int));
  } else if (opt::Is(lpszName, "FuncType")) {
    m_bFuncType = static_cast<BYTE>(va_arg(args, int));
  } else if (opt::Is(lpszName, "ParamByte")) {
    // Variadic arguments narrower than int arrive as int, so ids and bytes are read as int and
    // then cut down.
    const auto wId = static_cast<WORD>(va_arg(args, int));
    m_params.SetByte(wId, static_cast<BYTE>(va_arg(args, int)));
  } else if (opt::Is(lpszName, "ParamDword")) {
    const auto wId = static_cast<WORD>(va_arg(args, int));
    m_params.SetDword(wId, va_arg(args, DWORD));
  } else if (opt::Is(lpszName, "ParamInt") || opt::Is(lpszName, "ParamLong")) {
    const auto wId = static_cast<WORD>(va_arg(args, int));
    m_params.SetLong(wId, va_arg(args, LONG));
  } else if (opt::Is(lpszName, "ParamFloat")) {
    const auto wId = static_cast<WORD>(va_arg(args, int));
    // A float arrives as a double. It goes into a local first because two va_arg reads inside one
    // argument list would have no fixed order, and the int that follows it must be read second.
    const double dValue = va_arg(args, double);
    m_params.SetFloat(wId, va_arg(args, int), static_cast<float>(dValue));
  } else if (opt::Is(lpszName, "ParamString")) {
    const auto wId = static_cast<WORD>(va_arg(args, int));
    LPCSTR lpszText = va_arg(args, LPCSTR);
    const int nSecure = va_arg(args, int);
    // A null text still sets the parameter, as an empty string, while ParamBytes below leaves the
    // parameter untouched on null data.
    m_params.SetString(wId, lpszText != nullptr ? lpszText : "", nSecure != 0);
  } else if (opt::Is(lpszName, "ParamBytes")) {
    const auto wId = static_cast<WORD>(va_arg(args, int));
    const void* pData = va_arg(args, const void*);
    const auto wLength = static_cast<WORD>(va_arg(args, int));
    const int nSecure = va_arg(args, int);
    if (pData != nullptr) m_params.SetBytes(wId, pData, wLength, nSecure != 0, 1);
  } else if (opt::Is(lpszName, "ParamSet")) {
    m_params.CopyFrom(va_arg(args, const CTcParameterSet*));
  } else if (opt::Is(lpszName, "JobLong")) {
    const int nFlag = va_arg(args, int);
    const auto dwValue = va_arg(args, DWORD);
    // Only index 0 has a slot here, and StartCall copies it to the call's user value 0. Other
    // indexes are accepted and ignored, and the result is still 0.
    if (nFlag == 0) m_dwUserValue = dwValue;
  } else {
    // No argument has been read on this path, so the base class can still read args from the
    // beginning.
    return CTAOriginJob::_set(lpszName, args);
  }
  return 0;
}

int CTAJob_TCV5::_get(LPCSTR lpszName, va_list args) {
  if (lpszName == nullptr) return -1;
  // The caller receives a pointer to the job's own set, not a copy, so it is valid only as long as
  // the job.
  if (opt::Is(lpszName, "ParamSet")) {
    *va_arg(args, const CTcParameterSet**) = &m_params;
  } else if (opt::Is(lpszName, "ResultSet")) {
    // Before StartCall has stored a call there is no result set; the caller then gets null here
    // and 0 for ResultSetRowNum.
    CTcResultSet* pResult = GetResultSet();
    *va_arg(args, CIXCommon**) = pResult != nullptr ? pResult->GetIXCommon() : nullptr;
  } else if (opt::Is(lpszName, "ResultSetRowNum")) {
    CTcResultSet* pResult = GetResultSet();
    *va_arg(args, int*) = pResult != nullptr ? pResult->GetRowNum() : 0;
  } else {
    return CTAOriginJob::_get(lpszName, args);
  }
  return 0;
}

// ---- Binding, events and sending -------------------------------------------------------------

void CTAJob_TCV5::DelayConstruct(CDUZodava* pEngine, CTAClient* pClient, int nJobType, DWORD dwFlags, UINT64 u64User) {
  // The base class has to take in the client first, because FollowClientPeer looks it up again
  // through GetTaClient.
  CTAOriginJob::DelayConstruct(pEngine, pClient, nJobType, dwFlags, u64User);
  FollowClientPeer();
}

void CTAJob_TCV5::OnJobEvent(BYTE bAborted, DWORD dwEvent, UINT64 u64Value1, UINT64 u64Value2) {
  // The TC peer is pointed at the current engine peer before the base class acts on the event, so
  // a request built there goes out on the right connection. An aborted or completed job must not
  // move the target any more.
  if (!bAborted && GetCompletionCount() == 0) FollowClientPeer();
  CTAOriginJob::OnJobEvent(bAborted, dwEvent, u64Value1, u64Value2);
}

void CTAJob_TCV5::FollowClientPeer() {
  CTAClient5X* pClient = Client5X();
  // Without a 5X client or its TC peer there is nothing to point, and BuildRequest reports an
  // unsuitable client later.
  if (pClient == nullptr || pClient->GetTcPeerEx() == nullptr) return;
  // The peer comes with a caller reference, dropped at the end of this method. SetTarget takes one
  // of its own, so the target outlives that drop.
  CTAPeerBase* pPeer = pClient->GetCurrentPeer();
  if (pPeer == nullptr) return;
  // If the TC client does not yet use the client's own TC peer, the client has to do the whole
  // attach. Once it does, changing the target is enough.
  if (pClient->GetTcClient()->GetTcPeer() != pClient->GetTcPeerEx()) {
    pClient->AttachEnginePeer(pPeer);
  } else {
    pClient->GetTcPeerEx()->SetTarget(pPeer);
  }
  pPeer->DelRefCaller();
}

void CTAJob_TCV5::BuildRequest() {
  // Each failed check completes the job at once with an error, so the caller of the job always
  // gets an answer and SendRequest may rely on the TC model, the client and its TC client being
  // there.
  if (TcEngineModel::ModelOf(GetEngine()) == nullptr) {
    CompleteWithEngineError(kTcapiDisabled, kTextTcapiOff);
    return;
  }
  CTAClient5X* pClient = Client5X();
  if (pClient == nullptr || pClient->GetTcClient() == nullptr) {
    // Only a 5X client carries TC calls.
    CompleteWithEngineError(kNotAllowed, kTextNotAllowed);
    return;
  }
  SendRequest();
}

// The base sends nothing; the login and the macro-made members override this.
void CTAJob_TCV5::SendRequest() {}

void CTAJob_TCV5::StartCall(DWORD dwKind, DWORD dwTcFlags, WORD wFirstStep, DWORD dwLastStep, bool bSinglePage) {
  // Must only run after BuildRequest's checks, since neither the client nor its TC client is
  // tested here.
  CTAClient5X* pClient = Client5X();
  auto* pCall = new CTcV5Call(this, pClient->GetTcModel(), pClient->GetTcClient(), pClient->GetTcPeerEx(), dwKind,
                              m_bFuncType, m_wFuncId, &m_params, dwTcFlags);
  // User value, last step and page mode have to be set before RunStep, which starts the call's
  // work.
  pCall->SetUserValue(0, m_dwUserValue);
  pCall->SetLastStep(dwLastStep);
  pCall->SetSinglePage(bSinglePage);
  CTcV5Call* pOld = nullptr;
  {
    // The call is published before it runs, so GetResultSet already finds it if the call ends
    // inside RunStep.
    std::lock_guard<std::mutex> guard(m_callLock);
    pOld = m_pCall;
    m_pCall = pCall;
  }
  // Released after the lock is gone, so that a destructor run by the last reference does not
  // execute while m_callLock is held.
  if (pOld != nullptr) pOld->DelRef(__FILE__, __LINE__);
  // Step 0 means starting from the beginning: neither the call's step nor the client's status is
  // touched.
  if (wFirstStep != 0) {
    // A login that resumes at a later step: the client is logging in from there.
    pCall->SetStep(wFirstStep);
    pClient->GetTcClient()->SetStatus(CTcClient::kLoggingIn);
  }
  // Kept as the last statement: the step may end the call and complete the job, so nothing of the
  // job is used after it.
  pCall->RunStep();
}

// Returns false only after completing the job with an error, so the caller must simply return and
// not complete it a second time.
bool CTAJob_TCV5::TakeMobixRequest() {
  if (GetBody() == nullptr || GetBodyLength() <= 0) {
    CompleteWithEngineError(kNoMemory, kTextNoParams);
    return false;
  }
  // The type comes unchecked from the FuncType option, so it is tested against kFuncTypes before
  // it selects a dictionary. Out of range gives null, which ends as a failed read below.
  CTcDict* pDict = m_bFuncType < CTcClient::kFuncTypes ? Client5X()->GetTcClient()->GetFuncDict(m_bFuncType) : nullptr;
  const bool bRead = pDict != nullptr &&
      mobix::ReadRequest(*pDict, m_wFuncId, std::span<const BYTE>(GetBody(), static_cast<size_t>(GetBodyLength())),
                         m_params);
  // The dictionary was obtained with a reference and is needed only while the request is read.
  if (pDict != nullptr) pDict->Release();
  if (!bRead) CompleteWithEngineError(kUnpackFailed, kTextMobixBad);
  return bRead;
}

// ---- The end of the TC call -------------------------------------------------------------------

void CTAJob_TCV5::OnCallEnded(CTcV5Call* pCall) {
  // The job may have completed by another way before its call ended; a late end must not complete
  // it again.
  if (GetCompletionCount() != 0) return;
  const DWORD dwType = pCall->GetErrorType();
  const DWORD dwCode = pCall->GetErrorCode();
  const std::string text = pCall->GetErrorText();
  // Only a call without an error has an answer to convert. When PutMobixAnswer returns false it
  // has already completed the job, so the line below must be skipped.
  if (dwType == 0 && m_bMobix && !PutMobixAnswer(pCall)) return;
  // The text is passed as an argument and not as the format, so a percent sign in a message such
  // as "50% done" is printed as it stands.
  CompleteWithResult(dwType, dwCode, "%s", text.c_str());
}

// Fills the Body before OnCallEnded completes the job, because completion is what hands the Body
// to the caller.
bool CTAJob_TCV5::PutMobixAnswer(CTcV5Call* pCall) {
  CTcResultSet* pResult = pCall->GetResultSet();
  if (pResult == nullptr) {
    CompleteWithEngineError(kNoMemory, kTextNoData);
    return false;
  }
  // A call can succeed in transport and still carry a negative return number. That becomes an
  // error of type 7 with the number as an unsigned code: -5 is reported as 4294967291, which a
  // caller casts back to a signed type.
  if (pResult->GetReturnNo() < 0) {
    char szMessage[1024] = {};
    pResult->GetErrmsg(szMessage, sizeof(szMessage));
    CompleteWithResult(7, static_cast<DWORD>(pResult->GetReturnNo()), "%s", szMessage);
    return false;
  }
  std::string text;
  if (!mobix::WriteAnswer(*pResult->GetIXCommon(), text)) {
    CompleteWithEngineError(kNoMemory, kTextNoRoom);
    return false;
  }
  // The length is the text's own size, so no terminator is counted in the Body.
  SetBody(text.data(), static_cast<int>(text.size()));
  return true;
}

// ---- Login ----------------------------------------------------------------------------------

const CRTClass CTAJob_TCV5_Login::classRT = {"CTAJob_TCV5_Login", sizeof(CTAJob_TCV5_Login),
                                             &RTConstruct<CTAJob_TCV5_Login>, &CTAJob_TCV5::classRT};

CTAJob_TCV5_Login::CTAJob_TCV5_Login() : CTAJob_TCV5_Login(false) {}

CTAJob_TCV5_Login::CTAJob_TCV5_Login(bool bMobix) : CTAJob_TCV5(kLoginFuncId, CTcJob::kLogin, bMobix) {
  ZedivLogPrintf(5, "CTAJob_TCV5_Login(),0x%p", static_cast<void*>(this));
}

CTAJob_TCV5_Login::~CTAJob_TCV5_Login() { ZedivLogPrintf(5, "~CTAJob_TCV5_Login(),0x%p", static_cast<void*>(this)); }

int CTAJob_TCV5_Login::_set(LPCSTR lpszName, va_list args) {
  // The null test comes before the comparison; a null name goes on to the base class, which
  // answers -1.
  if (lpszName != nullptr && opt::Is(lpszName, "TransRang")) {
    // First step, then last step. Both stay 0 unless this option is given, and a first step of 0
    // lets StartCall begin normally.
    m_wFirstStep = static_cast<WORD>(va_arg(args, int));
    m_dwLastStep = static_cast<DWORD>(va_arg(args, int));
    return 0;
  }
  return CTAJob_TCV5::_set(lpszName, args);
}

void CTAJob_TCV5_Login::SendRequest() {
  // For the MOBIX form the parameters read below exist only after the Body has been parsed, so
  // this must come first.
  if (IsMobix() && !TakeMobixRequest()) return;
  CTcClient* pTc = Client5X()->GetTcClient();
  char szUid[kLoginSecretSize] = {};
  char szSecret1[kLoginSecretSize] = {};
  char szSecret0[kLoginSecretSize] = {};
  // Missing strings are read as empty and a missing parameter 125 as 8, so the login goes ahead
  // without them.
  GetParams().GetString(120, szUid, sizeof(szUid), "");
  GetParams().GetString(134, szSecret1, sizeof(szSecret1), "");
  GetParams().GetString(138, szSecret0, sizeof(szSecret0), "");
  // The TC client must have these before StartCall, because the first login step already runs
  // inside it.
  pTc->SetLoginSecrets(GetParams().GetByte(125, 8), szUid, szSecret1, szSecret0);
  // The stack copies are no longer needed once the TC client has been given them. A plain memset
  // before the buffers go out of scope could be optimised away.
  platform::secureWipe(szSecret1, sizeof(szSecret1));
  platform::secureWipe(szSecret0, sizeof(szSecret0));
  StartCall(CTcJob::kLogin, 0, m_wFirstStep, m_dwLastStep);
}

const CRTClass CTAJob_TCV5_Login_MOBIX::classRT = {"CTAJob_TCV5_Login_MOBIX", sizeof(CTAJob_TCV5_Login_MOBIX),
                                                   &RTConstruct<CTAJob_TCV5_Login_MOBIX>, &CTAJob_TCV5_Login::classRT};

// Passing true is the only difference from the plain login: it makes SendRequest parse the Body
// and OnCallEnded write one.
CTAJob_TCV5_Login_MOBIX::CTAJob_TCV5_Login_MOBIX() : CTAJob_TCV5_Login(true) {
  ZedivLogPrintf(5, "CTAJob_TCV5_Login_MOBIX(),0x%p", static_cast<void*>(this));
}

CTAJob_TCV5_Login_MOBIX::~CTAJob_TCV5_Login_MOBIX() {
  ZedivLogPrintf(5, "~CTAJob_TCV5_Login_MOBIX(),0x%p", static_cast<void*>(this));
}

// ---- Calls ----------------------------------------------------------------------------------

#define ZEDIV_TCV5_DEFINE(Name, wFuncId, dwKind, bMobix, dwFlags, bSinglePage)                                         \
  const CRTClass Name::classRT = {#Name, sizeof(Name), &RTConstruct<Name>, &CTAJob_TCV5::classRT};                     \
  Name::Name() : CTAJob_TCV5(wFuncId, dwKind, bMobix) {                                                                \
    ZedivLogPrintf(5, #Name "(),0x%p", static_cast<void*>(this));                                                      \
  }                                                                                                                    \
  Name::~Name() { ZedivLogPrintf(5, "~" #Name "(),0x%p", static_cast<void*>(this)); }                                  \
  void Name::SendRequest() {                                                                                           \
    if (IsMobix() && !TakeMobixRequest()) return;                                                                      \
    StartCall(dwKind, (dwFlags) | CTcJob::kNoConnCheck, 0, 0, bSinglePage);                                            \
  }

// The engine keeps the connection: the TC model's reconnection is never asked for. A simple
// call skips the client-state check instead of moving the client to state 4, which nothing
// would move back. Only the multi-page members ask for the pages after the first.
ZEDIV_TCV5_DEFINE(CTAJob_TCV5_RawCall, kRawFuncId, CTcJob::kRawCall, false, 0, false)
ZEDIV_TCV5_DEFINE(CTAJob_TCV5_SimpCall, kSimpleFuncId, CTcJob::kSimpleCall, false, CTcJob::kNoStateCheck, false)
ZEDIV_TCV5_DEFINE(CTAJob_TCV5_SimpCall_MOBIX, kSimpleFuncId, CTcJob::kSimpleCall, true, CTcJob::kNoStateCheck, false)
ZEDIV_TCV5_DEFINE(CTAJob_TCV5_FuncCall, kCallFuncId, CTcJob::kFunctionCall, false, 0, true)
ZEDIV_TCV5_DEFINE(CTAJob_TCV5_MOBIX, kCallFuncId, CTcJob::kFunctionCall, true, 0, true)
ZEDIV_TCV5_DEFINE(CTAJob_TCV5_MultiPageCall, kCallFuncId, CTcJob::kFunctionCall, false, 0, false)
ZEDIV_TCV5_DEFINE(CTAJob_TCV5_MultiPageMOBIX, kCallFuncId, CTcJob::kFunctionCall, true, 0, false)

#undef ZEDIV_TCV5_DEFINE

void RegisterTcV5Jobs() {
  // The abstract-like base CTAJob_TCV5 is left out because its class record has no construct
  // entry. A new member has to be added here as well as defined above.
  for (const CRTClass* pClass :
       {RTCLASS(CTAJob_TCV5_Login), RTCLASS(CTAJob_TCV5_Login_MOBIX), RTCLASS(CTAJob_TCV5_RawCall),
        RTCLASS(CTAJob_TCV5_SimpCall), RTCLASS(CTAJob_TCV5_SimpCall_MOBIX), RTCLASS(CTAJob_TCV5_FuncCall),
        RTCLASS(CTAJob_TCV5_MOBIX), RTCLASS(CTAJob_TCV5_MultiPageCall), RTCLASS(CTAJob_TCV5_MultiPageMOBIX)}) {
    extensions::RegisterJobClass(pClass);
  }
}

}  // namespace qor::zediv
