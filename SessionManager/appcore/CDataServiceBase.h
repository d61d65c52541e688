#pragma once
// The base of every data service: binds the service to its owner client (or none for a
// process-wide service) and to the owner's session, numbers and remembers the jobs it
// sends until their answers come back, turns answers into OnJobAns and failures into
// OnJobErr, answers string-keyed options with logging, and announces failures the service
// does not handle to the owner's session as one local answer "Local:<service name>".
//
// Pending jobs are held with a reference, so a released job can never be mistaken for a
// later one at the same address. The service's hook leaves its session when the service
// goes or changes owner, so no session calls a destroyed service. The service lock is
// never held while the session, OnJobAns or OnJobErr run, so handlers may send further jobs.

#include "appcore/CEventHookBase.h"
#include "appcore/IAppCore.h"
#include "appcore/IDataService.h"

#include "clib/ClibCompat.h"

#include <cstdarg>
#include <unordered_map>

class CJsonVariant;

class CDataServiceBase : public qor::mobile::IDataService, public qor::mobile::CEventHookBase {
 public:
  CDataServiceBase(qor::mobile::IMBClient* pIOwner, qor::mobile::IAppCore* pIAppCore, LPCSTR lpszServiceName,
                   int nHookType);
  ~CDataServiceBase() override;
  CDataServiceBase(const CDataServiceBase&) = delete;
  CDataServiceBase& operator=(const CDataServiceBase&) = delete;

  int SetOpt(LPCSTR lpszKey, ...) override;
  int GetOpt(LPCSTR lpszKey, ...) override;
  int GetSeqID() override;
  int Execute(INT64 nJobData, LPCSTR lpszText, int nNumber) override;
  virtual int GetOptV(LPCSTR lpszKey, va_list args);
  // "SetCurClient" (IMBClient* or null) rebinds the service; "SetAnsFormat" is accepted.
  virtual int SetOptV(LPCSTR lpszKey, va_list args);
  int OnRecvAfter(qor::mobile::ISession* pISession, qor::mobile::SESSIONEVENT* pEvent) override;
  virtual void OnJobAns(qor::zediv::IJob* pIJob, LPCSTR lpszClassName, LPCSTR lpszFuncName, LPCVOID pBody,
                        int nBodyLength, INT64 nJobData);
  // True when the service handled the failure itself.
  virtual bool OnJobErr(qor::zediv::IJob* pIJob, LPCSTR lpszClassName, LPCSTR lpszFuncName, int nErrType,
                        LPCSTR lpszErrInfo, INT64 nJobData);
  virtual const qor::mobile::DataServiceClassInfo* GetServiceClassInfo() = 0;

  // Remembers the job under its job data and hands it to the session; the session's result
  // (0 taken). A refused job is forgotten at once.
  int SendJob(qor::zediv::IJob* pIJob, INT64 nJobData);
  // Posts a local answer to the owner's session as if a server had sent it.
  void AsyncNotify(CJsonVariant* pContent, LPCSTR lpszName, LPCSTR lpszContentType, int nCode, LPCSTR lpszErrInfo,
                   bool bErrOptions);

  LPCSTR GetServiceName() const { return m_szServiceName; }
  qor::mobile::IMBClient* GetOwner() const { return m_pIMBClient; }
  qor::mobile::ISession* GetSession() const { return m_pISession; }
  int GetPendingCount();
  void SetIXAnswer(bool bIX) { m_bIXAnswer = bIX; }

 protected:
  // Adds the service's hook to its session; a concrete service with an owner calls this in
  // its constructor, and the hook is then removed again when the service goes.
  void JoinOwnerSession();

  qor::mobile::IMBClient* m_pIMBClient = nullptr;
  qor::mobile::IAppCore* m_pIAppCore;
  // Free for derived services.
  bool m_bReserved = false;
  INT64 m_nReserved64 = 0;
  int m_nReserved = 5;
  char m_szReserved[32] = {};
  qor::mobile::ISession* m_pISession = nullptr;
  INT64 m_nNotifyJobData = 0;
  char m_szServiceName[32] = {};

 private:
  void LeaveSession();
  // A service without an owner takes the client of the first session that brings it an
  // answer. Answers come on several engine threads at once (two jobs failing with their
  // link, say): only the first to get here takes the reference, as a second would never be
  // given back and would keep the client and its session for good.
  void AdoptClientOf(qor::mobile::ISession* pISession);
  // Drops the pending entry of the job; true (with its job data) when it was there.
  bool TakePending(qor::zediv::IJob* pIJob, INT64& nJobData);

  std::unordered_map<qor::zediv::IJob*, INT64> m_mapPending;
  CRITICAL_SECTION m_csService;
  bool m_bIXAnswer = true;
  bool m_bHookOnSession = false;
};
