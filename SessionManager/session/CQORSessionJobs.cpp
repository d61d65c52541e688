// The job path of a session: creating jobs for its client, sending them through the state
// machine, the hooks around sends and deliveries, and the delivery of events.
#include "session/CQORSession.h"

#include "appcore/JobValues.h"
#include "appcore/XLog.h"
#include "clib/CAutoLock.h"
#include "zediv/IJobQueue.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace qor::mobile {

namespace sm = sessionsm;
using qor::zediv::IJob;

namespace {

// Execute lets jobs of this type through before the first login and while the link is up but not
// logged in.
constexpr int kLoginJobType = 2;
// Type and code must both match before RecvJob counts an answer as an engine time-out; either one
// alone resets the count.
constexpr int kEngineTimeOutType = 7;
constexpr int kEngineTimeOutCode = 10001;
// An IPv4 literal that an IPv6-only network's resolver answers in its synthesised form.
constexpr LPCSTR kTranslatedProbe = "192.0.0.170";

bool IsOpenJobClass(LPCSTR lpszClassName) {
  return lpszClassName && (strcmp(lpszClassName, "CTAJob_OpenEx") == 0 || strcmp(lpszClassName, "CTAJob_Open") == 0);
}

// The translation prefix of a synthesised address: its last two groups cut, the colon kept.
std::string TranslationPrefix(std::string address) {
  // Each pass finds the last colon: "a:b::c:d" becomes "a:b::c", then "a:b::". Text with fewer
  // than two colons gives an empty prefix.
  size_t nColon = address.rfind(':');
  if (nColon == std::string::npos) return {};
  address.erase(nColon);
  nColon = address.rfind(':');
  if (nColon == std::string::npos) return {};
  address.erase(nColon + 1);
  return address;
}

}  // namespace

// Makes a job bound to this session's client; the caller owns the reference and releases it. Open
// jobs get the network settings of ApplyOpenJobNetwork, the others the session's time-out. Null
// means no engine, or an engine that made no job.
IJob* CQORSession::CreateJob(LPCSTR lpszClassName, INT64 nJobData, int nJobType) {
  IJob* pIJob = m_pIEngine
      ? m_pIEngine->CreateJob(m_pIClient, lpszClassName, nJobType, 0, static_cast<INT_PTR>(nJobData), nullptr)
      : nullptr;
  MLOG_INFO(0, "CQORSession CreateJob pIJob=%p, Session=%p,Client=%p,ClassName=%s,JobData=%d,Type=%d",
            static_cast<void*>(pIJob), static_cast<void*>(this), static_cast<void*>(m_pIClient),
            lpszClassName ? lpszClassName : "", static_cast<int>(nJobData), nJobType);
  if (!pIJob) return nullptr;
  pIJob->Set("JobType", nJobType);
  if (!IsOpenJobClass(lpszClassName)) {
    int nJobTimeOut;
    {
      CAutoLock lock(&m_csSession);
      nJobTimeOut = m_nJobTimeOut;
    }
    // A value of -1 leaves the job without a time-out set by the session.
    if (nJobTimeOut != -1) pIJob->Set("JobTimeOut", nJobTimeOut);
    return pIJob;
  }
  MLOG_NOTICE(0, "CQORSession CreateJob pIJob=%p, Session=%p,Client=%p,ClassName=%s,JobData=%d,Type=%d",
              static_cast<void*>(pIJob), static_cast<void*>(this), static_cast<void*>(m_pIClient), lpszClassName,
              static_cast<int>(nJobData), nJobType);
  ApplyOpenJobNetwork(pIJob);
  return pIJob;
}

// Fits an open job to the current network: the IPv6 mark with its translation prefix, and the
// carrier number for a balanced attempt. It needs the job before Execute, and reads m_bUseBalance
// and m_nHostID as the planning of the attempt left them.
void CQORSession::ApplyOpenJobNetwork(IJob* pIJob) {
  const bool bShortLink = m_bShortLink;
  if (SystemCfgInt("ForceIPV4") != 1 && m_pNetwork->IsIPv6Only()) {
    const std::string resolved = m_pNetwork->ResolveHostText(kTranslatedProbe);
    // A resolver that hands the literal back unchanged shows no translation, and nothing is set.
    // Any other answer sets UseIPV6, even an empty one, but the prefix is added only if one can be
    // cut from the answer.
    if (resolved != kTranslatedProbe) {
      pIJob->Set("UseIPV6", 1);
      if (bShortLink) {
        MLOG_INFO(0, "设置IPV6标记");
      } else {
        MLOG_NOTICE(0, "设置IPV6标记");
      }
      const std::string prefix = resolved.empty() ? std::string() : TranslationPrefix(resolved);
      if (!prefix.empty()) pIJob->Set("IPV4ToIPV6", prefix.c_str());
    }
  }
  const int nNetStatus = m_pIAppCore ? m_pIAppCore->GetNetworkStatus() : 0;
  bool bCarrier;
  {
    CAutoLock lock(&m_csSession);
    // The network status is passed on only when balancing has to choose the host. With a host
    // already set, or a status other than 3, 4 or 5, the job carries no carrier.
    bCarrier = m_bUseBalance && (nNetStatus == 3 || nNetStatus == 4 || nNetStatus == 5) && m_nHostID == 0;
  }
  if (!bCarrier) return;
  if (bShortLink) {
    MLOG_INFO(0, "设置运营商为(%d)", nNetStatus);
  } else {
    MLOG_NOTICE(0, "设置运营商为(%d)", nNetStatus);
  }
  char szCarrier[16];
  snprintf(szCarrier, sizeof(szCarrier), "%d", nNetStatus);
  pIJob->Set("YYS", static_cast<LPCSTR>(szCarrier));
}

// Differs from CreateJob in handing the engine the manager's sync object as the job's queue. The
// queue is null when there is no manager or its object is not an IJobQueue. Neither the session's
// time-out nor the network settings are applied.
IJob* CQORSession::CreateSyncJob(LPCSTR lpszClassName, INT64 nJobData, int nJobType) {
  if (!m_pIEngine) return nullptr;
  auto* pIQueue = m_pSSManager ? dynamic_cast<qor::zediv::IJobQueue*>(m_pSSManager->GetSyncObject()) : nullptr;
  IJob* pIJob = m_pIEngine->CreateJob(m_pIClient, lpszClassName, nJobType, 0, static_cast<INT_PTR>(nJobData), pIQueue);
  if (pIJob) pIJob->Set("JobType", nJobType);
  return pIJob;
}

// Takes a job from a caller through three gates: the send hooks, the login, and the state of the
// link. It is then sent through the state machine, held by HoldJob, or refused with a code that
// tells the caller why.
int CQORSession::Execute(IJob* pIJob) {
  if (!pIJob) {
    MLOG_ERR(-1, "%s %s", "pIJob != NULL", "Must be True");
    return SetReturn(sm::Ret_Failed);
  }
  const std::string className = jobvalue::Text(pIJob, "ObjClsName", 64);
  const int nType = jobvalue::Int(pIJob, "JobType");
  std::string requestName;
  if (className == "CTAJob_InetTQL") {
    requestName = jobvalue::Text(pIJob, "Name", 128);
  } else if (className == "CTAJob_Redirect") {
    requestName = std::to_string(jobvalue::Int(pIJob, "ReqNo"));
  }
  const LPCSTR lpszClass = className.c_str();
  void* pClient = static_cast<void*>(m_pIClient);
  void* pJob = static_cast<void*>(pIJob);
  MLOG_INFO(0, "Execute Client=%p,Job=%p; Type=%d,ClsName=%s,State=%d,TQLName=%s", pClient, pJob, nType, lpszClass,
            GetState(), requestName.c_str());
  if (requestName.find("checkuser") != std::string::npos)
    MLOG_NOTICE(0, "Execute  登陆 Client=%p,Job=%p; Type=%d,ClsName=%s,State=%d,TQLName=%s", pClient, pJob, nType,
                lpszClass, GetState(), requestName.c_str());

  // A hook that returns 1 takes the job over, and later hooks are not asked. Each hook gets a
  // fresh event, so what one writes into the event does not reach the next.
  for (IEventHook* pIHook : CopyHooks()) {
    SESSIONEVENT event{Event_SendBefore, this, pIJob};
    if (pIHook->OnSendBefore(this, &event) != 1) continue;
    MLOG_INFO(0, "OnSendBefore Ret Stop Point=%p,HookName=%s,pIJob=%p", static_cast<void*>(pIHook),
              pIHook->GetHookName(), pJob);
    // Even a job that a hook has stopped wakes a dormant session; in other states the caller just
    // gets Ret_OK.
    if (GetState() != sm::State_Dormant) return SetReturn(sm::Ret_OK);
    MLOG_INFO(0, "Execute Active Client=%p,Job=%p; Type=%d,ClsName=%s,State=%d", pClient, pJob, nType, lpszClass,
              GetState());
    return SetReturn(PostEvent(sm::Event_ReConnect, pIJob));
  }

  CAutoLock lock(&m_csSession);
  const int nState = GetState();
  // Before the first login nothing but a login job may pass. Others are refused and not queued, so
  // the caller has to send them again.
  if (!m_bLogined && !m_bLoginOnce && nType != kLoginJobType) {
    lock.Unlock();
    MLOG_NOTICE(0, "Execute SetReturn(State_Logining) Client=%p,Job=%p; Type=%d,ClsName=%s,State=%d", pClient, pJob,
                nType, lpszClass, nState);
    return SetReturn(sm::Ret_Logining);
  }
  bool bHold = false;
  switch (nState) {
  // The job starts a connection but is not kept; Ret_Idle tells the caller to send it again later.
  // The lock is released before Connect.
  case sm::State_Idle:
    lock.Unlock();
    MLOG_NOTICE(0, "Execute Connect Client=%p,Job=%p; Type=%d,ClsName=%s,State=%d", pClient, pJob, nType, lpszClass,
                nState);
    Connect();
    return SetReturn(sm::Ret_Idle);
  case sm::State_Dormant: bHold = true; break;
  // While connecting, a job is held only if the link is down and a login has succeeded before, so
  // the first login's own job goes through.
  case sm::State_Connecting: bHold = !m_bConnected && m_bLoginOnce; break;
  // The link is up but the login is not finished: login jobs go out, all others wait for it.
  case sm::State_Connected: bHold = nType != kLoginJobType; break;
  default: break;
  }
  lock.Unlock();
  if (bHold) return HoldJob(pIJob, nType, lpszClass, nState);
  MLOG_INFO(0, "Execute Send Client=%p,Job=%p; Type=%d,ClsName=%s,State=%d", pClient, pJob, nType, lpszClass, nState);
  return SetReturn(PostEvent(sm::Event_Send, pIJob));
}

// Deals with a job that cannot be sent yet. With the job cache on, it is queued until the
// logged-in state; otherwise it is answered with an error at once. Either way a dormant session is
// then told to connect.
int CQORSession::HoldJob(IJob* pIJob, int nType, LPCSTR lpszClassName, int nState) {
  void* pClient = static_cast<void*>(m_pIClient);
  void* pJob = static_cast<void*>(pIJob);
  bool bUseJobCache;
  {
    CAutoLock lock(&m_csSession);
    bUseJobCache = m_bUseJobCache;
  }
  if (bUseJobCache) {
    // The queue's own reference, given back by the send that runs it.
    pIJob->Set("AddRef");
    {
      // Entered in the list before the event is queued: the queued send may run at once on another
      // thread, and InExecute releases the reference only if it finds the job here.
      CAutoLock lock(&m_csSession);
      m_heldJobs.push_back(pIJob);
    }
    const int nQueued = QueueEvent(sm::Event_QueuedSend, sm::State_Logined, pIJob);
    MLOG_NOTICE(0, "Execute AddPreRunES Client=%p,Job=%p; Type=%d,ClsName=%s,State=%d", pClient, pJob, nType,
                lpszClassName, nState);
    // An event the queue did not accept will not run the job, so the list entry and the extra
    // reference are both taken back.
    if (nQueued != sm::Ret_OK) {
      ForgetHeldJob(pIJob);
      pIJob->Release();
      return SetReturn(nQueued);
    }
  } else {
    // The caller learns of the failure through this answer, not through the return value, which is
    // Ret_OK in this case too.
    pIJob->Set("ErrType", 100);
    pIJob->Set("ErrCode", 20000);
    pIJob->Set("ErrInfo", "系统重连中,请稍后!");
    Deliver(Event_JobAns, pIJob);
    MLOG_NOTICE(0, "Execute PushEven Client=%p,Job=%p; Type=%d,ClsName=%s,State=%d", pClient, pJob, nType,
                lpszClassName, nState);
  }
  // In these two states a connection is already being made, so a further Connect is not needed.
  // The remaining state that Execute holds jobs in is the dormant one.
  if (nState == sm::State_Connecting || nState == sm::State_Connected) {
    MLOG_NOTICE(0, "Execute SS_Connect Client=%p,Job=%p; Type=%d,ClsName=%s,State=%d", pClient, pJob, nType,
                lpszClassName, nState);
  } else {
    MLOG_NOTICE(0, "[Connect]业务触发重连 Client=%p", pClient);
    Connect();
  }
  return SetReturn(sm::Ret_OK);
}

// Removes one entry and reports whether there was one. Search and removal share a lock, so for
// each entry a single caller gets true and with it the duty to release. A job held twice has two
// entries.
bool CQORSession::ForgetHeldJob(IJob* pIJob) {
  CAutoLock lock(&m_csSession);
  const auto it = std::find(m_heldJobs.begin(), m_heldJobs.end(), pIJob);
  if (it == m_heldJobs.end()) return false;
  m_heldJobs.erase(it);
  return true;
}

void CQORSession::AddSessionEventHook(IEventHook* pIHook) {
  if (!pIHook) return;
  const int nType = pIHook->GetHookType();
  CAutoLock lock(&m_csSession);
  // A hook already in the list is not added again, which lets RemoveSessionEventHook stop at the
  // first match.
  for (IEventHook* pIKnown : m_arrHook)
    if (pIKnown == pIHook) return;
  // Before the first hook of a later type, so that the order of types does not depend on the
  // order in which the services that own the hooks were made.
  size_t nPos = m_arrHook.size();
  for (size_t i = 0; i < m_arrHook.size(); ++i) {
    // A strict comparison keeps hooks of equal type in the order they were added. With types 1, 2,
    // 3 in the list, a new hook of type 2 goes to position 2, between the old 2 and the 3.
    if (m_arrHook[i]->GetHookType() > nType) {
      nPos = i;
      break;
    }
  }
  m_arrHook.insert(m_arrHook.begin() + static_cast<std::ptrdiff_t>(nPos), pIHook);
  MLOG_NOTICE(0, "CQORSession AddSessionEventHook Session=%p,Client=%p,HookName=%s,HookPoint=%p,Post=%d,Type=%d,Num=%d",
              static_cast<void*>(this), static_cast<void*>(m_pIClient), pIHook->GetHookName(),
              static_cast<void*>(pIHook), static_cast<int>(nPos), nType, static_cast<int>(m_arrHook.size()));
}

// An unknown pointer is ignored. A loop that works on an earlier copy from CopyHooks can still
// call the hook after this returns, so its owner must not destroy it too early.
void CQORSession::RemoveSessionEventHook(IEventHook* pIHook) {
  CAutoLock lock(&m_csSession);
  for (auto it = m_arrHook.begin(); it != m_arrHook.end(); ++it) {
    if (*it == pIHook) {
      m_arrHook.erase(it);
      return;
    }
  }
}

void CQORSession::RemoveAllSessionEventHooks() {
  CAutoLock lock(&m_csSession);
  m_arrHook.clear();
}

// Hands out the oldest stored event together with the reference RecvJob took on its job, which the
// caller must then release. When it returns false, *pEvent is left as it was.
bool CQORSession::PopEvent(SESSIONEVENT* pEvent) {
  CAutoLock lock(&m_csSession);
  if (!pEvent || m_listEvent.empty()) return false;
  *pEvent = m_listEvent.front();
  m_listEvent.pop_front();
  return true;
}

// Last stage of each delivery: hooks may swallow the event, time-outs are counted, then the event
// is stored and the listener woken. A background twin delivers nothing.
void CQORSession::RecvJob(SESSIONEVENT* pEvent, int) {
  if (!pEvent) return;
  {
    CAutoLock lock(&m_csSession);
    if (m_bBackground) return;
  }
  const int nEvent = pEvent->nEvent;
  if (nEvent == Event_JobAns || nEvent == Event_ReConnected || nEvent == Event_Push) {
    const std::vector<IEventHook*> hooks = CopyHooks();
    // Answers pass the hooks in the reverse of the send order, so the hook that saw a job last on
    // its way out sees its answer first. A hook that returns 1 ends the delivery, and the time-out
    // count below is skipped as well.
    for (auto it = hooks.rbegin(); it != hooks.rend(); ++it) {
      // Each hook works on its own copy, so changes to the event's fields do not reach the next
      // hook or the queue. The job behind it is shared.
      SESSIONEVENT copy = *pEvent;
      if ((*it)->OnRecvAfter(this, &copy) != 1) continue;
      MLOG_INFO(0, "OnRecvAfter Ret Stop Point=%p,HookName=%s,pIJob=%p", static_cast<void*>(*it), (*it)->GetHookName(),
                static_cast<void*>(pEvent->pIJob));
      return;
    }
  }
  IJob* pIJob = pEvent->pIJob;
  if (pIJob) {
    const int nErrType = jobvalue::Int(pIJob, "ErrType");
    const int nErrCode = jobvalue::Int(pIJob, "ErrCode");
    bool bDormancy = false;
    {
      CAutoLock lock(&m_csSession);
      // Counts time-outs in a row; any other job delivered in between sets the count to 0. With a
      // maximum of 3, the third in succession sends the session into dormancy.
      if (nErrType == kEngineTimeOutType && nErrCode == kEngineTimeOutCode) {
        ++m_wTimeOutCount;
        if (m_wTimeOutCount >= m_wMaxTimeOutTimes) {
          MLOG_WARN(0, "[Connect]连接服务器失败 E_DisCon Client=%p;ClusterID=%s,SessionName=%s 次数=%d",
                    static_cast<void*>(m_pIClient), m_szClusterID, m_szSessionName, m_wTimeOutCount);
          bDormancy = true;
        }
      } else {
        m_wTimeOutCount = 0;
      }
    }
    // Posted after the lock is released, like the other events that a locked decision leads to.
    if (bDormancy) PostEvent(sm::Event_Dormancy, pIJob);
  }

  WORD wPushQueueTag;
  {
    CAutoLock lock(&m_csSession);
    wPushQueueTag = m_wPushQueueTag;
    // A non-zero tag keeps the event in the session's own list for PopEvent. The job needs a
    // reference there because the caller of Deliver may release its own as soon as this returns.
    // Tag 0 hands the event to the manager's queue instead.
    if (wPushQueueTag) {
      if (pIJob) pIJob->Set("AddRef");
      m_listEvent.push_back(*pEvent);
    }
  }
  if (!wPushQueueTag && m_pSSManager) m_pSSManager->PushJobMsg(pEvent);

  // The event is already stored at this point; the checks that follow decide only whether the
  // listener is woken.
  if (!m_pSSManager || m_pSSManager->IsExiting()) return;
  {
    CAutoLock lock(&m_csNotify);
    if (wPushQueueTag == 1 && !m_pIMsgNotify) return;
  }
  // The listener is woken only while the manager still finds a session of this name. The pointer
  // is tested and not used, so no reference is taken.
  if (!m_pSSManager->FindSession(m_szSessionName)) return;
  // m_csNotify stays held during the call, so code that changes m_pIMsgNotify under the same lock
  // has to wait until Notify returns.
  CAutoLock lock(&m_csNotify);
  if (m_pIMsgNotify) m_pIMsgNotify->Notify();
}

}  // namespace qor::mobile
