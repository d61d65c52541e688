#pragma once
// The quote data service "HQDataService": a caller hands it a quote request written as JSON
// ("RedirectData"), the service translates it into the binary request of the same function
// and sends it as a redirect job (Execute); the binary answer comes back through the owner
// session's hooks and is delivered as JSON, a local answer "Local:HQDataService" under the
// caller's job data. "CalcDZT" answers limit-up and limit-down prices.
//
// The service holds one prepared request at a time, under a lock of its own, so a request
// is sent whole even when callers on two threads interleave. A failure of the answer's
// translation is announced under the caller's job data. The hook leaves the owner's
// session with the service (or with its owner).

#include "appcore/CDataServiceBase.h"
#include "marketdata/CProtocolTrans.h"

#include <array>
#include <mutex>

class CHQDataService : public CDataServiceBase {
 public:
  static constexpr size_t kRequestCapacity = 256;

  CHQDataService(qor::mobile::IMBClient* pIOwner, qor::mobile::IAppCore* pICore);

  static qor::mobile::IDataService* Create(qor::mobile::IMBClient* pIOwner, qor::mobile::IAppCore* pICore);
  static const qor::mobile::DataServiceClassInfo kInfo;
  const qor::mobile::DataServiceClassInfo* GetServiceClassInfo() override { return &kInfo; }

  // "RedirectData" (32-bit request number, JSON text): 0, or -1 when the text does not parse
  // or has no binary form. "Target" (32-bit). Other keys go to the base.
  int SetOptV(LPCSTR lpszKey, va_list args) override;
  // "Target" (int*) and "CalcDZT" (code, name, previous-close text, market, float* up,
  // float* down, precision) answer 0; other keys are logged and answer 1.
  int GetOptV(LPCSTR lpszKey, va_list args) override;
  // Sends the prepared request under the caller's job data: 0, or 1 when none is prepared.
  int Execute(INT64 nJobData, LPCSTR lpszText, int nNumber) override;
  void OnJobAns(qor::zediv::IJob* pIJob, LPCSTR lpszClassName, LPCSTR lpszFuncName, LPCVOID pBody, int nBodyLength,
                INT64 nJobData) override;

 private:
  int RedirectData(int nReqNo, LPCSTR lpszJson);
  void NotifyFailure(INT64 nJobData, int nFuncID);

  CProtocolTrans m_trans;
  std::mutex m_csRequest;
  int m_nTarget = 0;
  int m_nReqNo = 0;
  int m_nBodyLen = 0;
  std::array<BYTE, kRequestCapacity> m_request{};
  std::recursive_mutex m_csNotify;
};
