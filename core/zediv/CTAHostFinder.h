#pragma once
// The fastest-host search of the engine: fills a site finder with the hosts of the client's
// cluster (through the engine's proxy settings and the cluster's site filter), probes each
// with the client's protocol and scores them by load, delay and the host's weights.
//
// A probe answer must fit the 16,384-byte probe buffer both as received and once inflated;
// otherwise the probe fails with 21019. A host that reports a maximum load of 0 is scored as
// if the maximum were 1. Made, prepared, run once and released by its caller (SafeRelease);
// the engine and client outlive it.

#include "net/CSiteFinder.h"
#include "zediv/CTAFamily.h"

#include <mutex>
#include <vector>

namespace qor::zediv {

struct EngineConfig;
class IProbeClient;

class CTAHostFinder : public CSiteFinder, public CTAFamily {
 public:
  static constexpr int kProbeBuffer = 16384;

  CTAHostFinder() = default;
  ~CTAHostFinder() override;

  // Keeps the client, takes the engine's proxy settings and adds every host the cluster's
  // site filter accepts. pEngine is what the filter receives as the engine.
  void Prepare(const EngineConfig& config, void* pEngine, IProbeClient& client);
  // The host ID of each site, in site order.
  const std::vector<int>& HostIDs() const { return m_hostIDs; }

  void Release() override { delete this; }
  int ProbeCount() override { return ProbeCountFor(GetSiteNum()); }
  static int ProbeCountFor(int nSites);
  BOOL DoDetectSiteFactor(const CLIB_IP& localIP, UINT64 u64Mac, SITE_FIND_INFO& info) override;
  DWORD DoCalcSiteWeight(const SITE_INFO& site, SITE_FIND_INFO& info) override;
  int DoSendData(SITE_FIND_INFO& info, const void* pData, int nLength, int* pnError) override;
  int DoRecvData(SITE_FIND_INFO& info, BYTE* pBuffer, int nSize, int* pnError) override;

 private:
  // Reads and checks the answer in the buffer and hands its body to the client.
  bool ReadAnswer(BYTE* pBuffer, int nReceived, SITE_FIND_INFO& info);
  // Late probes run on after the search, whose caller's client may be gone by then.
  void OnSearchEnded() override;

  void* m_pEngine = nullptr;
  // The probes reach the client only under the mutex, and not at all once the search ended.
  std::mutex m_clientMutex;
  IProbeClient* m_pClient = nullptr;
  int m_nFamily = 0;
  int m_nHeaderTag = 0;
  std::vector<int> m_hostIDs;
};

}  // namespace qor::zediv
