/*
 * Gives data services their link to a client and its session, matches answers to the jobs they
 * sent, and reports local results in the form of answers. SendJob records a job with the caller's
 * nJobData in m_mapPending and executes it; OnRecvAfter takes the entry out again and passes the
 * outcome to OnJobAns or OnJobErr. AsyncNotify builds a job of its own and feeds it to the session
 * as a received answer. The client, the session and each pending job are held by reference count,
 * so every path that drops one must release it once. The constructor adds no event hook on the
 * client; JoinOwnerSession or the "SetCurClient" option does.
 */
#include "appcore/CDataServiceBase.h"

#include "appcore/CfgValueText.h"
#include "appcore/CoreError.h"
#include "appcore/JobClassNames.h"
#include "appcore/JobValues.h"
#include "appcore/JsonMembers.h"
#include "appcore/LocalAnswerIX.h"
#include "appcore/ServiceLogTexts.h"
#include "appcore/XLog.h"

#include "clib/CAutoLock.h"
#include "docs/CJsonVariant.h"

#include <cstring>
#include <string>
#include <vector>

using qor::mobile::IMBClient;
using qor::mobile::ISession;
using qor::mobile::SESSIONEVENT;

namespace {

constexpr LPCSTR kSetLog = "\xb7\xfe\xce\xf1[%s]\xc9\xe8\xd6\xc3[Key=%s]";  // 服务[%s]设置[Key=%s]
constexpr LPCSTR kGetLog = "\xb7\xfe\xce\xf1[%s]\xbb\xf1\xc8\xa1[Key=%s]";  // 服务[%s]获取[Key=%s]
constexpr LPCSTR kNoOwner = "m_pIMBClient \xce\xaa\xbf\xd5";  // m_pIMBClient 为空
// 异步消息通知 (ServiceName=%s,JobData=%lld,Data=%s)
constexpr LPCSTR kNotified = "\xd2\xec\xb2\xbd\xcf\xfb\xcf\xa2\xcd\xa8\xd6\xaa (ServiceName=%s,JobData=%lld,Data=%s)";
constexpr int kUnsupportedKey = 1;

}  // namespace

// A null owner is allowed: the service then starts without client and session. "SetCurClient" can
// supply both later, while AdoptClientOf supplies the client alone.
CDataServiceBase::CDataServiceBase(IMBClient* pIOwner, qor::mobile::IAppCore* pIAppCore, LPCSTR lpszServiceName,
                                   int nHookType)
    : CEventHookBase(lpszServiceName, pIAppCore, nHookType), m_pIMBClient(pIOwner), m_pIAppCore(pIAppCore) {
  if (m_pIMBClient) m_pIMBClient->AddRef();
  clibInitCriticalSection(TRUE, &m_csService);
  if (m_pIMBClient) {
    m_pISession = m_pIMBClient->GetSession();
    if (m_pISession) m_pISession->AddRef();
  }
  CfgCopyText(lpszServiceName, m_szServiceName, sizeof m_szServiceName);
}

CDataServiceBase::~CDataServiceBase() {
  // Must come first, since removing the hook needs the session pointer that is released next.
  LeaveSession();
  if (m_pISession) m_pISession->Release();
  m_pISession = nullptr;
  if (m_pIMBClient) m_pIMBClient->Release();
  m_pIMBClient = nullptr;
  {
    CAutoLock lock(&m_csService);
    // Jobs still listed here got no answer. Each entry holds the reference taken in SendJob, which
    // is given back without calling a handler.
    for (auto& [pIJob, nJobData] : m_mapPending) pIJob->Release();
    m_mapPending.clear();
  }
  DeleteCriticalSection(&m_csService);
}

// The flag set here is what makes LeaveSession remove the hook later, so the two must change
// together.
void CDataServiceBase::JoinOwnerSession() {
  if (!m_pIMBClient) return;
  m_pIMBClient->AddEventHook(this);
  m_bHookOnSession = true;
}

// Call it before m_pISession is released or replaced, because the hook is removed from that
// session. Clearing the flag makes a second call do nothing.
void CDataServiceBase::LeaveSession() {
  if (m_bHookOnSession && m_pISession) m_pISession->RemoveSessionEventHook(this);
  m_bHookOnSession = false;
}

// The arguments expected after the key depend on the key; SetOptV reads them from the list, and a
// wrong type there is undefined behaviour.
int CDataServiceBase::SetOpt(LPCSTR lpszKey, ...) {
  MLOG_INFO(0, kSetLog, m_szServiceName, lpszKey ? lpszKey : "");
  va_list args;
  va_start(args, lpszKey);
  const int nResult = SetOptV(lpszKey, args);
  va_end(args);
  return nResult;
}

int CDataServiceBase::GetOpt(LPCSTR lpszKey, ...) {
  MLOG_INFO(0, kGetLog, m_szServiceName, lpszKey ? lpszKey : "");
  va_list args;
  va_start(args, lpszKey);
  const int nResult = GetOptV(lpszKey, args);
  va_end(args);
  return nResult;
}

// The base knows no readable key, so it refuses each one and leaves the arguments unread.
int CDataServiceBase::GetOptV(LPCSTR lpszKey, va_list) {
  MLOG_WARN(0, servicelog::kKeyUnsupportedBy, lpszKey ? lpszKey : "", m_szServiceName);
  return kUnsupportedKey;
}

int CDataServiceBase::SetOptV(LPCSTR lpszKey, va_list args) {
  const std::string key = lpszKey ? lpszKey : "";
  // Accepted without effect: the argument is not read.
  if (key == "SetAnsFormat") return 0;
  if (key != "SetCurClient") {
    MLOG_WARN(0, servicelog::kKeyUnsupportedBy, key.c_str(), m_szServiceName);
    return kUnsupportedKey;
  }
  IMBClient* pIClient = va_arg(args, IMBClient*);
  // With the same client only its session can have changed. If the client moved from session S1 to
  // S2, the hook leaves S1, the reference passes to S2 and the hook is added again; if the session
  // is the same, nothing is touched, which avoids a second hook.
  if (pIClient && pIClient == m_pIMBClient) {
    ISession* pISession = pIClient->GetSession();
    if (pISession != m_pISession) {
      LeaveSession();
      if (pISession) pISession->AddRef();
      if (m_pISession) m_pISession->Release();
      m_pISession = pISession;
      pIClient->AddEventHook(this);
      m_bHookOnSession = true;
    }
    return 0;
  }
  // Reached for a different client or for null. Null detaches the service, leaving it with neither
  // client nor session.
  LeaveSession();
  if (m_pISession) m_pISession->Release();
  m_pISession = nullptr;
  IMBClient* pIOld = m_pIMBClient;
  m_pIMBClient = pIClient;
  if (pIClient) {
    pIClient->AddRef();
    m_pISession = pIClient->GetSession();
    if (m_pISession) m_pISession->AddRef();
    pIClient->AddEventHook(this);
    m_bHookOnSession = true;
  }
  // The old client is released last, when m_pIMBClient no longer points to it.
  if (pIOld) pIOld->Release();
  return 0;
}

int CDataServiceBase::GetSeqID() {
  CAutoLock lock(&m_csService);
  return m_pIAppCore ? m_pIAppCore->ExecCmd(2, 0, 0, 0, 0) : 0;
}

int CDataServiceBase::Execute(INT64, LPCSTR, int) { return 0; }

int CDataServiceBase::GetPendingCount() {
  CAutoLock lock(&m_csService);
  return static_cast<int>(m_mapPending.size());
}

// Returns the session's result, or an error code if the job or the session is missing. On success
// the entry stays until OnRecvAfter takes it.
int CDataServiceBase::SendJob(qor::zediv::IJob* pIJob, INT64 nJobData) {
  MLOG_MUST(pIJob != nullptr && m_pISession != nullptr, "pIJob!=NULL&&m_pISession!=NULL");
  if (!pIJob || !m_pISession) return CoreErrorCode(4);
  {
    CAutoLock lock(&m_csService);
    // Recorded before Execute, so that an answer arriving before that call returns already finds
    // its entry. Sending a job that is still pending replaces its nJobData but takes no second
    // reference, as one entry is matched by one Release.
    auto [it, bNew] = m_mapPending.insert_or_assign(pIJob, nJobData);
    if (bNew) pIJob->Set("AddRef");
  }
  const int nResult = m_pISession->Execute(pIJob);
  INT64 nIgnored = 0;
  // If the entry is already gone, OnRecvAfter has taken it and releases the reference itself;
  // releasing here as well would be one too many.
  if (nResult != 0 && TakePending(pIJob, nIgnored)) pIJob->Release();
  return nResult;
}

// Finding and erasing under one lock lets only one caller win an entry. The one that gets true
// inherits its reference and must release the job; on false nJobData is left unchanged.
bool CDataServiceBase::TakePending(qor::zediv::IJob* pIJob, INT64& nJobData) {
  CAutoLock lock(&m_csService);
  auto it = m_mapPending.find(pIJob);
  if (it == m_mapPending.end()) return false;
  nJobData = it->second;
  m_mapPending.erase(it);
  return true;
}

void CDataServiceBase::AdoptClientOf(ISession* pISession) {
  {
    CAutoLock lock(&m_csService);
    if (m_pIMBClient || !m_pIAppCore) return;
  }
  // Looked up without the service lock: the core takes its own.
  IMBClient* pIClient = m_pIAppCore->FindMBClientBySession(pISession);
  if (!pIClient) return;
  CAutoLock lock(&m_csService);
  // Checked again because another thread may have set a client while the lock was free for the
  // lookup.
  if (m_pIMBClient) return;
  pIClient->AddRef();
  m_pIMBClient = pIClient;
}

// Returns 1 for a job this service sent and 0 for others, which it leaves alone. A job sent with
// nJobData 7 and answered with ErrType 0 reaches OnJobAns with 7.
int CDataServiceBase::OnRecvAfter(ISession* pISession, SESSIONEVENT* pEvent) {
  AdoptClientOf(pISession);
  if (!pEvent || !pEvent->pIJob) return 0;
  qor::zediv::IJob* pIJob = pEvent->pIJob;
  INT64 nJobData = 0;
  if (!TakePending(pIJob, nJobData)) return 0;
  const std::string errInfo = jobvalue::Text(pIJob, "ErrInfo", 1024);
  const std::string className = jobvalue::Text(pIJob, "ObjClsName", 64);
  int nErrType = 0;
  pIJob->Get("ErrType", &nErrType);
  // Only jobs of this class have their name read; for others the handlers get a null function
  // name.
  const bool bNamed = className == jobclass::kInetTQL;
  const std::string funcName = bNamed ? jobvalue::Text(pIJob, "Name", 256) : std::string();
  LPCSTR lpszFunc = bNamed ? funcName.c_str() : nullptr;
  LPCVOID pBody = nullptr;
  int nBody = 0;
  pIJob->Get("Body", &pBody, &nBody);
  if (nErrType == 0) {
    OnJobAns(pIJob, className.c_str(), lpszFunc, pBody, nBody, nJobData);
  } else {
    MLOG_WARN(nErrType, "Func=%s;ErrorInfo=%s", lpszFunc ? lpszFunc : "", errInfo.c_str());
    // An error the handler does not claim is announced with empty content, so it still reaches the
    // session's listeners.
    if (!OnJobErr(pIJob, className.c_str(), lpszFunc, nErrType, errInfo.c_str(), nJobData)) {
      CJsonVariant* pEmpty = CJsonVariant::NewChild(nullptr, nullptr, JT_OBJECT);
      AsyncNotify(pEmpty, nullptr, "0", nErrType, errInfo.c_str(), true);
      CJsonVariant::Release(pEmpty);
    }
  }
  // Gives back SendJob's reference, only now because the handlers above still use the job and its
  // body.
  pIJob->Release();
  return 1;
}

void CDataServiceBase::OnJobAns(qor::zediv::IJob*, LPCSTR, LPCSTR, LPCVOID, int, INT64) {}

// False means not handled and triggers the general notice in OnRecvAfter; returning true
// suppresses it.
bool CDataServiceBase::OnJobErr(qor::zediv::IJob*, LPCSTR, LPCSTR, int, LPCSTR, INT64) { return false; }

// pContent stays the caller's, who releases it afterwards. Without a client or a session the
// notice is logged and dropped.
void CDataServiceBase::AsyncNotify(CJsonVariant* pContent, LPCSTR lpszName, LPCSTR lpszContentType, int nCode,
                                   LPCSTR lpszErrInfo, bool bErrOptions) {
  ISession* pISession = m_pISession;
  if (!m_pIMBClient || !pISession) {
    MLOG_ERR(0, "%s", kNoOwner);
    return;
  }
  qor::zediv::IJob* pIJob = pISession->CreateJob(jobclass::kInetTQL, m_nNotifyJobData, pISession->GetState());
  MLOG_MUST(pIJob != nullptr, "pIJobSend != NULL");
  if (!pIJob) return;
  // The prefix takes 6 of the 32 bytes and the terminator one, which leaves room for 25 characters
  // of name.
  char szName[32] = {};
  clibSafeFormat(szName, sizeof szName, "Local:%s", lpszName ? lpszName : m_szServiceName);
  pIJob->Set("Name", static_cast<LPCSTR>(szName));
  const LPCSTR lpszErr = lpszErrInfo ? lpszErrInfo : "";
  if (bErrOptions) {
    pIJob->Set("ErrInfo", lpszErr);
    pIJob->Set("ErrType", nCode);
    pIJob->Set("ErrCode", nCode);
  }
  std::string body;
  if (m_bIXAnswer) {
    LocalAnswerIXFields fields{szName, CJsonVariant::AsStr(pContent).GetString(),
                               lpszContentType ? lpszContentType : "", nCode, lpszErr};
    if (!WriteLocalAnswerIX(fields, body)) MLOG_WARN(0, "no IX writer for the local answer of %s", m_szServiceName);
  } else {
    CJsonVariant* pAnswer = CJsonVariant::NewChild(nullptr, nullptr, JT_OBJECT);
    jsonmember::Set(pAnswer, "ErrorCode", CJsonVariant::NewInteger(nCode));
    jsonmember::Set(pAnswer, "ErrorInfo", CJsonVariant::NewString(lpszErr));
    jsonmember::Set(pAnswer, "ContentType", CJsonVariant::NewString(lpszContentType ? lpszContentType : ""));
    // A non-zero code discards the content: with nCode 5 the answer carries an empty object even
    // if pContent has members. Otherwise a clone goes in, since releasing pAnswer must not touch
    // the caller's tree.
    jsonmember::Set(pAnswer, "Content",
                    nCode != 0 || !pContent ? CJsonVariant::NewChild(nullptr, nullptr, JT_OBJECT)
                                            : CJsonVariant::Clone(pContent));
    TClibStr text;
    CJsonVariant::Render(pAnswer, TRUE, text);
    CJsonVariant::Release(pAnswer);
    body.assign(text.GetString(), static_cast<size_t>(text.GetLength()));
    // The terminator counts as part of the body, so a text of 2 characters is set with size 3.
    body.push_back('\0');
  }
  if (!body.empty()) pIJob->Set("Body", static_cast<LPCVOID>(body.data()), static_cast<int>(body.size()));
  MLOG_INFO(0, kNotified, m_szServiceName, static_cast<long long>(m_nNotifyJobData), body.c_str());
  SESSIONEVENT event{qor::mobile::Event_JobAns, pISession, pIJob};
  // Should this event come back to OnRecvAfter here, the job is not in m_mapPending and is passed
  // over, so a notice cannot trigger another through that path.
  pISession->RecvJob(&event, 0);
  pIJob->Release();
}
