/*
 * Prepares one web access from a group's connection option, the model's proxy and the caller's
 * arguments, and ends by handing option, text and flags to SetSSLParams.
 */
#include "tcapi/CTWebSiteAccess.h"

#include "tcapi/CTcCliModel.h"
#include "tcapi/TcGroupSites.h"

#include <cstdio>

BOOL CTWebSiteAccess::InitializeForGroup(CTcCliModel* pModel, const TC_WEB_ACCESS_ARGS& args, DWORD dwGroupId,
                                         LPCSTR lpszConnText, const CLIB_CONN_FLAGS* pConnFlags) {
  m_strError.clear();
  m_bWithClient = 0;
  m_dwGroupId = dwGroupId;
  CLIB_CONN_OPT option{};
  if (pModel == nullptr || !pModel->GetGroupConnOption(dwGroupId, &option)) {
    const CLIB_CONN_TEXT noText{};
    const CLIB_CONN_FLAGS noFlags{};
    // Blank parameters are set on failure too, so a reused object is not left with those of an
    // earlier group.
    SetSSLParams(&option, &noText, &noFlags);
    m_strError = "InitializeAccess Error";
    return FALSE;
  }
  const platform::Secret<TC_PROXY_SETTINGS> proxy = TcProxySettingsOf(*pModel);
  Initialize(&proxy.get(), args.lpszHost, args.nPort, args.nConnectMode, args.lpszPath, args.lpszMethod,
             args.lpszHostText);
  CLIB_CONN_TEXT text{};
  text.cbSize = sizeof(text);
  // A null text becomes an empty one, and a long text is cut to fit.
  std::snprintf(text.szText, sizeof(text.szText), "%s", lpszConnText != nullptr ? lpszConnText : "");
  CLIB_CONN_FLAGS flags{};
  if (pConnFlags != nullptr) flags = *pConnFlags;
  SetSSLParams(&option, &text, &flags);
  return TRUE;
}
