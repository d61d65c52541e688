// The handlers of the transition table other than the connection attempt, the routing of
// finished jobs into events and the session timer.
#include "session/CQORSession.h"

#include "appcore/JobValues.h"
#include "appcore/XLog.h"
#include "clib/CAutoLock.h"

#include <cstring>

namespace qor::mobile {

namespace sm = sessionsm;
using qor::zediv::IJob;

namespace {

// Expands to the format and its arguments together and takes nEvent, nState and pIJob from the
// surrounding function, so it works only in members whose parameters bear those names. The step
// must be a string literal, because it is joined to the format.
#define SESSION_STEP_ARGS(step)                                                                                        \
  "CQORSession " step " Session=%p,Client=%p,Event=%d,State=%d,Job=%p", static_cast<void*>(this),                      \
      static_cast<void*>(m_pIClient), nEvent, nState, static_cast<void*>(pIJob)

struct ClassEvent {
  LPCSTR lpszClass;
  int nEvent;
};

// Names are compared whole. The completions of the close jobs map to Event_None, as the end of a
// link is reported by CTAJob_Closed.
constexpr ClassEvent kClassEvents[] = {
    {"CTAJob_Time", sm::Event_Timer},       {"CTAJob_OpenEx", sm::Event_ConnectDone},
    {"CTAJob_Open", sm::Event_ConnectDone}, {"CTAJob_Closed", sm::Event_LinkClosed},
    {"CTAJob_CloseEx", sm::Event_None},     {"CTAJob_Close", sm::Event_None},
};

constexpr LPCSTR kPushClasses[] = {"CTAJob_PushingX7ByRoute", "CTAJob_PushingX7ByRoam", "CTAJob_PushingX7ByChain"};

// The PushType that turns an ordinary push into a kick-out.
constexpr int kKickOutPush = 102;

}  // namespace

// Looks at the fixed table first, then at the push classes. A missing name or an unlisted class
// counts as the answer to a job. A push without a job, or with another PushType, stays a plain
// push.
int CQORSession::JobClassToEvent(LPCSTR lpszClassName, IJob* pIJob) {
  if (!lpszClassName) return sm::Event_JobAnswer;
  for (const ClassEvent& entry : kClassEvents)
    if (strcmp(entry.lpszClass, lpszClassName) == 0) return entry.nEvent;
  for (LPCSTR lpszPush : kPushClasses) {
    if (strcmp(lpszPush, lpszClassName) != 0) continue;
    return pIJob && jobvalue::Int(pIJob, "PushType") == kKickOutPush ? sm::Event_KickOut : sm::Event_Push;
  }
  return sm::Event_JobAnswer;
}

// Entry point for finished jobs. The class name is turned into an event for the state machine; the
// timer is the exception and goes straight to OnTime. The state is read here for the log only.
void CQORSession::OnJobNotify(IJob* pIJob) {
  if (!pIJob) return;
  const std::string className = jobvalue::Text(pIJob, "ObjClsName", 64);
  const int nEvent = JobClassToEvent(className.c_str(), pIJob);
  const int nState = GetState();
  if (nEvent == sm::Event_KickOut || nEvent == sm::Event_Push) {
    MLOG_NOTICE(0, "Event Push Client=%p;Event=%d;Satte=%d,ObjClsName=%s", static_cast<void*>(m_pIClient), nEvent,
                nState, className.c_str());
    // Set before the event is posted, so that whoever receives the push reads 5 as its job type.
    pIJob->Set("JobType", 5);
  }
  if (nEvent == sm::Event_Timer) {
    OnTime(pIJob);
    return;
  }
  MLOG_INFO(0, "Event Client=%p;Event=%d;Satte=%d,ObjClsName=%s", static_cast<void*>(m_pIClient), nEvent, nState,
            className.c_str());
  if (nEvent == sm::Event_LinkClosed) {
    CAutoLock lock(&m_csSession);
    MLOG_WARN(0, "[Connect]网络断开(SessionName=%s,Cluster=%s,HostID=%d);", m_szSessionName, m_szClusterID, m_nHostID);
  }
  PostEvent(nEvent, pIJob);
}

// Decides under the lock whether to reconnect or go dormant, posts the event without it, and then
// starts the same job again for the next tick.
void CQORSession::OnTime(IJob* pIJob) {
  bool bDormancy = false;
  bool bReconnect = false;
  bool bTickAgain;
  int nTimeSpan;
  {
    CAutoLock lock(&m_csSession);
    const INT64 tNow = Now();
    if (m_nConnOption & CO_LAZYCON) {
      MLOG_INFO(0, "CQORSession OnTime CO_LAZYCON Session=%p,Client=%p,Job=%p", static_cast<void*>(this),
                static_cast<void*>(m_pIClient), static_cast<void*>(pIJob));
      // A lazy session connects on demand only.
      m_bTimingReConn = false;
      // Idle time is measured from m_tLastExec, which is renewed by each executed job, each open
      // attempt and each successful connection. A session that is not connected has nothing to put
      // to sleep.
      bDormancy = tNow - m_tLastExec > m_nLazyTimeOut && m_bConnected;
    }
    // For a lazy session this is false, because the flag was just cleared. Reconnecting needs a
    // session without a link and dormancy one with a link, so the two cannot both be chosen in one
    // tick.
    bReconnect = m_bTimingReConn && tNow - m_tLastDisCon > m_nTimingTime && !m_bConnected;
    bTickAgain = m_bLoginOnce;
    nTimeSpan = m_nTimeSpan;
  }
  if (bReconnect) {
    PostEvent(sm::Event_Connect, pIJob);
  } else if (bDormancy) {
    PostEvent(sm::Event_Dormancy, pIJob);
  }
  // The timer keeps itself alive by running its own job again with the current span. A session
  // that has not logged in once lets it end.
  if (bTickAgain && pIJob) {
    pIJob->Set("Time", nTimeSpan);
    pIJob->Execute();
  }
  MLOG_INFO(0, "CQORSession OnTime CO_LAZYCON Session=%p,Client=%p,Job=%p", static_cast<void*>(this),
            static_cast<void*>(m_pIClient), static_cast<void*>(pIJob));
}

// The event lives on the stack and borrows the job. RecvJob takes a reference of its own if it
// stores the event in the session's list, so callers may release the job right after this returns.
void CQORSession::Deliver(int nEvent, IJob* pIJob) {
  SESSIONEVENT event{nEvent, this, pIJob};
  RecvJob(&event, 0);
}

// Makes an empty job that reports success. The caller owns it and must release it; null comes back
// when the engine makes none.
IJob* CQORSession::NewCompletionJob(LPCSTR lpszInfo) {
  IJob* pIJob = CreateJob("CTAJob_Null", 0, sm::State_Exiting);
  if (!pIJob) return nullptr;
  pIJob->Set("ErrType", 0);
  pIJob->Set("ErrCode", 0);
  pIJob->Set("ErrInfo", lpszInfo);
  return pIJob;
}

// Lets hooks be called without the session lock, so a hook may add or remove hooks during the
// loop. The copy holds plain pointers and keeps no hook alive: one removed meanwhile may still be
// called from a loop already running.
std::vector<IEventHook*> CQORSession::CopyHooks() {
  CAutoLock lock(&m_csSession);
  return m_arrHook;
}

// Tells the outside that the link is lost or could not be made, as Event_JobFail. A background
// twin reports nothing. Held jobs are run even when there is no job to deliver, so the test for
// null comes after them.
void CQORSession::NotifyDisCon(IJob* pIJob) {
  WORD wReConCount;
  {
    CAutoLock lock(&m_csSession);
    if (m_bBackground) return;
    wReConCount = m_wReConCount;
  }
  // Jobs held for the login run now and fail on the lost link, so their callers hear of it.
  ExecQueuedEvents(sm::State_Logined);
  if (!pIJob) return;
  pIJob->Set("JobType", GetState());
  {
    CAutoLock lock(&m_csSession);
    MLOG_WARN(0, "[Connect]连接服务器失败 E_DisCon Client=%p;ClusterID=%s,SessionName=%s 重连次数=%d,dwJobType=%d",
              static_cast<void*>(m_pIClient), m_szClusterID, m_szSessionName, wReConCount, 0);
  }
  Deliver(Event_JobFail, pIJob);
}

int CQORSession::InInit(int nEvent, int nState, IJob* pIJob) {
  MLOG_INFO(0, SESSION_STEP_ARGS("CreateJob"));
  return SetReturn(sm::Ret_OK);
}

// Shared bookkeeping for commits and for the end of a link: it starts the session timer at the
// first login commit and clears the link flags on Event_LinkClosed. Once the exit is pending it
// changes nothing more.
int CQORSession::GeneralCL(int nEvent, int nState, IJob* pIJob) {
  bool bStartTimer;
  int nTimeSpan;
  {
    CAutoLock lock(&m_csSession);
    if (m_bExitPending) return sm::Ret_OK;
    if (nEvent == sm::Event_Exit || nEvent == sm::Event_LinkClosed) m_bLogined = false;
    // Decided and marked at once, so that two commits cannot both start a timer.
    bStartTimer = nEvent == sm::Event_LoginCommit && !m_bTimerStarted;
    if (bStartTimer) m_bTimerStarted = true;
    nTimeSpan = m_nTimeSpan;
  }
  if (bStartTimer) {
    MLOG_INFO(0, SESSION_STEP_ARGS("GeneralCL RunTimeJob"));
    IJob* pITimer = CreateJob("CTAJob_Time", 0, nState);
    // The reference given up here is the creator's own; the running job returns through
    // OnJobNotify to OnTime at each tick.
    if (pITimer) {
      pITimer->Set("Time", nTimeSpan);
      pITimer->Execute();
      pITimer->Release();
    } else {
      // The mark set in advance is taken back, so the next login commit can try to start the timer
      // again.
      CAutoLock lock(&m_csSession);
      m_bTimerStarted = false;
    }
  }
  if (nEvent == sm::Event_LinkClosed) {
    if (nState == sm::State_Idle && pIJob) {
      {
        CAutoLock lock(&m_csSession);
        MLOG_ERR(0, "[Connect]连接服务器失败 E_DisCon Client=%p ClusterID=%s;初始过程断开",
                 static_cast<void*>(m_pIClient), m_szClusterID);
      }
      pIJob->Set("JobType", 1);
    }
    NotifyDisCon(pIJob);
    // Clearing m_bClosePending ends the wait that DisConnect began; while it is set, DisConnect
    // refuses and InExit does nothing.
    CAutoLock lock(&m_csSession);
    m_bConnected = false;
    m_bLogined = false;
    m_bClosePending = false;
  }
  return SetReturn(sm::Ret_OK);
}

// Starts the closing of the link and does not wait for it. Ret_OK means that the close job runs;
// the end itself arrives later as Event_LinkClosed and is handled in GeneralCL.
int CQORSession::DisConnect(int nEvent, int nState, IJob* pIJob) {
  {
    CAutoLock lock(&m_csSession);
    MLOG_NOTICE(0, "CQORSession DisConnect Session=%p,Client=%p,Event=%d,State=%d,Job=%p,bConned=%d,bClosePending=%d",
                static_cast<void*>(this), static_cast<void*>(m_pIClient), nEvent, nState, static_cast<void*>(pIJob),
                m_bConnected.load(), m_bClosePending);
  }
  // Delivered before the checks, so a kick-out is reported even when there is no link left or a
  // close is already running.
  if (nEvent == sm::Event_KickOut) Deliver(Event_KickOut, pIJob);
  {
    CAutoLock lock(&m_csSession);
    // The test and the setting of m_bClosePending share one lock, so two callers cannot both start
    // a close job.
    if (!m_bConnected || m_bClosePending) {
      lock.Unlock();
      return SetReturn(sm::Ret_Failed);
    }
    MLOG_NOTICE(0,
                "CQORSession DisConnect CTAJob_CloseEx Session=%p,Client=%p,Event=%d,State=%d,Job=%p,bConned=%d,"
                "bClosePending=%d",
                static_cast<void*>(this), static_cast<void*>(m_pIClient), nEvent, nState, static_cast<void*>(pIJob),
                m_bConnected.load(), m_bClosePending);
    m_bClosePending = true;
  }
  IJob* pIClose = CreateJob("CTAJob_CloseEx", 0, nState);
  if (!pIClose) {
    // No close is in flight, so none may be waited for.
    CAutoLock lock(&m_csSession);
    m_bClosePending = false;
    lock.Unlock();
    return SetReturn(sm::Ret_Failed);
  }
  pIClose->Execute();
  pIClose->Release();
  {
    // A wanted close ends the series, so the next connection starts counting from 0.
    CAutoLock lock(&m_csSession);
    m_wReConCount = 0;
  }
  return SetReturn(sm::Ret_OK);
}

// The first login decides which event goes out. The difference matters in RecvJob, where
// Event_ReConnected passes the OnRecvAfter hooks and Event_Connected does not.
int CQORSession::InNotify(int nEvent, int nState, IJob* pIJob) {
  MLOG_INFO(0, SESSION_STEP_ARGS("InNotify"));
  MLOG_NOTICE(0, SESSION_STEP_ARGS("InNotify"));
  bool bLoginOnce;
  {
    CAutoLock lock(&m_csSession);
    bLoginOnce = m_bLoginOnce;
  }
  Deliver(bLoginOnce ? Event_ReConnected : Event_Connected, pIJob);
  return SetReturn(sm::Ret_OK);
}

// Runs a job on the link and renews m_tLastExec, which puts off a lazy session's dormancy. For a
// job from HoldJob, ForgetHeldJob must agree before the extra reference is released, so it is
// given back once.
int CQORSession::InExecute(int nEvent, int nState, IJob* pIJob) {
  {
    CAutoLock lock(&m_csSession);
    m_tLastExec = Now();
  }
  MLOG_INFO(0, SESSION_STEP_ARGS("InExecute"));
  if (pIJob) {
    pIJob->Execute();
    // The reference the queue held.
    if (nEvent == sm::Event_QueuedSend && ForgetHeldJob(pIJob)) pIJob->Release();
  }
  return SetReturn(sm::Ret_OK);
}

// Forwards the event under its own number; the hooks, the count of time-outs and the choice of
// queue all follow in RecvJob.
int CQORSession::RevcJob(int nEvent, int nState, IJob* pIJob) {
  MLOG_INFO(0, SESSION_STEP_ARGS("RevcJob"));
  Deliver(nEvent, pIJob);
  return SetReturn(sm::Ret_OK);
}

// Calls the hooks in the order of their types. Unlike the send and receive hooks, none of them can
// stop the rest.
int CQORSession::InLoginSuccess(int, int, IJob*) {
  for (IEventHook* pIHook : CopyHooks()) {
    MLOG_INFO(0, "CQORSession OnSessionLoginSuccess Point=%p,Name=%s", static_cast<void*>(pIHook),
              pIHook->GetHookName());
    pIHook->OnSessionLoginSuccess(this);
  }
  return SetReturn(sm::Ret_OK);
}

// Announces the exit before InExit does its work. If no job can be made the announcement is left
// out, and the step still succeeds.
int CQORSession::InExitStart(int nEvent, int nState, IJob* pIJob) {
  if (m_bShortLink) {
    MLOG_INFO(0, SESSION_STEP_ARGS("InExitStart"));
  } else {
    MLOG_NOTICE(0, SESSION_STEP_ARGS("InExitStart"));
  }
  IJob* pIStart = NewCompletionJob("exit start");
  if (pIStart) {
    Deliver(Event_ExitStart, pIStart);
    pIStart->Release();
  }
  return SetReturn(sm::Ret_OK);
}

// Finishes the exit: the hooks hear of it, Event_ExitComplete is delivered, and then
// m_bExitPending shuts the session to further connecting. A session that never logged in skips the
// hooks and the event but is shut all the same.
int CQORSession::InExit(int nEvent, int nState, IJob* pIJob) {
  if (m_bShortLink) {
    MLOG_INFO(0, SESSION_STEP_ARGS("InExit"));
  } else {
    MLOG_NOTICE(0, SESSION_STEP_ARGS("InExit"));
  }
  std::vector<IEventHook*> hooks;
  bool bLoginOnce;
  {
    CAutoLock lock(&m_csSession);
    // Nothing is done if the exit is already complete or a close is still in flight. In the second
    // case m_bExitPending stays unset, and GeneralCL still handles the end of the link.
    if (m_bExitPending || m_bClosePending) {
      lock.Unlock();
      return SetReturn(sm::Ret_OK);
    }
    m_bLinkOpen = false;
    m_bExitRequested = true;
    bLoginOnce = m_bLoginOnce;
    if (bLoginOnce) hooks = m_arrHook;
  }
  if (bLoginOnce) {
    for (IEventHook* pIHook : hooks) pIHook->OnSessionExit(this);
    IJob* pIComplete = NewCompletionJob("exit complete");
    if (pIComplete) {
      Deliver(Event_ExitComplete, pIComplete);
      pIComplete->Release();
    }
  }
  {
    // Set last, after hooks and receivers have been told. From here on ConnectIn refuses and
    // GeneralCL returns at once.
    CAutoLock lock(&m_csSession);
    m_bExitPending = true;
  }
  return SetReturn(sm::Ret_OK);
}

#undef SESSION_STEP_ARGS

}  // namespace qor::mobile
