#pragma once
// The exchange-rate service "ExchangeRateSvc": keeps the dollar rates (renminbi and Hong Kong
// dollars per US dollar) and the Hong Kong dollar to renminbi rate the client asks for, in
// the "ExchangeRate" object of "datacache.json" so they survive restarts. After a login of
// the quote session it asks the quote server for the rate securities, at most once every
// 1801 seconds, and stores the prices that come back.
//
// A process-wide hook on every session. Logins run on the thread that commits them, answers
// on the thread that delivers them; the rate the client reads is one atomic float. Without
// "datacache.json" the rates live in memory only.

#include "appcore/CDataServiceBase.h"

#include <atomic>
#include <functional>
#include <mutex>

class CExchangeRateSvc : public CDataServiceBase {
 public:
  // Seconds since 1970; the system clock when none is given.
  using Clock = std::function<INT64()>;

  static constexpr INT64 kRefreshSeconds = 1801;

  CExchangeRateSvc(qor::mobile::IMBClient* pIOwner, qor::mobile::IAppCore* pICore, Clock clock = {});
  ~CExchangeRateSvc() override;

  static qor::mobile::IDataService* Create(qor::mobile::IMBClient* pIOwner, qor::mobile::IAppCore* pICore);
  static const qor::mobile::DataServiceClassInfo kInfo;
  const qor::mobile::DataServiceClassInfo* GetServiceClassInfo() override { return &kInfo; }

  // "GetHK2RMBRate" (float*); any other key is logged. Both answer 0.
  int GetOptV(LPCSTR lpszKey, va_list args) override;
  void OnJobAns(qor::zediv::IJob* pIJob, LPCSTR lpszClassName, LPCSTR lpszFuncName, LPCVOID pBody, int nBodyLength,
                INT64 nJobData) override;
  // Failed rate requests are not announced: the held rate stays.
  bool OnJobErr(qor::zediv::IJob*, LPCSTR, LPCSTR, int, LPCSTR, INT64) override { return true; }
  int OnSessionLoginSuccess(qor::mobile::ISession* pISession) override;

  // trunc(usd / hkd x 10000 + 0.503) / 10000: quotient, product and sum in single precision,
  // the last division in double precision.
  static float HK2RMBFrom(float fUSD, float fHKD);

  float GetUSDRate() const { return m_fUSD; }
  float GetHKDRate() const { return m_fHKD; }
  INT64 GetLastRefresh() const { return m_tLastRefresh; }

 private:
  void RequestRate(LPCSTR lpszCode, qor::mobile::ISession* pISession, int nMarket);
  void WriteRate(LPCSTR lpszKey, float fValue);
  // Takes the session and its client as the service's own (a reference on each).
  void Adopt(qor::mobile::ISession* pISession, qor::mobile::IMBClient* pIClient);

  Clock m_clock;
  std::atomic<float> m_fHK2RMB{0.0f};
  std::atomic<float> m_fUSD{0.0f};
  std::atomic<float> m_fHKD{0.0f};
  std::atomic<INT64> m_tLastRefresh{0};
  qor::mobile::ILocalCfg* m_pCacheCfg = nullptr;
  int m_nRateAnswers = 0;
  std::recursive_mutex m_csRates;
};
