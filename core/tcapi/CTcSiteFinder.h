#pragma once
// The TC flavour of the fastest-site search: each site is sent a load probe (request 3000,
// or 3010 in the newer form) over the TC packet headers, and scored by its load and delay
// (TcSiteScore). A site whose answer reports back-end trouble (the busy bit, or a back-end
// delay of all ones) is never chosen. An answer that does not fit the buffer, claims more
// than it holds or does not inflate fails the probe.

#include "net/CSiteFinder.h"

#include <string>

class CTcCliModel;
class CTcClient;

class CTcSiteFinder : public CSiteFinder {
 public:
  static constexpr int kAnswerCapacity = 65556;
  static constexpr int kProbeLength = 60;

  explicit CTcSiteFinder(const TC_PROXY_SETTINGS* pModel = nullptr) : CSiteFinder(pModel) {}

  void Release() override { delete this; }
  int ProbeCount() override;
  BOOL DoDetectSiteFactor(const CLIB_IP& localIP, UINT64 u64Mac, SITE_FIND_INFO& info) override;
  DWORD DoCalcSiteWeight(const SITE_INFO& site, SITE_FIND_INFO& info) override;
  int DoSendData(SITE_FIND_INFO& info, const void* pData, int nLength, int* pnError) override;
  // One whole answer: its length (header and unpacked body), or -1 with the error.
  int DoRecvData(SITE_FIND_INFO& info, BYTE* pBuffer, int nSize, int* pnError) override;

  // The 60-byte probe for a site's access value.
  void BuildProbe(int nAccessValue, BYTE abProbe[kProbeLength]) const;
  // Fills the site's result from a whole answer; false when the body is too short.
  BOOL ReadProbeAnswer(const BYTE* pAnswer, int nLength, SITE_FIND_INFO& info) const;

  // Prepares the search over a group's sites with the given connection option and flags;
  // false (and the log text "InitializeFinder Error") without a model or the group.
  BOOL InitializeForGroup(CTcCliModel* pModel, DWORD dwGroupId, const CLIB_CONN_OPT* pConnOpt,
                          const CLIB_CONN_FLAGS* pConnFlags, WORD wProbeValue);
  // Keeps the group, the model's probe form and the probe value; adds the group's sites.
  BOOL AddGroupSites(CTcCliModel* pModel, CTcClient* pClient, DWORD dwGroupId, WORD wProbeValue);
  const std::string& GetLogText() const { return m_strLog; }

  BYTE m_bWithClient = 0;
  DWORD m_dwGroupId = 0xFFFFFFFF;
  BYTE m_bNewerProbe = 0;  // set: request 3010 with the probe value
  WORD m_wProbeValue = 0;

 private:
  std::string m_strLog;
};
