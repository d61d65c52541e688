/*
 * Completes two kinds of job through the engine without building a request. CTAJob_Time turns its
 * delay into a due time and hands itself to the engine's pending jobs, while CTAJob_Null posts
 * itself as completed as soon as it is executed. Options must be set before Execute, which reads
 * the delay once.
 */
#include "zediv/CTAJob_Time.h"

#include "zediv/CDUZodava.h"
#include "zediv/CZedivLog.h"
#include "zediv/OptionText.h"

#include <cstring>

namespace qor::zediv {

namespace {

constexpr char kTextChainFailed[] = "\xbc\xd3\xc8\xeb\xca\xb1\xbc\xe4\xc1\xb4\xca\xa7\xb0\xdc";  // 加入时间链失败

}  // namespace

const CRTClass CTAJob_Time::classRT = {"CTAJob_Time", sizeof(CTAJob_Time), &RTConstruct<CTAJob_Time>,
                                       &CTAOriginJob::classRT};
const CRTClass CTAJob_Null::classRT = {"CTAJob_Null", sizeof(CTAJob_Null), &RTConstruct<CTAJob_Null>,
                                       &CTAOriginJob::classRT};

CTAJob_Time::CTAJob_Time() { ZedivLogPrintf(5, "CTAJob_Time(),0x%p", static_cast<void*>(this)); }

CTAJob_Time::~CTAJob_Time() { ZedivLogPrintf(5, "~CTAJob_Time(),0x%p", static_cast<void*>(this)); }

int CTAJob_Time::_set(LPCSTR lpszName, va_list args) {
  if (opt::Is(lpszName, "Time")) {
    m_nTime = va_arg(args, int);
    return 0;
  }
  return CTAOriginJob::_set(lpszName, args);
}

void CTAJob_Time::Execute() {
  CDUZodava* pEngine = GetEngine();
  const INT64 nNow = pEngine != nullptr ? pEngine->NowSeconds() : 0;
  m_dwStartTime = static_cast<DWORD>(nNow);
  // The due time is absolute and kept in 64 bits: a delay of 30 run at second 1,000 is due at
  // 1,030. Without an engine the first test ends the condition, and the job completes with the
  // same error as when the engine refuses it.
  if (pEngine == nullptr || !pEngine->AddPendingJob(this, nNow + m_nTime)) {
    CompleteWithEngineError(kChainFailed, kTextChainFailed);
  }
}

CTAJob_Null::CTAJob_Null() {
  ZedivLogPrintf(5, "CTAJob_Null(),0x%p", static_cast<void*>(this));
  SetJobError(SKEP_ERRT_JOB, 0, "%s", "");
}

CTAJob_Null::~CTAJob_Null() { ZedivLogPrintf(5, "~CTAJob_Null(),0x%p", static_cast<void*>(this)); }

int CTAJob_Null::_set(LPCSTR lpszName, va_list args) {
  if (opt::Is(lpszName, "StringData")) {
    LPCSTR lpszText = va_arg(args, LPCSTR);
    // Takes a copy, so the caller's text need not outlive the call; null is stored as an empty
    // text.
    m_strStringData = lpszText != nullptr ? lpszText : "";
    return 0;
  }
  return CTAOriginJob::_set(lpszName, args);
}

int CTAJob_Null::_get(LPCSTR lpszName, va_list args) {
  if (opt::Is(lpszName, "StringData")) {
    auto* ppText = va_arg(args, LPCSTR*);
    // Hands out a pointer into the job's own string, so setting "StringData" again can make an
    // earlier pointer invalid.
    if (ppText != nullptr) *ppText = m_strStringData.c_str();
    return 0;
  }
  return CTAOriginJob::_get(lpszName, args);
}

void CTAJob_Null::Execute() {
  ZedivLogPrintf(5, "%s::Execute() 0x%p", GetClassName(), static_cast<void*>(ToIJob()));
  if (CDUZodava* pEngine = GetEngine(); pEngine != nullptr) pEngine->PostCompletionJobNoFilter(this);
}

}  // namespace qor::zediv
