#pragma once
// Data services for the tests of the service base and the data model: one that records its
// answers and failures, and one whose factory asks the model for another service.

#include "appcore/CDataServiceBase.h"

#include <string>
#include <vector>

namespace svctest {

class RecordingService : public CDataServiceBase {
 public:
  RecordingService(qor::mobile::IMBClient* pIOwner, qor::mobile::IAppCore* pICore, LPCSTR lpszName = "RecordingSvc",
                   int nHookType = 0)
      : CDataServiceBase(pIOwner, pICore, lpszName, nHookType) {
    JoinOwnerSession();
    ++s_nLive;
  }
  ~RecordingService() override { --s_nLive; }

  static qor::mobile::IDataService* Create(qor::mobile::IMBClient* pIOwner, qor::mobile::IAppCore* pICore) {
    return new RecordingService(pIOwner, pICore);
  }
  static const qor::mobile::DataServiceClassInfo kInfo;
  const qor::mobile::DataServiceClassInfo* GetServiceClassInfo() override { return &kInfo; }

  void OnJobAns(qor::zediv::IJob*, LPCSTR lpszClassName, LPCSTR lpszFuncName, LPCVOID pBody, int nBodyLength,
                INT64 nJobData) override {
    answers.push_back(std::string(lpszClassName) + "|" + (lpszFuncName ? lpszFuncName : "<null>") + "|" +
                      std::string(static_cast<const char*>(pBody ? pBody : ""), static_cast<size_t>(nBodyLength)) +
                      "|" + std::to_string(nJobData));
  }
  bool OnJobErr(qor::zediv::IJob*, LPCSTR, LPCSTR, int nErrType, LPCSTR lpszErrInfo, INT64 nJobData) override {
    failures.push_back(std::to_string(nErrType) + "|" + lpszErrInfo + "|" + std::to_string(nJobData));
    return handleErrors;
  }

  // Exposed for the tests.
  using CDataServiceBase::AsyncNotify;
  using CDataServiceBase::SendJob;

  bool handleErrors = false;
  std::vector<std::string> answers;
  std::vector<std::string> failures;
  static int s_nLive;
};

// Asks the model for "RecordingSvc" of the same owner while it is being created.
class DependentService : public CDataServiceBase {
 public:
  DependentService(qor::mobile::IMBClient* pIOwner, qor::mobile::IAppCore* pICore);
  static qor::mobile::IDataService* Create(qor::mobile::IMBClient* pIOwner, qor::mobile::IAppCore* pICore) {
    return new DependentService(pIOwner, pICore);
  }
  static const qor::mobile::DataServiceClassInfo kInfo;
  const qor::mobile::DataServiceClassInfo* GetServiceClassInfo() override { return &kInfo; }

  qor::mobile::IDataService* pIOther = nullptr;
};

}  // namespace svctest
