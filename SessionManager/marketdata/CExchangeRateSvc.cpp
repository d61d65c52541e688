/*
 * Keeps the USD, HKD and HKD-to-RMB rates and hands out the last of these on request. The
 * constructor loads them from a local JSON cache, falling back on the system configuration and
 * then on built-in values for the first two. When the quote session logs in and the last refresh
 * is old enough, requests go out whose answers arrive in OnJobAns, which updates the rates and
 * writes them back to the cache. The rates are atomic and can be read without the lock; m_csRates
 * guards their update as well as the change of session and client.
 */
#include "marketdata/CExchangeRateSvc.h"

#include "marketdata/HQRecordLayout.h"
#include "appcore/ServiceLogTexts.h"
#include "appcore/XLog.h"
#include "foundation/Bytes.h"

#include <cmath>
#include <cstring>
#include <ctime>
#include <string>

#include <strings.h>

using qor::mobile::IAppCore;
using qor::mobile::IMBClient;
using qor::mobile::ISession;

namespace {

constexpr LPCSTR kSection = "ExchangeRate";
constexpr LPCSTR kCacheCfgName = "datacache.json";
constexpr float kAbsent = 0.0001f;
constexpr float kDefaultUSD = 6.8f;
constexpr float kDefaultHKD = 7.76f;
constexpr int kRateFunc = 4650;
constexpr size_t kRequestSize = 42;
// Rate answer: one base quote section; the descriptor's code, the section's prices.
constexpr size_t kAnsCodeAt = 10;
constexpr size_t kAnsCodeWidth = 67;
constexpr size_t kAnsLastAt = 124;
constexpr size_t kAnsPrevCloseAt = 108;

constexpr LPCSTR kQuoteLogin = "CExchangeRateSvc \xd0\xd0\xc7\xe9\xb5\xc7\xc2\xbd\xb3\xc9\xb9\xa6";  // 行情登陆成功

// A stored or configured rate counts only from 0.0001 up (NaN never counts).
bool HasValue(float f) { return f >= kAbsent; }

// Returns 0 without a core or a configuration, which HasValue then treats as absent.
float SystemFloat(IAppCore* pICore, LPCSTR lpszKey) {
  qor::mobile::ILocalCfg* pCfg = pICore ? pICore->GetSystemCfg() : nullptr;
  return pCfg ? pCfg->GetFloat("Public", lpszKey, -1, false) : 0.0f;
}

int SystemInt(IAppCore* pICore, LPCSTR lpszKey) {
  qor::mobile::ILocalCfg* pCfg = pICore ? pICore->GetSystemCfg() : nullptr;
  return pCfg ? pCfg->GetInt("Public", lpszKey, -1, false) : 0;
}

}  // namespace

const qor::mobile::DataServiceClassInfo CExchangeRateSvc::kInfo = {
    "CExchangeRateSvc", "ExchangeRateSvc", sizeof(CExchangeRateSvc), 1, &CExchangeRateSvc::Create};

qor::mobile::IDataService* CExchangeRateSvc::Create(IMBClient* pIOwner, IAppCore* pICore) {
  return new CExchangeRateSvc(pIOwner, pICore);
}

// Rounds the quotient to four decimals. With the defaults, 6.8 / 7.76 * 10000 is about 8762.89;
// adding 0.503 and cutting gives 8763, so the result is 0.8763. fHKD must not be zero; callers
// pass rates that are at least kAbsent.
float CExchangeRateSvc::HK2RMBFrom(float fUSD, float fHKD) {
  const float fQuotient = fUSD / fHKD;
  const float fScaled = fQuotient * 10000.0f;
  const float fRounded = fScaled + 0.503f;
  return static_cast<float>(static_cast<double>(std::trunc(fRounded)) / 10000.0);
}

CExchangeRateSvc::CExchangeRateSvc(IMBClient* pIOwner, IAppCore* pICore, Clock clock)
    : CDataServiceBase(pIOwner, pICore, "ExchangeRateSvc", 1), m_clock(std::move(clock)) {
  // Without a clock from the caller, the system time in whole seconds is used.
  if (!m_clock) m_clock = [] { return static_cast<INT64>(std::time(nullptr)); };
  m_pCacheCfg = pICore->CreateLocalCfg(kCacheCfgName, qor::mobile::CfgType_Json, pICore->GetTmpPath(), false);
  MLOG_MUST(m_pCacheCfg != nullptr, "m_pCacheCfg!= NULL");
  auto stored = [this](LPCSTR lpszKey) {
    return m_pCacheCfg ? m_pCacheCfg->GetFloat(kSection, lpszKey, -1, false) : 0.f;
  };
  const float fLast = stored("LastRefresh");
  // Converting NaN or infinity to an integer is undefined, so such a value becomes 0, which means
  // never refreshed.
  m_tLastRefresh = std::isfinite(fLast) ? static_cast<INT64>(fLast) : 0;
  auto rate = [&](LPCSTR lpszKey, float fDefault) {
    float f = stored(lpszKey);
    if (!HasValue(f)) f = SystemFloat(pICore, lpszKey);
    return HasValue(f) ? f : fDefault;
  };
  m_fUSD = rate("USD_RATE", kDefaultUSD);
  m_fHKD = rate("HKD_RATE", kDefaultHKD);
  m_fHK2RMB = stored("HK2RMB");
  // This rate has no configured fallback: when the cache lacks it, it is worked out from the other
  // two and stored, so the next start finds it.
  if (!HasValue(m_fHK2RMB)) {
    m_fHK2RMB = HK2RMBFrom(m_fUSD, m_fHKD);
    WriteRate("HK2RMB", m_fHK2RMB);
  }
  // Comes last, since events may arrive from here on and the rates must be loaded by then. The
  // destructor takes the hook out again.
  pICore->AddEventHook(this);
}

CExchangeRateSvc::~CExchangeRateSvc() { m_pIAppCore->RemoveEventHook(this); }

void CExchangeRateSvc::WriteRate(LPCSTR lpszKey, float fValue) {
  if (m_pCacheCfg) m_pCacheCfg->SetFloat(kSection, lpszKey, fValue, -1, true);
}

int CExchangeRateSvc::GetOptV(LPCSTR lpszKey, va_list args) {
  if (lpszKey && std::strcmp(lpszKey, "GetHK2RMBRate") == 0) {
    // The caller must pass a float pointer for this key; a null one is skipped. The return value
    // is 0 for unknown keys too, so it does not tell whether a rate was written.
    float* pfRate = va_arg(args, float*);
    if (pfRate) *pfRate = m_fHK2RMB;
    return 0;
  }
  MLOG_NOTICE(0, servicelog::kKeyUnsupported, lpszKey ? lpszKey : "");
  return 0;
}

// Takes a reference to the new object before releasing the old one. The two arguments differ on
// null: a null session replaces the held one, while a null client leaves the held one in place.
void CExchangeRateSvc::Adopt(ISession* pISession, IMBClient* pIClient) {
  std::lock_guard lock(m_csRates);
  if (pISession != m_pISession) {
    if (pISession) pISession->AddRef();
    if (m_pISession) m_pISession->Release();
    m_pISession = pISession;
  }
  if (pIClient && pIClient != m_pIMBClient) {
    pIClient->AddRef();
    if (m_pIMBClient) m_pIMBClient->Release();
    m_pIMBClient = pIClient;
  }
}

int CExchangeRateSvc::OnSessionLoginSuccess(ISession* pISession) {
  IMBClient* pIClient = pISession ? m_pIAppCore->FindMBClientBySession(pISession) : nullptr;
  // The session is taken over for any client; the client itself follows only once its session
  // turns out to be the quote session.
  Adopt(pISession, nullptr);
  if (!pIClient) return 0;
  ISession* pIClientSession = pIClient->GetSession();
  const char* name = pIClientSession ? pIClientSession->GetSessionName() : nullptr;
  if (!name || strcasecmp(name, "HQSession") != 0) return 0;
  MLOG_INFO(0, "%s", kQuoteLogin);
  Adopt(pISession, pIClient);
  const INT64 tNow = m_clock();
  const INT64 tLast = m_tLastRefresh;
  // A time of 0 skips the waiting period, so the first login always sends requests.
  if (tLast != 0 && tNow - tLast < kRefreshSeconds) return 0;
  // The first switch set to 1 wins, and each of the two asks for the HKD rate directly. With
  // neither set, USD and HKD are requested separately and combined when the answers come.
  if (SystemInt(m_pIAppCore, "UserRMBHKExchange") == 1) {
    RequestRate("5_RMBHK", pISession, 38);
  } else if (SystemInt(m_pIAppCore, "UserHKDCNYExchange") == 1) {
    RequestRate("HKDCNY", pISession, 101);
  } else {
    RequestRate("111000", pISession, 10);
    RequestRate("111010", pISession, 10);
  }
  // Marks when the requests were sent; answers do not move it.
  m_tLastRefresh = tNow;
  qor::mobile::ILocalCfg* pCfg =
      m_pIAppCore->CreateLocalCfg(kCacheCfgName, qor::mobile::CfgType_Json, m_pIAppCore->GetTmpPath(), false);
  if (pCfg) pCfg->SetFloat(kSection, "LastRefresh", static_cast<float>(tNow), -1, true);
  return 0;
}

// Fills a zeroed body: function at offset 0, market at 2, code from 4 and a 1 at offset 26.
// Without a session or a job nothing is sent.
void CExchangeRateSvc::RequestRate(LPCSTR lpszCode, ISession* pISession, int nMarket) {
  platform::Bytes request(kRequestSize, 0);
  const auto market = static_cast<uint16_t>(nMarket);
  const uint16_t func = kRateFunc;
  std::memcpy(request.data(), &func, sizeof func);
  std::memcpy(request.data() + 2, &market, sizeof market);
  // Copies one byte less than the field's width, so a zero always ends the code.
  std::strncpy(reinterpret_cast<char*>(request.data() + 4), lpszCode, hqlayout::kCodeWidth - 1);
  request[26] = 1;
  qor::zediv::IJob* pIJob = pISession ? pISession->CreateJob("CTAJob_Redirect", 0, 5) : nullptr;
  if (!pIJob) return;
  pIJob->Set("ReqNo", kRateFunc);
  pIJob->Set("Body", static_cast<LPCVOID>(request.data()), static_cast<int>(request.size()));
  pIJob->Set("Target", 1);
  SendJob(pIJob, 0);
  pIJob->Release();
}

void CExchangeRateSvc::OnJobAns(qor::zediv::IJob*, LPCSTR, LPCSTR, LPCVOID pBody, int nBodyLength, INT64) {
  if (!pBody || nBodyLength <= 0) return;
  const std::span<const uint8_t> answer(static_cast<const uint8_t*>(pBody), static_cast<size_t>(nBodyLength));
  // The length check must come before the reads at fixed offsets further down.
  if (answer[0] != 1 || !HQAnswerLengthOk(kRateFunc, answer)) return;
  const platform::ByteReader reader(answer);
  const std::span<const uint8_t> codeBytes = reader.sub(kAnsCodeAt, kAnsCodeWidth);
  const auto* pCode = reinterpret_cast<const char*>(codeBytes.data());
  // The code may fill its field without a terminator, so the search for one stops at the field's
  // width.
  const std::string code(pCode, strnlen(pCode, codeBytes.size()));
  float fPrice = reader.at<float>(kAnsLastAt);
  // Without a last price, the previous close is used instead.
  if (!HasValue(fPrice)) fPrice = reader.at<float>(kAnsPrevCloseAt);
  std::lock_guard lock(m_csRates);
  // An absent price leaves the rate as it was, and that value is written to the cache again.
  auto take = [&](std::atomic<float>& rate, LPCSTR lpszKey) {
    if (HasValue(fPrice)) rate = fPrice;
    WriteRate(lpszKey, rate);
  };
  if (code == "111000" || code == "111010") {
    take(code == "111000" ? m_fUSD : m_fHKD, code == "111000" ? "USD_RATE" : "HKD_RATE");
    // Every second answer recomputes the HKD rate from both stored rates, and the count starts
    // again. An answer without a price counts as well.
    if (++m_nRateAnswers >= 2) {
      m_fHK2RMB = HK2RMBFrom(m_fUSD, m_fHKD);
      WriteRate("HK2RMB", m_fHK2RMB);
      m_nRateAnswers = 0;
    }
  } else if (code == "HKDCNY" || code == "5_RMBHK") {
    // These codes quote the HKD rate itself, so nothing is derived and the count is not touched.
    take(m_fHK2RMB, "HK2RMB");
  }
}
