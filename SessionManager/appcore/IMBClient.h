#pragma once
// A client object: one session of the session manager and the user logged in on it, with
// the user's folder and configuration files.

#include "appcore/IDataService.h"
#include "appcore/ILocalCfg.h"

namespace qor::mobile {

class ICfgHook;
class IEventHook;
class ISession;

class IMBClient : public IReferObject {
 public:
  virtual ISession* GetSession() = 0;
  virtual int GetClientType() = 0;
  virtual LPCSTR GetUserPath() = 0;
  virtual LPCSTR GetUserDir() = 0;
  virtual ILocalCfg* GetUserSetCfg() = 0;
  virtual ILocalCfg* GetCacheCfg() = 0;
  virtual ILocalCfg* GetMemCacheCfg() = 0;
  virtual ILocalCfg* CreateUserCfg(LPCSTR lpszName, int nKind, bool bNoSave) = 0;
  virtual void ReleaseUserCfg(LPCSTR lpszName) = 0;
  virtual int AddEventHook(IEventHook* pIHook) = 0;
  virtual int RemoveEventHook(IEventHook* pIHook) = 0;
  virtual int AddCfgHook(LPCSTR lpszFullPath, ICfgHook* pIHook) = 0;
  virtual int RemoveCfgHook(LPCSTR lpszFullPath, ICfgHook* pIHook) = 0;
  virtual IDataService* GetDataService(LPCSTR lpszName) = 0;
  virtual void SetUserInfo(LPCSTR lpszQORID, LPCSTR lpszUserName, LPCSTR lpszUserCode, int nUserType) = 0;
  virtual int GetUserType() = 0;
  virtual LPCSTR GetUserCode() = 0;
  virtual LPCSTR GetUserName() = 0;
  virtual LPCSTR GetQORID() = 0;
  virtual LPCSTR GetSessionName() = 0;
};

}  // namespace qor::mobile
