// Connection attempts of a session and the judgement of their completion: the series of
// attempts, the choice of host, the background twin's search and the cluster change.
#include "session/CQORSession.h"

#include "appcore/JobValues.h"
#include "appcore/XLog.h"
#include "clib/CAutoLock.h"
#include "session/ISessionHostMemory.h"
#include "session/SessionText.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace qor::mobile {

namespace sm = sessionsm;
using qor::zediv::IJob;
using sessiontext::CopyCut;

namespace {

// Passed as the job type both for the open job and for the stand-alone failure report that
// OpenJobFailed makes.
constexpr int kOpenJobType = 2;
constexpr int kShortLinkTimeOut = 4000;
// Serves twice: as the ErrType of the report when no open job could be made, and as the assumed
// ErrType when a completion arrives without a job, which turns that completion into a failure.
constexpr int kLayerErrType = 101;
constexpr int kNoOpenJobCode = 13;
constexpr int kClientTextSize = 128;

// Null, empty or non-numeric text gives 0, and digits are read up to the first other character, so
// "12ab" gives 12.
int ClusterNumber(LPCSTR lpszText) { return lpszText ? static_cast<int>(strtol(lpszText, nullptr, 10)) : 0; }

// A text option of the client, which copies without a terminating zero.
std::string ClientText(qor::zediv::IClient* pIClient, LPCSTR lpszName) {
  if (!pIClient) return {};
  char szText[kClientTextSize] = {};
  // One byte less than the buffer is offered, so at most 127 characters are accepted. The length
  // written back, not a terminator, then decides how much of the buffer is text.
  int nLength = kClientTextSize - 1;
  pIClient->Get(lpszName, szText, &nLength);
  // A length outside 0 to 127 counts as no text. The test must come before the cast, where a
  // negative length would become a huge size.
  if (nLength < 0 || nLength >= kClientTextSize) nLength = 0;
  return std::string(szText, static_cast<size_t>(nLength));
}

// Releases the reference the caller took on a session when it goes out of scope.
class HeldSession {
 public:
  // Takes over a reference that already exists and adds none. A caller holding a bare pointer must
  // call AddRef first, as TwinConnected does; null is accepted.
  explicit HeldSession(ISession* pISession) : m_pISession(pISession) {}
  ~HeldSession() {
    if (m_pISession) m_pISession->Release();
  }
  // A copy would release the same reference a second time.
  HeldSession(const HeldSession&) = delete;
  HeldSession& operator=(const HeldSession&) = delete;
  ISession* Get() const { return m_pISession; }

 private:
  ISession* m_pISession;
};

}  // namespace

// Starts one connection attempt. A foreground session that balances through its twin, with no
// fixed host, has its attempt counted and its host chosen by PlanBackgroundAttempt; other sessions
// are counted here. Both ways end in StartOpenJob unless the attempt is refused with Ret_Failed.
int CQORSession::ConnectIn(int nEvent, int nState, IJob* pIJob) {
  MLOG_NOTICE(0, "CQORSession ConnectIn Session=%p,Client=%p,Event=%d,State=%d,Job=%p", static_cast<void*>(this),
              static_cast<void*>(m_pIClient), nEvent, nState, static_cast<void*>(pIJob));
  // A session on its way out connects no more. The end of the link its exit closes can come
  // on an engine thread before the exit's step has left the logged-in state, and would
  // otherwise open the link again: a connection half made when the engine stops keeps the
  // engine for good.
  if (m_bExitPending) return SetReturn(sm::Ret_Failed);
  bool bSearch;
  {
    CAutoLock lock(&m_csSession);
    m_bConnected = false;
    m_bLogined = false;
    m_bClosePending = false;
    bSearch = m_bUseBGBalance && !m_bHostFixed && !m_bBackground;
    if (!bSearch) {
      // Refusing also resets the count, so the next trigger begins a new series. With a maximum of
      // 3 and no success between, calls finding 0, 1 and 2 go on and leave 1, 2 and 3; the fourth
      // finds 3, sets 0 and fails. A short link is refused after a single attempt.
      if (m_wReConCount >= m_wMaxReConTimes || (m_wReConCount == 1 && m_bShortLink)) {
        m_wReConCount = 0;
        lock.Unlock();
        return SetReturn(sm::Ret_Failed);
      }
      // A short link that has logged in once is not opened again; its loss is reported instead.
      // The lock is given up first because NotifyDisCon runs queued jobs and calls hooks.
      if (m_bShortLink && m_bLoginOnce) {
        lock.Unlock();
        NotifyDisCon(pIJob);
        return SetReturn(sm::Ret_Failed);
      }
      ++m_wReConCount;
    }
  }
  if (bSearch) {
    MLOG_NOTICE(0, "BestHost 进入后台链接查找主站路径");
    HeldSession twin(FindTwin());
    MLOG_MUST(twin.Get() != nullptr, "pSession != NULL");
    const int nResult = PlanBackgroundAttempt(twin.Get());
    // A negative result means the host is chosen and the open job may start. Zero or more is a
    // finished return value to pass on as it is.
    if (nResult >= 0) return nResult;
  }
  return StartOpenJob(pIJob);
}

// Sets m_nHostID and m_bUseBalance for the next open job and returns -1, or ends the series and
// returns a result code. The work is split into two locked parts so that the host memory is asked
// in between without the session lock.
int CQORSession::PlanBackgroundAttempt(ISession* pITwin) {
  // The manager and the twin are asked without the session lock: they take their own locks
  // and call back into sessions.
  const int nNetStatus = m_pIAppCore ? m_pIAppCore->GetNetworkStatus() : 0;
  int nCluster;
  int nHost;
  bool bPreferLast;
  {
    CAutoLock lock(&m_csSession);
    // The cap on attempts ends a series here only once a login has succeeded. Before that, the
    // count is put back to 0 just below and the time limit is what stops the retries.
    if (m_wReConCount >= m_wMaxReConTimes && m_bLoginOnce) {
      m_wReConCount = 0;
      m_tFirstTry = 0;
      lock.Unlock();
      return SetReturn(sm::Ret_Failed);
    }
    if (m_wReConCount != 0 && !m_bLoginOnce && !m_bLogined) {
      m_wReConCount = 0;
      MLOG_WARN(0, "Session=%p 登陆过程,一直重试,直到重试超时", static_cast<void*>(this));
    }
    // m_tFirstTry is 0 while no series runs, so a fresh series cannot time out here. StartOpenJob
    // stamps it on the first attempt. When the limit has passed and there is a network, the twin
    // is still started to look for a host, although this session gives up for now.
    if (m_tFirstTry != 0 && Now() - m_tFirstTry > m_nRetryTimeLimit) {
      m_tFirstTry = 0;
      m_wReConCount = 0;
      lock.Unlock();
      MLOG_WARN(0, "[BestHost] 超过网络链接重试时间,停止重试");
      if (nNetStatus != 0 && pITwin) pITwin->Connect();
      return SetReturn(sm::Ret_Failed);
    }
    nCluster = ClusterNumber(m_szClusterID);
    nHost = m_nHostID;
    bPreferLast = m_wReConCount == m_wMaxReConTimes;
  }
  ISessionHostMemory* pIMemory = HostMemory();
  // nHost goes in as the current host and comes back as the one to use. Without a host memory the
  // result is 0, which leads to balancing below.
  const int nFound = pIMemory ? pIMemory->GetBestHost(nCluster, &nHost, bPreferLast) : 0;
  bool bConnectTwin;
  {
    CAutoLock lock(&m_csSession);
    m_nHostID = nHost;
    // Kept apart because the rules below may set m_nHostID to 0, and the last of them needs the
    // host as it was found.
    const int nRemembered = nHost;
    // From here each rule may override the one before: first the answer of the host memory, then
    // the retry rule, then the rule for a failure before the first login, and last the option that
    // keeps the host. Changing their order changes which host is used.
    m_bUseBalance = false;
    bool bStartTwin = false;
    if (nFound == 2 || nFound == 3 || nFound == 4) {
      bStartTwin = nNetStatus != 0;
    } else if (nFound == 0) {
      m_bUseBalance = true;
      m_nHostID = 0;
    }
    // With a network, only the first attempt of a series uses the remembered host. After a login,
    // attempt one finds a count of 0 and keeps it; attempt two finds 1 and is balanced with host
    // 0.
    if (nNetStatus != 0 && m_wReConCount != 0) {
      MLOG_WARN(0, "[BestHost] 有网络且重连超过%d次,启动均衡", m_wMaxReConTimes);
      m_bUseBalance = true;
      m_nHostID = 0;
    }
    // Before the first login the count was reset above, so the previous rule does not apply; the
    // failed last attempt is what forces balancing here.
    if (!m_bLastConnectOK && !m_bLoginOnce) {
      MLOG_WARN(0, "[BestHost] 登陆过程,如果上次触发链接失败,后续则恒均衡");
      m_bUseBalance = true;
      m_nHostID = 0;
    }
    // Settled before the host may be restored below, so a twin held back because of balancing
    // stays unstarted even when the restored host then turns balancing off.
    bConnectTwin = bStartTwin && !m_bUseBalance;
    ++m_wReConCount;
    if (nRemembered != 0 && m_bLoginStateNoChangeHost) {
      MLOG_NOTICE(0, "[BestHost] 如果已经有主站ID,则不切换主站,不均衡,港股需求");
      m_bUseBalance = false;
      m_nHostID = nRemembered;
    }
  }
  if (bConnectTwin && pITwin) pITwin->Connect();
  return -1;
}

// Takes a snapshot of the settings, builds the open job from it and runs it. Ret_OK means that an
// attempt is under way, not that the link is up; the finished job comes back through OnJobNotify
// as Event_ConnectDone.
int CQORSession::StartOpenJob(IJob* pIJob) {
  char szOpenJobName[sizeof(m_szOpenJobName)];
  bool bUseBalance;
  bool bUseBGBalance;
  bool bShortLink;
  int nHostID;
  WORD wReConCount;
  {
    CAutoLock lock(&m_csSession);
    // One open job at a time: a second trigger is answered with Ret_OK and starts nothing.
    // ConnSucceeded, ConnFailed and OpenJobFailed clear the flag; an ending that left it set would
    // block each later attempt here.
    if (m_bOpenPending) {
      lock.Unlock();
      return SetReturn(sm::Ret_OK);
    }
    m_bOpenPending = true;
    m_tLastExec = Now();
    CopyCut(szOpenJobName, m_szOpenJobName);
    bUseBalance = m_bUseBalance;
    bUseBGBalance = m_bUseBGBalance;
    bShortLink = m_bShortLink;
    nHostID = m_nHostID;
    wReConCount = m_wReConCount;
  }
  MLOG_NOTICE(0, "[Connect]ConnectIn OpenJobName=%s", szOpenJobName);
  MLOG_NOTICE(0, "[Connect]开始连接服务器(均衡参数=%d,hostID=%d)", bUseBalance, nHostID);
  IJob* pIOpen = CreateJob(szOpenJobName, 0, kOpenJobType);
  if (!pIOpen) return OpenJobFailed(pIJob);
  pIOpen->Set("UseBalance", bUseBalance ? 1 : 0);
  // A chosen host wins over balancing, so the UseBalance value set just above is overwritten with
  // 0.
  if (nHostID != 0) {
    pIOpen->Set("HostID", nHostID);
    pIOpen->Set("UseBalance", 0);
    CAutoLock lock(&m_csSession);
    snprintf(m_szHostID, sizeof(m_szHostID), "%d", nHostID);
  }
  // The attempt number itself is handed over as BalanceTimeout: 1 on the first counted attempt, 2
  // on the second.
  if (bUseBGBalance && !bUseBalance) {
    MLOG_INFO(0, "[BestHost]设置网络超时为%d", wReConCount);
    pIOpen->Set("BalanceTimeout", static_cast<int>(wReConCount));
  }
  // The fixed value replaces a BalanceTimeout set above. CreateJob gives open jobs no JobTimeOut,
  // so a short link gets its own here.
  if (bShortLink) {
    pIOpen->Set("BalanceTimeout", kShortLinkTimeOut);
    pIOpen->Set("JobTimeOut", kShortLinkTimeOut);
  }
  {
    CAutoLock lock(&m_csSession);
    // Only the first attempt stamps the time, so the retry limit covers the whole series. It must
    // be done before Execute: a quick success on another thread sets the field to 0, and a later
    // stamp would leave an old start time behind.
    if (m_tFirstTry == 0) m_tFirstTry = Now();
  }
  pIOpen->Execute();
  pIOpen->Release();
  return SetReturn(sm::Ret_OK);
}

int CQORSession::OpenJobFailed(IJob* pIJob) {
  // No completion will come for a job that was never made: the attempt and its series end
  // here, so that a later trigger can connect again, and the outside hears of it.
  {
    CAutoLock lock(&m_csSession);
    MLOG_ERR(0, "[Connect]连接服务器失败 创建连接JOB失败(OpenJobName=%s,ClusterID=%s,SessionName=%s)", m_szOpenJobName,
             m_szClusterID, m_szSessionName);
    m_bOpenPending = false;
    m_wReConCount = 0;
    m_tFirstTry = 0;
    m_tLastDisCon = Now();
  }
  // An empty job carries the error outwards. If the engine cannot make even that one, the job that
  // triggered the attempt takes its place.
  IJob* pIReport = CreateJob("CTAJob_Null", 0, kOpenJobType);
  if (pIReport) {
    pIReport->Set("ErrType", kLayerErrType);
    pIReport->Set("ErrCode", kNoOpenJobCode);
    pIReport->Set("ErrInfo", "创建连接JOB失败");
  } else if (pIJob) {
    // The extra reference matches the Release at the end, which is the same for a borrowed job and
    // a new one.
    pIJob->Set("AddRef");
    pIReport = pIJob;
  }
  // Called even when there is no job at all: the jobs held for the login are still run, and just
  // the outward event is left out.
  NotifyDisCon(pIReport);
  if (pIReport) pIReport->Release();
  return SetReturn(sm::Ret_Failed);
}

// Only an ErrType of 0 counts as success. A missing job is given a non-zero type, so ConnSucceeded
// can rely on having a job.
int CQORSession::ConnCpl(int nEvent, int nState, IJob* pIJob) {
  MLOG_NOTICE(0, "CQORSession ConnCpl Session=%p,Client=%p,Event=%d,State=%d,Job=%p", static_cast<void*>(this),
              static_cast<void*>(m_pIClient), nEvent, nState, static_cast<void*>(pIJob));
  const int nErrType = pIJob ? jobvalue::Int(pIJob, "ErrType") : kLayerErrType;
  return nErrType != 0 ? ConnFailed(pIJob) : ConnSucceeded(pIJob);
}

// Makes its decisions under the lock and acts on them afterwards, since SetOpt, SetDefHost and
// NotifyDisCon reach into other code. It returns Ret_Failed in each case; whether the outside
// hears of the failure depends on the series.
int CQORSession::ConnFailed(IJob* pIJob) {
  bool bClearDefHost = false;
  bool bSwitch = false;
  bool bReport = false;
  bool bShortLink;
  char szCluster[sizeof(m_szClusterID)];
  char szChange[sizeof(m_szChangeClusterID)];
  {
    CAutoLock lock(&m_csSession);
    MLOG_WARN(0, "[Connect]连接服务器失败 (Client=%p;重连次数=%d,HostID=%d,ClusterID=%s)",
              static_cast<void*>(m_pIClient), m_wReConCount, m_nHostID, m_szClusterID);
    const INT64 tNow = Now();
    m_bOpenPending = false;
    m_tLastDisCon = tNow;
    m_bLastConnectOK = false;
    // The next attempt is balanced with no host, except when a fixed host is set to stop balancing
    // on failure; then both fields stay as they are.
    if (!m_bHostFixed || !m_bSetHostFailStopBalance) {
      m_bUseBalance = true;
      m_nHostID = 0;
    }
    bClearDefHost = m_bHostFixed;
    // A cluster change that was waiting for this attempt is carried out on failure too. Count and
    // start time begin anew, so the new cluster gets a full series and the time check below sees
    // zero elapsed.
    if (!m_bBackground && m_szChangeClusterID[0] && strcmp(m_szChangeClusterID, m_szClusterID) != 0) {
      MLOG_NOTICE(0, "[Connect]链接完成后切换主站Client=%p;ClusterID=%s,ChangeClusterID=%s,SessionName=%s",
                  static_cast<void*>(m_pIClient), m_szClusterID, m_szChangeClusterID, m_szSessionName);
      m_wReConCount = 0;
      m_tFirstTry = tNow;
      bSwitch = true;
    }
    if (m_bUseBGBalance && tNow - m_tFirstTry > m_nRetryTimeLimit) bReport = true;
    // Raising the count to the maximum closes the series early for a fixed host. With a maximum of
    // 3, a first failure moves the count from 1 to 3; the next ConnectIn finds 3, resets it to 0
    // and refuses.
    if (m_wReConCount >= m_wMaxReConTimes || (m_bHostFixed && m_bSetHostFailStopBalance)) {
      if (!m_bLoginOnce && !m_bLogined) m_tFirstTry = 0;
      m_wReConCount = m_wMaxReConTimes;
      bReport = true;
    }
    bShortLink = m_bShortLink;
    CopyCut(szCluster, m_szClusterID);
    CopyCut(szChange, m_szChangeClusterID);
  }
  if (bClearDefHost && m_pIAppCore) m_pIAppCore->SetDefHost(szCluster, "", true);
  if (bSwitch) SetOpt("ClusterID", static_cast<LPCSTR>(szChange));
  // A short link reports each failure. Other sessions stay silent while their series still has
  // attempts left.
  if (bReport || bShortLink) NotifyDisCon(pIJob);
  return SetReturn(sm::Ret_Failed);
}

// Records the new link and picks the result: Ret_OK, Ret_Switching when another cluster is
// waiting, or the result of TwinConnected for a background session. The client is asked for its
// values before the session lock is taken.
int CQORSession::ConnSucceeded(IJob* pIJob) {
  const std::string ethernet = ClientText(m_pIClient, "EthernetIp");
  const std::string internet = ClientText(m_pIClient, "InternetIp");
  int nHostID = 0;
  if (m_pIClient) m_pIClient->Get("HostID", &nHostID);
  const int nServerNow = jobvalue::Int(pIJob, "ServerNow");
  bool bRecord;
  bool bSwitch = false;
  bool bBackground;
  int nCluster;
  char szChange[sizeof(m_szChangeClusterID)];
  {
    CAutoLock lock(&m_csSession);
    const INT64 tNow = Now();
    m_bOpenPending = false;
    CopyCut(m_szEthernetIp, ethernet.c_str());
    CopyCut(m_szInternetIp, internet.c_str());
    // Only this job class is taken to carry the server's time. The difference is server minus
    // local, so ServerNow 1010 against a local 1000 gives 10; with another class it is 0.
    if (strcmp(m_szOpenJobName, "CTAJob_OpenEx") == 0) {
      m_nServerNow = nServerNow;
      m_nServerTimeDiff = static_cast<int>(nServerNow - tNow);
    } else {
      m_nServerTimeDiff = 0;
    }
    // Clearing count and start time lets a later loss of the link begin a full series.
    m_wReConCount = 0;
    m_tFirstTry = 0;
    m_bConnected = true;
    m_bLinkOpen = true;
    m_tLastExec = tNow;
    m_nHostID = nHostID;
    snprintf(m_szHostID, sizeof(m_szHostID), "%d", nHostID);
    MLOG_NOTICE(0, "[Connect]连接服务器(Client=%p;Cluster=%s,SessionName=%s,HostID=%d)成功;",
                static_cast<void*>(m_pIClient), m_szClusterID, m_szSessionName, m_nHostID);
    // Must be read before the next line clears m_bUseBalance. Only a host that balancing picked is
    // worth recording; one that came from the memory is there already.
    bRecord = m_bUseBGBalance && m_bUseBalance;
    m_bUseBalance = false;
    m_bLastConnectOK = true;
    bBackground = m_bBackground;
    nCluster = ClusterNumber(m_szClusterID);
    if (!bBackground && m_szChangeClusterID[0] && strcmp(m_szChangeClusterID, m_szClusterID) != 0) {
      MLOG_NOTICE(0, "[Connect]链接完成后切换主站Client=%p;ClusterID=%s,ChangeClusterID=%s,SessionName=%s",
                  static_cast<void*>(m_pIClient), m_szClusterID, m_szChangeClusterID, m_szSessionName);
      bSwitch = true;
    }
    CopyCut(szChange, m_szChangeClusterID);
  }
  ISessionHostMemory* pIMemory = HostMemory();
  if (bRecord && pIMemory) pIMemory->AddBestHost(nCluster, nHostID);
  // A twin leaves here before the cluster change is looked at, which concerns the foreground
  // session alone.
  if (bBackground) return TwinConnected(pIJob, nHostID);
  if (!bSwitch) return SetReturn(sm::Ret_OK);
  SetOpt("ClusterID", static_cast<LPCSTR>(szChange));
  return SetReturn(sm::Ret_Switching);
}

// Ends a twin's search: its host goes into the shared memory, from which the foreground session's
// next planned attempt can take it, and the twin closes its own link. The foreground session is
// looked up just to log its current host.
int CQORSession::TwinConnected(IJob* pIJob, int nHostID) {
  std::string mainName;
  char szCluster[sizeof(m_szClusterID)];
  {
    CAutoLock lock(&m_csSession);
    mainName = m_szSessionName;
    CopyCut(szCluster, m_szClusterID);
  }
  if (ISessionHostMemory* pIMemory = HostMemory()) pIMemory->AddBestHost(ClusterNumber(szCluster), nHostID);
  // The twin's name is the foreground name plus three characters, so eight characters leave the
  // first five. A name shorter than three becomes empty instead of wrapping below zero.
  mainName.resize(mainName.size() >= 3 ? mainName.size() - 3 : 0);
  ISession* pIMain = m_pSSManager ? m_pSSManager->FindSession(mainName.c_str()) : nullptr;
  // FindSession's pointer is given a reference of its own, which HeldSession returns after GetOpt
  // has run.
  if (pIMain) pIMain->AddRef();
  HeldSession main(pIMain);
  char szMainHost[32] = {};
  if (main.Get()) main.Get()->GetOpt("HostID", szMainHost, static_cast<int>(sizeof(szMainHost)));
  MLOG_NOTICE(0,
              "[Connect] 后台连查找最优成功,切换前台链接(Cluster=%s,SessionName=%s,HostID=%d,SessionName=%s,"
              "MainSessionHostID=%s);",
              szCluster, m_szSessionName, nHostID, mainName.c_str(), szMainHost);
  {
    // Leaves the twin ready for its next search, balanced and without a host, before the close is
    // posted.
    CAutoLock lock(&m_csSession);
    m_bUseBalance = true;
    m_nHostID = 0;
  }
  PostEvent(sm::Event_Close, pIJob);
  return SetReturn(sm::Ret_OK);
}

}  // namespace qor::mobile
