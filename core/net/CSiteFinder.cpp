/*
 * Measures the listed sites in parallel, one thread and one socket each, and picks the one with
 * the lowest weight. FindNearSite drives the run: it resets the records, opens the sockets, starts
 * the probe threads, joins those that signal the completion event and leaves the choice to
 * ChooseSite. Two flags link the searcher and the probes: m_bAtFinding tells a probe that its
 * result is still wanted, and m_bCanSafeClose tells that no thread is left using a record or
 * socket. While the second is false, a new search is refused and SafeRelease leaves the joining
 * and closing to a background thread.
 */
#include "net/CSiteFinder.h"

#include "clib/ClibCompat.h"
#include "clib/ClibVerify.h"
#include "net/IocpApi.h"
#include "net/NetAdapters.h"
#include "net/NetErrors.h"

#include <algorithm>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace {

// Status texts (code page 936).
constexpr char kTextConnectWaitTimeout[] = "\xb5\xc8\xb4\xfdTCPIP.SYS\xb3\xac\xca\xb1";  // 等待TCPIP.SYS超时
constexpr char kTextConnectWaitEnded[] =
    "\xb5\xc8\xb4\xfdTCPIP.SYS\xb9\xfd\xb3\xcc\xb2\xe9\xd5\xd2\xd2\xd1\xbe\xad\xcd\xea\xb3\xc9";  // 等待TCPIP.SYS过程查找已经完成
constexpr char kTextConnectEnded[] = "\xb5\xc8\xb4\xfd\xc1\xac\xbd\xd3\xb9\xfd\xb3\xcc\xb2\xe9\xd5\xd2\xd2\xd1\xbe\xad"
                                     "\xcd\xea\xb3\xc9";  // 等待连接过程查找已经完成

// Shared by the finders of the whole process, so the cap on simultaneous connects holds across
// parallel searches. It counts only finders that have m_bConnectLimit set.
std::atomic<int> g_nConnects{0};

// Elapsed time for the wait loop comes from the steady clock, so a change of the system time
// neither stretches nor cuts the search.
INT64 SteadyMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void SetStatus(SITE_FIND_INFO& info, const char* pText) {
  std::snprintf(info.szStatus, sizeof(info.szStatus), "%s", pText);
}

// "%02d" seconds of a span, "->" when only its start is set, "--" without a start.
std::string Span(INT64 nFrom, INT64 nTo) {
  // Zero stands for "not reached" in the record's times, so it is tested before any subtraction.
  if (nFrom == 0) return "--";
  if (nTo == 0) return "->";
  char sz[16];
  // The division drops the fraction: a span of 1999 ms prints as "01" and one of 400 ms as "00".
  std::snprintf(sz, sizeof(sz), "%02d", static_cast<int>((nTo - nFrom) / 1000));
  return sz;
}

}  // namespace

CSiteFinder::CSiteFinder(const TC_PROXY_SETTINGS* pModel)
    : CDirectIo(pModel), m_clock([] { return clibGetCurrentTimeMs(); }) {}

CSiteFinder::~CSiteFinder() {
  // Normally SafeRelease has waited for every probe; never leave a thread running on a
  // finder that is gone.
  m_bAtFinding = false;
  // bAbort is only looked at before a send or receive starts, so a call already under way runs to
  // its own end before the join returns. The sockets are closed after the joins because the probes
  // still use the handles.
  for (auto& info : m_aFindInfos) {
    info.bAbort = true;
    if (info.thread.joinable()) info.thread.join();
  }
  std::string scratch;
  CloseAllSockets(scratch);
}

// Returns FALSE once kMaxSites entries are held. A null host is stored as an empty string, and a
// host longer than 63 characters is cut.
BOOL CSiteFinder::AddSite(LPCSTR lpszHost, int nPort, int nValue, int nConnectMode) {
  if (m_nSiteNum >= kMaxSites) return FALSE;
  SITE_INFO& site = m_aSites[static_cast<std::size_t>(m_nSiteNum++)];
  site = SITE_INFO{};
  std::snprintf(site.szHost, sizeof(site.szHost), "%s", lpszHost ? lpszHost : "");
  site.nPort = nPort;
  site.nValue = nValue;
  site.nConnectMode = nConnectMode;
  return TRUE;
}

// Prefixes the line with the milliseconds since m_nPole, so m_nPole must be set before the first
// call. A line is cut at 1023 characters, and its closing line break, being part of the format, is
// then lost.
void CSiteFinder::Log(std::string& strLog, const char* pFormat, ...) const {
  char szLine[1024];
  const int nPrefix =
      std::snprintf(szLine, sizeof(szLine), "\tT+%dms  ", static_cast<int>(clibGetCurrentTimeMs() - m_nPole));
  va_list args;
  va_start(args, pFormat);
  std::vsnprintf(szLine + nPrefix, sizeof(szLine) - static_cast<std::size_t>(nPrefix), pFormat, args);
  va_end(args);
  strLog += szLine;
}

// Resets the records for all kMaxSites, not just those in use. Handles are overwritten without
// being closed and threads are left alone, so this may only run when the previous search has been
// joined and its sockets closed.
void CSiteFinder::InitFindInfos() {
  for (int i = 0; i < kMaxSites; ++i) {
    SITE_FIND_INFO& info = m_aFindInfos[static_cast<std::size_t>(i)];
    info.pSiteFinder = i < m_nSiteNum ? this : nullptr;
    info.nIndex = i;
    info.bThreadDone = false;
    info.nThreadResult = 0;
    info.hSocket = -1;
    info.bAbort = false;
    std::memset(info.abAnswer, 0, sizeof(info.abAnswer));
    info.tThreadStart = info.tConnectStart = info.tConnectEnd = info.tDetectEnd = 0;
    info.bFinished = 0;
    info.szStatus[0] = 0;
    info.nError = 0;
    info.bFExcp = info.bBExcp = 0;
    info.nBeDelay = 0;
    // ChooseSite rejects a record while either value is -1, so DoDetectSiteFactor has to fill both
    // for the site to be eligible.
    info.nMax = info.nCur = -1;
    info.nDelay = 9999;
    info.dwMetric = 9999;
  }
}

void CSiteFinder::CreateSockets() {
  const PROXY_CHAIN& chain = GetProxyChain();
  for (int i = 0; i < m_nSiteNum; ++i) {
    SITE_FIND_INFO& info = m_aFindInfos[static_cast<std::size_t>(i)];
    CLIB_IP addr;
    WORD nPort = 0;
    BOOL bIPv6 = FALSE;
    int nHop = -1;
    // The socket connects to the first hop of the proxy chain, so that hop decides between IPv4
    // and IPv6. The address and port found here are not kept; ConnectViaProxy is given the site's
    // own host and port.
    ResolveFirstHop(chain, m_aSites[static_cast<std::size_t>(i)].szHost,
                    static_cast<WORD>(m_aSites[static_cast<std::size_t>(i)].nPort), &addr, &nPort, &bIPv6, &nHop);
    int nError = 0;
    info.hSocket = IocpSocket(bIPv6 ? AF_INET6 : AF_INET, TRUE, &nError);
    info.bAbort = false;
  }
}

// Blocks the calling thread and returns the index of the chosen site, or -1 when none qualifies,
// the search is refused or an abort text is set.
int CSiteFinder::FindNearSite(std::string& strLog) {
  if (m_bAtFinding.load()) clibVerifyFailed(__FILE__, __LINE__, "!m_bAtFinding");
  // Late threads of an earlier search still write into their records, so starting again before
  // they are joined would mix two runs.
  if (!m_bCanSafeClose.load()) {
    clibVerifyFailed(__FILE__, __LINE__, "m_bCanSafeClose");
    return -1;
  }
  strLog.clear();
  strLog += "FindNearSite by core(" __DATE__ " " __TIME__ ")\r\n";
  // The slot count is kept between 1 and kMaxSlots: no sites still gives one slot, and 100 sites
  // share 63.
  m_pCompletedEvent = std::make_unique<CMultiEvent>(std::min(std::max(m_nSiteNum, 1), CMultiEvent::kMaxSlots));
  m_nPole = clibGetCurrentTimeMs();
  const std::time_t tPole = static_cast<std::time_t>(m_nPole / 1000);
  std::tm local{};
  localtime_r(&tPole, &local);
  char szPole[64];
  std::snprintf(szPole, sizeof(szPole), "%04d-%02d-%02d/%02d:%02d:%02d.%03d", local.tm_year + 1900, local.tm_mon + 1,
                local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, static_cast<int>(m_nPole % 1000));
  Log(strLog, "Ready,SiteNum=%d,SleepMore=%d,WantAckNum=%d,Pole=%s\r\n", m_nSiteNum, m_bSleepMore, ProbeCount(),
      szPole);
  InitFindInfos();
  // The abort text is copied into the records after InitFindInfos, which would otherwise blank it
  // again.
  if (!m_strAbort.IsEmpty()) {
    Log(strLog, "Abort:%s\r\n", static_cast<LPCSTR>(m_strAbort));
    for (int i = 0; i < m_nSiteNum; ++i) SetStatus(m_aFindInfos[static_cast<std::size_t>(i)], m_strAbort);
    return -1;
  }
  CreateSockets();
  Log(strLog, "AllSocketsCreated\r\n");

  // Both flags change before the first thread starts, because a probe that reads m_bAtFinding as
  // false gives up.
  m_bAtFinding = true;
  m_bCanSafeClose = false;
  for (int i = 0; i < m_nSiteNum; ++i) {
    m_aFindInfos[static_cast<std::size_t>(i)].thread = std::thread([this, i] { ProbeThread(i); });
    if (m_bSleepMore) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  Log(strLog, "AllThreadsCreated\r\n");

  // Asking for 5 answers from 3 sites would make the early exit unreachable, so the goal drops to
  // 3.
  const int nWant = std::min(ProbeCount(), m_nSiteNum);
  INT64 nLimit = INT64{m_nWaitLimit} * 1000;
  // The deadline is an absolute time, turned into what remains of it. With a wait limit of 8 s and
  // 3000 ms left, the limit is 3000; a deadline already past gives 0, and the loop ends on its
  // first check.
  if (m_nDeadline != 0) nLimit = std::max<INT64>(std::min(nLimit, m_nDeadline - clibGetCurrentTimeMs()), 0);
  const INT64 nStart = SteadyMs();
  int nJoined = 0, nFinished = 0;
  INT64 nLastWaitLog = -1;
  while (nJoined < m_nSiteNum) {
    const INT64 nElapsed = SteadyMs() - nStart;
    // With one answer wanted and received after 120 ms, waiting goes on to 300 ms by default,
    // which gives a slightly slower reply the chance of a better weight.
    if (nElapsed >= nLimit || (nFinished >= nWant && nElapsed >= m_nGraceMs)) break;
    // Waiting in slices of at most 100 ms lets the grace be checked again although no thread has
    // signalled.
    const int nSlot = m_pCompletedEvent->WaitAny(static_cast<int>(std::min<INT64>(nLimit - nElapsed, 100)));
    if (nSlot < 0) {
      const INT64 nSecond = clibGetCurrentTimeMs() / 1000;
      if (nSecond != nLastWaitLog) {
        Log(strLog, "Waiting for Finished...\r\n");
        nLastWaitLog = nSecond;
      }
      continue;
    }
    nJoined += JoinEnded(nSlot, &strLog, &nFinished, nWant, SteadyMs() - nStart);
  }

  // Cleared first so that probes queued for a connect slot leave soon, and one that connects only
  // now drops its result.
  m_bAtFinding = false;
  OnSearchEnded();
  m_bCanSafeClose = true;
  int nDelayClose = 0;
  for (int i = 0; i < m_nSiteNum; ++i) {
    SITE_FIND_INFO& info = m_aFindInfos[static_cast<std::size_t>(i)];
    // A thread still joinable here counts as late, even if it has ended since the last wait. Its
    // record stays out of the choice and its socket stays open.
    if (!info.thread.joinable()) continue;
    info.bFinished = 0;
    m_bCanSafeClose = false;
    ++nDelayClose;
  }
  Log(strLog, "Found=%d,Want=%d,DelayCloseNum=%d,Total=%d!\r\n", nFinished, nWant, nDelayClose, m_nSiteNum);
  if (m_bCanSafeClose.load()) {
    Log(strLog, "CloseAllSockets...\r\n");
    CloseAllSockets(strLog);
    Log(strLog, "CloseAllSockets Done!\r\n");
  }
  return ChooseSite();
}

// One signal can stand for several sites: slot 2 serves sites 2, 65 and 128. Each is therefore
// tested by its own bThreadDone; one that is still running signals the slot again when it ends.
int CSiteFinder::JoinEnded(int nSlot, std::string* pLog, int* pnFinished, int nWant, INT64 nElapsed) {
  int nJoined = 0;
  for (int i = nSlot; i < m_nSiteNum; i += CMultiEvent::kMaxSlots) {
    SITE_FIND_INFO& info = m_aFindInfos[static_cast<std::size_t>(i)];
    if (!info.bThreadDone.load() || !info.thread.joinable()) continue;
    if (pLog)
      Log(*pLog, "Thread[%d] Signed,%d/%d Finished,%dms Passed...\r\n", i, *pnFinished, nWant,
          static_cast<int>(nElapsed));
    // The result and the other plain fields of the record are read after the join, when the thread
    // can no longer change them.
    info.thread.join();
    if (pLog) Log(*pLog, "Thread[%d] Finished(%d)\r\n", i, info.nThreadResult);
    if (info.nThreadResult == 1) {
      info.bFinished = 1;
      ++*pnFinished;
    }
    ++nJoined;
  }
  return nJoined;
}

int CSiteFinder::ChooseSite() {
  int nBest = -1;
  DWORD dwBest = 0xFFFFFFFF;
  for (int i = 0; i < m_nSiteNum; ++i) {
    SITE_FIND_INFO& info = m_aFindInfos[static_cast<std::size_t>(i)];
    // Only complete measurements get a weight; the others keep the 9999 set at the start.
    if (!info.bFinished || info.nError != 0 || info.bFExcp || info.bBExcp || info.nBeDelay == -1 || info.nMax == -1 ||
        info.nCur == -1)
      continue;
    info.dwMetric = DoCalcSiteWeight(m_aSites[static_cast<std::size_t>(i)], info);
    // The comparison is strict, so a tie goes to the earlier site: weights 40, 25, 25 choose index
    // 1.
    if (info.dwMetric != 0xFFFFFFFF && (nBest < 0 || info.dwMetric < dwBest)) {
      nBest = i;
      dwBest = info.dwMetric;
    }
  }
  return nBest;
}

void CSiteFinder::ProbeThread(int nIndex) {
  SITE_FIND_INFO& info = m_aFindInfos[static_cast<std::size_t>(nIndex)];
  info.nThreadResult = Probe(info);
  // The flag must be set before the event. A searcher woken first would find the thread not done
  // and skip it, and no second signal would follow.
  info.bThreadDone = true;
  m_pCompletedEvent->SetEvent(nIndex % CMultiEvent::kMaxSlots, TRUE);
}

// Returns 1 only for a site that was connected and measured. The preset error marks the record as
// unusable until the connect succeeds.
int CSiteFinder::Probe(SITE_FIND_INFO& info) {
  const SITE_INFO& site = m_aSites[static_cast<std::size_t>(info.nIndex)];
  info.nError = NETERR_PROXY_PRESET;
  info.szStatus[0] = 0;
  info.tThreadStart = m_clock();
  if (m_bConnectLimit) {
    for (;;) {
      // The slot is claimed by counting first and testing after: a ninth thread raises the counter
      // to 9, sees it is over 8 and takes its claim back.
      if (++g_nConnects <= kConnectLimit) break;
      --g_nConnects;
      if (m_clock() - info.tThreadStart > INT64{m_nConnectTimeout} * 1000) {
        SetStatus(info, kTextConnectWaitTimeout);
        return 0;
      }
      if (!m_bAtFinding.load()) {
        SetStatus(info, kTextConnectWaitEnded);
        return 0;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  info.tConnectStart = m_clock();
  int nError = 0;
  char szMessage[260];
  const BOOL bConnected =
      ConnectViaProxy(&info.hSocket, site.szHost, static_cast<WORD>(site.nPort), &nError, szMessage, 260);
  // Returned whether or not the connect worked, and before the measuring starts, so the cap covers
  // connecting alone.
  if (m_bConnectLimit) --g_nConnects;
  info.tConnectEnd = m_clock();
  if (!bConnected) {
    info.nError = nError;
    SetStatus(info, szMessage);
    return 0;
  }
  info.nError = 0;
  if (!m_bAtFinding.load()) {
    info.nError = NETERR_PROXY_PRESET;
    SetStatus(info, kTextConnectEnded);
    return 0;
  }
  sockaddr_storage local{};
  IocpGetSocketAddrs(info.hSocket, reinterpret_cast<sockaddr*>(&local), nullptr);
  const CLIB_IP localIP = clibGetSockAddrIP(reinterpret_cast<sockaddr*>(&local));
  BYTE abMac[8] = {};
  // The MAC is looked up for the local address this connection uses; the first adapter's MAC
  // serves when that lookup fails.
  if (!GetMACByIP(localIP, abMac)) GetFirstAdapterMAC(abMac);
  UINT64 u64Mac = 0;
  std::memcpy(&u64Mac, abMac, sizeof(u64Mac));
  // nError is already 0 here, yet the site cannot win, because a result of 0 leaves bFinished
  // unset.
  if (site.nConnectMode == 3) {
    SetStatus(info, "ssl not support");
    return 0;
  }
  const INT64 tDetect = m_clock();
  const BOOL bOk = DoDetectSiteFactor(localIP, u64Mac, info);
  info.tDetectEnd = m_clock();
  if (!bOk) return 0;
  // The delay covers DoDetectSiteFactor alone, without connecting or queueing, and stays at 9999
  // when the measuring fails.
  info.nDelay = static_cast<int>(info.tDetectEnd - tDetect);
  return 1;
}

// May only run when no probe thread is left. Setting each handle to -1 makes a repeated call, such
// as the destructor's, skip what is already closed.
void CSiteFinder::CloseAllSockets(std::string& strLog) {
  for (int i = 0; i < m_nSiteNum; ++i) {
    SITE_FIND_INFO& info = m_aFindInfos[static_cast<std::size_t>(i)];
    Log(strLog, "Socket[%d] Closing...\r\n", i);
    if (info.hSocket != -1) {
      IocpCloseSocket(info.hSocket);
      info.hSocket = -1;
    }
    Log(strLog, "Socket[%d] Closed!\r\n", i);
  }
  Log(strLog, "AllClosed!\r\n");
}

// An abort stops the next transfer, not one already inside SendAll, which is bounded by the
// deadline.
int CSiteFinder::SendToSite(SITE_FIND_INFO& info, const void* pData, int nLength, int* pnError) {
  if (info.bAbort.load()) {
    *pnError = NETERR_SITE_ABORTED;
    return -1;
  }
  return SendAll(info.hSocket, pData, nLength, m_nDeadline, pnError);
}

int CSiteFinder::RecvFromSite(SITE_FIND_INFO& info, BYTE* pBuffer, int nSize, int nHeld, int nMinimum, int* pnError) {
  if (info.bAbort.load()) {
    *pnError = NETERR_SITE_ABORTED;
    return -1;
  }
  return RecvAtLeast(info.hSocket, pBuffer, nSize, nHeld, nMinimum, m_nRecvTimeout, m_nDeadline, pnError);
}

// The caller must not use the finder after this call, as it may be released at once or at any
// later moment.
void CSiteFinder::SafeRelease() {
  if (m_bCanSafeClose.load()) {
    Release();
    return;
  }
  std::thread(ReleaseWhenDone, this).detach();
}

// Joins the late threads slot by slot, then closes the sockets and releases the finder. The order
// matters, since a running probe uses both the socket and the finder.
void CSiteFinder::ReleaseWhenDone(CSiteFinder* pFinder) {
  for (;;) {
    bool bLeft = false;
    for (int i = 0; i < pFinder->m_nSiteNum; ++i)
      if (pFinder->m_aFindInfos[static_cast<std::size_t>(i)].thread.joinable()) bLeft = true;
    if (!bLeft) break;
    const int nSlot = pFinder->m_pCompletedEvent->WaitAny(1000);
    if (nSlot < 0) continue;
    int nFinished = 0;
    pFinder->JoinEnded(nSlot, nullptr, &nFinished, 0, 0);
    // JoinEnded marks a successful probe as finished, which is undone here because the search
    // ended without it.
    for (int i = nSlot; i < pFinder->m_nSiteNum; i += CMultiEvent::kMaxSlots)
      if (!pFinder->m_aFindInfos[static_cast<std::size_t>(i)].thread.joinable())
        pFinder->m_aFindInfos[static_cast<std::size_t>(i)].bFinished = 0;
  }
  pFinder->m_bCanSafeClose = true;
  std::string scratch;
  pFinder->CloseAllSockets(scratch);
  pFinder->Release();
}

void CSiteFinder::FormatResultTable(std::string& strTable) const {
  char szLine[1024];
  std::snprintf(szLine, sizeof(szLine), "%3s %11s %6s %7s %6s %3s %6s %6s %6s %8s %6s %6s %-40s %s\r\n", "ID",
                "CR|WT|CO|DT", "DELAY", "IDELAY", "METRIC", "FIN", "ERRNO", "F-EXCP", "B-EXCP", "BE-DELAY", "CUR",
                "MAX", "STATUS", "HOST");
  strTable += szLine;
  for (int i = 0; i < m_nSiteNum; ++i) {
    const SITE_FIND_INFO& info = m_aFindInfos[static_cast<std::size_t>(i)];
    const SITE_INFO& site = m_aSites[static_cast<std::size_t>(i)];
    // The four spans are waiting to start, queueing for a connect slot, connecting and measuring,
    // in seconds.
    const std::string timeline = Span(m_nPole, info.tThreadStart) + "|" + Span(info.tThreadStart, info.tConnectStart) +
        "|" + Span(info.tConnectStart, info.tConnectEnd) + "|" + Span(info.tConnectEnd, info.tDetectEnd);
    // The IDELAY column shows bits 8 to 15 of nValue: 0x1234 gives 0x12, printed as 18.
    std::snprintf(szLine, sizeof(szLine), "%3d %11s %6d %7d %6d %3s %6d %6s %6s %8d %6d %6d %-40s %s,%d(%d)\r\n", i,
                  timeline.c_str(), info.nDelay, (site.nValue >> 8) & 0xFF, static_cast<int>(info.dwMetric),
                  info.bFinished ? "Y" : "-", info.nError, info.bFExcp ? "Y" : "-", info.bBExcp ? "Y" : "-",
                  info.nBeDelay, info.nCur, info.nMax, info.szStatus, site.szHost, site.nPort, site.nConnectMode);
    std::string row = szLine;
    if (row.empty() || row.back() != '\n') row += "\r\n";
    strTable += row;
  }
  strTable += "\r\n";
}
