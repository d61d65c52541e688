/*
 * Hands out configuration objects and data services, building each on first request and owning it
 * from then on. Both kinds of request search a table under m_csLock first; a miss leads to
 * construction, by nKind for a configuration and through a registered descriptor for a service.
 * The destructor deletes what was handed out, so a caller must neither delete these pointers nor
 * use them after the model is gone. A descriptor has to be registered before its service is
 * requested, or the request yields null.
 */
#include "appcore/CDataModel.h"

#include "appcore/CCfgINI.h"
#include "appcore/CCfgJson.h"
#include "appcore/CCfgOther.h"
#include "appcore/CCfgXML.h"
#include "appcore/CoreCfgFiles.h"
#include "appcore/IAppCore.h"
#include "appcore/XLog.h"

#include "clib/CAutoLock.h"

#include <algorithm>

using qor::mobile::IDataService;
using qor::mobile::ILocalCfg;
using qor::mobile::IMBClient;

namespace {

constexpr LPCSTR kCfgCreated = "\xb4\xb4\xbd\xa8(%s)\xc5\xe4\xd6\xc3";  // 创建(%s)配置
constexpr LPCSTR kCfgReleased = "\xca\xcd\xb7\xc5(%s)\xc5\xe4\xd6\xc3";  // 释放(%s)配置
// 添加(%p)数据模型管理, 创建(%p)数据服务(%s)
constexpr LPCSTR kOwnerAdded = "\xcc\xed\xbc\xd3(%p)\xca\xfd\xbe\xdd\xc4\xa3\xd0\xcd\xb9\xdc\xc0\xed";
constexpr LPCSTR kServiceCreated = "\xb4\xb4\xbd\xa8(%p)\xca\xfd\xbe\xdd\xb7\xfe\xce\xf1(%s)";

}  // namespace

CDataModel::CDataModel(qor::mobile::IAppCore* pIAppCore) : m_pIAppCore(pIAppCore) {
  MLOG_MUST(pIAppCore != nullptr, "m_pIAppCore!=NULL");
  // ReleaseLocalCfg calls FindLocalCfg while it already holds this lock, so the lock must allow
  // re-entry by the same thread.
  clibInitCriticalSection(TRUE, &m_csLock);
}

CDataModel::~CDataModel() {
  {
    CAutoLock lock(&m_csLock);
    // Services go before configurations, so a service's destructor still finds the configuration
    // objects alive.
    for (auto& owner : m_services)
      for (auto& [name, pIService] : owner.services) delete pIService;
    m_services.clear();
    for (auto& [path, pICfg] : m_mapCfg) {
      MLOG_MUST(pICfg != nullptr, "thepILocalCfg!=NULL");
      if (!pICfg) continue;
      pICfg->RemoveAllCfgHooks();
      delete pICfg;
    }
    m_mapCfg.clear();
  }
  // Runs after the block above has ended, because CAutoLock must leave the section before it is
  // deleted.
  DeleteCriticalSection(&m_csLock);
}

int CDataModel::SetOpt(LPCSTR, ...) { return 0; }
int CDataModel::GetOpt(LPCSTR, ...) { return 0; }

// Paths are compared byte by byte, so two spellings of one file that differ in case get two
// objects. A null path counts as "", which all such callers share.
ILocalCfg* CDataModel::CreateLocalCfg(LPCSTR lpszFullPath, int nKind, bool bNoSave) {
  CAutoLock lock(&m_csLock);
  const std::string path = lpszFullPath ? lpszFullPath : "";
  auto it = m_mapCfg.find(path);
  if (it != m_mapCfg.end()) return it->second;
  const bool bEncrypt = CoreCfgFiles::IsEnciphered(path.c_str());
  ILocalCfg* pICfg = nullptr;
  // A negative kind such as -1 becomes 4294967295 and ends in the default branch like other
  // unknown kinds.
  switch (static_cast<unsigned>(nKind)) {
  case qor::mobile::CfgType_XML: pICfg = new CCfgXML(nKind, path.c_str(), bEncrypt, bNoSave); break;
  case qor::mobile::CfgType_INI: pICfg = new CCfgINI(nKind, path.c_str(), bEncrypt, bNoSave); break;
  case qor::mobile::CfgType_Json:
  case qor::mobile::CfgType_MemCache: pICfg = new CCfgJson(nKind, path.c_str(), bEncrypt, bNoSave); break;
  default: pICfg = new CCfgOther(nKind, path.c_str(), bEncrypt, bNoSave); break;
  }
  m_mapCfg[path] = pICfg;
  MLOG_NOTICE(0, kCfgCreated, path.c_str());
  return pICfg;
}

ILocalCfg* CDataModel::FindLocalCfg(LPCSTR lpszFullPath) {
  CAutoLock lock(&m_csLock);
  auto it = m_mapCfg.find(lpszFullPath ? lpszFullPath : "");
  return it == m_mapCfg.end() ? nullptr : it->second;
}

// An unknown path is ignored. After a release, CreateLocalCfg for the same path returns the same
// object, so pointers held elsewhere remain valid.
void CDataModel::ReleaseLocalCfg(LPCSTR lpszFullPath) {
  CAutoLock lock(&m_csLock);
  ILocalCfg* pICfg = FindLocalCfg(lpszFullPath);
  if (!pICfg) return;
  pICfg->ClearCfg();
  MLOG_NOTICE(0, kCfgReleased, lpszFullPath);
}

// Keeps the pointer and not a copy, so the descriptor must outlive the model's use of it. A later
// registration under the same name replaces the earlier one, and a null name just skips its table.
void CDataModel::RegisterDataService(const qor::mobile::DataServiceClassInfo* pInfo) {
  if (!pInfo) return;
  if (pInfo->lpszClassName) m_mapByClass[pInfo->lpszClassName] = pInfo;
  if (pInfo->lpszServiceName) m_mapByService[pInfo->lpszServiceName] = pInfo;
}

// The service name takes precedence. The class table is tried when that name is unknown, has no
// factory, or its factory returns null.
IDataService* CDataModel::CreateService(IMBClient* pIOwner, const std::string& name) {
  auto byService = m_mapByService.find(name);
  if (byService != m_mapByService.end() && byService->second->pfnCreate) {
    if (IDataService* pIService = byService->second->pfnCreate(pIOwner, m_pIAppCore)) return pIService;
  }
  auto byClass = m_mapByClass.find(name);
  if (byClass != m_mapByClass.end() && byClass->second->pfnCreate)
    return byClass->second->pfnCreate(pIOwner, m_pIAppCore);
  return nullptr;
}

IDataService* CDataModel::GetDataService(IMBClient* pIOwner, LPCSTR lpszName) {
  CAutoLock lock(&m_csLock);
  const std::string name = lpszName ? lpszName : "";
  auto owner = std::find_if(m_services.begin(), m_services.end(),
                            [pIOwner](const OwnerServices& o) { return o.pIOwner == pIOwner; });
  if (owner == m_services.end()) {
    MLOG_INFO(0, kOwnerAdded, static_cast<void*>(pIOwner));
    // The owner is entered before the factory runs and stays listed even if creation fails. The
    // insertion may move the vector's elements, so the iterator found above must not be used past
    // this point.
    m_services.push_back({pIOwner, {}});
  } else {
    for (auto& [existing, pIService] : owner->services)
      if (existing == name) return pIService;
  }
  IDataService* pIService = CreateService(pIOwner, name);
  // A failure is not remembered: the next request for this name runs the factories again.
  if (!pIService) return nullptr;
  // The factory may have asked for other services meanwhile; look the owner up again.
  for (auto& o : m_services) {
    if (o.pIOwner != pIOwner) continue;
    o.services.emplace_back(name, pIService);
    break;
  }
  MLOG_NOTICE(0, kServiceCreated, static_cast<void*>(pIOwner), name.c_str());
  return pIService;
}

// Without a core, or when no client is found for the session, the service is the one kept under
// the null owner.
IDataService* CDataModel::GetSessionDataService(qor::mobile::ISession* pISession, LPCSTR lpszName) {
  IMBClient* pIOwner = m_pIAppCore ? m_pIAppCore->FindMBClientBySession(pISession) : nullptr;
  return GetDataService(pIOwner, lpszName);
}

int CDataModel::AddCfgHook(qor::mobile::ICfgHook* pIHook) {
  CAutoLock lock(&m_csLock);
  for (auto& [path, pICfg] : m_mapCfg) pICfg->AddCfgHook(pIHook);
  return 0;
}

// Asks every registered object, including those created after the hook was added; their results
// are not passed on.
int CDataModel::RemoveCfgHook(qor::mobile::ICfgHook* pIHook) {
  CAutoLock lock(&m_csLock);
  for (auto& [path, pICfg] : m_mapCfg) pICfg->RemoveCfgHook(pIHook);
  return 0;
}
