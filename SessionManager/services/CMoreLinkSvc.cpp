/*
 * Throttles the requests of the main quote session and moves some onto extra short links when that
 * session is slow or down. OnSendBefore queues a job, TrySend takes queued jobs while the send
 * window has room, and HandleAnswer frees a slot, measures the delay and calls TrySend again. The
 * measured delays switch weak-network mode, which together with the open stock decides the route
 * and the priority. m_csQueue guards the two waiting queues and m_csMoreLink the remaining shared
 * state. Each container holds its own job reference, so removing an entry goes with a Release.
 */
#include "services/CMoreLinkSvc.h"

#include "appcore/ISessionManager.h"
#include "appcore/JobClassNames.h"
#include "appcore/JobValues.h"
#include "appcore/TextHelpers.h"
#include "appcore/XLog.h"

#include "docs/CXML.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <strings.h>

using qor::mobile::IAppCore;
using qor::mobile::ILocalCfg;
using qor::mobile::IMBClient;
using qor::mobile::ISession;
using qor::mobile::SESSIONEVENT;

namespace {

constexpr int kLoginedState = 5;
// Answers that took 30 ms or less stay out of the timing ring, so very quick replies cannot pull
// the mean down; 31 ms is the first value recorded.
constexpr INT64 kMinMeasuredMs = 30;
constexpr INT64 kBalanceEverySeconds = 600;
// Multiplies the send window to give the longest tolerated backlog: with the default window of 5,
// 15 waiting jobs are kept and the 16th triggers a clearing.
constexpr DWORD kWaitingFactor = 3;
// Multiplies the ShortLinkFreeDisCon setting, in seconds here: with the default of 5, a link
// counts as idle after more than 25 seconds.
constexpr DWORD kIdleFactor = 5;
constexpr DWORD kFailuresToNormal = 4;
// Above this many short link failures the weak-network timer stops switching to weak mode, so from
// the third failure on it no longer pushes traffic towards links that fail.
constexpr DWORD kFailuresWatched = 2;
constexpr LPCSTR kBalanceName = "ShortLink_Balance";
constexpr LPCSTR kWithdrawnText = "\xc7\xeb\xc7\xf3\xb3\xb7\xcf\xfa!";  // 请求撤销!
// 页面切换,请求撤销
constexpr LPCSTR kPageSwitchText = "\xd2\xb3\xc3\xe6\xc7\xd0\xbb\xbb,\xc7\xeb\xc7\xf3\xb3\xb7\xcf\xfa";

// The default clock, in milliseconds; the balance and idle checks divide it by 1000 because their
// limits are in seconds.
INT64 SystemMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// Zero and negative settings fall back to the default. A send window of 0, for example, would make
// TrySend return before it took a single job.
DWORD Positive(int nValue, DWORD dwDefault) { return nValue > 0 ? static_cast<DWORD>(nValue) : dwDefault; }

// These requests gain priority only if their body names the open stock; 4652 is handled apart in
// IsPriority, without that comparison.
bool IsPriorityRequest(int nReqNo) {
  switch (nReqNo) {
  case 4650:
  case 4651:
  case 4653:
  case 4654:
  case 4655:
  case 4670:
  case 4679:
  case 4680: return true;
  default: return false;
  }
}

// The job's answer options completed as a withdrawn request.
void Withdraw(qor::zediv::IJob* pIJob, ISession* pISession) {
  // The error fields must be in place before RecvJob, since the job itself is handed over as its
  // own answer and receivers read the outcome from it.
  pIJob->Set("ErrType", CMoreLinkSvc::kWithdrawnType);
  pIJob->Set("ErrCode", CMoreLinkSvc::kWithdrawnCode);
  pIJob->Set("ErrInfo", kWithdrawnText);
  SESSIONEVENT event{qor::mobile::Event_JobAns, pISession, pIJob};
  pISession->RecvJob(&event, 0);
}

}  // namespace

const qor::mobile::DataServiceClassInfo CMoreLinkSvc::kInfo = {"CMoreLinkSvc", "MoreLinkSvc", sizeof(CMoreLinkSvc), 1,
                                                               &CMoreLinkSvc::CreateInstance};

// An empty clock is replaced by the system clock, so the timing rules can be driven by a supplied
// one. The event hook and the timers are set up only if the request limit is on; otherwise
// OnSendBefore lets every job pass.
CMoreLinkSvc::CMoreLinkSvc(IMBClient* pIOwner, IAppCore* pICore, Clock clock)
    : CDataServiceBase(pIOwner, pICore, "MoreLinkSvc", 2), m_clock(clock ? std::move(clock) : Clock(&SystemMs)) {
  ILocalCfg* pISystem = pICore ? pICore->GetSystemCfg() : nullptr;
  if (pISystem) {
    m_bUseHQShortLink = pISystem->GetInt("HQ", "UseHQShortLink", -1, false) == 1;
    // Short links depend on the queue and the send window, so switching them on also switches on
    // the limit, whatever UseReqLimit says.
    m_bUseReqLimit = m_bUseHQShortLink || pISystem->GetInt("HQ", "UseReqLimit", -1, false) == 1;
  }
  if (m_bUseReqLimit) {
    pICore->AddEventHook(this);
    char szCluster[1024] = {};
    pISystem->GetString("HQ/ShortLink", "DefClusterID", szCluster, sizeof szCluster, -1, false);
    if (szCluster[0]) m_strClusterID = szCluster;
    if (m_bUseHQShortLink) {
      // Needs the cluster read just above, because both the balance link and the first choice of
      // host are tied to it.
      StartBalanceLink();
      m_nLinkTimerID = pICore->SetTimer(5, this, true);
    }
    m_nWeakTimerID = pICore->SetTimer(1, this, true);
    ReadSettings(pISystem);
  }
  // Seeds the ring just under the threshold, 250 - 10 = 240 ms by default, so the mean starts in
  // normal mode but a few slow answers are enough to lift it over the limit.
  m_llUseTime.fill(static_cast<INT64>(m_dwAverageUseTime) - 10);
}

// Withdraws outstanding requests first, while the main session is still referenced, then detaches
// the hook and timers so that no new events come in during the teardown.
CMoreLinkSvc::~CMoreLinkSvc() {
  ClearLastPageReq();
  if (m_pIAppCore) {
    m_pIAppCore->RemoveEventHook(this);
    m_pIAppCore->KillTimer(m_nLinkTimerID);
    m_pIAppCore->KillTimer(m_nWeakTimerID);
  }
  m_nLinkTimerID = m_nWeakTimerID = 0;
  // Links are moved into these locals under the lock and dropped after it, so that their
  // destruction does not run while m_csMoreLink is held.
  std::vector<CShortLinkPtr> links;
  CShortLinkPtr balance;
  {
    std::lock_guard<std::recursive_mutex> lock(m_csMoreLink);
    MLOG_INFO(0, "%s", "CMoreLinkSvc ClearLastPageReq");
    links.swap(m_lstShortLink);
    for (auto& [pIJob, link] : m_mapJobLink) {
      links.push_back(link);
      // Gives back the reference that SendByShortLink took for this map entry.
      pIJob->Release();
    }
    m_mapJobLink.clear();
    for (auto& [pIJob, tSent] : m_mapSendTime) pIJob->Release();
    m_mapSendTime.clear();
    balance = m_pBalanceLink;
    m_pBalanceLink.Reset();
  }
  links.clear();
  balance.Reset();
  // Balances the AddRef made when the session was found in OnSendBefore or replaced in
  // OnSessionLoginSuccess.
  if (m_pHQSession) m_pHQSession->Release();
  m_pHQSession = nullptr;
}

qor::mobile::IDataService* CMoreLinkSvc::CreateInstance(IMBClient* pIOwner, IAppCore* pICore) {
  return new CMoreLinkSvc(pIOwner, pICore);
}

void CMoreLinkSvc::ReadSettings(ILocalCfg* pISystem) {
  m_dwAverageUseTime = Positive(pISystem->GetInt("HQ/ShortLink", "AverageUseTime", -1, false), 250);
  m_dwOneReqMaxUseTime = Positive(pISystem->GetInt("HQ/ShortLink", "OneReqMaxUseTime", -1, false), 350);
  m_dwShortLinkMaxConnect = Positive(pISystem->GetInt("HQ/ShortLink", "ShortLinkMaxConnect", -1, false), 15);
  m_dwShortLinkFreeDisCon = Positive(pISystem->GetInt("HQ/ShortLink", "ShortLinkFreeDisCon", -1, false), 5);
  m_dwDelayJobTime = Positive(pISystem->GetInt("HQ/ShortLink", "DelayJobTime", -1, false), 3000);
  m_dwSendPendingNumMax = Positive(pISystem->GetInt("HQ/ShortLink", "SendPendingNumMax", -1, false), 5);
  char szText[1024] = {};
  pISystem->GetString("HQ/ShortLink", "HQSessionName", szText, sizeof szText, -1, false);
  if (szText[0]) m_strHQSessionName = szText;
  pISystem->GetString("HQ/ShortLink", "ShortLinkFuncName", szText, sizeof szText, -1, false);
  std::vector<std::string> names;
  SplitStrToArray(szText, ",", names);
  // Entries must be written with dots, as IsShortLinkFunc turns colons into dots before it looks
  // them up. An entry such as "Svc.*" admits all functions of that prefix.
  for (const std::string& name : names)
    if (!name.empty()) m_mapShortLinkFunc.insert(name);
  m_bConnectTouch = pISystem->GetInt("HQ/ShortLink", "ConnectTouch", -1, false) == 1;
}

// Prepares the balance link without connecting it; OnSessionLoginSuccess does that. Until it has
// connected and reported its host, short links use the host picked here.
void CMoreLinkSvc::StartBalanceLink() {
  m_pBalanceLink = CShortLinkPtr(new CShortLink(this, m_pIAppCore));
  m_pBalanceLink->SetLinkInfo("", "", m_strClusterID);
  m_pBalanceLink->Create(0, 0, true, false);
  m_strHostID = std::to_string(BestHostID());
}

// Asks the session manager first and accepts any nonzero host. Failing that, it picks a random
// host of the configured cluster, and returns 0 if the configuration is absent, cannot be parsed
// or lists no host.
int CMoreLinkSvc::BestHostID() {
  const int nCluster = std::atoi(m_strClusterID.c_str());
  int nHostID = 0;
  if (qor::mobile::ISessionManager* pIManager = m_pIAppCore->GetSessionManager())
    pIManager->GetOpt("GetBestHost", nCluster, &nHostID);
  if (nHostID != 0) return nHostID;
  ILocalCfg* pIEngine = m_pIAppCore->GetZedivCfg();
  if (!pIEngine) return 0;
  const TClibStr text = pIEngine->GetCfgString();
  CXML xml;
  if (!xml.ParseBuffer(text.GetString(), text.GetLength(), XMLCP_GBK)) return 0;
  XMLNODE* pGroup = xml.FindNodeByPath("DUZodava/ClusterGroup");
  std::vector<int> hosts;
  for (XMLNODE* pCluster = pGroup ? xml.GetFirstChildNode(pGroup) : nullptr; pCluster;
       pCluster = xml.GetNextSiblingNode(pCluster)) {
    const LPCSTR lpszID = xml.GetAttribValueByName(pCluster, "ID");
    // The cluster is matched by text, so "07" and "7" are different clusters here although atoi
    // reads both as 7.
    if (std::strcmp(xml.GetNodeName(pCluster), "Cluster") != 0 || !lpszID || m_strClusterID != lpszID) continue;
    for (XMLNODE* pHost = xml.GetFirstChildNode(pCluster); pHost; pHost = xml.GetNextSiblingNode(pHost)) {
      const LPCSTR lpszHost = xml.GetAttribValueByName(pHost, "ID");
      if (std::strcmp(xml.GetNodeName(pHost), "Host") == 0) hosts.push_back(lpszHost ? std::atoi(lpszHost) : 0);
    }
    // Only the first cluster with the matching ID supplies hosts; a second one with the same ID is
    // not read.
    break;
  }
  if (hosts.empty()) return 0;
  std::mt19937 generator(static_cast<unsigned>(m_clock()));
  // Both bounds of the distribution are inclusive, hence size - 1: three hosts give an index of 0,
  // 1 or 2. The empty list has to be ruled out beforehand.
  return hosts[std::uniform_int_distribution<size_t>(0, hosts.size() - 1)(generator)];
}

int CMoreLinkSvc::GetOptV(LPCSTR lpszKey, va_list args) {
  if (!lpszKey || std::strcmp(lpszKey, "WeakNetworkFlag") != 0) return CDataServiceBase::GetOptV(lpszKey, args);
  // The caller must pass a BYTE pointer, as one byte is written through it; null is accepted and
  // leaves the result unwritten.
  BYTE* pbFlag = va_arg(args, BYTE*);
  if (pbFlag) *pbFlag = IsWeakNetwork() ? 1 : 0;
  return 0;
}

// Returns 0 for a key handled here and 1 for a stock key while the request limit is off.
// "OneStockStart" expects the code first and then the market as an int, in that order, because
// variadic arguments carry no types.
int CMoreLinkSvc::SetOptV(LPCSTR lpszKey, va_list args) {
  const std::string key = lpszKey ? lpszKey : "";
  if (key == "OID") {
    const LPCSTR lpszOID = va_arg(args, LPCSTR);
    std::lock_guard<std::recursive_mutex> lock(m_csMoreLink);
    m_strOID = lpszOID ? lpszOID : "";
    return 0;
  }
  if (key == "OneStockStart") {
    const LPCSTR lpszCode = va_arg(args, LPCSTR);
    const int nMarket = va_arg(args, int);
    if (!m_bUseReqLimit) return 1;
    OneStockStart(lpszCode, nMarket);
    return 0;
  }
  if (key == "OneStockEnd") {
    if (!m_bUseReqLimit) return 1;
    OneStockEnd();
    return 0;
  }
  return CDataServiceBase::SetOptV(lpszKey, args);
}

// Returns the pointer without adding a reference. A caller that keeps it across calls which may
// replace the session should take its own, as ClearLastPageReq does.
ISession* CMoreLinkSvc::GetMainSession() {
  std::lock_guard<std::recursive_mutex> lock(m_csMoreLink);
  return m_pHQSession;
}

bool CMoreLinkSvc::IsWeakNetwork() {
  std::lock_guard<std::recursive_mutex> lock(m_csMoreLink);
  return m_bWeakNetwork;
}

int CMoreLinkSvc::GetSendPendingNum() {
  std::lock_guard<std::recursive_mutex> lock(m_csMoreLink);
  return static_cast<int>(m_dwSendPendingNum);
}

int CMoreLinkSvc::GetWaitingCount() {
  std::lock_guard<std::recursive_mutex> lock(m_csQueue);
  return static_cast<int>(m_lstPriorJob.size() + m_lstNormalJob.size());
}

int CMoreLinkSvc::GetShortLinkCount() {
  std::lock_guard<std::recursive_mutex> lock(m_csMoreLink);
  return static_cast<int>(m_lstShortLink.size());
}

// Returns a copy of the list, so the caller can walk it without the lock while links are added or
// removed.
std::vector<CShortLinkPtr> CMoreLinkSvc::GetShortLinks() {
  std::lock_guard<std::recursive_mutex> lock(m_csMoreLink);
  return m_lstShortLink;
}

CShortLinkPtr CMoreLinkSvc::GetBalanceLink() {
  std::lock_guard<std::recursive_mutex> lock(m_csMoreLink);
  return m_pBalanceLink;
}

std::string CMoreLinkSvc::GetHostID() {
  std::lock_guard<std::recursive_mutex> lock(m_csMoreLink);
  return m_strHostID;
}

// Returns 1 when the job was taken into the queue and 0 when it is left to go its normal way.
int CMoreLinkSvc::OnSendBefore(ISession* pISession, SESSIONEVENT* pEvent) {
  qor::zediv::IJob* pIJob = pEvent ? pEvent->pIJob : nullptr;
  if (!m_bUseReqLimit || !pIJob) return 0;
  {
    std::lock_guard<std::recursive_mutex> lock(m_csMoreLink);
    if (!m_pHQSession && m_pIAppCore && m_pIAppCore->GetSessionManager()) {
      // The session is looked up on first need and kept with a reference of its own, so later jobs
      // are compared by pointer instead of by name.
      m_pHQSession = m_pIAppCore->GetSessionManager()->FindSession(m_strHQSessionName.c_str());
      if (m_pHQSession) m_pHQSession->AddRef();
    }
    // Jobs made for a short link are already counted through their original job; queueing them
    // again would use a second slot for the same request.
    if (m_mapJobLink.count(pIJob)) return 0;
    const std::string className = jobvalue::Text(pIJob, "ObjClsName", 64);
    if (className == "CTAJob_RAW") return 0;
    const std::string name = className == jobclass::kInetTQL ? jobvalue::Text(pIJob, "Name", 256) : std::string();
    if (pISession != m_pHQSession) return 0;
    // The user check passes at once in either spelling, so it does not wait behind queued quote
    // requests.
    if (strcasecmp(name.c_str(), "ACL:checkuser") == 0 || strcasecmp(name.c_str(), "ACL.checkuser") == 0) return 0;
  }
  // Called after the lock is released, because an overfull queue makes QueueJob withdraw jobs and
  // deliver their answers.
  QueueJob(pIJob);
  TrySend();
  return 1;
}

// True for a limited time after a stock is opened, and only in weak-network mode. With the default
// DelayJobTime of 3000, 2999 ms still counts and 3000 ms does not.
bool CMoreLinkSvc::InPriorityPeriod() {
  std::lock_guard<std::recursive_mutex> lock(m_csMoreLink);
  return m_bWeakNetwork && m_bOneStock && m_clock() - m_llOneStockStart < static_cast<INT64>(m_dwDelayJobTime);
}

bool CMoreLinkSvc::IsPriority(qor::zediv::IJob* pIJob) {
  if (!InPriorityPeriod() || jobvalue::Text(pIJob, "ObjClsName", 64) != jobclass::kRedirect) return false;
  int nReqNo = 0;
  pIJob->Get("ReqNo", &nReqNo);
  if (nReqNo == 4652) return true;
  if (!IsPriorityRequest(nReqNo)) return false;
  LPCVOID pBody = nullptr;
  int nBody = 0;
  pIJob->Get("Body", &pBody, &nBody);
  char szCode[23] = {};
  short nMarket = 0;
  // A body that is missing or yields no stock key gives normal priority, so a malformed request is
  // queued rather than rejected.
  if (!pBody || !GetHQReqStockKey(nReqNo, pBody, nBody, szCode, sizeof szCode, &nMarket)) return false;
  std::lock_guard<std::recursive_mutex> lock(m_csMoreLink);
  return nMarket == m_nOneStockSetCode && m_strOneStockCode == szCode;
}

void CMoreLinkSvc::QueueJob(qor::zediv::IJob* pIJob) {
  // Decided before m_csQueue is taken, since IsPriority locks m_csMoreLink; this keeps the two
  // locks from being nested.
  const bool bPriority = IsPriority(pIJob);
  size_t nWaiting = 0;
  {
    std::lock_guard<std::recursive_mutex> lock(m_csQueue);
    // The queue's own reference. Whoever pops the job takes it over and must release it, as
    // TrySend and ClearLastPageReq do.
    pIJob->Set("AddRef");
    if (bPriority) {
      // Priority jobs go in at the front, so the newest leaves first, while normal jobs keep their
      // order of arrival.
      m_lstPriorJob.push_front(pIJob);
    } else {
      m_lstNormalJob.push_back(pIJob);
    }
    nWaiting = m_lstPriorJob.size() + m_lstNormalJob.size();
  }
  // The limit is passed when the count exceeds it, and the clearing then empties both queues,
  // including the job just added, and gives up the requests pending on short links too.
  if (nWaiting <= kWaitingFactor * m_dwSendPendingNumMax) return;
  // 积累为发送请求太多,清空一次窗口(%d)
  MLOG_WARN(
      0,
      "CMoreLinkSvc \xbb\xfd\xc0\xdb\xce\xaa\xb7\xa2\xcb\xcd\xc7\xeb\xc7\xf3\xcc\xab\xb6\xe0,\xc7\xe5\xbf\xd5\xd2\xbb"
      "\xb4\xce\xb4\xb0\xbf\xda(%d)",
      static_cast<int>(nWaiting));
  ClearLastPageReq();
}

// Returns null in the priority period when only normal jobs wait: they are held back, not lost,
// and the TrySend in OnTimer picks them up once the period is over. Clearing ignores the period
// and drains both queues.
qor::zediv::IJob* CMoreLinkSvc::PopWaitingJob(bool bClearing) {
  const bool bPriorOnly = !bClearing && InPriorityPeriod();
  std::lock_guard<std::recursive_mutex> lock(m_csQueue);
  std::deque<qor::zediv::IJob*>* pQueue = &m_lstPriorJob;
  if (pQueue->empty() && !bPriorOnly) pQueue = &m_lstNormalJob;
  if (pQueue->empty()) return nullptr;
  qor::zediv::IJob* pIJob = pQueue->front();
  pQueue->pop_front();
  return pIJob;
}

// Tries the full name, then its first part with ".*": "Svc:query" is looked up as "Svc.query" and
// then as "Svc.*". A name without a separator is treated as a prefix as a whole.
bool CMoreLinkSvc::IsShortLinkFunc(const std::string& name) {
  std::string dotted = name;
  for (char& c : dotted)
    if (c == ':') c = '.';
  std::lock_guard<std::recursive_mutex> lock(m_csMoreLink);
  if (m_mapShortLinkFunc.count(dotted)) return true;
  return m_mapShortLinkFunc.count(dotted.substr(0, dotted.find('.')) + ".*") != 0;
}

// Sends until the window is full or no job may leave. It is called after queueing, after each
// answer and from the timer, so a freed slot is refilled without a thread of its own.
void CMoreLinkSvc::TrySend() {
  for (;;) {
    {
      std::lock_guard<std::recursive_mutex> lock(m_csMoreLink);
      if (m_dwSendPendingNum >= m_dwSendPendingNumMax) return;
    }
    qor::zediv::IJob* pIJob = PopWaitingJob(false);
    if (!pIJob) return;
    const std::string className = jobvalue::Text(pIJob, "ObjClsName", 64);
    int nTarget = 0;
    if (className == jobclass::kRedirect) pIJob->Get("Target", &nTarget);
    bool bMayShort = false;
    {
      std::lock_guard<std::recursive_mutex> lock(m_csMoreLink);
      ++m_dwSendPendingNum;
      // Recorded before the job is sent, so that an answer arriving during the send finds its
      // entry. A job sent again gets a fresh start time but no second reference.
      auto [it, bNew] = m_mapSendTime.insert_or_assign(pIJob, m_clock());
      if (bNew) pIJob->Set("AddRef");
      const bool bConnected = m_pHQSession && m_pHQSession->IsConnected();
      MLOG_INFO(0, "CMoreLinkSvc TrySend:pszClsName=%s,WeakNetwork =%d,IfConnected=%d,Target=%d", className.c_str(),
                m_bWeakNetwork ? 1 : 0, bConnected ? 1 : 0, nTarget);
      bMayShort = m_bWeakNetwork || !bConnected;
    }
    // Only redirects to target 0 or 1 and listed functions qualify for a short link. Everything
    // else, and any job SendByShortLink turns down, is executed as it is.
    const bool bShortKind = (className == jobclass::kRedirect && (nTarget == 0 || nTarget == 1)) ||
        (className == jobclass::kInetTQL && IsShortLinkFunc(jobvalue::Text(pIJob, "Name", 256)));
    if (!(bShortKind && bMayShort && SendByShortLink(pIJob))) pIJob->Execute();
    // Drops the reference taken over from the queue; the one in m_mapSendTime keeps the job alive
    // until its answer.
    pIJob->Release();
  }
}

bool CMoreLinkSvc::IsReady(CShortLink* pLink) {
  ISession* pISession = pLink->GetSession();
  return pISession && pISession->IsConnected() && pISession->GetState() == kLoginedState;
}

// Returns the first logged-in unused link, or creates one. An empty result tells the caller to use
// the main connection.
CShortLinkPtr CMoreLinkSvc::GetShortLink() {
  std::lock_guard<std::recursive_mutex> lock(m_csMoreLink);
  CShortLinkPtr candidate;
  DWORD dwReady = 0;
  for (const CShortLinkPtr& link : m_lstShortLink) {
    if (!link->GetSession()) {
      MLOG_WARN(0, "CMoreLinkSvc \xca\xfd\xbe\xdd\xd6\xb8\xd5\xeb\xb4\xed\xce\xf3(ShortLinkPoint=%p)",
                static_cast<void*>(link.Get()));  // 数据指针错误
      return {};
    }
    if (!IsReady(link.Get())) continue;
    // Counting goes on after a candidate is found, and only logged-in links are counted. By
    // default the refusal needs 16 such links, all in use, since the limit of 15 itself is still
    // allowed.
    ++dwReady;
    if (!candidate && !link->IsUsed()) {
      candidate = link;
      // 直接使用已经连接好的连接
      MLOG_INFO(0,
                "CMoreLinkSvc \xd6\xb1\xbd\xd3\xca\xb9\xd3\xc3\xd2\xd1\xbe\xad\xc1\xac\xbd\xd3\xba\xc3\xb5\xc4\xc1\xac"
                "\xbd\xd3(Name=%s,ShortLinkPoint=%p)",
                link->GetName().c_str(), static_cast<void*>(link.Get()));
    }
  }
  if (dwReady > m_dwShortLinkMaxConnect && !candidate) {
    MLOG_WARN(
        0, "CMoreLinkSvc \xb2\xa2\xb7\xa2\xc1\xb4\xbd\xd3\xcc\xab\xb6\xe0,\xca\xb9\xd3\xc3\xd6\xf7\xc1\xac\xbd\xd3(%d)",
        static_cast<int>(dwReady));  // 并发链接太多,使用主连接
    return {};
  }
  if (!candidate) {
    candidate = CShortLinkPtr(new CShortLink(this, m_pIAppCore));
    candidate->SetLinkInfo(m_strHostID, m_strOID, m_strClusterID);
    candidate->Create(m_nLinkIndex++, static_cast<int>(m_dwShortLinkFreeDisCon), false, m_bConnectTouch);
    m_lstShortLink.push_back(candidate);
  }
  // Marked under the same lock as the choice, so two senders cannot pick the same link.
  candidate->SetUsed(true);
  return candidate;
}

// False means nothing was sent and the caller must execute the original job itself. On success the
// link carries a new job, and the original stays in m_mapSendTime to be timed.
bool CMoreLinkSvc::SendByShortLink(qor::zediv::IJob* pIJob) {
  if (!m_bUseHQShortLink) return false;
  CShortLinkPtr link = GetShortLink();
  if (!link) return false;
  qor::zediv::IJob* pINew = link->CreateJob(pIJob);
  if (!pINew) return false;
  {
    std::lock_guard<std::recursive_mutex> lock(m_csMoreLink);
    // Entered before the request goes out, so that OnSendBefore recognises the new job and lets it
    // pass.
    if (m_mapJobLink.emplace(pINew, link).second) pINew->Set("AddRef");
    // 所有短链接发送请求个数
    MLOG_INFO(0,
              "CMoreLinkSvc \xcb\xf9\xd3\xd0\xb6\xcc\xc1\xb4\xbd\xd3\xb7\xa2\xcb\xcd\xc7\xeb\xc7\xf3\xb8\xf6\xca\xfd "
              "Count=%d,pJob=%p",
              static_cast<int>(m_mapJobLink.size()), static_cast<void*>(pINew));
  }
  if (IsReady(link.Get())) {
    link->GetSession()->SetOpt("LastExecTime");
    link->SendRequest(pINew, pIJob);
  } else {
    // The request is stored before connecting, so it is already in place when the connection comes
    // up.
    link->CacheRequest(pINew, pIJob);
    link->Connect();
  }
  pINew->Release();
  return true;
}

// Publishes the mode to the memory configuration only; callers set m_bWeakNetwork themselves, and
// both have to change together.
void CMoreLinkSvc::SetWeak(bool bWeak) {
  ILocalCfg* pIMem = m_pIAppCore ? m_pIAppCore->GetMemCacheCfg() : nullptr;
  if (pIMem) pIMem->SetInt("Network", "WeakNetwork", bWeak ? 1 : 0, -1, true);
}

// Serves both kinds of job: an original job is found in m_mapSendTime and frees a slot, a short
// link's job is found in m_mapJobLink and gives up its entry. A job in neither map changes nothing
// but still triggers TrySend.
void CMoreLinkSvc::HandleAnswer(qor::zediv::IJob* pIJob) {
  {
    std::lock_guard<std::recursive_mutex> lock(m_csMoreLink);
    const auto it = m_mapSendTime.find(pIJob);
    if (it != m_mapSendTime.end()) {
      const INT64 llUseTime = m_clock() - it->second;
      pIJob->Release();
      m_mapSendTime.erase(it);
      // OneStockStart sets the counter to 0 while older jobs are still in the map; without this
      // check their late answers would wrap the unsigned counter and block the window.
      if (m_dwSendPendingNum > 0) --m_dwSendPendingNum;
      const std::string className = jobvalue::Text(pIJob, "ObjClsName", 64);
      // 连接窗口控制个数
      MLOG_INFO(0,
                "CMoreLinkSvc \xc1\xac\xbd\xd3\xb4\xb0\xbf\xda\xbf\xd8\xd6\xc6\xb8\xf6\xca\xfd m_dwSendPendingNum=%d,"
                "pIJob=%p,ObjClsName=%s,WeakNetwork=%d,UseTime=%d",
                static_cast<int>(m_dwSendPendingNum), static_cast<void*>(pIJob), className.c_str(),
                m_bWeakNetwork ? 1 : 0, static_cast<int>(llUseTime));
      if (llUseTime > kMinMeasuredMs && className == jobclass::kRedirect) {
        // The index keeps growing and the remainder picks the slot, so the newest time overwrites
        // the oldest.
        m_llUseTime[static_cast<size_t>(m_nUseTimeIndex % kRingSize)] = llUseTime;
        ++m_nUseTimeIndex;
        INT64 llSum = 0;
        for (INT64 llTime : m_llUseTime) llSum += llTime;
        const INT64 llMean = llSum / kRingSize;
        // 业务耗时(%d),平均耗时(%d)
        MLOG_INFO(0,
                  "CMoreLinkSvc \xd2\xb5\xce\xf1\xba\xc4\xca\xb1(%d),\xc6\xbd\xbe\xf9\xba\xc4\xca\xb1(%d),"
                  "m_dwAverageUseTime=%d,m_dwOneReqMaxUseTime=%d,bWeakNetwork=%d",
                  static_cast<int>(llUseTime), static_cast<int>(llMean), static_cast<int>(m_dwAverageUseTime),
                  static_cast<int>(m_dwOneReqMaxUseTime), m_bWeakNetwork ? 1 : 0);
        // Either condition is enough. With the defaults, a single answer of 351 ms switches to
        // weak mode even if the mean is low, and the next one at 200 ms switches back provided the
        // mean is at most 250.
        if (llMean > static_cast<INT64>(m_dwAverageUseTime) || llUseTime > static_cast<INT64>(m_dwOneReqMaxUseTime)) {
          if (!m_bWeakNetwork) {
            MLOG_WARN(0, "CMoreLinkSvc \xc7\xd0\xbb\xbb\xb5\xbd\xc8\xf5\xcd\xf8\xc2\xe7\xc4\xa3\xca\xbd(%d)",
                      static_cast<int>(llMean));  // 切换到弱网络模式
            SetWeak(true);
          }
          m_bWeakNetwork = true;
        } else {
          if (m_bWeakNetwork) {
            MLOG_INFO(0, "CMoreLinkSvc \xbb\xd6\xb8\xb4\xcd\xf8\xc2\xe7\xc1\xac\xbd\xd3\xc4\xa3\xca\xbd(%d)",
                      static_cast<int>(llMean));  // 恢复网络连接模式
            SetWeak(false);
          }
          m_bWeakNetwork = false;
        }
      }
    }
  }
  // Runs outside the lock scope above, as sending may reach other sessions and links.
  TrySend();
  std::lock_guard<std::recursive_mutex> lock(m_csMoreLink);
  const auto it = m_mapJobLink.find(pIJob);
  if (it == m_mapJobLink.end()) return;
  pIJob->Release();
  m_mapJobLink.erase(it);
  // 短链接接受请求个数
  MLOG_INFO(0, "CMoreLinkSvc \xb6\xcc\xc1\xb4\xbd\xd3\xbd\xd3\xca\xdc\xc7\xeb\xc7\xf3\xb8\xf6\xca\xfd Count=%d,pJob=%p",
            static_cast<int>(m_mapJobLink.size()), static_cast<void*>(pIJob));
}

int CMoreLinkSvc::OnRecvAfter(ISession*, SESSIONEVENT* pEvent) {
  if (m_bUseReqLimit && pEvent && pEvent->pIJob) HandleAnswer(pEvent->pIJob);
  return 0;
}

void CMoreLinkSvc::OnTPLinkAns(CShortLink* pLink, SESSIONEVENT* pEvent) {
  if (!pLink || !pEvent) return;
  ISession* pILinkSession = pLink->GetSession();
  switch (pEvent->nEvent) {
  case qor::mobile::Event_Connected:
  case qor::mobile::Event_ReConnected: {
    std::lock_guard<std::recursive_mutex> lock(m_csMoreLink);
    // The balance link exists to learn which host the cluster assigns; that host is then given to
    // the short links created afterwards.
    if (pILinkSession && std::strcmp(pILinkSession->GetSessionName(), kBalanceName) == 0) {
      char szHost[64] = {};
      char szCluster[64] = {};
      pILinkSession->GetOpt("HostID", szHost, static_cast<int>(sizeof szHost));
      pILinkSession->GetOpt("ClusterID", szCluster, static_cast<int>(sizeof szCluster));
      // 获取均衡链接的均衡信息
      MLOG_INFO(0,
                "CMoreLinkSvc \xbb\xf1\xc8\xa1\xbe\xf9\xba\xe2\xc1\xb4\xbd\xd3\xb5\xc4\xbe\xf9\xba\xe2\xd0\xc5\xcf\xa2"
                "(szHostID=%s,ClusterID=%s)",
                szHost, szCluster);
      m_strHostID = szHost;
    }
    // Any link that connects proves short links work, so the failures counted so far are
    // forgotten.
    m_dwShortLinkErrorCount = 0;
    break;
  }
  case qor::mobile::Event_JobFail: {
    ISession* pIMain = GetMainSession();
    // A failure counts only if the main session is connected and the link is not open, which
    // points to the short link rather than to the network or the request.
    if (pIMain && pIMain->IsConnected() && pILinkSession && !pILinkSession->IsLinkOpen()) {
      std::lock_guard<std::recursive_mutex> lock(m_csMoreLink);
      ++m_dwShortLinkErrorCount;
      if (m_dwShortLinkErrorCount >= kFailuresToNormal && pIMain->IsConnected()) {
        // 强制切换网络模式
        MLOG_NOTICE(
            0,
            "CMoreLinkSvc \xc7\xbf\xd6\xc6\xc7\xd0\xbb\xbb\xcd\xf8\xc2\xe7\xc4\xa3\xca\xbd(m_dwShortLinkErrorCount "
            "=%d,SessionPoint=%p)",
            static_cast<int>(m_dwShortLinkErrorCount), static_cast<void*>(pIMain));
        m_bWeakNetwork = false;
        SetWeak(false);
        // Zeroed times keep old slow answers from bringing weak mode straight back through the
        // mean; a single answer above OneReqMaxUseTime still can.
        m_llUseTime.fill(0);
      }
    }
    // A failed job is handled like an answered one, otherwise its slot in the send window would
    // stay taken.
    if (m_bUseReqLimit && pEvent->pIJob) HandleAnswer(pEvent->pIJob);
    break;
  }
  case qor::mobile::Event_JobAns:
    if (m_bUseReqLimit && pEvent->pIJob) HandleAnswer(pEvent->pIJob);
    break;
  case qor::mobile::Event_ExitComplete:
    // 链接断开退出完成
    MLOG_INFO(0,
              "CMoreLinkSvc \xc1\xb4\xbd\xd3\xb6\xcf\xbf\xaa\xcd\xcb\xb3\xf6\xcd\xea\xb3\xc9(ClusterID=%s,HostID=%s,"
              "ShortPoint=%p,SessionPoint=%p)",
              m_strClusterID.c_str(), m_strHostID.c_str(), static_cast<void*>(pLink),
              static_cast<void*>(pILinkSession));
    break;
  default: break;
  }
}

int CMoreLinkSvc::OnSessionLoginSuccess(ISession* pISession) {
  CShortLinkPtr balance;
  {
    std::lock_guard<std::recursive_mutex> lock(m_csMoreLink);
    if (pISession && strcasecmp(pISession->GetSessionName(), "HQSession") == 0 && pISession != m_pHQSession) {
      // The new session is referenced before the old one is released, so the member does not point
      // to an unowned session.
      pISession->AddRef();
      if (m_pHQSession) m_pHQSession->Release();
      m_pHQSession = pISession;
    }
    const INT64 tNow = m_clock() / 1000;
    // A login reconnects the balance link only if more than 600 seconds have passed since the last
    // time, so frequent logins do not cause frequent balancing.
    if (m_pBalanceLink && tNow - m_tLastBalance > kBalanceEverySeconds) {
      m_tLastBalance = tNow;
      balance = m_pBalanceLink;
    }
  }
  if (balance) balance->Connect();
  return 0;
}

void CMoreLinkSvc::OnTimer(int nTimerID) {
  // An ID of 0 stands for a timer that was not set, so it must not match the event.
  if (nTimerID != 0 && nTimerID == m_nLinkTimerID) {
    CheckShortLinks();
    return;
  }
  if (nTimerID == 0 || nTimerID != m_nWeakTimerID) return;
  {
    std::lock_guard<std::recursive_mutex> lock(m_csMoreLink);
    const INT64 llNow = m_clock();
    for (const auto& [pIJob, llSent] : m_mapSendTime) {
      // Detects a slow network before any answer arrives: by default a redirect pending for more
      // than 700 ms, twice 350, is enough.
      if (llNow - llSent <= 2 * static_cast<INT64>(m_dwOneReqMaxUseTime) ||
          m_dwShortLinkErrorCount > kFailuresWatched || jobvalue::Text(pIJob, "ObjClsName", 64) != jobclass::kRedirect)
        continue;
      // 定时器监控弱网络情况
      MLOG_WARN(
          0,
          "CMoreLinkSvc \xb6\xa8\xca\xb1\xc6\xf7\xbc\xe0\xbf\xd8\xc8\xf5\xcd\xf8\xc2\xe7\xc7\xe9\xbf\xf6 UseTime=%d, "
          "pIJob=%p",
          static_cast<int>(llNow - llSent), static_cast<void*>(pIJob));
      m_bWeakNetwork = true;
      SetWeak(true);
      break;
    }
  }
  // Also the way out for normal jobs held back in the priority period, since its end raises no
  // event of its own.
  TrySend();
}

void CMoreLinkSvc::CheckShortLinks() {
  std::vector<CShortLinkPtr> idle;
  std::vector<CShortLinkPtr> removed;
  {
    std::lock_guard<std::recursive_mutex> lock(m_csMoreLink);
    const INT64 tNow = m_clock() / 1000;
    for (auto it = m_lstShortLink.begin(); it != m_lstShortLink.end();) {
      CShortLink* pLink = it->Get();
      ISession* pISession = pLink->GetSession();
      const bool bConnected = pISession && pISession->IsConnected();
      // 定时清理是链接状态
      MLOG_INFO(
          0,
          "CMoreLinkSvc \xb6\xa8\xca\xb1\xc7\xe5\xc0\xed\xca\xc7\xc1\xb4\xbd\xd3\xd7\xb4\xcc\xac StortLinkName=%s, "
          "ShortLinkPoint=%p,SissionPoint=%p,Connect=%d,SendPengding=%d,ConnectPending=%d",
          pLink->GetName().c_str(), static_cast<void*>(pLink), static_cast<void*>(pISession), bConnected ? 1 : 0,
          pLink->IsSendPending() ? 1 : 0, pLink->IsConnectPending() ? 1 : 0);
      // An idle link is only disconnected in this pass. Once it is down after a login, the test
      // below removes it in a later pass.
      if (bConnected &&
          tNow - pLink->GetLastUse() > static_cast<INT64>(kIdleFactor) * static_cast<INT64>(m_dwShortLinkFreeDisCon) &&
          !pLink->IsSendPending())
        idle.push_back(*it);
      // A link that is not connected but has not logged in yet is kept, as it may still be
      // connecting.
      const bool bGone = !pISession || (!bConnected && pISession->IsLoginOnce()) || pLink->IsLinkFailed() ||
          pISession->IsExitPending();
      if (!bGone) {
        ++it;
        continue;
      }
      MLOG_INFO(0, "CMoreLinkSvc \xc9\xbe\xb3\xfd\xc1\xac\xbd\xd3 ShortLinkPoint=%p,SissionPoint=%p",
                static_cast<void*>(pLink), static_cast<void*>(pISession));  // 删除连接
      if (pISession && m_pIAppCore && m_pIAppCore->GetSessionManager())
        m_pIAppCore->GetSessionManager()->DestroySession(pISession->GetSessionName());
      // Keeps the link alive past the erase, so its destructor does not run under the lock.
      removed.push_back(*it);
      it = m_lstShortLink.erase(it);
    }
  }
  // The last references go here, outside the lock: a link's end may answer its request.
  removed.clear();
  for (const CShortLinkPtr& link : idle) {
    // 断开当前界面未完成的连接
    MLOG_INFO(
        0,
        "CMoreLinkSvc \xb6\xcf\xbf\xaa\xb5\xb1\xc7\xb0\xbd\xe7\xc3\xe6\xce\xb4\xcd\xea\xb3\xc9\xb5\xc4\xc1\xac\xbd\xd3 "
        "StortLinkName=%s, ShortLinkPoint=%p,SissionPoint=%p",
        link->GetName().c_str(), static_cast<void*>(link.Get()), static_cast<void*>(link->GetSession()));
    link->Disconnect();
  }
}

void CMoreLinkSvc::OneStockStart(LPCSTR lpszCode, int nMarket) {
  // Comes first, so that requests of the previous page are withdrawn before the new stock starts
  // its priority period.
  ClearLastPageReq();
  std::lock_guard<std::recursive_mutex> lock(m_csMoreLink);
  m_strOneStockCode = lpszCode ? lpszCode : "";
  m_nOneStockSetCode = nMarket;
  m_llOneStockStart = m_clock();
  m_bOneStock = true;
  // Gives the new page the full window at once, instead of making it wait for answers to the old
  // page's requests.
  m_dwSendPendingNum = 0;
  MLOG_INFO(0, "CMoreLinkSvc OneStockStart Code=%s,SetCode=%d", m_strOneStockCode.c_str(), nMarket);
}

void CMoreLinkSvc::OneStockEnd() {
  {
    std::lock_guard<std::recursive_mutex> lock(m_csMoreLink);
    MLOG_INFO(0, "CMoreLinkSvc OneStockEnd Code=%s,SetCode=%d", m_strOneStockCode.c_str(), m_nOneStockSetCode);
  }
  ClearLastPageReq();
  // Runs after the withdrawal, so links that have ended are removed now and not at the next timer
  // event.
  CheckShortLinks();
  std::lock_guard<std::recursive_mutex> lock(m_csMoreLink);
  m_bOneStock = false;
  m_llOneStockStart = 0;
  m_strOneStockCode.clear();
  m_nOneStockSetCode = 0;
}

void CMoreLinkSvc::ClearLastPageReq() {
  ISession* pIMain = GetMainSession();
  // A login on another thread may replace and release the main session during the loop, so the
  // loop holds its own reference.
  if (pIMain) pIMain->AddRef();
  const bool bManager = m_pIAppCore && m_pIAppCore->GetSessionManager();
  while (qor::zediv::IJob* pIJob = PopWaitingJob(true)) {
    MLOG_WARN(0, "CMoreLinkSvc \xc7\xe5\xc0\xed\xce\xb4\xb7\xa2\xcb\xcd\xbb\xba\xb4\xe6Job=%p",
              static_cast<void*>(pIJob));  // 清理未发送缓存
    if (pIMain && bManager) Withdraw(pIJob, pIMain);
    pIJob->Release();
  }
  if (pIMain) pIMain->Release();
  std::vector<CShortLinkPtr> links;
  {
    std::lock_guard<std::recursive_mutex> lock(m_csMoreLink);
    for (auto& [pIJob, link] : m_mapJobLink) {
      links.push_back(link);
      pIJob->Release();
    }
    // The entries go before the links are told, so an answer that comes back through HandleAnswer
    // finds no entry and does not release the job a second time.
    m_mapJobLink.clear();
  }
  for (const CShortLinkPtr& link : links) {
    MLOG_WARN(
        0,
        "CMoreLinkSvc \xc7\xe5\xc0\xed\xd2\xd1\xb7\xa2\xcb\xcd\xb4\xfd\xbd\xd3\xca\xd5\xbb\xba\xb4\xe6 pShortLinPtr=%p",
        static_cast<void*>(link.Get()));  // 清理已发送待接收缓存
    // Done outside the lock on the copied links, because the error answer may lead back into this
    // class.
    link->ErrorAnswer(kPageSwitchText);
    ISession* pILinkSession = link->GetSession();
    // A link still waiting for its reply is cut, so a late reply to the withdrawn request cannot
    // reach a later one; links with nothing pending stay open for reuse.
    if (pILinkSession && pILinkSession->IsConnected() && link->IsSendPending()) link->Disconnect();
  }
}
