#include "tcapi/CTWebSiteFinder.h"

#include "clib/ClibNumberText.h"
#include "ix/CIXCommon.h"
#include "tcapi/CTcCliModel.h"
#include "tcapi/CTcClient.h"
#include "tcapi/TcSiteScore.h"

#include <cstdio>
#include <cstring>
#include <string_view>
#include <vector>

namespace {

// 处理成功!
constexpr char kTextDone[] = "\xb4\xa6\xc0\xed\xb3\xc9\xb9\xa6!";
constexpr char kInitError[] = "InitializeFinder Error";

TC_PROXY_SETTINGS ProxyOf(const CTcCliModel& model) {
  TC_PROXY_SETTINGS proxy{};
  proxy.nProxyType = model.m_nProxyType;
  std::snprintf(proxy.szProxyServer, sizeof(proxy.szProxyServer), "%s", model.m_szProxyServer);
  proxy.nProxyPort = model.m_wProxyPort;
  proxy.bProxyAuthorization = model.m_bProxyAuthorization;
  std::snprintf(proxy.szProxyUsername, sizeof(proxy.szProxyUsername), "%s", model.m_szProxyUser);
  std::snprintf(proxy.szProxyPassword, sizeof(proxy.szProxyPassword), "%s", model.m_szProxyPassword);
  std::snprintf(proxy.szProxyDomain, sizeof(proxy.szProxyDomain), "%s", model.m_szProxyDomain);
  proxy.bProxyDNS = model.m_bProxyDns;
  std::snprintf(proxy.szProxyExclude, sizeof(proxy.szProxyExclude), "%s", model.m_szProxyExclude);
  proxy.nQorProxyType = model.m_nTunnelProxyType;
  std::snprintf(proxy.szQorProxyServer, sizeof(proxy.szQorProxyServer), "%s", model.m_szTunnelProxyServer);
  proxy.nQorProxyPort = model.m_wTunnelProxyPort;
  return proxy;
}

}  // namespace

int CTWebSiteFinder::ProbeCount() { return TcProbeCount(GetSiteNum()); }

DWORD CTWebSiteFinder::DoCalcSiteWeight(const SITE_INFO& site, SITE_FIND_INFO& info) {
  TC_SITE_LOAD load;
  load.dwBackEndDelay = static_cast<DWORD>(info.nBeDelay);
  load.dwDelay = static_cast<DWORD>(info.nDelay);
  load.dwCur = static_cast<DWORD>(info.nCur);
  load.dwMax = static_cast<DWORD>(info.nMax);
  return TcSiteScore(static_cast<DWORD>(site.nValue), load);
}

BOOL CTWebSiteFinder::ParseSiteAnswer(const BYTE* pAnswer, int nLength, SITE_FIND_INFO& info) {
  std::snprintf(info.szStatus, sizeof(info.szStatus), "%s", kTextDone);
  info.nError = 0;
  info.bFExcp = 0;
  info.bBExcp = 0;
  info.nBeDelay = 0;
  info.nMax = 100;
  info.nCur = 0;
  if (pAnswer == nullptr || nLength <= 0) return TRUE;
  std::string_view text(reinterpret_cast<const char*>(pAnswer), static_cast<size_t>(nLength));
  const size_t nBody = text.find("\r\n\r\n");
  if (nBody != std::string_view::npos) text.remove_prefix(nBody + 4);
  CIXCommon data(nullptr, nullptr);
  if (!data.LoadFromJSONMIX(false, "", text.data(), static_cast<int>(text.size())) || !data.MoveToLine(1)) return TRUE;
  char szMax[32] = {};
  char szNow[32] = {};
  data.GetItemValueFromKey("max", szMax, sizeof(szMax));
  data.GetItemValueFromKey("now", szNow, sizeof(szNow));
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
  const TC_PROXY_SETTINGS proxy = ProxyOf(*pModel);
  Initialize(&proxy, lpszPath, lpszMethod, lpszExtra);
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
  return AddGroupSites(pModel, nullptr, dwGroupId);
}

BOOL CTWebSiteFinder::AddGroupSites(CTcCliModel* pModel, CTcClient* pClient, DWORD dwGroupId) {
  m_dwGroupId = dwGroupId;
  TC_GROUP group;
  std::vector<TC_SITE> sites;
  if (pModel == nullptr || !pModel->GetGroupSites(pClient, dwGroupId, &group, &sites)) return FALSE;
  for (const TC_SITE& site : sites) {
    if (GetSiteNum() >= kMaxSites) break;
    AddSite(site.szAddress, site.wPort, static_cast<int>(site.dwValue1),
            pModel->ResolveAccessMode(site.nAccessMode, group.nAccessMode));
  }
  return TRUE;
}
