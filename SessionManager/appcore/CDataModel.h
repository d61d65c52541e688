#pragma once
// The data model: one configuration object per full path (created on first request, kept
// until the model goes), the service descriptors by class and by service name, one service
// instance per owner (a client or none) and requested name, and the fan-out of
// configuration hooks to every configuration object created so far. Every operation but
// RegisterDataService holds the model's recursive lock, also while a service's factory runs,
// so a factory may ask for another service.

#include "appcore/IDataModel.h"

#include "clib/ClibCompat.h"

#include <map>
#include <string>
#include <unordered_map>
#include <vector>

namespace qor::mobile {
class IAppCore;
}

class CDataModel : public qor::mobile::IDataModel {
 public:
  explicit CDataModel(qor::mobile::IAppCore* pIAppCore);
  ~CDataModel() override;
  CDataModel(const CDataModel&) = delete;
  CDataModel& operator=(const CDataModel&) = delete;

  int SetOpt(LPCSTR lpszKey, ...) override;
  int GetOpt(LPCSTR lpszKey, ...) override;
  // The object already registered for the path (its kind and flag win), or a new one: XML
  // (1), INI (2), JSON (0) or in-memory JSON (3), the whole-text kind for anything else;
  // enciphered when the extension is exactly "dax".
  qor::mobile::ILocalCfg* CreateLocalCfg(LPCSTR lpszFullPath, int nKind, bool bNoSave) override;
  qor::mobile::ILocalCfg* FindLocalCfg(LPCSTR lpszFullPath) override;
  // Clears the object's content; the object stays registered.
  void ReleaseLocalCfg(LPCSTR lpszFullPath) override;
  void RegisterDataService(const qor::mobile::DataServiceClassInfo* pInfo) override;
  qor::mobile::IDataService* GetDataService(qor::mobile::IMBClient* pIOwner, LPCSTR lpszName) override;
  qor::mobile::IDataService* GetSessionDataService(qor::mobile::ISession* pISession, LPCSTR lpszName) override;
  int AddCfgHook(qor::mobile::ICfgHook* pIHook) override;
  int RemoveCfgHook(qor::mobile::ICfgHook* pIHook) override;

 private:
  qor::mobile::IDataService* CreateService(qor::mobile::IMBClient* pIOwner, const std::string& name);

  qor::mobile::IAppCore* m_pIAppCore;
  // Owners in the order they first asked, each with its services in creation order.
  struct OwnerServices {
    qor::mobile::IMBClient* pIOwner;
    std::vector<std::pair<std::string, qor::mobile::IDataService*>> services;
  };
  std::vector<OwnerServices> m_services;
  std::map<std::string, qor::mobile::ILocalCfg*> m_mapCfg;
  CRITICAL_SECTION m_csLock;
  std::unordered_map<std::string, const qor::mobile::DataServiceClassInfo*> m_mapByClass;
  std::unordered_map<std::string, const qor::mobile::DataServiceClassInfo*> m_mapByService;
};
