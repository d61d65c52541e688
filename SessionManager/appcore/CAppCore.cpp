/*
 * Brings the application up and down and passes calls on to the data model, the session manager,
 * the timers and the default hosts. Init reads the configuration, builds the session manager and
 * then asks for the start-up services; Uninit stops the timer thread, forgets the clients,
 * destroys the services and lets the session manager go last. Clients are kept in one list that
 * the finders search under the core's lock, which is recursive because locked methods call one
 * another. SetOpt, GetOpt, ExecCmd and DispatchCfgData choose their work by key, number or service
 * name.
 */
#include "appcore/CAppCore.h"

#include "appcore/CDataModel.h"
#include "appcore/CMBClient.h"
#include "appcore/EngineObject.h"
#include "appcore/TextHelpers.h"
#include "appcore/XLog.h"
#include "clib/CProfileAccess.h"
#include "clib/ClibFileFind.h"
#include "clib/ClibSafeFormat.h"
#include "docs/CJsonRef.h"
#include "docs/CJson.h"
#include "docs/CJsonVariant.h"
#include "docs/XmlCodePages.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

using namespace qor::mobile;

namespace {

constexpr int kEngineCfgRoom = 131073;
// Stands in for a "MaxLogSize" that is 0 or not configured; the value is 1073741824.
constexpr int kDefaultEngineLogSize = 0x40000000;

// A std::string must not be built from a null pointer, and the path getters return null while
// there is no IAppInfo.
std::string Str(LPCSTR lpsz) { return lpsz ? lpsz : ""; }

// Null equals nothing, not even another null, so a client without a name or ID is not found by a
// null argument.
bool Same(LPCSTR a, LPCSTR b) { return a && b && std::strcmp(a, b) == 0; }

// A member of a JSON object that is there and not null.
CJsonRef Present(CJsonVariant* pObject, LPCSTR lpszKey) {
  // Anything but an object is not searched and gives an empty reference, so look-ups can be
  // chained: without a "Public" section its members are missing too, and Init keeps its defaults.
  CJsonRef item(CJsonVariant::GetType(pObject) == JT_OBJECT ? CJsonVariant::GetItem(pObject, lpszKey) : nullptr);
  return CJsonVariant::GetType(item.get()) == JT_NULL ? CJsonRef() : std::move(item);
}

}  // namespace

// The data model exists from construction on, so services and configuration objects can be asked
// for before Init.
CAppCore::CAppCore(SessionManagerMaker makeSessionManager, CCoreTimers::Clock clock)
    : m_makeSessionManager(std::move(makeSessionManager)), m_pDataModel(std::make_unique<CDataModel>(this)),
      m_timers(std::move(clock)) {}

// Uninit may have run already; it then finds the pointers null and the client list empty.
CAppCore::~CAppCore() { Uninit(); }

// Returns 0, the session manager's own error, or -1 when there is no session manager or the timer
// thread does not start. Each of these failures runs Uninit first, so no half-started core is left
// behind.
int CAppCore::Init(IAppInfo* pIAppInfo) {
  // Not under the core's lock: the data model makes services under its own, and they call
  // back into the core.
  m_pIAppInfo = pIAppInfo;
  // Uninit destroys the model made by the constructor, so a later Init has to make a new one.
  if (!m_pDataModel) m_pDataModel = std::make_unique<CDataModel>(this);
  // File names are appended to this directly, so the host's path has to end with a separator.
  const std::string home = Str(GetHomePath());
  const std::string jsonPath = home + "syscfg.json";
  const std::string iniPath = home + "syscfg/qscfg.ini";
  int nLogLevel = 0;
  int nMaxLogSize = 0;
  bool bJson = false;
  bool bHQRightCtrl = false;
  // The file's presence decides, not its content: if syscfg.json is there but does not load, the
  // level and size stay 0 and the ini file is not read.
  if (IsFileExist(jsonPath.c_str())) {
    CJson json;
    if (json.LoadFile(jsonPath.c_str(), XMLCP_GBK, XMLCP_GBK)) {
      bJson = true;
      const CJsonRef publicSection = Present(json.GetRoot(), "Public");
      if (const CJsonRef p = Present(publicSection.get(), "LogLevel")) nLogLevel = CJsonVariant::AsInteger(p.get());
      if (const CJsonRef p = Present(publicSection.get(), "MachInfo")) m_nMachFlag = CJsonVariant::AsInteger(p.get());
      if (const CJsonRef p = Present(publicSection.get(), "MaxLogSize")) nMaxLogSize = CJsonVariant::AsInteger(p.get());
      // Only the presence of the member counts; its value is not looked at.
      bHQRightCtrl = static_cast<bool>(Present(json.GetRoot(), "HQRightCtrl"));
    }
  } else {
    nLogLevel = static_cast<int>(GetPrivateProfileInt("Public", "LogLevel", 0, iniPath.c_str()));
    nMaxLogSize = static_cast<int>(GetPrivateProfileInt("Public", "MaxLogSize", 0, iniPath.c_str()));
  }
  InitModuleLog(nLogLevel, GetLogPath(), "DataModule.log", false, static_cast<DWORD>(nMaxLogSize));
  SetModuleLogLevel(nLogLevel);
  const bool bJsonFile = IsFileExist(jsonPath.c_str());
  m_pSystemCfg = m_pDataModel->CreateLocalCfg((bJsonFile ? jsonPath : iniPath).c_str(),
                                              bJsonFile ? CfgType_Json : CfgType_INI, false);
  MLOG_MUST(m_pSystemCfg != nullptr, "m_pSystemCfg!=NULL");
  // Has to be read before GetZedivCfg, which chooses between "zediv.dax" and "zediv.xml" by this
  // flag. A missing system configuration counts as not encrypted.
  m_bCfgEncrypt = m_pSystemCfg && m_pSystemCfg->GetInt("Public", "CfgEncrypt", -1, false) == 1;

  m_pZEDIVCfg = GetZedivCfg();
  MLOG_MUST(m_pZEDIVCfg != nullptr, "m_pZEDIVCfg!=NULL");
  // These log settings have to be in place before the configuration text is taken from this object
  // below. They are not merged into a text that the host supplies itself.
  if (m_pZEDIVCfg) {
    const std::string engineLog = Str(GetLogPath()) + "zediv.log";
    m_pZEDIVCfg->SetString("DUZodava/Log", "Path", engineLog.c_str(), -1, false);
    m_pZEDIVCfg->SetString("DUZodava/Log", "On", "1", -1, false);
    // The engine gets one of two levels: a module level of 2 gives "0", 3 gives "5".
    m_pZEDIVCfg->SetString("DUZodava/Log", "Level", nLogLevel >= 3 ? "5" : "0", -1, false);
    m_pZEDIVCfg->SetString("DUZodava/Log", "Flush", "YES", -1, false);
    m_pZEDIVCfg->SetInt("DUZodava/Log", "MaxSize", nMaxLogSize != 0 ? nMaxLogSize : kDefaultEngineLogSize, -1, false);
  }
  // A manager that is already there is kept. A new one is made before the lock is taken, as the
  // maker receives the core, and only the finished object is stored under the lock.
  if (!m_pSessionMag && m_makeSessionManager) {
    std::unique_ptr<ISessionManager> pMade = m_makeSessionManager(this);
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    m_pSessionMag = std::move(pMade);
  }
  MLOG_MUST(m_pSessionMag != nullptr, "m_pISessionMag!=NULL");
  if (!m_pSessionMag) {
    Uninit();
    return -1;
  }
  // A text from the host takes precedence; the configuration file is used only when the host gives
  // none.
  std::string engineCfg = Str(m_pIAppInfo ? m_pIAppInfo->GetZedivCfgText() : nullptr);
  if (engineCfg.empty() && m_pZEDIVCfg) engineCfg = m_pZEDIVCfg->GetCfgString().GetString();
  const int nResult = m_pSessionMag->Init(engineCfg.c_str());
  if (nResult != 0) {
    MLOG_ERR(nResult, "%s", "回话管理器初始化失败");
    Uninit();
    return nResult;
  }
  // Services are asked for only now because AddEventHook drops a hook silently while there is no
  // session manager.
  for (LPCSTR lpszName : {"HQDataMaintainSvr", "ExchangeRateSvc", "PushMsgBackSvc"}) CreateStartupService(lpszName);
  if (bJson && bHQRightCtrl) CreateStartupService("HQRightCtrl");
  for (LPCSTR lpszName : {"DataCache", "PageReqPartitionSvc", "MoreLinkSvc"}) CreateStartupService(lpszName);
  m_defHosts.Load(this);
  // GetOpt is variadic and checks no types, so the address of a plain void pointer is passed. It
  // starts as null, so an option that is not answered leaves m_pRSManager null.
  void* pRSManager = nullptr;
  m_pSessionMag->GetOpt("RSManager", &pRSManager);
  m_pRSManager = static_cast<ISysRSManager6*>(pRSManager);
  // Set before the worker starts, so that Uninit also calls StopWorker when the start fails.
  m_bWorkerTimers = m_pSystemCfg && m_pSystemCfg->GetInt("Public", "RunThreadTime", -1, false) == 1;
  if (m_bWorkerTimers) {
    CreateStartupService("CacheUserInfo");
    if (!m_timers.StartWorker()) {
      MLOG_ERR(-1, "%s", "定时器线程启动失败");
      Uninit();
      return -1;
    }
  }
  // Stays false during all the steps above; SetDefHost passes this flag on, so the host table can
  // tell calls made during start-up from later ones.
  m_bInitialised = true;
  return 0;
}

// Asking for the service is enough to have it made, so the pointer is not kept. The null owner
// marks it as belonging to no client. A service that cannot be had is reported in the log, and
// Init carries on.
void CAppCore::CreateStartupService(LPCSTR lpszName) {
  IDataService* pIDataService = GetDataService(nullptr, lpszName);
  MLOG_MUST(pIDataService != nullptr, "pIDataService!=NULL");
}

// Runs at shutdown, on the failure paths of Init and from the destructor, so each step has to cope
// with things already gone or never made. The timer thread stops first, before clients and
// services that its timers could call go away.
void CAppCore::Uninit() {
  if (m_bWorkerTimers) m_timers.StopWorker(std::chrono::seconds(5));
  m_bWorkerTimers = false;
  {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    m_clients.clear();
  }
  // The services go with the model, without the core's lock held (they call back into the
  // core); the session manager stays until they are gone, as they remove their hooks.
  m_pDataModel.reset();
  // The model owned these objects and destroyed them with itself, so the pointers must not be used
  // any more.
  m_pSystemCfg = nullptr;
  m_pZEDIVCfg = nullptr;
  // Its engine threads may be waiting for the core's lock while it stops them.
  if (m_pSessionMag) m_pSessionMag->Uninit();
  // Declared outside the locked block so that the manager is destroyed when the function ends,
  // after the lock has been released. Under the lock the member only becomes null, which
  // AddEventHook and RemoveEventHook test for.
  std::unique_ptr<ISessionManager> pSessionMag;
  {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    pSessionMag = std::move(m_pSessionMag);
  }
  m_bInitialised = false;
}

LPCSTR CAppCore::GetHomePath() { return m_pIAppInfo ? m_pIAppInfo->GetAppHomePath() : nullptr; }
LPCSTR CAppCore::GetTmpPath() { return m_pIAppInfo ? m_pIAppInfo->GetTmpPath() : nullptr; }
LPCSTR CAppCore::GetAppPath() { return m_pIAppInfo ? m_pIAppInfo->GetAppPath() : nullptr; }
LPCSTR CAppCore::GetLogPath() { return m_pIAppInfo ? m_pIAppInfo->GetLogPath() : nullptr; }

// Reads a [Public] value once and returns a pointer into the cache string, which stays valid
// because a filled cache is not written again. As a path the value goes between home and a slash:
// home "/app/" and value "users" give "/app/users/". A path is therefore cached even when the
// value is missing, while an empty text is looked up again on the next call.
LPCSTR CAppCore::CachedPublic(std::string& cache, LPCSTR lpszKey, bool bAsPath) {
  if (!cache.empty()) return cache.c_str();
  char szValue[128] = {};
  ILocalCfg* pICfg = GetSystemCfg();
  if (pICfg) pICfg->GetString("Public", lpszKey, szValue, bAsPath ? 48 : 128, -1, false);
  cache = bAsPath ? (Str(GetHomePath()) + szValue + "/").substr(0, 255) : std::string(szValue).substr(0, 127);
  return cache.c_str();
}

LPCSTR CAppCore::GetUserPath() { return CachedPublic(m_strUserPath, "UserPath", true); }
LPCSTR CAppCore::GetHQCfgPath() { return CachedPublic(m_strHQCfgPath, "hqcfg", true); }
LPCSTR CAppCore::GetSystemFilePath() { return CachedPublic(m_strSystemFilePath, "SystemFilePath", true); }
LPCSTR CAppCore::GetAppTitle() { return CachedPublic(m_strAppTitle, "AppTitle", false); }
LPCSTR CAppCore::GetAppName() { return CachedPublic(m_strAppName, "AppName", false); }

LPCSTR CAppCore::GetDeviceName() {
  if (!m_strDeviceName.empty()) return m_strDeviceName.c_str();
  // "DeviceName" is only a fallback for an empty "DeviceName_IMAC". The second call can fill the
  // same cache because the first left it empty.
  CachedPublic(m_strDeviceName, "DeviceName_IMAC", false);
  if (m_strDeviceName.empty()) CachedPublic(m_strDeviceName, "DeviceName", false);
  return m_strDeviceName.c_str();
}

int CAppCore::GetQSID() {
  if (!m_bHaveQSID) {
    char szValue[8] = {};
    ILocalCfg* pICfg = GetSystemCfg();
    if (pICfg) pICfg->GetString("Public", "QSID", szValue, sizeof(szValue), -1, false);
    m_strQSID = szValue;
    // An empty value is not marked as read, so the next call looks again; until then atoi makes it
    // 0.
    m_bHaveQSID = !m_strQSID.empty();
  }
  return std::atoi(m_strQSID.c_str());
}

// Null before Init has opened the configuration and after Uninit, so callers have to test the
// result.
ILocalCfg* CAppCore::GetSystemCfg() {
  MLOG_MUST(m_pSystemCfg != nullptr, "m_pSystemCfg!=NULL");
  return m_pSystemCfg;
}

ILocalCfg* CAppCore::GetZedivCfg() {
  return CreateLocalCfg(m_bCfgEncrypt ? "syscfg/zediv.dax" : "syscfg/zediv.xml", CfgType_XML, nullptr, false);
}

ILocalCfg* CAppCore::GetMemCacheCfg() { return CreateLocalCfg("memcache.json", CfgType_MemCache, nullptr, false); }

// A null base directory means the home path. Base and name are joined without a separator, so the
// base has to bring its own.
ILocalCfg* CAppCore::CreateLocalCfg(LPCSTR lpszName, int nKind, LPCSTR lpszBaseDir, bool bNoSave) {
  MLOG_MUST(m_pDataModel != nullptr, "m_pIDataModel!=NULL");
  if (!m_pDataModel) return nullptr;
  const std::string path = Str(lpszBaseDir ? lpszBaseDir : GetHomePath()) + Str(lpszName);
  return m_pDataModel->CreateLocalCfg(path.c_str(), nKind, bNoSave);
}

void CAppCore::ReleaseLocalCfg(LPCSTR lpszName, LPCSTR lpszBaseDir) {
  MLOG_MUST(m_pDataModel != nullptr, "m_pIDataModel!=NULL");
  if (!m_pDataModel) return;
  // The path is the key, built just as in CreateLocalCfg, so the same name and base directory have
  // to be given.
  const std::string path = Str(lpszBaseDir ? lpszBaseDir : GetHomePath()) + Str(lpszName);
  m_pDataModel->ReleaseLocalCfg(path.c_str());
}

void CAppCore::AddEventHook(IEventHook* pIHook) {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  if (m_pSessionMag) m_pSessionMag->AddEventHook(pIHook);
}

void CAppCore::RemoveEventHook(IEventHook* pIHook) {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  if (m_pSessionMag) m_pSessionMag->RemoveEventHook(pIHook);
}

void CAppCore::AddClientEventHook(IEventHook* pIHook, IMBClient* pIClient) {
  if (pIClient) pIClient->AddEventHook(pIHook);
}

void CAppCore::RemoveClientEventHook(IEventHook* pIHook, IMBClient* pIClient) {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  if (pIClient) pIClient->RemoveEventHook(pIHook);
}

void CAppCore::AddCfgHook(ICfgHook* pIHook) {
  if (m_pDataModel) m_pDataModel->AddCfgHook(pIHook);
}

// While Uninit destroys the model this pointer is already null, because reset clears it before
// deleting, so a service that calls here on its way out changes nothing.
void CAppCore::RemoveCfgHook(ICfgHook* pIHook) {
  if (m_pDataModel) m_pDataModel->RemoveCfgHook(pIHook);
}

IDataService* CAppCore::GetDataService(IMBClient* pIOwner, LPCSTR lpszName) {
  MLOG_MUST(m_pDataModel != nullptr, "m_pIDataModel!=NULL");
  return m_pDataModel ? m_pDataModel->GetDataService(pIOwner, lpszName) : nullptr;
}

IDataService* CAppCore::GetSessionDataService(ISession* pISession, LPCSTR lpszName) {
  // The search releases the core's lock before the model is called, which keeps the lock order. A
  // session that no client has gives a null owner, the same request as for a process-wide service.
  return GetDataService(FindMBClientBySession(pISession), lpszName);
}

IMBClient* CAppCore::CreateMBClient(int nClientType, LPCSTR lpszSessionName) {
  // Built before the lock is taken, since the constructor receives the core, and listed only when
  // complete, so the finders do not meet a half-made client.
  auto* pClient = new CMBClient(this, nClientType, lpszSessionName);
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  m_clients.push_back(pClient);
  return pClient;
}

void CAppCore::RemoveMBClient(LPCSTR lpszSessionName) {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  for (auto it = m_clients.begin(); it != m_clients.end(); ++it)
    if (Same((*it)->GetSessionName(), lpszSessionName)) {
      // Takes the first match out of the list without deleting the client. The loop has to end
      // here because erase invalidates the iterator.
      m_clients.erase(it);
      return;
    }
}

IMBClient* CAppCore::FindMBClientByName(LPCSTR lpszUserName) {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  // If several clients match, the one created first is returned.
  for (IMBClient* pClient : m_clients)
    if (Same(pClient->GetUserName(), lpszUserName)) return pClient;
  return nullptr;
}

IMBClient* CAppCore::FindMBClientByQORID(LPCSTR lpszQORID) {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  for (IMBClient* pClient : m_clients)
    if (Same(pClient->GetQORID(), lpszQORID)) return pClient;
  return nullptr;
}

IMBClient* CAppCore::FindMBClientBySession(ISession* pISession) {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  // The null test matters: clients without a session also return null, and a null argument would
  // otherwise match the first of them.
  for (IMBClient* pClient : m_clients)
    if (pISession && pClient->GetSession() == pISession) return pClient;
  return nullptr;
}

IMBClient* CAppCore::FindMBClientBySessionName(LPCSTR lpszSessionName) {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  for (IMBClient* pClient : m_clients) {
    // Compares the name held by the session, while RemoveMBClient compares the client's own; a
    // client without a session is skipped.
    ISession* pISession = pClient->GetSession();
    if (pISession && Same(pISession->GetSessionName(), lpszSessionName)) return pClient;
  }
  return nullptr;
}

// Returns the number of clients, not the number written: with 5 clients and room for 3 it fills 3
// and returns 5. A null array can be passed to learn the size needed.
int CAppCore::GetMBClients(IMBClient** ppClients, int nCapacity) {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  const int nCount = static_cast<int>(m_clients.size());
  for (int i = 0; ppClients && i < nCount && i < nCapacity; ++i) ppClients[i] = m_clients[static_cast<size_t>(i)];
  return nCount;
}

// Gives a copy, so that SetNetworkStatus can call into the sessions without holding the core's
// lock.
std::vector<IMBClient*> CAppCore::Clients() {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  return m_clients;
}

void CAppCore::SetQORID(LPCSTR lpszQORID) {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  MLOG_MUST(lpszQORID && lpszQORID[0], "lpszQORID!=NULL");
  // A null ID is stored as an empty one, after which GetCurMBClient finds no client.
  clibSafeFormat(m_szQORID, sizeof(m_szQORID), "%s", lpszQORID ? lpszQORID : "");
}

IMBClient* CAppCore::GetCurMBClient() {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  // The test keeps an empty ID from matching a client whose own ID is empty.
  return m_szQORID[0] ? FindMBClientByQORID(m_szQORID) : nullptr;
}

int CAppCore::SetTimer(int nSeconds, IMBTimer* pITimer, bool bMainThread) {
  return m_timers.SetTimer(nSeconds, pITimer, bMainThread);
}

void CAppCore::KillTimer(int nTimerID) { m_timers.KillTimer(nTimerID); }

void CAppCore::RunMainThreadTimers() { m_timers.RunMainThreadTimers(); }

// The core keeps ownership; the pointer is good only until Uninit.
ISessionManager* CAppCore::GetSessionManager() {
  MLOG_MUST(m_pSessionMag != nullptr, "m_pISessionMag!=NULL");
  return m_pSessionMag.get();
}

IDataModel* CAppCore::GetDataModel() {
  MLOG_MUST(m_pDataModel != nullptr, "m_pIDataModel!=NULL");
  return m_pDataModel.get();
}

void CAppCore::SetNetworkStatus(int nNetType) {
  MLOG_NOTICE(0, "CAppCore_SetNetworkStatus NetType=%d", m_nNetType);
  m_nNetType = nNetType;
  for (IMBClient* pClient : Clients())
    if (ISession* pISession = pClient->GetSession()) pISession->SetOpt("ChangeNet", nNetType);
}

// Finds the engine object for a session name, falling back to the current client when the name is
// null, empty or unknown. The result is null when there is no such client or it has no session.
qor::IObject* CAppCore::EngineClientOf(LPCSTR lpszSessionName) {
  IMBClient* pClient = (lpszSessionName && lpszSessionName[0]) ? FindMBClientBySessionName(lpszSessionName) : nullptr;
  if (!pClient) pClient = GetCurMBClient();
  ISession* pISession = pClient ? pClient->GetSession() : nullptr;
  return pISession ? pISession->GetTAClient() : nullptr;
}

// The key fixes the number, order and types of the arguments that follow, and nothing checks them,
// so callers have to match the branch exactly. The result is 0 even for an unknown key.
int CAppCore::SetOpt(LPCSTR lpszKey, ...) {
  MLOG_INFO(0, "CAppCore SetOpt Key=%s", Str(lpszKey).c_str());
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  va_list args;
  va_start(args, lpszKey);
  const std::string key = Str(lpszKey);
  if (key == "SetNetworkStatus") {
    m_nNetType = va_arg(args, int);
    // The name has to be passed for every type, though for types 3, 4 and 5 it is replaced by a
    // fixed one.
    m_strNetName = Str(va_arg(args, LPCSTR));
    if (m_nNetType == 3) m_strNetName = "ChinaMobile";
    if (m_nNetType == 4) m_strNetName = "ChinaUnicom";
    if (m_nNetType == 5) m_strNetName = "ChinaTelecom";
    MLOG_NOTICE(0, "SetNetworkStatus NetType=%d, NetName=%s", m_nNetType, m_strNetName.c_str());
    for (IMBClient* pClient : m_clients)
      if (ISession* pISession = pClient->GetSession()) pISession->SetOpt("ChangeNet", m_nNetType);
  } else if (key == "SetLogLevel") {
    const int nLevel = va_arg(args, int);
    SetModuleLogLevel(nLevel);
    // The session manager knows two settings here: level 1 sends 0, level 2 sends 4.
    if (m_pSessionMag) m_pSessionMag->SetOpt("SetLogLevel", nLevel < 2 ? 0 : 4);
  } else if (key == "MachineInfoItem" || key == "MobMachineInfo") {
    const LPCSTR lpszValue = va_arg(args, LPCSTR);
    const LPCSTR lpszSession = va_arg(args, LPCSTR);
    qor::IObject* pIEngine = m_clients.empty() ? nullptr : EngineClientOf(lpszSession);
    // The engine's option name differs from the key for the second case: "MobMachineInfo" is set
    // as "MobileMachineInfo".
    if (pIEngine) pIEngine->Set(key == "MachineInfoItem" ? "MachineInfoItem" : "MobileMachineInfo", lpszValue);
  } else {
    MLOG_NOTICE(0, "无效Key=%s", key.c_str());
  }
  va_end(args);
  return 0;
}

int CAppCore::GetOpt(LPCSTR lpszKey, ...) {
  MLOG_INFO(0, "CAppCore GetOpt Key=%s", Str(lpszKey).c_str());
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  va_list args;
  va_start(args, lpszKey);
  const std::string key = Str(lpszKey);
  if (key == "GetNetworkStatus") {
    int* pnType = va_arg(args, int*);
    const LPSTR lpszName = va_arg(args, LPSTR);
    const int nSize = va_arg(args, int);
    // Either output may be null and is then skipped, but all three arguments still have to be
    // passed.
    if (pnType) *pnType = m_nNetType;
    if (lpszName && nSize > 0) clibSafeFormat(lpszName, nSize, "%s", m_strNetName.c_str());
    MLOG_INFO(0, "GetNetworkStatus NetType=%d, NetName=%s", m_nNetType, m_strNetName.c_str());
  } else if (key == "MachineInfo" || key == "MobMachineInfo" || key == "MobileMachineInfoFmt") {
    const LPSTR lpszOut = va_arg(args, LPSTR);
    const int nSize = va_arg(args, int);
    const LPCSTR lpszSession = va_arg(args, LPCSTR);
    qor::IObject* pIEngine = m_clients.empty() ? nullptr : EngineClientOf(lpszSession);
    const char* lpszOption = key == "MachineInfo" ? "MachineInfo"
        : key == "MobMachineInfo"                 ? "MobileMachineInfo"
                                                  : "MobileMachineInfoFmt";
    // Without an engine object the buffer is left untouched and the result is still 0, so callers
    // should clear it beforehand.
    if (pIEngine && lpszOut) pIEngine->Get(lpszOption, lpszOut, nSize);
  } else {
    MLOG_NOTICE(0, "无效Key=%s", key.c_str());
  }
  va_end(args);
  return 0;
}

// Command 2 hands out the next sequence number, starting at 1; command 1 sends the engine its
// configuration again; others do nothing and return 0.
int CAppCore::ExecCmd(int nCmd, INT_PTR, INT_PTR, INT_PTR, INT_PTR) {
  if (nCmd == 2) return ++m_nSequence;
  if (nCmd != 1) return 0;
  // Same precedence as in Init: the host's text first, the configuration object only when that is
  // empty.
  std::string text = Str(m_pIAppInfo ? m_pIAppInfo->GetZedivCfgText() : nullptr);
  if (text.empty() && m_pZEDIVCfg) {
    std::vector<char> buffer(kEngineCfgRoom, '\0');
    const int nLength = m_pZEDIVCfg->GetCfgText(buffer.data(), kEngineCfgRoom);
    // A negative length has to become 0, as converting it to size_t would give an enormous size.
    text.assign(buffer.data(), static_cast<size_t>(nLength > 0 ? nLength : 0));
  }
  qor::IObject* pIEngine = m_pSessionMag ? m_pSessionMag->GetDUZodava() : nullptr;
  if (pIEngine) pIEngine->Set("ConfigXml", text.c_str(), static_cast<int>(text.size()));
  return 0;
}

int CAppCore::DispatchCfgData(IMBClient* pIOwner, LPCSTR lpszService, LPCSTR lpData, int nLength, INT_PTR nExtra,
                              INT_PTR nReserved, INT64 nJobData) {
  const std::string service = Str(lpszService);
  // Other service names are ignored with 0, whereas a known service that cannot be had gives -1.
  if (service != "CfgService" && service != "HQDataService" && service != "SelfStockDS") return 0;
  IDataService* pIService = GetDataService(pIOwner, lpszService);
  if (!pIService) return -1;
  // For "CfgData" the two extra values are the answer buffer and its size.
  if (service == "CfgService")
    return pIService->GetOpt("CfgData", lpData, nLength, reinterpret_cast<LPSTR>(nExtra), static_cast<int>(nReserved));
  if (service == "HQDataService") {
    // The data is handed over first and Execute runs only if it was accepted; otherwise the
    // service's error is returned.
    const int nResult = pIService->SetOpt("RedirectData", 0, lpData);
    return nResult == 0 ? pIService->Execute(nJobData, "", 0) : nResult;
  }
  // Only "SelfStockDS" gets this far. Its text ends at the terminator or after nLength bytes,
  // whichever comes first: "{}" with nLength 100 is parsed as 2 bytes. Null, unreadable or JSON
  // null data returns 1.
  CJson json;
  if (!lpData ||
      !json.Parse(lpData, static_cast<int>(strnlen(lpData, static_cast<size_t>(std::max(nLength, 0)))), XMLCP_GBK,
                  XMLCP_GBK) ||
      CJsonVariant::GetType(json.GetRoot()) == JT_NULL)
    return 1;
  // Kept in a local so that the string pointer passed to SetOpt stays valid during the call.
  const TClibStr group = CJsonVariant::AsStr(JsonItem(json.GetRoot(), "GroupName").get(), TRUE);
  const BOOL bLocalChange = CJsonVariant::AsBool(JsonItem(json.GetRoot(), "LocalChange").get());
  const int nResult = pIService->SetOpt("GroupName", group.GetString(), static_cast<int>(bLocalChange));
  return nResult == 0 ? pIService->Execute(0, "", 0) : nResult;
}

void CAppCore::SetDefHost(LPCSTR lpszClusterID, LPCSTR lpszHostID, bool bUseBalance) {
  m_defHosts.SetDefHost(this, lpszClusterID, lpszHostID, bUseBalance, m_bInitialised);
}

bool CAppCore::GetDefHost(LPCSTR lpszClusterID, LPSTR lpszHost, int nSize, bool* pbUseBalance) {
  return m_defHosts.GetDefHost(lpszClusterID, lpszHost, nSize, pbUseBalance);
}

void CAppCore::ClearCache() {
  // The service is told to clear itself before its files are deleted below.
  if (IDataService* pICache = GetDataService(nullptr, "DataCache")) pICache->SetOpt("ClearCache");
  const std::string cache = Str(m_pIAppInfo ? m_pIAppInfo->GetCachePath() : nullptr);
  if (!cache.empty()) {
    // Both spellings are needed where file names are case-sensitive.
    clibDeleteFiles(cache.c_str(), "*.zip");
    clibDeleteFiles(cache.c_str(), "*.ZIP");
  }
  const std::string tmp = Str(GetTmpPath());
  // With an empty path the names below would be relative, and an "HQFileCache" in the working
  // directory would be emptied.
  if (tmp.empty()) return;
  clibDeleteDirContents((tmp + "HQFileCache/").c_str(), TRUE);
  // The result is ignored, since a file that does not exist is already what is wanted.
  std::remove((tmp + "HQFileInfo.json").c_str());
  std::remove((tmp + "datacache.json").c_str());
}
