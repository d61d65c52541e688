#pragma once
// The error re-notification service "ErrorSvc": a process-wide hook on every session that
// turns failed quote redirects and failed quote-cache notices into one local answer
// "Local:ErrorNotify" to the client that saw the failure, at most once per error text within
// "Public"/"ErrReNotifyTime" seconds (4 when unset). A redirect failure inside the interval
// reaches the application unchanged; a cache-notice failure never does.
//
// Answers of several sessions arrive on several engine threads: one lock covers the times
// and the rebinding to the answering session, held through the notice so that it goes to
// the session that saw the failure.

#include "appcore/CDataServiceBase.h"

#include <functional>
#include <map>
#include <mutex>
#include <string>

class CErrorService : public CDataServiceBase {
 public:
  // Seconds since 1970; the system clock when none is given.
  using Clock = std::function<INT64()>;

  static constexpr int kDefaultInterval = 4;

  CErrorService(qor::mobile::IAppCore* pICore, Clock clock = {});
  ~CErrorService() override;

  // The owner is ignored: the service belongs to the process.
  static qor::mobile::IDataService* CreateInstance(qor::mobile::IMBClient* pIOwner, qor::mobile::IAppCore* pICore);
  static const qor::mobile::DataServiceClassInfo kInfo;
  const qor::mobile::DataServiceClassInfo* GetServiceClassInfo() override { return &kInfo; }

  // 1 stops the answer: it was announced as "ErrorNotify", or it is a cache-notice failure
  // inside the interval.
  int OnRecvAfter(qor::mobile::ISession* pISession, qor::mobile::SESSIONEVENT* pEvent) override;
  int OnSendBefore(qor::mobile::ISession* pISession, qor::mobile::SESSIONEVENT* pEvent) override;

  int GetInterval() const { return m_nReNotifyTime; }

 private:
  void Rebind(qor::mobile::ISession* pISession);
  // True when the text was not announced within the interval.
  bool Due(const std::string& errInfo, INT64 now);
  void Announce(const std::string& errInfo, int nErrType, INT64 now);

  Clock m_clock;
  std::map<std::string, INT64> m_mapErrTime;
  int m_nReNotifyTime = kDefaultInterval;
  std::recursive_mutex m_csErrors;
};
