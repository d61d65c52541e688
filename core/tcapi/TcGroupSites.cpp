/*
 * Copies model state for the site finders: the proxy settings into a record that wipes itself, and
 * a group's sites into the finder's table.
 */
#include "tcapi/TcGroupSites.h"

#include "net/CSiteFinder.h"
#include "tcapi/CTcCliModel.h"

#include <cstdio>
#include <vector>

platform::Secret<TC_PROXY_SETTINGS> TcProxySettingsOf(const CTcCliModel& model) {
  platform::Secret<TC_PROXY_SETTINGS> settings;
  TC_PROXY_SETTINGS& proxy = settings.get();
  proxy.nProxyType = model.m_nProxyType;
  // snprintf cuts each text to its field and ends it with a zero, so an overlong one is shortened
  // rather than refused.
  std::snprintf(proxy.szProxyServer, sizeof(proxy.szProxyServer), "%s", model.m_szProxyServer);
  proxy.nProxyPort = model.m_wProxyPort;
  proxy.bProxyAuthorization = model.m_bProxyAuthorization;
  std::snprintf(proxy.szProxyUsername, sizeof(proxy.szProxyUsername), "%s", model.m_szProxyUser);
  std::snprintf(proxy.szProxyPassword, sizeof(proxy.szProxyPassword), "%s", model.m_szProxyPassword->data());
  std::snprintf(proxy.szProxyDomain, sizeof(proxy.szProxyDomain), "%s", model.m_szProxyDomain);
  proxy.bProxyDNS = model.m_bProxyDns;
  std::snprintf(proxy.szProxyExclude, sizeof(proxy.szProxyExclude), "%s", model.m_szProxyExclude);
  proxy.nQorProxyType = model.m_nTunnelProxyType;
  std::snprintf(proxy.szQorProxyServer, sizeof(proxy.szQorProxyServer), "%s", model.m_szTunnelProxyServer);
  proxy.nQorProxyPort = model.m_wTunnelProxyPort;
  return settings;
}

BOOL AddTcGroupSites(CSiteFinder& finder, CTcCliModel* pModel, CTcClient* pClient, DWORD dwGroupId) {
  TC_GROUP group;
  std::vector<TC_SITE> sites;
  // A missing model or failed lookup leaves the finder as it was.
  if (pModel == nullptr || !pModel->GetGroupSites(pClient, dwGroupId, &group, &sites)) return FALSE;
  for (const TC_SITE& site : sites) {
    // Sites the finder held before the call count towards the limit. A full table ends the loop
    // but still answers TRUE, so TRUE does not mean that every site was added.
    if (finder.GetSiteNum() >= CSiteFinder::kMaxSites) break;
    finder.AddSite(site.szAddress, site.wPort, static_cast<int>(site.dwValue1),
                   pModel->ResolveAccessMode(site.nAccessMode, group.nAccessMode));
  }
  return TRUE;
}
