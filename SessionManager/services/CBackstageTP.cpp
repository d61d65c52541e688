/*
 * Drives the login of the backstage session from its events. SetRunParam has to come before Open,
 * because Open passes the cluster ID to the session and the token and OID go into the request sent
 * on connecting. Notify takes one event per call and, under the owner's lock, either handles it
 * here or passes it to the owner. A connect event leads to SendCheckUser, and its answer to
 * OnCheckUserAns, which aborts the login or commits it and tells the owner.
 */
#include "services/CBackstageTP.h"

#include "services/CTPMSvc.h"

#include "appcore/JobClassNames.h"
#include "appcore/JobValues.h"
#include "appcore/XLog.h"

#include "ix/CIXCommon.h"

#include <mutex>
#include <vector>

using qor::mobile::ISession;
using qor::mobile::SESSIONEVENT;

namespace {

constexpr LPCSTR kLoginFailed = "\xba\xf3\xcc\xa8\xb7\xfe\xce\xf1TP\xc1\xb4\xbd\xd3\xb5\xc7\xc2\xbd\xca\xa7\xb0\xdc(%"
                                "s)";  // 后台服务TP链接登陆失败(%s)
constexpr LPCSTR kCheckFailed = "\xba\xf3\xcc\xa8\xb7\xfe\xce\xf1TP\xc1\xb4\xbd\xd3\xd0\xa3\xd1\xe9\xca\xa7\xb0\xdc(%"
                                "s)";  // 后台服务TP链接校验失败(%s)
constexpr LPCSTR kBackstageName = "BackstageTP";
constexpr int kBackstageClientType = 64;
constexpr int kBackstageLazyTimeOut = 10;
constexpr DWORD kCheckUserRoom = 512;

}  // namespace

CBackstageTP::CBackstageTP(CTPMSvc* pOwner, qor::mobile::IAppCore* pIAppCore)
    : m_pOwner(pOwner), m_pAppCore(pIAppCore) {}

CBackstageTP::~CBackstageTP() {
  if (!m_pMBClient) return;
  // The core is told to drop the client by name first; Release then gives back the reference taken
  // in Open.
  if (m_pAppCore) m_pAppCore->RemoveMBClient(kBackstageName);
  m_pMBClient->Release();
}

void CBackstageTP::SetRunParam(const std::string& token, const std::string& oid, const std::string& clusterID) {
  m_strCurToken = token;
  m_strOID = oid;
  m_strClusterID = clusterID;
}

ISession* CBackstageTP::GetSession() const { return m_pMBClient ? m_pMBClient->GetSession() : nullptr; }

bool CBackstageTP::Open(const std::string& clientInfo) {
  if (!m_pAppCore) return false;
  m_pMBClient = m_pAppCore->CreateMBClient(kBackstageClientType, kBackstageName);
  if (!m_pMBClient) return false;
  // The link keeps its own reference for as long as m_pMBClient is used; the destructor returns
  // it.
  m_pMBClient->AddRef();
  ISession* pISession = m_pMBClient->GetSession();
  // A client without a session still counts as opened; GetSession then returns null and Notify
  // does nothing.
  if (!pISession) return true;
  pISession->SetOpt("OpenJobName", "CTAJob_OpenEx");
  pISession->SetOpt("LazyTimeOut", kBackstageLazyTimeOut);
  pISession->SetOpt("UseJobCache", 1);
  pISession->SetOpt("PushQueueTag", 1);
  CTPMSvc::SetClientInfo(pISession, clientInfo);
  // Init receives this object as the one to notify, so the options and the client info are set
  // beforehand.
  pISession->Init(this, kBackstageClientType, m_strClusterID.c_str());
  return true;
}

void CBackstageTP::Notify() {
  ISession* pISession = GetSession();
  SESSIONEVENT event{};
  if (!pISession || !pISession->PopEvent(&event) || !event.pIJob) return;
  const int nJobType = jobvalue::Int(event.pIJob, "JobType");
  {
    // The owner's handler runs with this lock held. The mutex is recursive, so that code may lock
    // it again on the same thread.
    std::lock_guard<std::recursive_mutex> lock(m_pOwner->GetLock());
    if (nJobType == 2) {
      OnJobNotify(event);
    } else if (nJobType == 5 || nJobType == 6) {
      m_pOwner->OnBackstageEvent(event);
    }
  }
  // The job of a popped event is released here, after the lock is gone and for unhandled job types
  // too, so handlers must not release it themselves.
  event.pIJob->Release();
}

void CBackstageTP::OnJobNotify(SESSIONEVENT& event) {
  // A reconnect sends the check again, since the login belongs to the connection.
  if (event.nEvent == qor::mobile::Event_Connected || event.nEvent == qor::mobile::Event_ReConnected) {
    SendCheckUser(event.pISession);
    return;
  }
  if (event.nEvent != qor::mobile::Event_JobAns) return;
  if (jobvalue::Text(event.pIJob, "Name", 64) != "ACL.checkuser") return;
  OnCheckUserAns(event);
}

void CBackstageTP::SendCheckUser(ISession* pISession) {
  if (!pISession) return;
  // The writer fills this zeroed buffer in place, so it has to live until the body has been set on
  // the job.
  std::vector<BYTE> buffer(kCheckUserRoom, 0);
  CIXCommon ix(nullptr, nullptr);
  ix.CreateStructToNodeWrite("ACL.checkuser", buffer.data(), kCheckUserRoom);
  ix.ModifyPkgOpt(IXPKGOPT_KEYS, 0);
  ix.InitBuffer();
  ix.SetItemValue("LoginType", "2");
  ix.SetItemValue("Token", m_strCurToken.c_str());
  ix.SetItemLongValue("SSOMode", 2);
  ix.SetItemValue("OID", m_strOID.c_str());
  ix.AddEOL();
  if (!ix.SetEOR()) MLOG_WARN(0, "%s", "ACL.checkuser: the request could not be completed");
  qor::zediv::IJob* pIJob = pISession->CreateJob(jobclass::kInetTQL, 0, 2);
  if (!pIJob) return;
  pIJob->Set("Name", "ACL.checkuser");
  pIJob->Set("Body", static_cast<LPCVOID>(buffer.data()), static_cast<int>(ix.GetIXSize() - 1));
  pISession->Execute(pIJob);
  pIJob->Release();
}

void CBackstageTP::OnCheckUserAns(SESSIONEVENT& event) {
  ISession* pIBackstage = GetSession();
  // Two kinds of failure end the login: a job that failed, reported by ErrType, and an answer that
  // arrived but carries a return number other than 0.
  if (jobvalue::Int(event.pIJob, "ErrType") != 0) {
    if (pIBackstage) pIBackstage->AbortLoginOperator();
    MLOG_ERR(0, kLoginFailed, jobvalue::Text(event.pIJob, "ErrInfo", 1024).c_str());
    return;
  }
  const CTPMSvc::CheckUserAnswer answer = CTPMSvc::ReadCheckUser(jobvalue::Data(event.pIJob, "Body"));
  if (answer.nReturnNo != 0) {
    MLOG_ERR(0, kCheckFailed, answer.message.c_str());
    if (pIBackstage) pIBackstage->AbortLoginOperator();
    return;
  }
  // Stored before the owner is told, so that GetQORID and GetZH already give the new values inside
  // OnBackstageEvent.
  m_strQORID = answer.qorid;
  m_strZH = answer.zh;
  qor::mobile::IMBClient* pIClient = m_pAppCore ? m_pAppCore->FindMBClientBySession(event.pISession) : nullptr;
  if (pIClient) pIClient->SetUserInfo(m_strQORID.c_str(), m_strZH.c_str(), "999", 0);
  if (event.pISession) event.pISession->CommitLoginSuccess();
  // This event borrows the session and job of the one being handled and adds no reference; an
  // owner that needs the job after the call must take its own.
  SESSIONEVENT committed{CTPMSvc::kLoginCommitted, event.pISession, event.pIJob};
  m_pOwner->OnBackstageEvent(committed);
}
