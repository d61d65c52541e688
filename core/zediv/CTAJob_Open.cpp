/*
 * Takes a client from idle to connected by starting one or more peers and handing the client the
 * winner. BuildRequest picks a plan, the plan starts peers that name this job as their caller, and
 * their answers return through OnAnswer, which updates the attempt, after which Evaluate asks for
 * a verdict and Decide acts on it. m_tries and m_peers run in parallel, so one index means the
 * same attempt in both, and m_lock guards them. Options must be set before the run, because the
 * plans read them while starting peers.
 */
#include "zediv/CTAJob_Open.h"

#include "zediv/CDUZodava.h"
#include "zediv/CTAClient.h"
#include "zediv/CTAHostFinder.h"
#include "zediv/CTAIdentity.h"
#include "zediv/CTAPeer.h"
#include "zediv/CZedivLog.h"
#include "zediv/IProbeClient.h"
#include "zediv/JobErrors.h"
#include "zediv/OptionText.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace qor::zediv {

namespace {

// Longest status text kept per attempt, in bytes; FailAttempt and RunFinder both cut to it.
constexpr size_t kAttemptText = 259;
// Upper bound on the finder's wait whatever the engine's limit says; RunFinder divides it by 1000,
// giving 15 seconds.
constexpr INT64 kFinderDeadlineMs = 15000;
constexpr int kDefaultConnectMode = 2;
// Last resort of StartConnect, used when the peer options hold 0 for both the balance and the
// connect timeout.
constexpr LONG kFallbackConnectTimeout = 5000;

// 正在建立连接, 服务器配置错误, 配置错误,找不到当前主站设置, 环境故障,PEER资源不足
constexpr char kTextConnecting[] = "\xd5\xfd\xd4\xda\xbd\xa8\xc1\xa2\xc1\xac\xbd\xd3";
constexpr char kTextNoCluster[] = "\xb7\xfe\xce\xf1\xc6\xf7\xc5\xe4\xd6\xc3\xb4\xed\xce\xf3";
constexpr char kTextNoHost[] =
    "\xc5\xe4\xd6\xc3\xb4\xed\xce\xf3,\xd5\xd2\xb2\xbb\xb5\xbd\xb5\xb1\xc7\xb0\xd6\xf7\xd5\xbe\xc9\xe8\xd6\xc3";
constexpr char kTextNoPeer[] = "\xbb\xb7\xbe\xb3\xb9\xca\xd5\xcf,PEER\xd7\xca\xd4\xb4\xb2\xbb\xd7\xe3";
// 网络故障,查找最快主站失败 with (LZ), (FI) or (HN)
constexpr char kTextSearchFailed[] =
    "\xcd\xf8\xc2\xe7\xb9\xca\xd5\xcf,\xb2\xe9\xd5\xd2\xd7\xee\xbf\xec\xd6\xf7\xd5\xbe\xca\xa7\xb0\xdc";

// What the host finder needs of the client, over the cluster the job uses.
class ProbeClient : public IProbeClient {
 public:
  // Keeps references only, so it must not outlive the client or the cluster; RunFinder builds it
  // on its stack for a single search.
  ProbeClient(CTAClient& client, CTACluster& cluster) : m_client(client), m_cluster(cluster) {}
  // Hands out the job's cluster rather than asking the client for its own, so that custom hosts
  // are the ones probed.
  CTACluster* GetCluster() override { return &m_cluster; }
  int GetFamily() override { return m_client.GetFamily(); }
  int GetHeaderTag() override { return m_client.GetHeaderTag(); }
  // The cast to IClient comes before the loss of type: a base subobject may lie at another address
  // than the whole client, and a void* can only be turned back into the exact type it was made
  // from.
  void* GetIClient() override { return static_cast<IClient*>(&m_client); }
  bool SiteProbeRequestBuilder(const CLIB_IP& localIP, UINT64 u64Mac, BYTE* pBuffer, int nRoom, int* pnCommand,
                               int* pnLength) override {
    return m_client.SiteProbeRequestBuilder(localIP, u64Mac, pBuffer, nRoom, pnCommand, pnLength);
  }
  bool SiteProbeAnswerParser(const BYTE* pBody, int nLength, SITE_FIND_INFO& info) override {
    return m_client.SiteProbeAnswerParser(pBody, nLength, info);
  }

 private:
  CTAClient& m_client;
  CTACluster& m_cluster;
};

}  // namespace

const CRTClass CTAJob_Open::classRT = {"CTAJob_Open", sizeof(CTAJob_Open), &RTConstruct<CTAJob_Open>,
                                       &CTAOriginJob::classRT};

CTAJob_Open::CTAJob_Open() {
  // This job is what creates the connection, so it has to be able to run on a client that has none
  // yet.
  SetNeedsConnection(false);
  ZedivLogPrintf(5, "CTAJob_Open()");
}

CTAJob_Open::~CTAJob_Open() {
  ZedivLogPrintf(3, "Loader Info.0x%p,%s", static_cast<void*>(this), m_strLoaderInfo.c_str());
  // Peers still held by a job that is destroyed before finishing are closed here; after a normal
  // end the slots are already empty and this does nothing.
  ReleasePeers(false);
  ZedivLogPrintf(5, "~CTAJob_Open()");
}

void CTAJob_Open::DelayConstruct(CDUZodava* pEngine, CTAClient* pClient, int nJobType, DWORD dwFlags, UINT64 u64User) {
  CTAOriginJob::DelayConstruct(pEngine, pClient, nJobType, dwFlags, u64User);
  // Overwrites the whole option set, so a proxy set through _set before the job is bound would be
  // lost. Later proxy options change this copy and leave the engine's alone.
  if (pEngine != nullptr) m_peerOpt = pEngine->m_PeerOpt;
}

CTACluster* CTAJob_Open::UsedCluster() {
  // Testing the pointer is not enough: AddCustomHost creates the cluster before it adds a host, so
  // it can exist and be empty, and then the client's cluster is used.
  if (m_pCustom != nullptr && !m_pCustom->Hosts().empty()) return m_pCustom.get();
  CTAClient* pClient = GetTaClient();
  return pClient != nullptr ? pClient->GetCluster() : nullptr;
}

// Bad input is dropped without an error, and _set still returns 0 for it. The port keeps its low
// 16 bits before the zero test, so 65536 becomes 0 and is refused, while 65537 becomes 1 and is
// accepted.
void CTAJob_Open::AddCustomHost(LPCSTR lpszName, LPCSTR lpszAddr, int nPort, int nWeight, LPCSTR lpszIPv6, int nUseIPv6,
                                bool bEx) {
  const WORD wPort = static_cast<WORD>(nPort & 0xFFFF);
  if (lpszName == nullptr || lpszAddr == nullptr || wPort == 0 || (bEx && lpszIPv6 == nullptr)) return;
  if (m_pCustom == nullptr) m_pCustom = std::make_unique<CTACluster>();
  // Custom hosts are numbered from 1 in the order they are added: with two present, the next one
  // gets ID 3.
  CTAHost* pHost = m_pCustom->AddHost(static_cast<int>(m_pCustom->Hosts().size()) + 1);
  if (pHost == nullptr) return;
  pHost->Name = lpszName;
  pHost->Addr = lpszAddr;
  pHost->Port = wPort;
  pHost->WeightFactor = nWeight;
  if (bEx) {
    pHost->AddrIPV6 = lpszIPv6;
    pHost->UseIPV6 = nUseIPv6 != 0;
  }
}

// Adds a host of the client's own cluster to the custom one, after which UsedCluster prefers the
// custom list and the job is limited to the hosts placed there. An unknown ID changes nothing.
void CTAJob_Open::CopyClusterHost(int nHostId) {
  CTAClient* pClient = GetTaClient();
  CTACluster* pCluster = pClient != nullptr ? pClient->GetCluster() : nullptr;
  CTAHost* pHost = pCluster != nullptr ? pCluster->FindHost(nHostId) : nullptr;
  if (pHost == nullptr) return;
  if (m_pCustom == nullptr) m_pCustom = std::make_unique<CTACluster>();
  if (m_pCustom->FindHost(static_cast<int>(m_pCustom->Hosts().size()) + 1) != nullptr) return;
  m_pCustom->CopyHost(*pHost);
}

// Each option must read its arguments with the types and order the caller pushed, since a variable
// argument list carries no type information. A name not known here goes to the base class with
// args still unread.
int CTAJob_Open::_set(LPCSTR lpszName, va_list args) {
  if (lpszName == nullptr) return -1;
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  if (opt::Is(lpszName, "UseCustomHost") || opt::Is(lpszName, "UseCustomHostEx")) {
    const bool bEx = opt::Is(lpszName, "UseCustomHostEx");
    // Read into locals one statement at a time, because the evaluation order of function arguments
    // is unspecified and va_arg calls placed inside the AddCustomHost call could pick up each
    // other's values.
    LPCSTR lpszHostName = va_arg(args, LPCSTR);
    LPCSTR lpszAddr = va_arg(args, LPCSTR);
    const int nPort = va_arg(args, int);
    const int nWeight = va_arg(args, int);
    // Only the Ex form passes these two extra arguments; reading them for the plain form would run
    // past the end of the caller's list.
    LPCSTR lpszIPv6 = bEx ? va_arg(args, LPCSTR) : nullptr;
    const int nUseIPv6 = bEx ? va_arg(args, int) : 0;
    AddCustomHost(lpszHostName, lpszAddr, nPort, nWeight, lpszIPv6, nUseIPv6, bEx);
  } else if (opt::Is(lpszName, "ConnectOnly")) {
    m_bConnectOnly = va_arg(args, int) != 0;
  } else if (opt::Is(lpszName, "UseBalance")) {
    m_bUseBalance = va_arg(args, int) != 0;
  } else if (opt::Is(lpszName, "ConnectTimeout")) {
    // A value of 0 counts as not set, and StartConnect then falls back to its other timeout rules.
    m_dwConnectTimeout = static_cast<DWORD>(va_arg(args, int));
  } else if (opt::Is(lpszName, "YYS")) {
    m_strISP = opt::Cut(va_arg(args, LPCSTR), 259);
  } else if (opt::Is(lpszName, "HostID")) {
    CopyClusterHost(va_arg(args, int));
  } else if (opt::Is(lpszName, "ProXY") || opt::Is(lpszName, "ProXYEx")) {
    // A temporary configuration does the parsing, and only its proxy part is carried over into
    // this job's peer options.
    EngineConfig proxy;
    proxy.SetProxy(opt::Is(lpszName, "ProXYEx"), args);
    CDUZodava::ApplyProxy(m_peerOpt, proxy.proxy);
  } else if (opt::Is(lpszName, "QORProXY")) {
    // Read to keep the caller's argument list in step; the relay hop is the engine's.
    EngineConfig relay;
    relay.SetQorProxy(args);
  } else if (opt::Is(lpszName, "ConnectSlidWindowSize")) {
    m_dwSlideWindow = static_cast<DWORD>(va_arg(args, int));
  } else if (opt::Is(lpszName, "UseIPV6")) {
    // The flag records that a choice was made, so an explicit 0 differs from the option never
    // being given.
    m_ipv6.bOverride = true;
    m_ipv6.bValue = va_arg(args, int) != 0;
  } else if (opt::Is(lpszName, "IPV4ToIPV6")) {
    m_ipv6.strNat64Prefix = opt::Cut(va_arg(args, LPCSTR), 63);
  } else if (opt::Is(lpszName, "BalanceTimeout")) {
    const int nSeconds = va_arg(args, int);
    const int nLimit = GetEngine() != nullptr ? GetEngine()->GetConfig().balanceTimeLimit : 8000;
    // Worked out in seconds, hence the division of the millisecond clock. BuildRequest keeps a
    // start other than 0 and fills in the current time only when it finds 0.
    m_nBalanceStart = connectplan::BalanceStartFor(GetModel()->Now() / 1000, nSeconds, nLimit);
  } else {
    return CTAOriginJob::_set(lpszName, args);
  }
  return 0;
}

int CTAJob_Open::_get(LPCSTR lpszName, va_list args) {
  if (lpszName != nullptr && opt::Is(lpszName, "LoaderInfo")) {
    auto* ppText = va_arg(args, LPCSTR*);
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    // Adds a copy only when the text has changed since the last read, so repeated polling does not
    // grow the list. An empty list always gets one, which makes the back() below valid.
    if (m_loaderInfoCopies.empty() || m_loaderInfoCopies.back() != m_strLoaderInfo)
      m_loaderInfoCopies.push_back(m_strLoaderInfo);
    if (ppText != nullptr) *ppText = m_loaderInfoCopies.back().c_str();
    return 0;
  }
  return CTAOriginJob::_get(lpszName, args);
}

std::string CTAJob_Open::AddrText(const CTAHost& host) const { return connectplan::HostAddrText(host, m_ipv6); }

std::string CTAJob_Open::HostLine(const CTAHost& host) const {
  return host.Name + ":" + AddrText(host) + ":" + std::to_string(host.Port);
}

// Empties the slots but keeps both vectors at their size, so attempt indexes stay valid. Calling
// it again is harmless because empty slots are skipped. With m_nChosen at -1 no index matches, so
// every peer is closed even when bKeepChosen is true.
void CTAJob_Open::ReleasePeers(bool bKeepChosen) {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  for (size_t i = 0; i < m_peers.size(); ++i) {
    CTAPeer* pPeer = m_peers[i];
    if (pPeer == nullptr) continue;
    // The slot is cleared before Close, so if closing leads to an answer for this peer,
    // FindAttempt no longer finds it and the answer is ignored.
    m_peers[i] = nullptr;
    if (i < m_tries.size()) m_tries[i].bHasPeer = false;
    if (!bKeepChosen || static_cast<int>(i) != m_nChosen)
      pPeer->Close(joberr::kTypeFramework, joberr::kCodeClosed, nullptr, FALSE);
    pPeer->DelRefCaller();
  }
}

// Claims the client first, then clears what an earlier run left, and only then chooses a plan and
// starts connecting. The caller may already hold m_lock through OnJobEvent, which is why the mutex
// is recursive.
void CTAJob_Open::BuildRequest() {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  CTAClient* pClient = GetTaClient();
  CDUZodava* pEngine = GetEngine();
  if (pClient == nullptr || pEngine == nullptr) {
    CompleteWithEngineError(kCodeNoCluster, kTextNoCluster);
    return;
  }
  // The switch succeeds only from idle, so of two jobs started on one client just one gets past
  // this line.
  if (!pClient->ChangeConnectState(CTAClient::kIdle, CTAClient::kConnecting)) {
    CompleteWithEngineError(kConnected, kTextConnecting);
    return;
  }
  m_bMadeConnecting = true;
  if (GetPeer() != nullptr) {
    pClient->DetachPeer();
    SetClientPeer(pClient, nullptr);
  }
  // Has to come before the vectors are cleared: clear() would forget the raw pointers while their
  // references were still held.
  ReleasePeers(false);
  m_tries.clear();
  m_peers.clear();
  m_nChosen = -1;
  CTACluster* pCluster = UsedCluster();
  if (pCluster == nullptr) {
    CompleteWithEngineError(kCodeNoCluster, kTextNoCluster);
    return;
  }
  const CTACluster* pOwn = pClient->GetCluster();
  // Either the job's option or the client's own cluster can turn balancing on; the client's
  // setting counts even when custom hosts are in use.
  const bool bBalance = m_bUseBalance || (pOwn != nullptr && pOwn->Balance);
  m_bUseBalance = bBalance;
  const EngineConfig& config = pEngine->GetConfig();
  m_nTaskMode = connectplan::ChooseMode(bBalance, *pCluster, config.useMT);
  if (m_nBalanceStart == 0) m_nBalanceStart = GetModel()->Now() / 1000;
  // Registered before any connect starts, so that the RemoveOpenJob of a later decision comes
  // after it.
  pEngine->AddOpenJob(this, m_nBalanceStart);
  switch (m_nTaskMode) {
  case connectplan::kDirect: RunDirect(*pCluster); break;
  case connectplan::kBalance: RunParallel(*pCluster); break;
  default: RunFinder(*pCluster); break;
  }
}

// The returned peer carries a reference that the caller must store in m_peers, where ReleasePeers
// gives it back. On null the job is already completed, so callers just return.
CTAPeer* CTAJob_Open::StartConnect(CTACluster& cluster, const CTAHost& host, bool bAlwaysTimeout) {
  CDUZodava* pEngine = GetEngine();
  CTAClient* pClient = GetTaClient();
  CTAPeer* pPeer = pEngine->NewPeer(pClient);
  if (pPeer == nullptr) {
    CompleteWithEngineError(kCodeNoPeer, kTextNoPeer);
    return nullptr;
  }
  pPeer->Options() = m_peerOpt;
  // The job's own window wins over the engine's. If both are 0, the buffer sizes copied from
  // m_peerOpt stay as they are.
  const DWORD dwWindow = m_dwSlideWindow != 0 ? m_dwSlideWindow : pEngine->GetConfig().slidWindowSize;
  if (dwWindow != 0) {
    pPeer->Options().m_nSendBuf = static_cast<LONG>(dwWindow);
    pPeer->Options().m_nRecvBuf = static_cast<LONG>(dwWindow);
  }
  pPeer->SetClient(pClient);
  // A timeout set on the job always wins. Otherwise only the parallel plan sets one, taking the
  // first value that is not 0: with a balance timeout of 0 and a connect timeout of 3000 it uses
  // 3000. The other plans leave the peer's timeout untouched.
  if (m_dwConnectTimeout != 0) {
    pPeer->SetConnectTimeout(static_cast<LONG>(m_dwConnectTimeout));
  } else if (bAlwaysTimeout) {
    LONG nTimeout = m_peerOpt.m_nBalanceTimeout;
    if (nTimeout == 0) nTimeout = m_peerOpt.m_nConnectTimeout;
    pPeer->SetConnectTimeout(nTimeout != 0 ? nTimeout : kFallbackConnectTimeout);
  }
  // The host's connect mode, else the cluster's, else the engine's default.
  int nMode = cluster.ProbeValueOf(host);
  if (nMode == 0) nMode = kDefaultConnectMode;
  const std::string address = AddrText(host);
  // Passing this job as the last argument makes it the caller, so the outcome arrives in OnAnswer.
  pPeer->ConnectEx(host.Name.c_str(), address.c_str(), host.Port, nMode, nullptr, nullptr, nullptr, 0, this);
  return pPeer;
}

void CTAJob_Open::RunDirect(CTACluster& cluster) {
  const CTAHost* pHost = connectplan::DirectHost(cluster);
  if (pHost == nullptr) {
    CompleteWithEngineError(kCodeNoHost, kTextNoHost);
    return;
  }
  CTAHostTry attempt;
  attempt.pHost = pHost;
  attempt.nConnectStart = GetModel()->Now();
  ZedivLogPrintf(3, "Connect Start.0x%p,%s", static_cast<void*>(this), HostLine(*pHost).c_str());
  CTAPeer* pPeer = StartConnect(cluster, *pHost, false);
  if (pPeer == nullptr) return;
  attempt.bHasPeer = true;
  // The connect may be answered on another worker before these two lines run. That answer waits
  // for m_lock, held since BuildRequest, and so finds the peer in place.
  m_tries.push_back(attempt);
  m_peers.push_back(pPeer);
}

// Starts a connect to each eligible host without waiting for one to answer; the choice falls later
// in Evaluate, as the answers come in.
void CTAJob_Open::RunParallel(CTACluster& cluster) {
  CTAClient* pClient = GetTaClient();
  CDUZodava* pEngine = GetEngine();
  const auto hosts =
      connectplan::EligibleHosts(cluster, m_strISP, pEngine->GetFacade(), static_cast<IClient*>(pClient));
  for (const CTAHost* pHost : hosts) {
    CTAHostTry attempt;
    attempt.pHost = pHost;
    attempt.nConnectStart = GetModel()->Now();
    ZedivLogPrintf(3, "Connect Start.0x%p,%s", static_cast<void*>(this), HostLine(*pHost).c_str());
    CTAPeer* pPeer = StartConnect(cluster, *pHost, true);
    if (pPeer == nullptr) return;  // connects already started go on
    attempt.bHasPeer = true;
    m_tries.push_back(attempt);
    m_peers.push_back(pPeer);
  }
  // Reached with no attempts only if the host list was empty, since a peer that could not be made
  // has returned above.
  if (m_tries.empty()) CompleteWithEngineError(kCodeNoHost, kTextNoHost);
}

void CTAJob_Open::RunFinder(CTACluster& cluster) {
  CDUZodava* pEngine = GetEngine();
  CTAClient* pClient = GetTaClient();
  ProbeClient probe(*pClient, cluster);
  auto* pFinder = new CTAHostFinder();
  // Converts milliseconds to whole seconds and keeps the result from 1 to 15: 500 would divide
  // down to 0 and becomes 1, 8000 gives 8, and 20000 is cut to 15 on the next line.
  pFinder->m_nWaitLimit = std::max(1, pEngine->GetConfig().balanceTimeLimit / 1000);
  pFinder->m_nWaitLimit = static_cast<int>(std::min<INT64>(pFinder->m_nWaitLimit, kFinderDeadlineMs / 1000));
  pFinder->Prepare(pEngine->GetConfig(), pEngine->GetFacade(), probe);
  std::string timeline;
  const int nNearest = pFinder->FindNearSite(timeline);
  ZedivLogPrintf(5, "FindNearSite::%s", timeline.c_str());
  const std::vector<int>& ids = pFinder->HostIDs();
  for (int i = 0; i < pFinder->GetSiteNum(); ++i) {
    const int nHostId = static_cast<size_t>(i) < ids.size() ? ids[static_cast<size_t>(i)] : 0;
    const CTAHost* pHost = cluster.FindHost(nHostId);
    if (pHost == nullptr) continue;
    const SITE_FIND_INFO& info = pFinder->GetFindInfo(i);
    ZedivLogPrintf(5, "FindNearSite::%d,%u,%s", i, static_cast<unsigned>(info.nError), info.szStatus);
    if (!m_strISP.empty() && cluster.OnlyMatchYYS && pHost->YYS.find(m_strISP) == std::string::npos) continue;
    CTAHostTry attempt;
    attempt.pHost = pHost;
    // The probe has one start time, so connect start and answer are equal and the whole probe
    // shows up as loader time: a start of 100 and an end of 140 read as 0 for the connect and 40
    // for the load.
    attempt.nConnectStart = attempt.nConnectAnswer = info.tConnectStart;
    attempt.nLoaderAnswer = attempt.nDoneTime = info.tDetectEnd;
    attempt.bDone = true;
    // Needs both no error and a finished probe. One that never finished but reports error 0 is
    // still a failure, with type 1 and code 0.
    attempt.bSuccess = info.nError == 0 && info.bFinished != 0;
    attempt.nErrType = attempt.bSuccess ? 0 : 1;
    attempt.nErrCode = info.nError;
    attempt.strText = opt::Cut(info.szStatus, kAttemptText);
    // A negative count would wrap to a huge value in the unsigned field, -1 becoming 4294967295,
    // so it is raised to 0 first.
    attempt.nLoadNow = static_cast<UINT>(std::max(info.nCur, 0));
    attempt.nLoadMax = static_cast<UINT>(std::max(info.nMax, 0));
    attempt.nExtraDelay = info.nBeDelay;
    attempt.bExcluded = info.bFExcp != 0 || info.bBExcp != 0;
    attempt.dwScore = info.dwMetric;
    m_tries.push_back(attempt);
    // A probed host has no peer yet; the empty slot keeps m_peers in step with m_tries.
    m_peers.push_back(nullptr);
  }
  const int nNearestHost =
      nNearest >= 0 && static_cast<size_t>(nNearest) < ids.size() ? ids[static_cast<size_t>(nNearest)] : -1;
  // The ids reference points into the finder, so the nearest host's ID was copied out above and
  // ids must not be used past this line.
  pFinder->SafeRelease();
  // A negative index means the finder chose no site. The search failures share one code, and the
  // suffix in the text tells them apart.
  if (nNearest < 0) {
    CompleteWithEngineError(kCodeSearchFailed, (std::string(kTextSearchFailed) + "(LZ)").c_str());
    return;
  }
  if (static_cast<size_t>(nNearest) >= m_tries.size()) {
    CompleteWithEngineError(kCodeSearchFailed, (std::string(kTextSearchFailed) + "(FI)").c_str());
    return;
  }
  const CTAHost* pHost = cluster.FindHost(nNearestHost);
  if (pHost == nullptr) {
    CompleteWithEngineError(kCodeSearchFailed, (std::string(kTextSearchFailed) + "(HN)").c_str());
    return;
  }
  CTAHostTry& attempt = m_tries[static_cast<size_t>(nNearest)];
  attempt.pHost = pHost;
  attempt.nConnectStart = GetModel()->Now();
  CTAPeer* pPeer = StartConnect(cluster, *pHost, false);
  if (pPeer == nullptr) return;
  attempt.bHasPeer = true;
  m_peers[static_cast<size_t>(nNearest)] = pPeer;
}

// Returns -1 for a peer whose slot was already emptied, which is how late answers are recognised.
// The null test keeps a null argument from matching an empty slot.
int CTAJob_Open::FindAttempt(CTAPeerBase* pPeer) const {
  for (size_t i = 0; i < m_peers.size(); ++i) {
    if (m_peers[i] != nullptr && m_peers[i] == pPeer) return static_cast<int>(i);
  }
  return -1;
}

// Only records the failure; the caller must run Evaluate afterwards, or the job would not notice
// that this attempt has ended. The peer stays in its slot until ReleasePeers.
void CTAJob_Open::FailAttempt(size_t nIndex, int nType, int nCode, const std::string& text) {
  CTAHostTry& attempt = m_tries[nIndex];
  attempt.nErrType = nType;
  attempt.nErrCode = nCode;
  attempt.strText = text.substr(0, kAttemptText);
  attempt.bDone = true;
  attempt.bSuccess = false;
  attempt.nDoneTime = GetModel()->Now();
}

// An attempt can pass through here twice, first for its connect and then for the load query sent
// on the same peer. It counts as done after the first if the client does no balancing, otherwise
// after the second, or at whichever step fails.
void CTAJob_Open::OnAnswer(CTAPeerBase* pPeer, SKEP_TRANSACTION* pTrans) {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  // Answers still under way when the job completes end here, before they can change a settled
  // result.
  if (GetCompletionCount() != 0) return;
  CTAClient* pClient = GetTaClient();
  if (pClient == nullptr) return;
  if (!m_bConnectOnly && pClient->GetConnectState() == CTAClient::kConnected) {
    ReleasePeers(false);
    CompleteWithEngineError(kConnected, joberr::kTextConnected);
    return;
  }
  const bool bConnect = pTrans->m_dwKind == SKEP_KIND_CONNECT;
  if (!bConnect && pTrans->m_dwKind != SKEP_KIND_TRANSACTION) return;
  const int nIndex = FindAttempt(pPeer);
  // The peer was released in the meantime, so its answer belongs to no attempt.
  if (nIndex < 0) return;
  const auto nAt = static_cast<size_t>(nIndex);
  CTAHostTry& attempt = m_tries[nAt];
  const INT64 nNow = GetModel()->Now();
  (bConnect ? attempt.nConnectAnswer : attempt.nLoaderAnswer) = nNow;
  int nType = 0;
  int nCode = 0;
  char text[kErrorTextSize] = {};
  if (!CheckTransactionStatus(pTrans, &nType, &nCode, text, sizeof(text))) {
    FailAttempt(nAt, nType, nCode, text);
    Evaluate(false);
    return;
  }
  if (!bConnect) {
    SKEP_MSG* pAnswer = pTrans->m_pAnsMsg;
    const BYTE* pBody = nullptr;
    int nBody = 0;
    if (pAnswer == nullptr) {
      FailAttempt(nAt, joberr::kTypeLocal, kUnpackFailed, joberr::kTextUnpackFailed);
      Evaluate(false);
      return;
    }
    if (!UnpackAndCheckAnswer(pTrans, pPeer, pAnswer, &nType, &nCode, text, sizeof(text))) {
      FailAttempt(nAt, nType, nCode, text);
      Evaluate(false);
      return;
    }
    const BYTE* pOption = nullptr;
    int nOption = 0;
    if (!pPeer->GetAnswerParts(pAnswer, &pOption, &nOption, &pBody, &nBody) ||
        !pClient->LoaderAnswerParser(pBody, nBody, attempt)) {
      FailAttempt(nAt, joberr::kTypeLocal, kUnpackFailed, joberr::kTextUnpackFailed);
      Evaluate(false);
      return;
    }
    ZedivLogPrintf(3, "Loader OK.0x%p,%s", static_cast<void*>(this), HostLine(*attempt.pHost).c_str());
    // bSuccess is not set on this path; LoaderAnswerParser received the attempt and is the one
    // that can fill it in.
    attempt.bDone = true;
    attempt.nDoneTime = nNow;
    Evaluate(false);
    return;
  }
  ZedivLogPrintf(3, "Connect OK.0x%p,%s", static_cast<void*>(this), HostLine(*attempt.pHost).c_str());
  // With balancing, a connect alone decides nothing: the load query goes out on the same peer and
  // the attempt stays open until that answer arrives.
  if (pClient->GetHaveBalance()) {
    SKEP_TRANSACTION* pLoad = pClient->LoaderRequestBuilderAS(pPeer, 0);
    if (pLoad == nullptr) {
      CompleteWithEngineError(kNoMemory, joberr::kTextNoMemory);
      return;
    }
    SendTransaction(pLoad, pPeer, 0);
    GetModel()->ReleaseTransaction(pLoad);
    return;
  }
  // No load figures will come, so fixed ones are filled in: 0 of 100 in use and an extra delay of
  // 100. Attempts ended this way are equal in load and can differ only in their times.
  attempt.bDone = true;
  attempt.bSuccess = true;
  attempt.nDoneTime = nNow;
  attempt.strText = joberr::kTextServerOk;
  attempt.nLoadNow = 0;
  attempt.nLoadMax = 100;
  attempt.nExtraDelay = 100;
  attempt.bExcluded = false;
  Evaluate(false);
}

// Passes the evaluator the attempts with the current settings and clock. OnAnswer calls it without
// force after an attempt ends; the expiry calls it with force, to settle on what has been gathered
// so far.
void CTAJob_Open::Evaluate(bool bForce) {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  if (GetCompletionCount() != 0) return;
  CTACluster* pCluster = UsedCluster();
  CDUZodava* pEngine = GetEngine();
  if (pCluster == nullptr || pEngine == nullptr) return;
  const EngineConfig& config = pEngine->GetConfig();
  CTAConnectEvaluator::Settings settings;
  settings.nTaskMode = m_nTaskMode;
  settings.bJustNet = config.justNet;
  settings.nReachLimit = config.reachLimit;
  settings.nTimeLimitMs = config.balanceTimeLimit;
  settings.strISP = m_strISP;
  settings.nMatchYYSWeight = pCluster->MatchYYSWeight;
  settings.nClusterHosts = pCluster->Hosts().size();
  CTAConnectEvaluator::Clock clock;
  // The clock is read once, so that the millisecond and second values agree: 12345 ms goes along
  // with 12 s.
  clock.nNowMs = GetModel()->Now();
  clock.nJobStartMs = GetSendTime();
  clock.nNowSeconds = clock.nNowMs / 1000;
  clock.nBalanceStart = m_nBalanceStart;
  const CTAConnectEvaluator::Outcome outcome =
      CTAConnectEvaluator::Evaluate(m_tries, settings, clock, bForce, m_strLoaderInfo);
  // Undecided leaves the job running, and the next answer or the expiry brings it back here.
  if (!outcome.bDecided) return;
  Decide(outcome, *pCluster);
}

void CTAJob_Open::Decide(const CTAConnectEvaluator::Outcome& outcome, CTACluster& /*cluster*/) {
  if (!outcome.bSuccess) {
    // The text goes through "%s" so that a percent sign in it is not taken as a format.
    CompleteWithResult(static_cast<DWORD>(outcome.nErrType), static_cast<DWORD>(outcome.nErrCode), "%s",
                       outcome.strText.c_str());
    ReleasePeers(false);
    return;
  }
  m_nChosen = outcome.nBest;
  const auto nAt = static_cast<size_t>(outcome.nBest);
  const CTAHost& host = *m_tries[nAt].pHost;
  CTAPeer* pPeer = m_peers[nAt];
  CTAClient* pClient = GetTaClient();
  CDUZodava* pEngine = GetEngine();
  // In this mode reaching a host is the whole result: the winner is closed with the rest, and the
  // client is given no peer.
  if (m_bConnectOnly) {
    m_nChosen = -1;
    ReleasePeers(false);
    pEngine->RemoveOpenJob(this);
    CompleteWithResult(0, 0, "%s", "");
    return;
  }
  // The peer is attached before the state changes, so code that sees the client connected also
  // finds its peer.
  pClient->AttachPeer(pPeer, nullptr);
  SetClientPeer(pClient, pPeer);
  pClient->SetConnectState(CTAClient::kConnected);
  pClient->SetHostId(host.ID);
  // kNoPKIType means the host states no preference, and the identity then keeps its present type.
  if (host.PKIType != CTAHost::kNoPKIType && pClient->GetIdentity() != nullptr) {
    pClient->GetIdentity()->SetIdealPKIType(host.PKIType);
  }
  ZedivLogPrintf(3, "CTAJob_Open::SetHostID().0x%p,0x%p,%s", static_cast<void*>(this), static_cast<void*>(pPeer),
                 HostLine(host).c_str());
  // The client holds the session now: a failure after this point is not this job's to undo.
  m_bMadeConnecting = false;
  pEngine->RemoveOpenJob(this);
  CompleteWithResult(0, 0, "%s", "");
  // Relies on m_nChosen set above: the losers are closed, while the winner only loses this job's
  // reference and stays open for the client.
  ReleasePeers(true);
}

// An expiry that was not aborted forces a decision while the client is still unconnected; all
// other events go to the base class.
void CTAJob_Open::OnJobEvent(BYTE bAborted, DWORD dwEvent, UINT64 u64Value1, UINT64 u64Value2) {
  if (dwEvent == kEventExpired && !bAborted) {
    CTAClient* pClient = GetTaClient();
    if (pClient != nullptr && pClient->GetConnectState() != CTAClient::kConnected) {
      Evaluate(true);
      return;
    }
  }
  // The step's connects answer on other workers before the step is over: those answers take
  // the job's lock, so the step (its request, then its own bookkeeping) holds it throughout.
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  CTAOriginJob::OnJobEvent(bAborted, dwEvent, u64Value1, u64Value2);
}

// Cleans up after a failure, and also runs for jobs that failed before starting any peer. The
// block ends this method's hold on the lock before the base class finishes the completion.
void CTAJob_Open::OnCompleted() {
  {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    if (GetErrorType() != 0) {
      // Only the job that made the client connecting gives the state back.
      CTAClient* pClient = GetTaClient();
      if (m_bMadeConnecting && pClient != nullptr)
        pClient->ChangeConnectState(CTAClient::kConnecting, CTAClient::kIdle);
      ReleasePeers(false);
    }
    m_bMadeConnecting = false;
  }
  CTAOriginJob::OnCompleted();
}

}  // namespace qor::zediv
