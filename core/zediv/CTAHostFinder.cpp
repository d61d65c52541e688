/*
 * Probes the hosts of a client's cluster and scores them by delay and load, the lowest score being
 * best. Prepare must come first: it copies the proxy settings, the packet family and the host
 * list. A probe then builds a request through the client, sends it, gathers one whole answer and
 * has the client parse it, after which the weight calculation can use the values found. The client
 * pointer is shared under a mutex and cleared when the search ends, so a later probe fails instead
 * of calling the client.
 */
#include "zediv/CTAHostFinder.h"

#include "net/NetErrors.h"
#include "zediv/CTACluster.h"
#include "zediv/CTAHost.h"
#include "zediv/CZedivLog.h"
#include "zediv/EngineConfig.h"
#include "zediv/IProbeClient.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>
#include <zlib.h>

namespace qor::zediv {

namespace {

// Status texts (code page 936).
constexpr char kTextSendFailed[] =
    "\xb2\xe9\xd5\xd2\xd7\xee\xbf\xec\xd6\xf7\xd5\xbe\xb7\xa2\xcb\xcd\xca\xa7\xb0\xdc,%d";  // 查找最快主站发送失败,%d
constexpr char kTextRecvFailed[] =
    "\xb2\xe9\xd5\xd2\xd7\xee\xbf\xec\xd6\xf7\xd5\xbe\xbd\xd3\xca\xd5\xca\xa7\xb0\xdc,%d";  // 查找最快主站接收失败,%d
constexpr char kTextProbeUnpackFailed[] = "\xbd\xe2\xb0\xfc\xca\xa7\xb0\xdc";  // 解包失败
constexpr char kTextNotSupported[] = "\xd0\xad\xd2\xe9\xb2\xbb\xd6\xa7\xb3\xd6";  // 协议不支持

void FailFind(SITE_FIND_INFO& info, int nError, const char* pText) {
  info.nError = nError;
  std::snprintf(info.szStatus, sizeof(info.szStatus), "%s", pText);
}

}  // namespace

CTAHostFinder::~CTAHostFinder() { m_hostIDs.clear(); }

void CTAHostFinder::Prepare(const EngineConfig& config, void* pEngine, IProbeClient& client) {
  m_pEngine = pEngine;
  {
    std::lock_guard<std::mutex> lock(m_clientMutex);
    m_pClient = &client;
  }
  // Family and header tag are copied so that probes can read them without the lock or the client.
  m_nFamily = client.GetFamily();
  m_nHeaderTag = client.GetHeaderTag();
  const EngineProxy& proxy = config.proxy;
  SetProxy(static_cast<int>(proxy.type), proxy.server.c_str(), proxy.port, proxy.authorization ? 1 : 0,
           proxy.username.c_str(), proxy.password.c_str());
  SetProxyDNS(proxy.dns ? 1 : 0);
  SetProxyDomain(proxy.domain.c_str());
  SetProxyExclude(proxy.exclude.c_str());
  SetRelayProxy(static_cast<int>(config.qorProxy.type), config.qorProxy.server.c_str(), config.qorProxy.port);
  CTACluster* pCluster = client.GetCluster();
  if (pCluster == nullptr) return;
  for (const CTAHost& host : pCluster->Hosts()) {
    if (pCluster->SiteFilter != nullptr) {
      const TAHostInfo info = CTACluster::DescribeHost(host);
      if (!pCluster->SiteFilter(m_pEngine, client.GetIClient(), &info, pCluster->SiteFilterUser1,
                                pCluster->SiteFilterUser2))
        continue;
    }
    if (!AddSite(host.Addr.c_str(), host.Port, host.WeightFactor, pCluster->ProbeValueOf(host))) break;
    // An ID is stored only after its site was added, so IDs and sites keep the same order even
    // when the filter skips a host.
    m_hostIDs.push_back(host.ID);
  }
}

// Integer division rounds down: 7 sites give 4 probes, 17 give 8, 18 give 6. 56 sites give 18,
// which meets the cap, and a negative count gives 0.
int CTAHostFinder::ProbeCountFor(int nSites) {
  if (nSites <= 2) return std::max(nSites, 0);
  if (nSites <= 7) return 2 * nSites / 3;
  if (nSites <= 17) return nSites / 2;
  if (nSites <= 56) return nSites / 3;
  return 18;
}

BOOL CTAHostFinder::DoDetectSiteFactor(const CLIB_IP& localIP, UINT64 u64Mac, SITE_FIND_INFO& info) {
  ZedivLogPrintf(5, "DoDetectSiteFactor::%d,%s", info.nIndex, GetSite(info.nIndex).szHost);
  std::vector<BYTE> buffer(kProbeBuffer, 0);
  const int nFamily = m_nFamily;
  CTALayout layout;
  int nCommand = 0;
  int nLength = 0;
  // Reads the layout by reference, so it must run after WriteProbeHeader has set the body start.
  // The lock is held through the whole call, which keeps the client pointer from being cleared
  // midway.
  const auto build = [&] {
    std::lock_guard<std::mutex> lock(m_clientMutex);
    return m_pClient != nullptr &&
        m_pClient->SiteProbeRequestBuilder(localIP, u64Mac, buffer.data() + layout.nBodyStart,
                                           kProbeBuffer - layout.nBodyStart, &nCommand, &nLength);
  };
  // The short-circuit order matters: header, body, length check, and only then the finishing step
  // that uses the checked length.
  if (!WriteProbeHeader(nFamily, buffer.data(), kProbeBuffer, m_nHeaderTag, layout) || !build() || nLength < 0 ||
      nLength > kProbeBuffer - layout.nBodyStart ||
      !FinishProbeHeader(nFamily, buffer.data(), kProbeBuffer, nCommand, nLength)) {
    FailFind(info, NETERR_PROXY_PRESET, kTextNotSupported);
    return FALSE;
  }
  int nError = 0;
  char szText[260];
  if (DoSendData(info, buffer.data(), layout.nBodyStart + nLength, &nError) <= 0) {
    std::snprintf(szText, sizeof(szText), kTextSendFailed, nError);
    FailFind(info, nError, szText);
    return FALSE;
  }
  // The answer overwrites the request in the same buffer, so nothing of the request may be needed
  // from here on.
  const int nReceived = DoRecvData(info, buffer.data(), kProbeBuffer, &nError);
  if (nReceived < 1) {
    std::snprintf(szText, sizeof(szText), kTextRecvFailed, nError);
    FailFind(info, nError, szText);
    return FALSE;
  }
  return ReadAnswer(buffer.data(), nReceived, info) ? TRUE : FALSE;
}

bool CTAHostFinder::ReadAnswer(BYTE* pBuffer, int nReceived, SITE_FIND_INFO& info) {
  const int nFamily = m_nFamily;
  const std::span<const uint8_t> frame(pBuffer, static_cast<size_t>(nReceived));
  CTAPacking head;
  if (!ReadProbeHeader(nFamily, frame, head) || (head.nCompressMode != 0 && head.nCompressMode != 3) ||
      head.nEncryptType != 0) {
    FailFind(info, NETERR_ANSWER_TOO_LARGE, kTextProbeUnpackFailed);
    return false;
  }
  const int nBodyStart = head.nHeaderLength + head.nOptionLength;
  int nBody = head.nPackedLength;
  // The packed body must lie in what came, and the inflated one in the buffer.
  const int nRoom = kProbeBuffer - nBodyStart;
  if (nBodyStart + nBody > nReceived || (head.nCompressMode == 3 && head.nBodyLength > nRoom)) {
    FailFind(info, NETERR_ANSWER_TOO_LARGE, kTextProbeUnpackFailed);
    return false;
  }
  if (head.nCompressMode == 3) {
    // Inflates into a separate buffer because the packed bytes lie where the result goes. At least
    // one byte is allocated, so data() is usable even for a length of 0; nOut enters as the
    // capacity and returns as the real size.
    std::vector<BYTE> inflated(static_cast<size_t>(std::max(head.nBodyLength, 1)));
    uLongf nOut = static_cast<uLongf>(head.nBodyLength);
    if (uncompress(inflated.data(), &nOut, pBuffer + nBodyStart, static_cast<uLong>(nBody)) == Z_OK) {
      std::memcpy(pBuffer + nBodyStart, inflated.data(), nOut);
      nBody = static_cast<int>(nOut);
    }
  }
  bool bRead = false;
  {
    std::lock_guard<std::mutex> lock(m_clientMutex);
    bRead = m_pClient != nullptr && m_pClient->SiteProbeAnswerParser(pBuffer + nBodyStart, nBody, info);
  }
  if (!bRead) {
    FailFind(info, NETERR_PROXY_PRESET, kTextNotSupported);
    return false;
  }
  return true;
}

// Waits for a builder or parser call in progress, since both run under this mutex.
void CTAHostFinder::OnSearchEnded() {
  std::lock_guard<std::mutex> lock(m_clientMutex);
  m_pClient = nullptr;
}

int CTAHostFinder::DoSendData(SITE_FIND_INFO& info, const void* pData, int nLength, int* pnError) {
  return SendToSite(info, pData, nLength, pnError);
}

// Asks for the needed length again after each receive, as it depends on the bytes held so far.
// Returns the total once that many are held. A need of 0, one that reaches the buffer size, or a
// receive that brings nothing new ends in -1 with an error that is never 0.
int CTAHostFinder::DoRecvData(SITE_FIND_INFO& info, BYTE* pBuffer, int nSize, int* pnError) {
  const int nFamily = m_nFamily;
  int nHeld = 0;
  int nError = 0;
  for (;;) {
    const UINT nNeed = GetProbeLength(nFamily, nSize, std::span<const uint8_t>(pBuffer, static_cast<size_t>(nHeld)));
    if (nNeed == 0 || nNeed >= static_cast<UINT>(nSize)) break;
    if (static_cast<UINT>(nHeld) >= nNeed) return nHeld;
    const int n = RecvFromSite(info, pBuffer, static_cast<int>(nNeed), nHeld, static_cast<int>(nNeed), &nError);
    if (n <= nHeld) break;
    nHeld = n;
  }
  *pnError = nError != 0 ? nError : NETERR_ANSWER_TOO_LARGE;
  return -1;
}

// Example: load 50 of 200 gives f = 25 and a delay of 40 gives x = 4, so r = 25 + 36 = 61. With a
// first weight of 50 and a second of 0 the score is 50 * 61 / 100 = 30.
DWORD CTAHostFinder::DoCalcSiteWeight(const SITE_INFO& site, SITE_FIND_INFO& info) {
  ZedivLogPrintf(5, "DoCalcSiteWeight::%d,%s:%u", info.nIndex, site.szHost, static_cast<unsigned>(site.nPort));
  const auto dwWeight = static_cast<DWORD>(site.nValue);
  // Capped at 100 so that the unsigned 100 - b below cannot wrap; a weight of 100 brings the score
  // to 0, the best.
  const UINT64 b = std::min<DWORD>(dwWeight & 0xFF, 100);
  const DWORD d = (dwWeight >> 8) & 0xFF;
  const UINT64 c = std::min<DWORD>((dwWeight >> 16) & 0xFF, 100);
  DWORD e = static_cast<DWORD>(info.nBeDelay) + static_cast<DWORD>(info.nDelay);
  // Raising e to d first keeps the unsigned subtraction from wrapping: 30 with an allowance of 50
  // gives 0, 80 gives 30.
  if (d != 0) e = std::max(e, d) - d;
  // A host that reports no maximum would divide by zero: count it as 1.
  const UINT64 nMax = info.nMax == 0 ? 1 : static_cast<DWORD>(info.nMax);
  const UINT64 f = static_cast<DWORD>(info.nCur) * UINT64{100} / nMax;
  const double x = e / 10.0;
  double r = 0;
  // Load is tested before delay, so a host over 90 percent is judged mainly by load: f = 95 and e
  // = 100 give 285 + 70 = 355.
  if (f > 90) {
    r = 3.0 * static_cast<double>(f) + 7 * x;
  } else if (e > 80) {
    r = 2.0 * static_cast<double>(f) + 8 * x;
  } else {
    r = static_cast<double>(f) + 9 * x;
  }
  // Wide arithmetic: huge reported loads rank last instead of wrapping round.
  const UINT64 nRaw = static_cast<UINT64>(std::min(r, static_cast<double>(CTAHost::kWorstScore)));
  const UINT64 nScore = (100 - c) * ((100 - b) * nRaw / 100) / 100;
  return static_cast<DWORD>(std::min<UINT64>(nScore, CTAHost::kWorstScore));
}

}  // namespace qor::zediv
