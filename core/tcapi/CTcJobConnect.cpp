// The connect step of connect, login and re-login jobs: which of the group's sites to open,
// one peer per chosen site, a load probe on each connection, and the choice among the
// answers (TcConnectDecision). The chosen peer becomes the client's and is asked for the
// server information; the others are closed.
#include "tcapi/CTcCliModel.h"
#include "tcapi/CTcClient.h"
#include "tcapi/CTcJob.h"
#include "tcapi/CTcPeer.h"
#include "tcapi/CTcSiteFinder.h"

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>

namespace {

constexpr const char* kConnectFailed = "连接失败!\r\n错误原因:通讯故障或服务已关闭。";
constexpr const char* kBadChannel = "SSL通道模式不正确,请检查服务器配置。";
// Used when the configured connect timeout is zero or negative.
constexpr LONG kDefaultConnectTimeout = 5000;

}  // namespace

// Lets the step go on only while the client is logging in or logging in again. Otherwise the job
// is refused here, so a caller that gets false just returns.
bool CTcJob::CheckConnecting() {
  CTcClient* pClient = GetTcClient();
  const int nState = pClient != nullptr ? pClient->GetStatus() : -1;
  if (nState == CTcClient::kLoggingIn || nState == CTcClient::kRelogging) return true;
  RefuseForState(kBusyText);
  return false;
}

// The site plays no part in creating the peer; StartConnection passes its address to ConnectEx
// later.
CTcPeer* CTcJob::CreateConnectPeer(const TC_SITE& /*site*/) { return m_pTcModel->CreatePeer(1); }

// Starts the connect step and returns without waiting for the connections. Results come back
// through OnConnectionResult, then OnProbeAnswer, and ReportConnection makes the choice.
void CTcJob::ConnectPeers() {
  SetStepText("正在连接主站...");
  if (!CheckConnecting()) return;
  // A client already on an open connection (the engine's, for a 5X client) logs in over it.
  if (CTcPeer* pPeer = GetTcPeer(); pPeer != nullptr && pPeer->IsOpenForRequests()) {
    SendServerInfoRequest();
    return;
  }
  TC_GROUP group;
  std::vector<TC_SITE> sites;
  CLIB_CONN_OPT connOpt{};
  CLIB_CONN_FLAGS connFlags{};
  if (!ReadConnectGroup(&group, &sites, &connOpt, &connFlags)) return;
  // Entries left from an earlier attempt are closed before new ones are added, because
  // ReportConnection scores the whole list and an old entry would compete with the new ones.
  ReleaseConnections(nullptr);
  std::vector<size_t> chosen;
  if (!ChooseSites(group, sites, connOpt, connFlags, &chosen)) return;
  // The chosen values are positions in the site list, not site ids. More than one is chosen only
  // when all sites are raced against each other.
  for (size_t i : chosen) StartConnection(sites[i], group.nAccessMode);
}

// Collects the group, its sites and the connection options. Each failure completes the job with
// its own error before returning false, so the caller must not report it again.
bool CTcJob::ReadConnectGroup(TC_GROUP* pGroup, std::vector<TC_SITE>* pSites, CLIB_CONN_OPT* pConnOpt,
                              CLIB_CONN_FLAGS* pConnFlags) {
  CTcClient* pClient = GetTcClient();
  const DWORD dwGroupId = pClient->GetGroupId();
  if (!m_pTcModel->GetGroupSites(pClient->GetLastClient(), dwGroupId, pGroup, pSites)) {
    CompleteWithError(10003, "%s", "服务器分组未配置。");
    return false;
  }
  CLIB_CONN_TEXT connText{};
  if (!m_pTcModel->GetGroupConnOption(dwGroupId, pConnOpt) ||
      !m_pTcModel->GetClientConnParams(pClient, &connText, pConnFlags)) {
    CompleteWithError(10018, "%s", kBadChannel);
    return false;
  }
  m_pTcModel->Log(pClient, nullptr, "Connect to peers, DeviceMode=%d,DeviceType=%d\r\n", pConnOpt->nValue1,
                  pConnFlags->nValue2);
  m_pTcModel->Log(pClient, nullptr, "Global's TCPTunnelMode=%d\r\n", m_pTcModel->m_nDefaultAccessMode);
  m_pTcModel->Log(pClient, nullptr, "Group's TCPTunnelMode=%d\r\n", pGroup->nAccessMode);
  // An empty list has to end here: the site choice that follows indexes the list without checking
  // for it.
  if (pSites->empty()) {
    CompleteWithError(10004, "%s", "服务器分组中未配置服务器。");
    return false;
  }
  return true;
}

// Fills the list of positions to open in one of three ways: the one site the finder names, all
// sites at once, or the one site RotateSite picks. Returns false only when the finder fails, with
// the job already completed.
bool CTcJob::ChooseSites(const TC_GROUP& group, const std::vector<TC_SITE>& sites, const CLIB_CONN_OPT& connOpt,
                         const CLIB_CONN_FLAGS& connFlags, std::vector<size_t>* pChosen) {
  const DWORD dwKind = GetKind();
  // A connect job always searches, a login follows the group's flag, and other kinds search only
  // when the rotation setting is 1. A re-login therefore reaches RotateSite only with another
  // rotation setting.
  const bool bSearch = dwKind == kConnect ? true
      : dwKind == kLogin                  ? group.bGroupFlag != 0
                                          : m_pTcModel->m_nSiteRotation == 1;
  if (bSearch && m_pTcModel->m_bSiteSearch != 0) {
    SetStepText("正在按多线程方式查找最快主站...");
    const int nFound = SearchFastestSite(group, connOpt, connFlags);
    // A failed search ends the job; there is no fallback to opening a site directly.
    if (nFound < 0) {
      CompleteWithError(10005, "%s", kConnectFailed);
      return false;
    }
    // The finder is given the group's id rather than this list, so its index is checked against
    // the list. With 3 sites, an index of 2 is kept and an index of 5 becomes 0.
    pChosen->push_back(static_cast<size_t>(nFound) < sites.size() ? static_cast<size_t>(nFound) : 0);
    return true;
  }
  if (bSearch) {
    SetStepText("正在按高速模式查找最快主站...");
    m_pTcModel->Log(GetTcClient(), nullptr, "%s", "开始以查找最快主站方式发起连接....\r\n");
    // Opens all sites; the race is settled later by the scores in ReportConnection.
    for (size_t i = 0; i < sites.size(); ++i) pChosen->push_back(i);
    return true;
  }
  const size_t nIndex = RotateSite(group, sites);
  char szText[400];
  std::snprintf(szText, sizeof(szText), "正在连接主站(%s)...", sites[nIndex].szName);
  SetStepText(szText);
  pChosen->push_back(nIndex);
  return true;
}

// Runs the finder to its end and returns the index it found. The result stays at -1 when the
// finder can't be initialized, and the log and the release still follow in that case.
int CTcJob::SearchFastestSite(const TC_GROUP& group, const CLIB_CONN_OPT& connOpt, const CLIB_CONN_FLAGS& connFlags) {
  CTcClient* pClient = GetTcClient();
  m_pTcModel->Log(pClient, nullptr, "%s", "开始多线程查找最快主站...\r\n");
  auto* pFinder = new CTcSiteFinder();
  int nFound = -1;
  std::string strTimeline;
  if (pFinder->InitializeForGroup(m_pTcModel, group.dwGroupId, &connOpt, &connFlags,
                                  pClient->GetLastClient()->GetBranchOrEntryId())) {
    nFound = pFinder->FindNearSite(strTimeline);
  }
  std::string strTable;
  pFinder->FormatResultTable(strTable);
  m_pTcModel->Log(pClient, nullptr, "%s", strTimeline.c_str());
  // The precision caps the table at 10240 bytes of log text.
  m_pTcModel->Log(pClient, nullptr, "最快主站查找完成,站点序号为(%d)...\r\n%.10240s", nFound, strTable.c_str());
  pFinder->SafeRelease();
  return nFound;
}

// A login gets the site whose id equals the group's tag, or the first site when none matches. A
// re-login starts from the index the client kept and lets TcRotateSite move on from there. The
// site list must not be empty.
size_t CTcJob::RotateSite(const TC_GROUP& group, const std::vector<TC_SITE>& sites) {
  const int nSites = static_cast<int>(sites.size());
  int nStart = 0;
  for (int i = 0; i < nSites; ++i) {
    // The sign is tested before the cast, since a tag of -1 would turn into 0xFFFFFFFF and could
    // match a site id.
    if (group.nTag >= 0 && sites[static_cast<size_t>(i)].dwSiteId == static_cast<DWORD>(group.nTag)) {
      nStart = i;
      break;
    }
  }
  if (GetKind() != kRelogin) return static_cast<size_t>(nStart);
  CTcClient* pClient = GetTcClient();
  const int nKept = pClient->GetSiteIndex();
  // The kept index may come from a longer list: with 3 sites, a kept 4 is dropped in favour of the
  // tagged site.
  const int nIndex = nKept >= 0 && nKept < nSites ? nKept : nStart;
  const int nNext = TcRotateSite(nIndex, nSites, m_pTcModel->m_nSiteRotation, pClient->GetState8Count(),
                                 static_cast<unsigned>(std::random_device{}()));
  // Stored so that the next re-login rotates on from this site.
  pClient->SetSiteIndex(nNext);
  return static_cast<size_t>(nNext);
}

// Opens one site and records the attempt. When no peer can be created the site is skipped without
// an entry and without being counted as outstanding.
void CTcJob::StartConnection(const TC_SITE& site, int nGroupMode) {
  CTcPeer* pPeer = CreateConnectPeer(site);
  if (pPeer == nullptr) return;
  ConnEntry entry;
  entry.site = site;
  char szName[600];
  std::snprintf(szName, sizeof(szName), "%s(%s,%d)", site.szName, site.szAddress, site.wPort);
  entry.record.dwSiteId = site.dwSiteId;
  entry.record.strName = std::string(szName).substr(0, 259);
  entry.record.dwWeightWord = site.dwValue1;
  entry.record.tConnectStart = m_pTcModel->Now();
  entry.pPeer = pPeer;
  entry.nMode = m_pTcModel->ResolveAccessMode(site.nAccessMode, nGroupMode);
  // The entry is listed and counted before ConnectEx, so a result that arrives during that call
  // already finds it.
  m_conns.push_back(entry);
  AddOutstanding();
  const LONG nTimeout = m_pTcModel->m_PeerOpt.m_nConnectTimeout;
  pPeer->SetConnectTimeout(nTimeout > 0 ? nTimeout : kDefaultConnectTimeout);
  // No tunnels: they belong to the SSL provider this build lacks (mode 3 fails cleanly).
  pPeer->ConnectEx("", site.szAddress, site.wPort, m_conns.back().nMode, nullptr, nullptr, nullptr, 22, this);
}

// The returned pointer leads into m_conns and is good only until that list grows or
// ReleaseConnections empties it. Null means the peer no longer belongs to this step.
CTcJob::ConnEntry* CTcJob::FindConnection(CSkepPeer* pPeer) {
  for (ConnEntry& entry : m_conns) {
    if (entry.pPeer == pPeer) return &entry;
  }
  return nullptr;
}

// Takes an entry out of the pending count once; the flag makes a second call for the same entry
// harmless, as when ReportConnection uncounts entries that have already answered.
void CTcJob::Uncount(ConnEntry& entry) {
  if (!entry.bCounted) return;
  entry.bCounted = false;
  if (m_nPending > 0) --m_nPending;
}

void CTcJob::OnConnectionResult(CSkepPeer* pPeer, SKEP_TRANSACTION* pTrans) {
  ConnEntry* pEntry = FindConnection(pPeer);
  // A nonzero answer time marks an entry as settled, so a late or repeated result for it is
  // ignored.
  if (pEntry == nullptr || pEntry->record.tAnswer != 0) return;
  const INT64 tNow = m_pTcModel->Now();
  // The peer's user data carries the elapsed connect time itself, stored as a number in the
  // pointer, not an address.
  pPeer->SetUserData(reinterpret_cast<void*>(static_cast<intptr_t>(tNow - pEntry->record.tConnectStart)));
  if (pTrans->m_dwStatus != SKEP_TS_FAILED && pTrans->m_dwErrType == 0) {
    // The probe's answer takes over the connection's place in the pending count.
    CTcPeer* pTcPeer = pEntry->pPeer;
    if (m_pTcModel->m_bAnswerDirect != 0)
      SendBranchLoadProbe(pTcPeer);
    else
      SendLoadProbe(pTcPeer);
    // The branch probe checks the client's state and can end the job, so nothing more may be done
    // with the entries then.
    if (IsDone()) return;
    pEntry = FindConnection(pPeer);
    // The entry is looked up again because sending may have changed the list. The count goes down
    // by one but not below 1, and the entry stays marked as counted until its probe answer
    // uncounts it.
    if (pEntry != nullptr && m_nPending > 1) --m_nPending;
    return;
  }
  TC_CONN_RECORD& r = pEntry->record;
  // A clock value of 0 would look like "no answer yet", so at least 1 is stored.
  r.tAnswer = std::max<INT64>(tNow, 1);
  r.bOk = 0;
  r.dwErrType = pTrans->m_dwErrType;
  r.dwErrCode = pTrans->m_dwErrCode;
  char szText[96];
  std::snprintf(szText, sizeof(szText), "通讯错误或者客户机错误(%u:%u)。", pTrans->m_dwErrType, pTrans->m_dwErrCode);
  r.strErrText = szText;
  Uncount(*pEntry);
  ReportConnection();
}

// Settles an entry with its probe's answer. The record starts out as failed, and
// TcReadConnectionProbe fills it only after both the transaction and the answer's own check have
// passed.
void CTcJob::OnProbeAnswer(CSkepPeer* pPeer, SKEP_TRANSACTION* pTrans) {
  ConnEntry* pEntry = FindConnection(pPeer);
  if (pEntry == nullptr || pEntry->record.tAnswer != 0) return;
  TC_CONN_RECORD& r = pEntry->record;
  r.tAnswer = std::max<INT64>(m_pTcModel->Now(), 1);
  r.bOk = 0;
  TC_ANSWER_ERROR error;
  if (CheckTransaction(pEntry->pPeer, pTrans, &error)) {
    const TcAnswer answer(AnswerBytes(pTrans));
    if (answer.Check(pTrans->m_wOwnerValue, &error, nullptr)) {
      TcReadConnectionProbe(AnswerBytes(pTrans), answer.GetCode(), &r);
      // Drops whatever the successful check left in the error, so the block below does not
      // overwrite what the probe reader put in the record.
      error = {};
    }
  }
  if (error.dwType != 0 || error.dwCode != 0) {
    r.dwErrType = error.dwType;
    r.dwErrCode = error.dwCode;
    r.strErrText = error.strText;
  }
  Uncount(*pEntry);
  ReportConnection();
}

// Runs after each failed connection and each probe answer. It scores all records so far, and
// either returns to wait for more answers or settles the whole step: log, completion or
// acceptance, then release of the connections.
void CTcJob::ReportConnection() {
  const INT64 tNow = m_pTcModel->Now();
  std::vector<TC_CONN_RECORD> records;
  records.reserve(m_conns.size());
  for (const ConnEntry& entry : m_conns) records.push_back(entry.record);
  const int nBest = TcScoreConnections(records);
  // Relies on the copies keeping the order of m_conns, because scores are written back by
  // position.
  for (size_t i = 0; i < records.size(); ++i) m_conns[i].record.dwScore = records[i].dwScore;
  TC_DECISION_SETTINGS settings;
  settings.bSkipTimeCheck = m_pTcModel->m_bSkipTimeCheck;
  settings.nCallTimeMode = m_pTcModel->m_nCallTimeMode;
  settings.nCallTimeLimit = m_pTcModel->m_nCallTimeLimit;
  if (!TcShouldDecide(records, nBest, settings, tNow - m_tLastRun)) return;

  CTcClient* pClient = GetTcClient();
  m_pTcModel->Log(pClient, nullptr, "%s", TcConnectionReport(records, nBest).c_str());
  // Records still out no longer hold the job back; their answers find no record.
  for (ConnEntry& entry : m_conns) Uncount(entry);
  if (nBest < 0) {
    // With several failed sites no single error speaks for all, so a general text is used; a lone
    // site reports its own error.
    if (records.size() > 1) {
      CompleteWithError(10005, "%s", kConnectFailed);
    } else if (records.size() == 1) {
      CompleteWithResult(records[0].dwErrType, records[0].dwErrCode, "%s", records[0].strErrText.c_str());
    }
    ReleaseConnections(nullptr);
    return;
  }
  ConnEntry& best = m_conns[static_cast<size_t>(nBest)];
  m_dwSiteId = best.record.dwSiteId;
  CTcPeer* pKeep = nullptr;
  // A connect job only tests the sites: it completes with an empty text and keeps no peer, so all
  // connections are closed below.
  if (GetKind() == kConnect) {
    CompleteWithText("%s", "");
  } else {
    pKeep = best.pPeer;
    AcceptConnection(best);
  }
  // Comes last because AcceptConnection still works on an entry of the list that this call
  // empties.
  ReleaseConnections(pKeep);
}

// Hands the winning peer to the client. The peer is attached and set as the client's before the
// server information request, which names no peer of its own.
void CTcJob::AcceptConnection(ConnEntry& entry) {
  CTcClient* pClient = GetTcClient();
  CTcPeer* pPeer = entry.pPeer;
  // The peer was opened with the mode its site resolves to; no SSL provider means mode 3
  // never opens, so the one left to refuse is a peer that reports another mode.
  if (pPeer->GetConnectMode() != 0 && pPeer->GetConnectMode() != entry.nMode) {
    CompleteWithError(10005, "%s", kBadChannel);
    return;
  }
  pClient->AttachPeer(pPeer, nullptr);
  const TC_CONN_RECORD& r = entry.record;
  // Covers connecting and probing together: started at 1000 and answered at 1180 gives 180. A
  // clock that was set back gives 0 instead of a negative delay.
  const INT64 nDelay = std::max<INT64>(r.tAnswer - r.tConnectStart, 0);
  pClient->SetQosInfo(r.dwSiteId, static_cast<DWORD>(nDelay), r.dwBackEndDelay, r.dwCur, r.dwMax, r.dwScore);
  SetClientPeer(pClient, pPeer);
  pClient->SetProtocolFlagsUnmasked(r.bUnmask);
  SendServerInfoRequest();
}

void CTcJob::ReleaseConnections(CTcPeer* pKeep) {
  std::vector<ConnEntry> conns;
  // Emptying m_conns first means that a result arriving while a peer closes finds no entry and is
  // ignored.
  conns.swap(m_conns);
  for (ConnEntry& entry : conns) {
    if (entry.pPeer != pKeep) entry.pPeer->Close(2, 6, nullptr, TRUE);
    // The kept peer is not closed, but the job gives up its reference to it like the others.
    entry.pPeer->DelRefCaller();
  }
}

void CTcJob::SendLoadProbe(CTcPeer* pPeer) {
  SetStepText("获取主站负载");
  TcRequestBuffer buf(TcRequestBuffer::kSmallSize);
  TC_REQUEST_VALUES v = RequestValues();
  // The mode is taken from the peer being probed, since several candidates may be open and none is
  // the client's yet.
  v.nConnectMode = pPeer->GetConnectMode();
  SendFixed(TcRequest::kLoadProbe, buf, TcWriteLoadProbe(buf, v), 3000, pPeer);
}

void CTcJob::SendBranchLoadProbe(CTcPeer* pPeer) {
  SetStepText("获取营业部负载");
  // The state may have changed while the connection was being opened; a refusal here ends the job,
  // which OnConnectionResult checks for right after the call.
  if (!CheckConnecting()) return;
  TcRequestBuffer buf(TcRequestBuffer::kSmallSize);
  TC_REQUEST_VALUES v = RequestValues();
  v.nConnectMode = pPeer->GetConnectMode();
  SendFixed(TcRequest::kBranchLoadProbe, buf, TcWriteBranchLoadProbe(buf, v), 3010, pPeer);
}
