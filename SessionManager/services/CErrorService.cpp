/*
 * Watches incoming answers and replaces selected failures with a local notice, limited per error
 * text. OnRecvAfter binds the service to the answering session, reads the error fields of the job,
 * asks Due whether the text may be announced and lets Announce send it and note the time. Binding
 * has to come before the notice, since the notice goes out through the bound session and client.
 * The map of times and the binding are used under one lock.
 */
#include "services/CErrorService.h"

#include "appcore/JobClassNames.h"
#include "appcore/JobValues.h"
#include "appcore/TReferPtr.h"
#include "appcore/XLog.h"

#include "docs/CJsonVariant.h"

#include <cstdint>
#include <ctime>

using qor::mobile::IAppCore;
using qor::mobile::IMBClient;
using qor::mobile::ISession;
using qor::mobile::SESSIONEVENT;

namespace {

constexpr LPCSTR kCacheNotify = "Local:CacheNotify";

INT64 SystemSeconds() { return static_cast<INT64>(std::time(nullptr)); }

}  // namespace

const qor::mobile::DataServiceClassInfo CErrorService::kInfo = {"CErrorService", "ErrorSvc", sizeof(CErrorService), 1,
                                                                &CErrorService::CreateInstance};

CErrorService::CErrorService(IAppCore* pICore, Clock clock)
    : CDataServiceBase(nullptr, pICore, "ErrorSvc", 0), m_clock(clock ? std::move(clock) : Clock(&SystemSeconds)) {
  // Without a core no hook is set and the interval stays at kDefaultInterval. A configured 0 also
  // gives that default.
  if (!pICore) return;
  pICore->AddEventHook(this);
  qor::mobile::ILocalCfg* pISystem = pICore->GetSystemCfg();
  const int nInterval = pISystem ? pISystem->GetInt("Public", "ErrReNotifyTime", -1, false) : 0;
  m_nReNotifyTime = nInterval != 0 ? nInterval : kDefaultInterval;
}

CErrorService::~CErrorService() {
  // The hook is taken off before the map is cleared and the members go, so that the core does not
  // call into a service being destroyed.
  if (m_pIAppCore) m_pIAppCore->RemoveEventHook(this);
  std::lock_guard<std::recursive_mutex> lock(m_csErrors);
  m_mapErrTime.clear();
}

qor::mobile::IDataService* CErrorService::CreateInstance(IMBClient*, IAppCore* pICore) {
  return new CErrorService(pICore);
}

int CErrorService::OnSendBefore(ISession* pISession, SESSIONEVENT*) {
  // The session stays alive for the length of the hook call.
  const TReferPtr<ISession> hold(pISession);
  return 0;
}

void CErrorService::Rebind(ISession* pISession) {
  // The new reference is taken before the old one is released, and an unchanged session costs no
  // counting. The client follows the same pattern and becomes null when the session is null.
  if (pISession != m_pISession) {
    if (pISession) pISession->AddRef();
    if (m_pISession) m_pISession->Release();
    m_pISession = pISession;
  }
  IMBClient* pIClient = m_pIAppCore && pISession ? m_pIAppCore->FindMBClientBySession(pISession) : nullptr;
  if (pIClient != m_pIMBClient) {
    if (pIClient) pIClient->AddRef();
    if (m_pIMBClient) m_pIMBClient->Release();
    m_pIMBClient = pIClient;
  }
}

// The comparison is strict: with an interval of 4 and a last notice at second 100, second 104 is
// still too early and 105 is due. A text not yet in the map counts from 0. The caller holds
// m_csErrors.
bool CErrorService::Due(const std::string& errInfo, INT64 now) {
  const auto it = m_mapErrTime.find(errInfo);
  const INT64 last = it == m_mapErrTime.end() ? 0 : it->second;
  // A negative interval reads as a very long one: nothing is announced again.
  return now - last > static_cast<INT64>(static_cast<uint32_t>(m_nReNotifyTime));
}

void CErrorService::Announce(const std::string& errInfo, int nErrType, INT64 now) {
  CJsonVariant* pEmpty = CJsonVariant::NewChild(nullptr, nullptr, JT_OBJECT);
  AsyncNotify(pEmpty, "ErrorNotify", "0", nErrType, errInfo.c_str(), true);
  CJsonVariant::Release(pEmpty);
  // The time is noted per text, so another error text is announced independently.
  m_mapErrTime[errInfo] = now;
}

int CErrorService::OnRecvAfter(ISession* pISession, SESSIONEVENT* pEvent) {
  // The session stays alive for the length of the hook call.
  const TReferPtr<ISession> hold(pISession);
  qor::zediv::IJob* pIJob = pEvent ? pEvent->pIJob : nullptr;
  MLOG_MUST(pIJob != nullptr, "pEvent->pIJob != NULL");
  if (!pIJob) return 0;
  std::lock_guard<std::recursive_mutex> lock(m_csErrors);
  Rebind(pISession);
  const std::string errInfo = jobvalue::Text(pIJob, "ErrInfo", 1024);
  const std::string className = jobvalue::Text(pIJob, "ObjClsName", 64);
  int nErrType = 0;
  pIJob->Get("ErrType", &nErrType);
  // Successful answers leave here unchanged, but only after they have rebound the service.
  if (nErrType == 0) return 0;
  const INT64 now = m_clock();
  if (className == jobclass::kRedirect) {
    if (!Due(errInfo, now)) return 0;
    Announce(errInfo, nErrType, now);
    return 1;
  }
  if (className != jobclass::kInetTQL || jobvalue::Text(pIJob, "Name", 256) != kCacheNotify) return 0;
  if (Due(errInfo, now)) Announce(errInfo, nErrType, now);
  return 1;
}
