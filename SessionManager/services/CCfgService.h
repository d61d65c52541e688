#pragma once
// The configuration service "CfgService": entries of the user's "UserSetCfg.json" by prefix,
// section and key ("SetUserCfg", "GetUserCfg"), and the bridge's JSON requests ("CfgData")
// that read or write one entry of a named configuration file.
//
// A "CfgData" request reaches files by a plain name only: a name with a folder separator,
// "." or "..", and a folder that is not one of the core's own (home, temporary, user), are
// refused like a file that cannot be opened. The service keeps no state; the configuration
// objects lock themselves.

#include "appcore/CDataServiceBase.h"

#include <string>

class CCfgService : public CDataServiceBase {
 public:
  CCfgService(qor::mobile::IMBClient* pIOwner, qor::mobile::IAppCore* pICore);

  static qor::mobile::IDataService* CreateInstance(qor::mobile::IMBClient* pIOwner, qor::mobile::IAppCore* pICore);
  static const qor::mobile::DataServiceClassInfo kInfo;
  const qor::mobile::DataServiceClassInfo* GetServiceClassInfo() override { return &kInfo; }

  // "GetUserCfg" (section, key, default, buffer, size, prefix) and "CfgData" (JSON text,
  // length, buffer, size): 0 done; "CfgData" answers 1 when the file cannot be had.
  int GetOptV(LPCSTR lpszKey, va_list args) override;
  // "SetUserCfg" (section, key, value, prefix): 0.
  int SetOptV(LPCSTR lpszKey, va_list args) override;

  // True for a name that stays inside the folder it is joined to.
  static bool IsPlainFileName(const std::string& name);

 private:
  qor::mobile::ILocalCfg* UserSetCfg();
  int CfgData(LPCSTR lpszText, int nLength, LPSTR lpszBuffer, int nSize);
  // The folder a request without user names, or null when it is none of the core's.
  bool ResolveHome(const std::string& homeText, bool bGiven, std::string& folder);
};
