/*
 * Searches a group's sites over HTTP and turns each answer into the load figures used for scoring.
 * InitializeForGroup sets the proxy, request and connection parameters and then adds the sites;
 * ParseSiteAnswer fills nMax and nCur, and DoCalcSiteWeight passes the result to TcSiteScore.
 */
#include "tcapi/CTWebSiteFinder.h"

#include "clib/ClibNumberText.h"
#include "ix/CIXCommon.h"
#include "tcapi/CTcCliModel.h"
#include "tcapi/CTcClient.h"
#include "tcapi/TcGroupSites.h"
#include "tcapi/TcSiteScore.h"

#include <cstdio>
#include <cstring>
#include <string_view>
#include <vector>

namespace {

constexpr char kInitError[] = "InitializeFinder Error";

}  // namespace

int CTWebSiteFinder::ProbeCount() { return TcProbeCount(GetSiteNum()); }

DWORD CTWebSiteFinder::DoCalcSiteWeight(const SITE_INFO& site, SITE_FIND_INFO& info) { return TcSiteScore(site, info); }

BOOL CTWebSiteFinder::ParseSiteAnswer(const BYTE* pAnswer, int nLength, SITE_FIND_INFO& info) {
  // The idle defaults are written before any parsing, so each early return leaves a complete
  // result. No path returns FALSE, even for an unreadable answer.
  std::snprintf(info.szStatus, sizeof(info.szStatus), "%s", kTcProbeDoneText);
  info.nError = 0;
  info.bFExcp = 0;
  info.bBExcp = 0;
  info.nBeDelay = 0;
  info.nMax = 100;
  info.nCur = 0;
  if (pAnswer == nullptr || nLength <= 0) return TRUE;
  std::string_view text(reinterpret_cast<const char*>(pAnswer), static_cast<size_t>(nLength));
  // The blank line ends the HTTP head, and the 4 skips its two line ends. Without one the whole
  // text is parsed.
  const size_t nBody = text.find("\r\n\r\n");
  if (nBody != std::string_view::npos) text.remove_prefix(nBody + 4);
  CIXCommon data(nullptr, nullptr);
  if (!data.LoadFromJSONMIX(false, "", text.data(), static_cast<int>(text.size())) || !data.MoveToLine(1)) return TRUE;
  char szMax[32] = {};
  char szNow[32] = {};
  data.GetItemValueFromKey("max", szMax, sizeof(szMax));
  data.GetItemValueFromKey("now", szNow, sizeof(szNow));
  // As unsigned, a negative number is huge and passes the test below: -5 stays -5, 0 and 2 both
  // give 2, and 3 stays 3.
  const auto nMax = static_cast<int>(clibStrToLong(szMax));
  // Unsigned on purpose: a negative text keeps its value.
  info.nMax = static_cast<unsigned>(nMax) < 3 ? 2 : nMax;
  info.nCur = static_cast<int>(clibStrToLong(szNow));
  return TRUE;
}

BOOL CTWebSiteFinder::InitializeForGroup(CTcCliModel* pModel, LPCSTR lpszPath, LPCSTR lpszMethod, LPCSTR lpszExtra,
                                         DWORD dwGroupId, LPCSTR lpszConnText, const CLIB_CONN_FLAGS* pConnFlags) {
  m_strError.clear();
  if (pModel == nullptr) {
    m_strError = kInitError;
    return FALSE;
  }
  const platform::Secret<TC_PROXY_SETTINGS> proxy = TcProxySettingsOf(*pModel);
  Initialize(&proxy.get(), lpszPath, lpszMethod, lpszExtra);
  m_bWithClient = 0;
  CLIB_CONN_OPT option{};
  if (!pModel->GetGroupConnOption(dwGroupId, &option)) {
    const CLIB_CONN_OPT noOption{};
    const CLIB_CONN_TEXT noText{};
    const CLIB_CONN_FLAGS noFlags{};
    SetSSLParams(&noOption, &noText, &noFlags);
    m_strError = kInitError;
    return FALSE;
  }
  CLIB_CONN_TEXT text{};
  text.cbSize = sizeof(text);
  std::snprintf(text.szText, sizeof(text.szText), "%s", lpszConnText != nullptr ? lpszConnText : "");
  CLIB_CONN_FLAGS flags{};
  if (pConnFlags != nullptr) flags = *pConnFlags;
  SetSSLParams(&option, &text, &flags);
  // m_dwGroupId is set only by this last step; after either failure above it keeps its earlier
  // value.
  return AddGroupSites(pModel, nullptr, dwGroupId);
}

BOOL CTWebSiteFinder::AddGroupSites(CTcCliModel* pModel, CTcClient* pClient, DWORD dwGroupId) {
  m_dwGroupId = dwGroupId;
  return AddTcGroupSites(*this, pModel, pClient, dwGroupId);
}
