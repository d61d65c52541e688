/*
 * Carries one request at a time over a separate session and returns the outcome to the caller's
 * job through the main session. SetLinkInfo must come before Create, which passes the stored
 * cluster and host to the new session; Connect follows. A request is a pair of jobs, the one from
 * CreateJob and the caller's own: CacheRequest keeps the pair until the connect event, SendRequest
 * sends it at once. Session events enter through Notify and are sorted by OnTPLinkAns. Answers and
 * failures alike end in FinishRequest, which takes the pair out under the lock so that it is
 * answered once.
 */
#include "services/CShortLink.h"

#include "appcore/ISessionManager.h"
#include "appcore/JobClassNames.h"
#include "appcore/JobValues.h"
#include "appcore/TextHelpers.h"
#include "appcore/XLog.h"

#include <cstdio>
#include <vector>

using qor::mobile::ISession;
using qor::mobile::SESSIONEVENT;

namespace {

constexpr int kLazyConnect = 64;
constexpr int kBalanceLazyTimeOut = 3;
constexpr int kShortLinkClientType = 44;
// Zero-based index into the semicolon-separated machine info, so at least 14 fields are needed for
// a value.
constexpr size_t kClientInfoField = 13;
constexpr size_t kClientInfoMax = 31;
constexpr int kRequestJobType = 5;

constexpr LPCSTR kBusyText = "\xd7\xb4\xcc\xac\xd2\xec\xb3\xa3,\xc7\xe5\xc0\xed\xd3\xa6\xb4\xf0";  // 状态异常,清理应答
constexpr LPCSTR kConnectFailedText = "\xb6\xcc\xc1\xb4\xbd\xd3\xc1\xac\xbd\xd3\xca\xa7\xb0\xdc";  // 短链接连接失败
constexpr LPCSTR kExitText = "\xc1\xb4\xbd\xd3\xcd\xcb\xb3\xf6";  // 链接退出
// 处理异常,对象析构
constexpr LPCSTR kDestroyedText = "\xb4\xa6\xc0\xed\xd2\xec\xb3\xa3,\xb6\xd4\xcf\xf3\xce\xf6\xb9\xb9";

// A job option copied from one job to another.
void CopyInt(qor::zediv::IJob* pFrom, qor::zediv::IJob* pTo, LPCSTR lpszName) {
  // Starts at 0, so an option that Get does not fill in is written to the target as 0.
  int nValue = 0;
  pFrom->Get(lpszName, &nValue);
  pTo->Set(lpszName, nValue);
}

void CopyBody(qor::zediv::IJob* pFrom, qor::zediv::IJob* pTo) {
  LPCVOID pBody = nullptr;
  int nBody = 0;
  pFrom->Get("Body", &pBody, &nBody);
  // A null body is always stored with length 0, whatever length Get reported.
  pTo->Set("Body", pBody, pBody ? nBody : 0);
}

}  // namespace

CShortLinkPtr::CShortLinkPtr(CShortLink* pLink) : m_pLink(pLink) {
  if (m_pLink) m_pLink->AddRef();
}

// The new link is referenced and stored before the old one is released, because that release may
// delete the old link and run its destructor. Assigning the same link changes no count.
CShortLinkPtr& CShortLinkPtr::operator=(const CShortLinkPtr& other) {
  if (this == &other || other.m_pLink == m_pLink) return *this;
  if (other.m_pLink) other.m_pLink->AddRef();
  CShortLink* pOld = std::exchange(m_pLink, other.m_pLink);
  if (pOld) pOld->Release();
  return *this;
}

CShortLinkPtr::~CShortLinkPtr() { Reset(); }

void CShortLinkPtr::Reset() {
  // The pointer is cleared first, so nothing that runs during the release can still reach the link
  // through it. This matters for m_pSelf, which is a member of the very link it may delete.
  if (CShortLink* pOld = std::exchange(m_pLink, nullptr)) pOld->Release();
}

// The reference count starts at 0, so a new link belongs in a CShortLinkPtr at once. Owner and
// core are kept as plain pointers and used up to the destructor; both must outlive the link.
CShortLink::CShortLink(IShortLinkOwner* pOwner, qor::mobile::IAppCore* pIAppCore)
    : m_pOwner(pOwner), m_pAppCore(pIAppCore) {
  // Until its first use, the link reports its creation time as last use.
  m_tLastUse = NowSeconds();
  MLOG_INFO(0, "%s", "CMoreLinkSvc  CShortLink");
}

CShortLink::~CShortLink() {
  MLOG_INFO(0, "%s", "CMoreLinkSvc  CShortLink~");
  if (m_pSession) {
    // A caller still waiting is answered while the session exists, since the error event carries
    // the session pointer. The session's name is also needed for DestroySession, so the link's own
    // reference goes last.
    ErrorAnswer(kDestroyedText);
    if (qor::mobile::ISessionManager* pIManager = m_pAppCore ? m_pAppCore->GetSessionManager() : nullptr)
      pIManager->DestroySession(m_pSession->GetSessionName());
    m_pSession->Release();
    m_pSession = nullptr;
  }
  // ErrorAnswer has normally emptied both fields; these releases cover a link that never had a
  // session.
  if (m_pIJobPending) m_pIJobPending->Release();
  if (m_pIJobOrg) m_pIJobOrg->Release();
}

// After a true result the object is gone, and the caller must not touch it again.
bool CShortLink::Release() {
  if (--m_nRef != 0) return false;
  delete this;
  return true;
}

void CShortLink::SetLinkInfo(const std::string& hostID, const std::string& oid, const std::string& clusterID) {
  std::lock_guard<std::recursive_mutex> lock(m_csLink);
  m_strHostID = hostID;
  m_strOID = oid;
  m_strClusterID = clusterID;
}

void CShortLink::SetClientInfo(ISession* pISession) {
  qor::mobile::IAppInfo* pIInfo = m_pAppCore ? m_pAppCore->GetAppInfo() : nullptr;
  std::vector<std::string> fields;
  SplitStrToArray(pIInfo ? pIInfo->GetMachineInfo() : "", ";", fields);
  // The field is cut to 31 characters; with 13 fields or fewer an empty text is sent instead.
  const std::string info = fields.size() > kClientInfoField ? fields[kClientInfoField].substr(0, kClientInfoMax) : "";
  pISession->SetOpt("ClientInfo", "ShortLink", m_pAppCore ? m_pAppCore->GetDeviceName() : "", kShortLinkClientType,
                    info.c_str(), 0, "", "", "", 0);
}

// Once it has succeeded, further calls return true and ignore their arguments. After a failure it
// can be called again, and the session of the failed attempt is then released in favour of the new
// one.
bool CShortLink::Create(int nIndex, int nLazyTimeOut, bool bBalance, bool bTouch) {
  std::unique_lock<std::recursive_mutex> lock(m_csLink);
  if (m_bCreated) return true;
  m_nIndex = nIndex;
  m_bBalance = bBalance;
  qor::mobile::ISessionManager* pIManager = m_pAppCore ? m_pAppCore->GetSessionManager() : nullptr;
  if (!pIManager) return false;
  char szName[64] = {};
  if (bBalance) {
    std::snprintf(szName, sizeof szName, "%s", "ShortLink_Balance");
  } else {
    // The index makes the name, and the destructor destroys the session by that name, so links
    // alive at the same time need different indexes.
    std::snprintf(szName, sizeof szName, "XXXXXX_ShortLink_%d", nIndex);
  }
  ISession* pISession = pIManager->CreateSession(szName, false);
  if (!pISession) return false;
  pISession->AddRef();
  // Drops the session left by an earlier attempt that failed in Init.
  if (m_pSession) m_pSession->Release();
  m_pSession = pISession;
  pISession->SetOpt("OpenJobName", bBalance || bTouch ? "CTAJob_OpenEx" : "CTAJob_Open");
  pISession->SetOpt("LazyTimeOut", bBalance ? kBalanceLazyTimeOut : nLazyTimeOut);
  pISession->SetOpt("UseJobCache", 0);
  pISession->SetOpt("PushQueueTag", 1);
  SetClientInfo(pISession);
  // Passing this object makes the session report its events to Notify. A result of 0 is a failure
  // for a request link only; the balance link logs its creation and goes on.
  const int nInit = pISession->Init(this, kLazyConnect, m_strClusterID.c_str());
  if (bBalance) {
    pISession->SetOpt("UseBalance", 1);
    MLOG_INFO(
        0,
        "CShortLink \xb4\xb4\xbd\xa8\xb6\xcc\xc1\xb4\xbd\xd3\xbe\xf9\xba\xe2\xc1\xb4\xbd\xd3"  // 创建短链接均衡链接
        "(Name=%s,ClusterID=%s,HostID=%s,ShortPoint=%p,SessionPoint=%p)",
        szName, m_strClusterID.c_str(), m_strHostID.c_str(), static_cast<void*>(this), static_cast<void*>(pISession));
  } else {
    if (nInit == 0) {
      MLOG_NOTICE(0,
                  "CShortLink \xb4\xb4\xbd\xa8\xb6\xcc\xc1\xb4\xbd\xd3\xca\xa7\xb0\xdc"  // 创建短链接失败
                  "(Name=%s,ClusterID=%s,HostID=%s,ShortPoint=%p,SessionPoint=%p)",
                  szName, m_strClusterID.c_str(), m_strHostID.c_str(), static_cast<void*>(this),
                  static_cast<void*>(pISession));
      return false;
    }
    pISession->SetOpt("ShortLink", 1);
    if (qor::IObject* pIClient = pISession->GetTAClient()) pIClient->Set("HaveBalance", 0);
    // Ties the request link to the host given by SetLinkInfo, with balancing switched off on its
    // client just before.
    pISession->SetOpt("HostID", m_strHostID.c_str());
    MLOG_INFO(0,
              "CShortLink \xb4\xb4\xbd\xa8\xb6\xcc\xc1\xb4\xbd\xd3"  // 创建短链接
              "(Name=%s,ClusterID=%s,HostID=%s,ShortPoint=%p,SessionPoint=%p)",
              szName, m_strClusterID.c_str(), m_strHostID.c_str(), static_cast<void*>(this),
              static_cast<void*>(pISession));
  }
  m_bCreated = true;
  m_bConnectPending = false;
  return true;
}

void CShortLink::Connect() {
  ISession* pISession = nullptr;
  {
    std::lock_guard<std::recursive_mutex> lock(m_csLink);
    // The flag is raised before the session is asked to connect, so a connect or failure event
    // that comes in quickly clears it afterwards and not before. The call itself is made outside
    // the lock.
    m_bConnectPending = true;
    pISession = m_pSession;
  }
  if (pISession) pISession->Connect();
}

void CShortLink::Disconnect() {
  if (m_pSession) m_pSession->Exit(true);
}

void CShortLink::SetUsed(bool bUsed) {
  std::lock_guard<std::recursive_mutex> lock(m_csLink);
  m_bUsed = bUsed;
  // Only taking the link into use moves the time forward; giving it back leaves it alone. The time
  // is in whole seconds, so a clock value of 12,900 ms is stored as 12.
  if (bUsed) m_tLastUse = NowSeconds();
}

qor::zediv::IJob* CShortLink::CreateJob(qor::zediv::IJob* pIJobOrg) {
  std::lock_guard<std::recursive_mutex> lock(m_csLink);
  const std::string className = pIJobOrg ? jobvalue::Text(pIJobOrg, "ObjClsName", 64) : std::string();
  qor::zediv::IJob* pIJob =
      m_pSession ? m_pSession->CreateJob(className.c_str(), reinterpret_cast<INT64>(this), kRequestJobType) : nullptr;
  if (!pIJob) {
    // No job means no request will follow, so the link is given back for use.
    m_bUsed = false;
    return nullptr;
  }
  MLOG_INFO(0,
            "CShortLink \xb4\xb4\xbd\xa8\xb6\xcc\xc1\xb4\xbd\xd3\xc8\xce\xce\xf1: Job=%p,ShortPoint=%p,SessionPoint=%p",
            static_cast<void*>(pIJob), static_cast<void*>(this), static_cast<void*>(m_pSession));  // 创建短链接任务
  if (className == jobclass::kRedirect) pIJob->Set("NoTouch", 1);
  m_bSendPending = false;
  if (m_pIJobPending) m_pIJobPending->Release();
  if (m_pIJobOrg) m_pIJobOrg->Release();
  m_pIJobPending = nullptr;
  m_pIJobOrg = nullptr;
  m_tLastUse = NowSeconds();
  return pIJob;
}

void CShortLink::CacheRequest(qor::zediv::IJob* pIJobPending, qor::zediv::IJob* pIJobOrg) {
  if (HasPending()) ErrorAnswer(kBusyText);
  const std::string className = jobvalue::Text(pIJobOrg, "ObjClsName", 64);
  // Beyond the body, each class has its own routing options: target and request number for a
  // redirect job, the function name for an InetTQL job. Jobs of other classes carry over the body
  // alone.
  if (className == jobclass::kRedirect) {
    CopyInt(pIJobOrg, pIJobPending, "Target");
    CopyInt(pIJobOrg, pIJobPending, "ReqNo");
  } else if (className == jobclass::kInetTQL) {
    pIJobPending->Set("Name", jobvalue::Text(pIJobOrg, "Name", 256).c_str());
  }
  CopyBody(pIJobOrg, pIJobPending);
  MLOG_INFO(0, "CShortLink \xbb\xba\xb4\xe6\xc7\xeb\xc7\xf3 m_pIJobPending = %p,JobOrg= %p ",
            static_cast<void*>(pIJobPending),
            static_cast<void*>(pIJobOrg));  // 缓存请求
  // Jobs take a reference through this option. The link needs one on each job of the pair,
  // separate from those the caller holds.
  pIJobPending->Set("AddRef");
  pIJobOrg->Set("AddRef");
  qor::zediv::IJob* pOldPending = nullptr;
  qor::zediv::IJob* pOldOrg = nullptr;
  {
    std::lock_guard<std::recursive_mutex> lock(m_csLink);
    // The pair is swapped in under one lock, so no other thread sees a new job beside an old one;
    // the previous jobs are released after the lock is left.
    pOldPending = std::exchange(m_pIJobPending, pIJobPending);
    pOldOrg = std::exchange(m_pIJobOrg, pIJobOrg);
  }
  if (pOldPending) pOldPending->Release();
  if (pOldOrg) pOldOrg->Release();
}

void CShortLink::SendRequest(qor::zediv::IJob* pIJobPending, qor::zediv::IJob* pIJobOrg) {
  CacheRequest(pIJobPending, pIJobOrg);
  {
    std::lock_guard<std::recursive_mutex> lock(m_csLink);
    // Set before Execute, because the answer may arrive on another thread before Execute returns.
    // The extra reference keeps the job alive then, when FinishRequest has already released the
    // link's own.
    m_bSendPending = true;
    pIJobPending->Set("AddRef");
  }
  pIJobPending->Execute();
  pIJobPending->Release();
}

// Both fields are empty afterwards, so when an answer and a failure meet, only the first finds the
// jobs and the second has nothing to deliver.
void CShortLink::TakeJobs(qor::zediv::IJob*& pIJobPending, qor::zediv::IJob*& pIJobOrg) {
  std::lock_guard<std::recursive_mutex> lock(m_csLink);
  pIJobPending = std::exchange(m_pIJobPending, nullptr);
  pIJobOrg = std::exchange(m_pIJobOrg, nullptr);
}

// Does nothing when no request is pending. Otherwise the error is written into the link's own job,
// which then serves as the answer that FinishRequest copies to the caller's job.
void CShortLink::ErrorAnswer(LPCSTR lpszErrorText) {
  qor::zediv::IJob* pIJobPending = nullptr;
  {
    std::lock_guard<std::recursive_mutex> lock(m_csLink);
    pIJobPending = m_pIJobPending;
    if (!pIJobPending) return;
    // FinishRequest releases the link's reference on this job, yet the job is still in use here as
    // the event's job.
    pIJobPending->Set("AddRef");
  }
  MLOG_WARN(0,
            "CShortLink \xb4\xed\xce\xf3\xd3\xa6\xb4\xf0(ClusterID=%s,HostID=%s,ShortPoint=%p,JobPending=%p,JobOrg=%p)",
            m_strClusterID.c_str(), m_strHostID.c_str(), static_cast<void*>(this), static_cast<void*>(pIJobPending),
            static_cast<void*>(m_pIJobOrg));  // 错误应答
  pIJobPending->Set("ErrInfo", lpszErrorText);
  pIJobPending->Set("ErrType", kLinkErrType);
  pIJobPending->Set("ErrCode", kLinkErrCode);
  pIJobPending->Set("Body", static_cast<LPCVOID>(""), 0);
  SESSIONEVENT event{qor::mobile::Event_JobAns, m_pSession, pIJobPending};
  FinishRequest(&event, false);
  pIJobPending->Release();
}

void CShortLink::FinishRequest(SESSIONEVENT* pEvent, bool bAnswered) {
  qor::zediv::IJob* pIJobPending = nullptr;
  qor::zediv::IJob* pIJobOrg = nullptr;
  TakeJobs(pIJobPending, pIJobOrg);
  ISession* pIMain = m_pOwner ? m_pOwner->GetMainSession() : nullptr;
  qor::zediv::IJob* pIAnswer = pEvent ? pEvent->pIJob : nullptr;
  // With no main session there is nowhere to deliver to; the jobs are then only released.
  if (pIJobOrg && pIMain && pIAnswer) {
    int nErrCode = 0;
    int nErrType = 0;
    pIAnswer->Get("ErrCode", &nErrCode);
    pIAnswer->Get("ErrType", &nErrType);
    // Either code being non-zero makes it an error. An answer with ErrType 101 and ErrCode 20004,
    // for instance, passes both on with its text and an empty body, while 0 and 0 passes the body
    // alone.
    if (nErrCode != 0 || nErrType != 0) {
      pIJobOrg->Set("ErrInfo", jobvalue::Text(pIAnswer, "ErrInfo", 1024).c_str());
      pIJobOrg->Set("ErrCode", nErrCode);
      pIJobOrg->Set("ErrType", nErrType);
      pIJobOrg->Set("Body", static_cast<LPCVOID>(""), 0);
    } else {
      CopyBody(pIAnswer, pIJobOrg);
    }
    SESSIONEVENT answer{qor::mobile::Event_JobAns, pIMain, pIJobOrg};
    pIMain->RecvJob(&answer, 0);
  }
  {
    std::lock_guard<std::recursive_mutex> lock(m_csLink);
    if (bAnswered) {
      m_bSendPending = false;
      // An error raised while the request is under way leaves the link in use, since the session
      // may still deliver the real answer. That late answer finds no jobs and just clears both
      // flags. A request that was never sent frees the link at once.
      m_bUsed = false;
    } else if (!m_bSendPending) {
      m_bUsed = false;
    }
  }
  if (pIJobPending) pIJobPending->Release();
  if (pIJobOrg) pIJobOrg->Release();
}

void CShortLink::Notify() {
  // Handling the event may drop the last outside reference; this one keeps the link alive until
  // the method returns.
  CShortLinkPtr hold(this);
  ISession* pISession = m_pSession;
  if (!pISession) return;
  SESSIONEVENT event{0, nullptr, nullptr};
  pISession->AddRef();
  const bool bTaken = pISession->PopEvent(&event);
  pISession->Release();
  if (!bTaken || !event.pIJob) return;
  OnTPLinkAns(&event);
  // The popped event hands over a reference on its job, which ends here.
  event.pIJob->Release();
}

void CShortLink::OnTPLinkAns(SESSIONEVENT* pEvent) {
  qor::zediv::IJob* pIJob = pEvent ? pEvent->pIJob : nullptr;
  if (!pIJob) return;
  MLOG_INFO(0,
            "CShortLink OnTPLinkAns \xc1\xac\xbd\xd3 StortLinkName=%s, ShortLinkPoint=%p,SissionPoint=%p,JobPending=%p,"
            "Orgjob=%p",  // 连接
            GetName().c_str(), static_cast<void*>(this), static_cast<void*>(m_pSession),
            static_cast<void*>(m_pIJobPending), static_cast<void*>(m_pIJobOrg));
  switch (pEvent->nEvent) {
  case qor::mobile::Event_Connected:
  case qor::mobile::Event_ReConnected: {
    if (m_pSession) m_pSession->CommitLoginSuccess();
    qor::zediv::IJob* pIJobPending = nullptr;
    {
      std::lock_guard<std::recursive_mutex> lock(m_csLink);
      if (m_pIJobPending) {
        pIJobPending = m_pIJobPending;
        pIJobPending->Set("AddRef");
        // Marked as sent and self-held under the same lock that reads the pending job, so the link
        // cannot vanish between sending and the answer. The job stays in m_pIJobPending for
        // FinishRequest.
        m_bSendPending = true;
        m_pSelf = CShortLinkPtr(this);
      }
      m_bConnectPending = false;
    }
    if (pIJobPending) {
      MLOG_INFO(0, "CShortLink \xb7\xa2\xcb\xcdPending\xc7\xeb\xc7\xf3 %p",
                static_cast<void*>(pIJobPending));  // 发送Pending请求
      if (m_pSession) m_pSession->SetOpt("LastExecTime");
      // The waiting request leaves before the owner hears of the connect, and outside the lock.
      pIJobPending->Execute();
    }
    if (m_pOwner) m_pOwner->OnTPLinkAns(this, pEvent);
    if (pIJobPending) pIJobPending->Release();
    break;
  }
  case qor::mobile::Event_JobAns: {
    // The owner is told first, while the link still holds the caller's job; FinishRequest takes it
    // away.
    if (m_pOwner) m_pOwner->OnTPLinkAns(this, pEvent);
    FinishRequest(pEvent, true);
    CShortLinkPtr self;
    {
      std::lock_guard<std::recursive_mutex> lock(m_csLink);
      // The self-reference moves to a local that is destroyed after the lock is left. If it is the
      // last one, releasing it inside the block would delete the mutex while it is locked.
      self = m_pSelf;
      m_pSelf.Reset();
    }
    break;
  }
  case qor::mobile::Event_JobFail:
    if (m_pOwner) m_pOwner->OnTPLinkAns(this, pEvent);
    {
      std::lock_guard<std::recursive_mutex> lock(m_csLink);
      // Nothing in this class resets the flag: a link that failed once stays marked. It is set
      // before the error answer, so whatever that answer triggers already sees the failure.
      m_bLinkFailed = true;
      m_bConnectPending = false;
    }
    ErrorAnswer(kConnectFailedText);
    break;
  case qor::mobile::Event_ExitComplete:
    MLOG_INFO(0, "CShortLink  \xc1\xb4\xbd\xd3\xb6\xcf\xbf\xaa\xcd\xea\xb3\xc9(ClusterID=%s,HostID=%s,ShortPoint=%p)",
              m_strClusterID.c_str(), m_strHostID.c_str(), static_cast<void*>(this));  // 链接断开完成
    {
      std::lock_guard<std::recursive_mutex> lock(m_csLink);
      m_bConnectPending = false;
    }
    // Only a request still waiting is affected; on an idle link this does nothing.
    ErrorAnswer(kExitText);
    break;
  default: break;
  }
}

bool CShortLink::IsUsed() {
  std::lock_guard<std::recursive_mutex> lock(m_csLink);
  return m_bUsed;
}

bool CShortLink::IsSendPending() {
  std::lock_guard<std::recursive_mutex> lock(m_csLink);
  return m_bSendPending;
}

bool CShortLink::IsConnectPending() {
  std::lock_guard<std::recursive_mutex> lock(m_csLink);
  return m_bConnectPending;
}

bool CShortLink::IsLinkFailed() {
  std::lock_guard<std::recursive_mutex> lock(m_csLink);
  return m_bLinkFailed;
}

bool CShortLink::HasPending() {
  std::lock_guard<std::recursive_mutex> lock(m_csLink);
  return m_pIJobPending != nullptr;
}

INT64 CShortLink::GetLastUse() {
  std::lock_guard<std::recursive_mutex> lock(m_csLink);
  return m_tLastUse;
}

std::string CShortLink::GetName() { return m_pSession ? m_pSession->GetSessionName() : ""; }
