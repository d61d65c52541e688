#pragma once
// The data model: one configuration object per full path, the service descriptors, one
// service instance per owner and name, and the fan-out of configuration hooks.

#include "appcore/IDataService.h"
#include "appcore/ILocalCfg.h"

namespace qor::mobile {

class ICfgHook;
class ISession;

class IDataModel : public IObject {
 public:
  virtual ILocalCfg* CreateLocalCfg(LPCSTR lpszFullPath, int nKind, bool bNoSave) = 0;
  virtual ILocalCfg* FindLocalCfg(LPCSTR lpszFullPath) = 0;
  virtual void ReleaseLocalCfg(LPCSTR lpszFullPath) = 0;
  virtual void RegisterDataService(const DataServiceClassInfo* pInfo) = 0;
  virtual IDataService* GetDataService(IMBClient* pIOwner, LPCSTR lpszName) = 0;
  virtual IDataService* GetSessionDataService(ISession* pISession, LPCSTR lpszName) = 0;
  virtual int AddCfgHook(ICfgHook* pIHook) = 0;
  virtual int RemoveCfgHook(ICfgHook* pIHook) = 0;
};

}  // namespace qor::mobile
