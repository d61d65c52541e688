#pragma once
// One HTTP access to a site of a TC server group, prepared with the model's proxy and the
// group's connection option and the caller's connection text and flags.

#include "net/CWebSiteAccess.h"

#include <string>

class CTcCliModel;

// What the access asks of which site.
struct TC_WEB_ACCESS_ARGS {
  const char* lpszHost = nullptr;
  int nPort = 0;
  int nConnectMode = 0;
  const char* lpszPath = "/";
  const char* lpszMethod = "GET";
  const char* lpszHostText = nullptr;  // the Host header; the site's own when null
};

class CTWebSiteAccess : public CWebSiteAccess {
 public:
  CTWebSiteAccess() = default;

  // False (and the error text "InitializeAccess Error") without a model or when the group
  // has no connection option.
  BOOL InitializeForGroup(CTcCliModel* pModel, const TC_WEB_ACCESS_ARGS& args, DWORD dwGroupId, LPCSTR lpszConnText,
                          const CLIB_CONN_FLAGS* pConnFlags);
  void SetGroupId(DWORD dwGroupId) { m_dwGroupId = dwGroupId; }
  DWORD GetGroupId() const { return m_dwGroupId; }
  const std::string& GetErrorText() const { return m_strError; }

  BYTE m_bWithClient = 0;

 private:
  DWORD m_dwGroupId = 0xFFFFFFFF;
  std::string m_strError;
};
