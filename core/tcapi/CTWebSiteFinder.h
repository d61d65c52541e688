#pragma once
// The HTTP flavour of the TC site search: each site of a server group is asked for
// "/ng/apis/SiteInfo" and scored like a TC probe (TcSiteScore) from the "max" and "now" of
// the data set it answers. An answer that is not such a data set counts as an idle site
// (MAX 100, CUR 0); a maximum below 3 counts as 2. The answer is read into a fixed buffer:
// one larger than it is refused by the framework's reader.

#include "net/CWebSiteFinder.h"

#include <string>

class CTcCliModel;
class CTcClient;

class CTWebSiteFinder : public CWebSiteFinder {
 public:
  static constexpr const char* kSiteInfoPath = "/ng/apis/SiteInfo";

  CTWebSiteFinder() = default;

  void Release() override { delete this; }
  int ProbeCount() override;
  DWORD DoCalcSiteWeight(const SITE_INFO& site, SITE_FIND_INFO& info) override;
  BOOL ParseSiteAnswer(const BYTE* pAnswer, int nLength, SITE_FIND_INFO& info) override;

  // Prepares the search over a group's sites with the caller's connection parameters; false
  // (and the error text "InitializeFinder Error") when the group has no connection option.
  BOOL InitializeForGroup(CTcCliModel* pModel, LPCSTR lpszPath, LPCSTR lpszMethod, LPCSTR lpszExtra, DWORD dwGroupId,
                          LPCSTR lpszConnText, const CLIB_CONN_FLAGS* pConnFlags);
  // Adds the group's sites (as the model's site filter lets the client have them), each with
  // its weight word and the access value the model resolves for it.
  BOOL AddGroupSites(CTcCliModel* pModel, CTcClient* pClient, DWORD dwGroupId);

  const std::string& GetErrorText() const { return m_strError; }

  BYTE m_bWithClient = 0;
  DWORD m_dwGroupId = 0xFFFFFFFF;

 private:
  std::string m_strError;
};
