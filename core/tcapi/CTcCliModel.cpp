/*
 * Sets up a client model for TC servers and holds what its clients share: paths, machine identity,
 * proxy settings, owner callbacks and the table of server groups with their sites. The constructor
 * fills in paths and identity, Startup creates the heaps and starts the base model and the control
 * thread, and Teardown stops them and drops the references still held. The group table is guarded
 * by m_csGroups, the client, notice and job lists by m_csClients. Group data leaves the lock as
 * copies, so callers hold no pointers into the table.
 */
#include "tcapi/CTcCliModel.h"

#include "clib/CGlobalDirInitilizer.h"
#include "clib/CProfileAccess.h"
#include "clib/ClibAddress.h"
#include "clib/ClibCompat.h"
#include "clib/ClibEscape.h"
#include "clib/ClibIdFile.h"
#include "clib/ClibMD5.h"
#include "clib/ClibPath.h"
#include "docs/CMLangMngr.h"
#include "net/CSkepJob.h"
#include "tcapi/CTcClient.h"
#include "tcapi/TcTextCopy.h"
#include "zediv/MachineInfo.h"

#include <sys/stat.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr const char* kDefaultText = "VoVava";
// Our own names of the identifier files and the key text that scrambles their records.
constexpr const char* kIdKeyText = "TcLib.MachineId";
constexpr const char* kIdPrefix = "{";
constexpr const char* kIdSuffix = "}";
constexpr const char* kIdProfileName = "tclib-ids.ini";

template <size_t N>
void CopyEscaped(char (&out)[N], const std::string& text) {
  // Cut to the array first, then escaped within the same N bytes.
  tctext::CopyCut(out, text.c_str());
  clibEscapeInPlace(TRUE, out, static_cast<int>(N));
}

// Adds "," first when the list is not empty and the item only when it is not; the list
// never grows beyond its size less one.
void AppendToList(char (&list)[MAX_PATH], const std::string& item) {
  // An empty item still adds its comma: "A", "" and "B" make "A,,B". While the list is empty, an
  // empty item leaves no trace, so positions in two lists need not match.
  std::string next = list;
  if (!next.empty()) next += ",";
  next += item;
  tctext::CopyCut(list, next.c_str());
}

std::string Md5Text(const std::string& text) {
  // 32 hex digits and the terminator.
  char hex[33];
  clibMD5StrToHex(text.c_str(), hex);
  return hex;
}

}  // namespace

// A mode of 0 or less becomes 2 for the base model.
CTcCliModel::CTcCliModel(LPCSTR lpszHomePath, LPCSTR lpszWorkPath, LPCSTR lpszUorg, LPCSTR lpszUID, int nSkepMode,
                         WORD wClientType, BYTE byClientFlag, const TcModelHost& host)
    : CSysRSManager(lpszHomePath), CSkepCliModel(this, reinterpret_cast<UINT64>(this), nSkepMode > 0 ? nSkepMode : 2),
      m_byClientFlag(byClientFlag), m_wClientType(wClientType), m_ownerThread(std::this_thread::get_id()) {
  // A folder given by the host wins; otherwise the system is asked for the module's folder. The
  // program path below follows the same rule.
  std::string moduleDir = host.strModuleDir;
  if (moduleDir.empty()) {
    char szModule[MAX_PATH];
    moduleDir = clibGetModuleDir(nullptr, szModule, sizeof(szModule));
  }
  m_strModuleDir = moduleDir;
  InitPaths(lpszHomePath, lpszWorkPath, moduleDir);
  std::string program = host.strProgramPath;
  if (program.empty()) {
    char szProgram[MAX_PATH] = {};
    GetModuleFileName(nullptr, szProgram, sizeof(szProgram));
    program = szProgram;
  }
  const size_t nSlash = program.find_last_of("/\\");
  // "/opt/app/trader" gives "trader"; a name without a slash is taken whole.
  tctext::CopyCut(m_szProgramName, (nSlash == std::string::npos ? program : program.substr(nSlash + 1)).c_str());
  // Needs InitPaths to have run, as that sets both the cache folder and the flag.
  m_storages.SetFolder(m_szCachePath, m_bFileCache != 0);
  // Must come before LoadMachineIds, which hashes the user name filled in here.
  DescribeMachine(host);
  LoadMachineIds(moduleDir);
  tctext::CopyCut(m_szUorg, lpszUorg != nullptr ? lpszUorg : kDefaultText);
  tctext::CopyCut(m_szUID, lpszUID != nullptr ? lpszUID : kDefaultText);
  RecordVersion();
  // A virtual call made during construction does not reach an override in a further derived class.
  m_pDefSSLConnect = CreateSSLConnect(nullptr, 0);
  InstallJobFactories();
}

CTcCliModel::~CTcCliModel() { Teardown(); }

void CTcCliModel::InitPaths(LPCSTR lpszHomePath, LPCSTR lpszWorkPath, const std::string& moduleDir) {
  // An argument that comes out empty is replaced by the module folder. The path is then resolved
  // with the module folder as its base, which is given a closing slash first.
  auto resolve = [&](LPCSTR lpszArg, char(&out)[MAX_PATH]) {
    char szGiven[MAX_PATH];
    tctext::CopyCut(szGiven, lpszArg);
    if (szGiven[0] == 0) tctext::CopyCut(szGiven, moduleDir.c_str());
    std::string base = moduleDir;
    if (!base.empty() && base.back() != '/') base += '/';
    clibResolvePathFrom(szGiven, base.c_str(), out, MAX_PATH);
    clibMakeDirText(out, MAX_PATH);
  };
  resolve(lpszHomePath, m_szHomePath);
  resolve(lpszWorkPath, m_szWorkPath);
  // A null work path means storages without files; an empty one still caches below the
  // program's folder.
  if (lpszWorkPath != nullptr) {
    m_bFileCache = 1;
    // The folder name is appended directly, so m_szWorkPath has to end with a slash by now;
    // Startup relies on the same for m_szHomePath.
    tctext::CopyCut(m_szCachePath, (std::string(m_szWorkPath) + "TcLib_Cache/").c_str());
    clibCreatePrivateDirTree(m_szCachePath, 0755);
  }
}

void CTcCliModel::DescribeMachine(const TcModelHost& host) {
  const qor::zediv::HostFacts facts(host.strRoot);
  CopyEscaped(m_szComputerName, facts.ComputerName());
  CopyEscaped(m_szUserName, facts.UserName());
  CopyEscaped(m_szOSName, facts.OSName());
  // The division drops the remainder: 16384500 kilobytes read "16000M".
  std::snprintf(m_szMemory, sizeof(m_szMemory), "%lldM", facts.MemoryKilobytes() / 1024);
  const auto adapters =
      host.interfaces ? facts.Adapters(*host.interfaces, 128) : facts.Adapters(facts.SystemInterfaces(), 128);
  for (const qor::zediv::HostAdapter& a : adapters) {
    if (!qor::zediv::MachineInfo::Counts(a)) continue;
    char szMac[16];
    std::string mac = clibMacToText(a.abMac, szMac, sizeof(szMac));
    // The asterisk marks an adapter that is neither Ethernet nor wireless.
    if (a.nKind != qor::zediv::HostFacts::kEthernet && a.nKind != qor::zediv::HostFacts::kWireless) mac += "*";
    AppendToList(m_szMacList, mac);
    AppendToList(m_szIPv4List, a.strIPv4);
    AppendToList(m_szIPv6List, a.strIPv6);
  }
}

// Three identifiers: one per home folder, one per user, one per user and program folder.
// Each is a random 128-bit value kept in a file readable by its owner only.
void CTcCliModel::LoadMachineIds(const std::string& moduleDir) {
  // The hashes have a fixed length and no path separators, so any user name or folder can become
  // part of a file name.
  const std::string userHash = Md5Text(m_szUserName);
  const std::string moduleHash = Md5Text(moduleDir);
  std::string shared = clibGetSharedDir();
  // Both folders are created before the identifier files and the profile are written into them.
  clibCreatePrivateDirTree(shared.c_str(), 0700);
  std::string home = clibGetHomeDir();
  clibCreatePrivateDirTree(home.c_str(), 0700);
  const std::string profile = shared + kIdProfileName;

  BOOL bCreated = FALSE;
  clibLoadOrCreateIdFile((home + "tclib-machine.id").c_str(), FALSE, kIdPrefix, kIdSuffix, kIdKeyText, m_szMachineId1,
                         sizeof(m_szMachineId1), &bCreated);
  clibLoadOrCreateIdFile((shared + userHash + "-tclib-device.id").c_str(), FALSE, kIdPrefix, kIdSuffix, kIdKeyText,
                         m_szMachineId2, sizeof(m_szMachineId2), &bCreated);
  // Kept under the user's name so that a hashed file name can be traced back to its user, and
  // further down to the program folder.
  if (bCreated) WritePrivateProfileString(m_szUserName, "_", userHash.c_str(), profile.c_str());
  clibLoadOrCreateIdFile((shared + userHash + moduleHash + "-tclib-install.id").c_str(), FALSE, kIdPrefix, kIdSuffix,
                         kIdKeyText, m_szMachineId3, sizeof(m_szMachineId3), &bCreated);
  if (bCreated) WritePrivateProfileString(m_szUserName, moduleHash.c_str(), moduleDir.c_str(), profile.c_str());
}

void CTcCliModel::RecordVersion() {
  char szKey[64];
  std::snprintf(szKey, sizeof(szKey), kRegistryKeyFormat, static_cast<double>(m_fClientVer));
  // The key must be chosen before the version is written, as the entry goes below it.
  m_registry.SetRegistryKey(szKey);
  char szVersion[32];
  std::snprintf(szVersion, sizeof(szVersion), "%.2f", static_cast<double>(m_fClientVer));
  m_registry.WriteProfileString("Version", "Version", szVersion);
}

BOOL CTcCliModel::Startup(LPSTR lpszError, int nSize) {
  if (lpszError != nullptr && nSize > 0) lpszError[0] = 0;
  SetBaseItemSize(65536);
  SetTierCounts(0, 10000);
  SetPrimaryHeapLimit(375);
  SetSecondaryHeapLimit(1500);
  // Heaps left from an earlier start are dropped, so the new ones are made with the sizes and
  // limits set above.
  DestroyTierHeaps();
  if (!CreateTierHeaps()) {
    // The text says that initialising the central control module failed; the one further down,
    // that starting the central control process failed.
    if (lpszError != nullptr && nSize > 0) std::snprintf(lpszError, static_cast<size_t>(nSize), "初始化中控模块失败。");
    Cleanup();
    return FALSE;
  }
  // These switches are set before the base Startup, so whatever it starts finds them in place.
  m_bTimerThread = 1;
  m_nHeartBeat = 1;
  // A call whose answer does not come ends at the peers' transaction time-out (its late
  // answer is dropped): a silent server must not hold a login or an order for ever.
  m_bCheckTransTimeouts = 1;
  std::string certDir = std::string(m_szHomePath) + "Certificate/";
  // Root certificates are loaded before the base model starts, ahead of any signature check that a
  // connection may need.
  KeyStore().AppendRootCertFromDir(certDir.c_str());
  m_strResourceDir = std::string(m_szHomePath) + "resx/";
  if (!CSkepCliModel::Startup(lpszError, nSize)) return FALSE;
  if (!StartControlThread()) {
    if (lpszError != nullptr && nSize > 0) std::snprintf(lpszError, static_cast<size_t>(nSize), "启动中控进程失败");
    Cleanup();
    return FALSE;
  }
  // Set last: Teardown stops the threads only when it finds this flag, so a Startup that returned
  // early does not lead it there.
  m_bStarted = 1;
  return TRUE;
}

void CTcCliModel::Teardown() {
  // The exchange lets only one call stop the threads, also when Teardown is called by the owner
  // and again by the destructor. The second call finds the lists below already emptied.
  const bool bWasStarted = m_bStarted.exchange(0) != 0;
  if (bWasStarted) {
    // The control thread was started last and is stopped first, while the base model is still
    // running.
    StopControlThread(5);
    Shutdown(5);
  }
  std::list<Notice> notices;
  std::list<CSkepJob*> jobs;
  std::vector<CTcClient*> clients;
  {
    std::lock_guard<std::mutex> lock(m_csClients);
    // The lists are only taken over under the lock and released after it. DelRef may run a
    // destructor, and m_csClients cannot be locked twice by one thread if that calls back into the
    // model.
    notices.swap(m_queNotices);
    jobs.splice(jobs.end(), m_lstReconnRunJobs);
    jobs.splice(jobs.end(), m_lstReconnEndJobs);
    clients.swap(m_lstClients);
  }
  // Each queued notice holds a reference to its client, which has to be given back although the
  // notice is not delivered.
  for (Notice& n : notices) n.pClient->DelRef();
  for (CSkepJob* pJob : jobs) pJob->DelRef();
  {
    std::lock_guard<std::mutex> lock(m_csGroups);
    m_mapGroups.clear();
  }
  Cleanup();
  // Clients the owner did not destroy go with the model.
  for (CTcClient* pClient : clients) {
    // Detached first, as the DelRef that follows may destroy the client.
    pClient->DetachPeer();
    pClient->DelRef();
  }
}

void CTcCliModel::ParseVersion(LPCSTR lpszVersion, float* pVersion, WORD* pBuild) {
  char szText[64];
  tctext::CopyCut(szText, lpszVersion);
  LPCSTR apFields[3] = {};
  int n = 0;
  char* p = szText;
  // Cuts the copied text at its dots: "7.25.103" gives 7, 25 and 103, so version 7.25 and build
  // 103. Fields that are missing count as 0, and a fourth one is dropped.
  while (n < 3 && p != nullptr) {
    apFields[n++] = p;
    p = std::strchr(p, '.');
    if (p != nullptr) *p++ = 0;
  }
  // One decimal digit is tenths, two are hundredths: "5.1" is 5.1, "5.12" is 5.12.
  double dVersion = apFields[0] != nullptr ? std::atoi(apFields[0]) : 0;
  if (apFields[1] != nullptr) {
    const double dMinor = std::atoi(apFields[1]);
    // The digits are counted in the text, not in the number: "05" has two, so it adds 0.05 and not
    // 0.5.
    dVersion += std::strlen(apFields[1]) == 1 ? dMinor / 10 : dMinor / 100;
  }
  *pVersion = static_cast<float>(dVersion);
  *pBuild = static_cast<WORD>(apFields[2] != nullptr ? std::atoi(apFields[2]) : 0);
}

// Changes the fields only; the registry entry written by the constructor is not updated here.
void CTcCliModel::SetClientVersion(WORD wClientType, LPCSTR lpszVersion) {
  m_wClientType = wClientType;
  ParseVersion(lpszVersion, &m_fClientVer, &m_wClientBuild);
}

void CTcCliModel::SetLanguage(int nLangId) {
  // Language 0 loads no language pack but still sets the code page below. A pack is also skipped
  // when there is no current language manager to load it into.
  if (nLangId != 0) {
    char szLang[32];
    char szTitle[MAX_PATH];
    CMLangMngr::GetLangName(nLangId, szLang, sizeof(szLang));
    clibGetFileTitle(m_szProgramName, szTitle, sizeof(szTitle));
    std::string dir = m_strModuleDir;
    if (!dir.empty() && dir.back() != '/') dir += '/';
    const std::string pack = dir + "LangPack/" + szTitle + "." + szLang;
    if (CMLangMngr::GetCurrent() != nullptr) CMLangMngr::SetResourceFile(CMLangMngr::GetCurrent(), pack.c_str());
  }
  m_nTerminalCodePage = static_cast<UINT>(CMLangMngr::GetCodePage(nLangId));
}

void CTcCliModel::SetProxy(int nType, LPCSTR lpszServer, WORD wPort, BYTE bAuthorization, LPCSTR lpszUser,
                           LPCSTR lpszPassword, LPCSTR lpszDomain, BYTE bDns, LPCSTR lpszExclude) {
  m_nProxyType = nType;
  tctext::CopyCut(m_szProxyServer, lpszServer);
  m_wProxyPort = wPort;
  m_bProxyAuthorization = bAuthorization;
  tctext::CopyCut(m_szProxyUser, lpszUser);
  m_szProxyPassword.wipe();  // a shorter password would leave the old one's tail behind its end
  tctext::CopyCut(m_szProxyPassword->data(), m_szProxyPassword->size(), lpszPassword);
  tctext::CopyCut(m_szProxyDomain, lpszDomain);
  m_bProxyDns = bDns;
  tctext::CopyCut(m_szProxyExclude, lpszExclude);
}

void CTcCliModel::SetTunnelProxy(int nType, LPCSTR lpszServer, WORD wPort) {
  m_nTunnelProxyType = nType;
  tctext::CopyCut(m_szTunnelProxyServer, lpszServer);
  m_wTunnelProxyPort = wPort;
}

std::string CTcCliModel::GetProxyInUse() const {
  // The tunnel proxy takes precedence over the ordinary one; an empty text is returned when
  // neither has a type set.
  if (m_nTunnelProxyType != 0) return m_szTunnelProxyServer;
  if (m_nProxyType != 0) return m_szProxyServer;
  return std::string();
}

void CTcCliModel::GetTrafficBytes(DWORD* pSent, DWORD* pReceived) const {
  // The two counters are read one after the other, so the pair is not a snapshot of a single
  // moment.
  if (pSent != nullptr) *pSent = m_dwBytesSent.load();
  if (pReceived != nullptr) *pReceived = m_dwBytesReceived.load();
}

void* CTcCliModel::CreateSSLContext(LPCSTR, LPCSTR, WORD, int, void*, void*, void*, BYTE* pbSysError, LPSTR lpszText,
                                    int nSize) {
  // The failure is reported through the text alone, with the system error flag cleared. All other
  // arguments are ignored and the result is null in every case.
  if (pbSysError != nullptr) *pbSysError = 0;
  if (lpszText != nullptr && nSize > 0) std::snprintf(lpszText, static_cast<size_t>(nSize), "%s", kNoSSLConnectText);
  return nullptr;
}

LPCSTR CTcCliModel::GetWorkDir() {
  // Held in a member so that the returned pointer outlives the call. The next call assigns the
  // member again, so callers should copy the text rather than keep the pointer.
  m_strWorkDir = clibGetSharedDir();
  return m_strWorkDir.c_str();
}

// ---- owner callbacks ------------------------------------------------------------------

BOOL CTcCliModel::SetCallTraceCallback(CallTraceFn fn, DWORD dwUser) {
  // Function and user value are two separate stores without a lock, here and in the three setters
  // below. Set them before other threads can raise the callback, or a call may pair a new function
  // with an old user value. A null function switches the callback off.
  m_pfnTrace = fn;
  m_dwTraceUser = dwUser;
  return TRUE;
}

BOOL CTcCliModel::SetClientEventCallback(EventFn fn, DWORD dwUser) {
  m_pfnClientEvent = fn;
  m_dwClientEventUser = dwUser;
  return TRUE;
}

BOOL CTcCliModel::SetJobHook(EventFn fn, DWORD dwUser) {
  m_pfnJobHook = fn;
  m_dwJobHookUser = dwUser;
  return TRUE;
}

BOOL CTcCliModel::SetLogCallback(LogFn fn, DWORD dwUser) {
  m_pfnLog = fn;
  m_dwLogUser = dwUser;
  return TRUE;
}

void CTcCliModel::TraceCall(void* p1, void* p2, void* p3, BYTE bFlag, const DWORD (&adwValues)[8]) {
  if (m_pfnTrace == nullptr) return;
  TC_CALL_TRACE record = {p1, p2, p3, bFlag, 72, {}};
  std::memcpy(record.adwValues, adwValues, sizeof(record.adwValues));
  // The record lives on this stack frame, so the callback must copy what it wants to keep.
  m_pfnTrace(this, p1, p2, &record, bFlag, m_dwTraceUser);
}

INT_PTR CTcCliModel::RaiseClientEvent(void* pObject, int nEvent, INT_PTR nArg1, INT_PTR nArg2) {
  // A caller cannot tell a missing callback from one that answered 0.
  if (m_pfnClientEvent == nullptr) return 0;
  return m_pfnClientEvent(this, pObject, nEvent, m_dwClientEventUser, nArg1, nArg2);
}

INT_PTR CTcCliModel::RaiseJobHook(void* pJob, int nEvent, INT_PTR nArg1, INT_PTR nArg2) {
  if (m_pfnJobHook == nullptr) return 0;
  // Events 4, 5 and 6 need their own switch besides the hook; 5 and 6 share one. Other event
  // numbers go straight to the hook.
  if (nEvent == 4 && !m_bJobHook4) return 0;
  if ((nEvent == 5 || nEvent == 6) && !m_bJobHook56) return 0;
  return m_pfnJobHook(this, pJob, nEvent, m_dwJobHookUser, nArg1, nArg2);
}

void CTcCliModel::Log(void* pClient, void* pPeer, LPCSTR lpszFormat, ...) {
  if (m_pfnLog == nullptr || lpszFormat == nullptr) return;
  // A line is cut at kLogLineSize - 1 characters. The buffer is freed on return, so the callback
  // has to copy the text to keep it.
  std::vector<char> text(kLogLineSize, '\0');
  va_list args;
  va_start(args, lpszFormat);
  std::vsnprintf(text.data(), text.size(), lpszFormat, args);
  va_end(args);
  m_pfnLog(this, pClient, pPeer, m_dwLogUser, text.data());
}

// ---- groups and sites -------------------------------------------------------------------

BOOL CTcCliModel::AddServerGroup(DWORD dwGroupId, LPCSTR lpszName, BYTE bGroupFlag, TC_SITE_FILTER pfnFilter,
                                 UINT64 u64FilterUser, UINT64 u64FilterExtra) {
  Group group;
  tctext::CopyCut(group.record.szName, lpszName);
  group.record.dwGroupId = dwGroupId;
  group.record.bGroupFlag = bGroupFlag;
  group.record.pfnFilter = pfnFilter;
  group.record.u64FilterUser = u64FilterUser;
  group.record.u64FilterExtra = u64FilterExtra;
  // Gives the group a default option, so GetGroupConnOption succeeds even before
  // SetGroupConnOption is called.
  clibInitConnOpt(&group.record.connOpt);
  std::lock_guard<std::mutex> lock(m_csGroups);
  // An existing group with this id is left as it is, sites included, and FALSE is returned.
  return m_mapGroups.emplace(dwGroupId, std::move(group)).second ? TRUE : FALSE;
}

BOOL CTcCliModel::SetGroupConnOption(DWORD dwGroupId, int nAccessMode, const CLIB_CONN_OPT& connOpt) {
  std::lock_guard<std::mutex> lock(m_csGroups);
  auto it = m_mapGroups.find(dwGroupId);
  if (it == m_mapGroups.end()) return FALSE;
  it->second.record.nAccessMode = nAccessMode;
  it->second.record.connOpt = connOpt;
  return TRUE;
}

BOOL CTcCliModel::RemoveServerGroup(DWORD dwGroupId) {
  std::lock_guard<std::mutex> lock(m_csGroups);
  // The group's sites go with it; copies handed out earlier stay valid.
  return m_mapGroups.erase(dwGroupId) != 0 ? TRUE : FALSE;
}

BOOL CTcCliModel::AddGroupSite(DWORD dwGroupId, DWORD dwSiteId, LPCSTR lpszName, LPCSTR lpszAddress, WORD wPort,
                               DWORD dwValue1, DWORD dwValue2, int nAccessMode, UINT64 u64Data1, UINT64 u64Data2) {
  TC_SITE site;
  site.dwGroupId = dwGroupId;
  site.dwSiteId = dwSiteId;
  tctext::CopyCut(site.szName, lpszName);
  tctext::CopyCut(site.szAddress, lpszAddress);
  site.wPort = wPort;
  site.dwValue1 = dwValue1;
  site.dwValue2 = dwValue2;
  site.nAccessMode = nAccessMode;
  site.u64Data1 = u64Data1;
  site.u64Data2 = u64Data2;
  std::lock_guard<std::mutex> lock(m_csGroups);
  auto it = m_mapGroups.find(dwGroupId);
  if (it == m_mapGroups.end()) return FALSE;
  for (const TC_SITE& s : it->second.sites) {
    // Site ids are unique within their group only; the same id may appear in another group.
    if (s.dwSiteId == dwSiteId) return FALSE;
  }
  it->second.sites.push_back(site);
  return TRUE;
}

BOOL CTcCliModel::RemoveGroupSite(DWORD dwGroupId, DWORD dwSiteId) {
  std::lock_guard<std::mutex> lock(m_csGroups);
  auto it = m_mapGroups.find(dwGroupId);
  if (it == m_mapGroups.end()) return FALSE;
  auto& sites = it->second.sites;
  for (auto s = sites.begin(); s != sites.end(); ++s) {
    if (s->dwSiteId == dwSiteId) {
      sites.erase(s);
      return TRUE;
    }
  }
  return FALSE;
}

BOOL CTcCliModel::SetGroupTag(DWORD dwGroupId, int nTag) {
  std::lock_guard<std::mutex> lock(m_csGroups);
  auto it = m_mapGroups.find(dwGroupId);
  if (it == m_mapGroups.end()) return FALSE;
  it->second.record.nTag = nTag;
  return TRUE;
}

int CTcCliModel::GetGroupTag(DWORD dwGroupId) {
  std::lock_guard<std::mutex> lock(m_csGroups);
  auto it = m_mapGroups.find(dwGroupId);
  // An unknown group reads as 0, just like a group whose tag is 0.
  return it == m_mapGroups.end() ? 0 : it->second.record.nTag;
}

BOOL CTcCliModel::SetBestSite(DWORD dwGroupId, int nSiteId) {
  // Read before locking, so the clock is not called under m_csGroups.
  const INT64 tNow = NowSeconds();
  std::lock_guard<std::mutex> lock(m_csGroups);
  auto it = m_mapGroups.find(dwGroupId);
  if (it == m_mapGroups.end()) return FALSE;
  // The id is not checked against the group's sites, so it may name one that has been removed or
  // was not added.
  it->second.record.nBestSite = nSiteId;
  it->second.record.tBestSite = tNow;
  return TRUE;
}

BOOL CTcCliModel::GetGroup(DWORD dwGroupId, TC_GROUP* pRecord, std::vector<TC_SITE>* pSites) {
  std::lock_guard<std::mutex> lock(m_csGroups);
  auto it = m_mapGroups.find(dwGroupId);
  if (it == m_mapGroups.end()) return FALSE;
  if (pRecord != nullptr) *pRecord = it->second.record;
  // Appends to what the vector already holds, and does not ask the group's filter.
  if (pSites != nullptr) pSites->insert(pSites->end(), it->second.sites.begin(), it->second.sites.end());
  return TRUE;
}

BOOL CTcCliModel::GetGroupSites(void* pCaller, DWORD dwGroupId, TC_GROUP* pRecord, std::vector<TC_SITE>* pSites) {
  TC_GROUP group;
  std::vector<TC_SITE> sites;
  {
    std::lock_guard<std::mutex> lock(m_csGroups);
    auto it = m_mapGroups.find(dwGroupId);
    if (it == m_mapGroups.end()) return FALSE;
    // Record and sites are copied so that the rest runs on one consistent state, even if another
    // thread removes the group meanwhile.
    group = it->second.record;
    sites = it->second.sites;
  }
  if (pRecord != nullptr) *pRecord = group;
  // A caller that wants only the record does not cause the filter to run.
  if (pSites == nullptr) return TRUE;
  if (group.pfnFilter == nullptr) {
    // Without a filter the sites are added behind the vector's present content; with one, the
    // vector is emptied first.
    pSites->insert(pSites->end(), sites.begin(), sites.end());
    return TRUE;
  }
  // The filter runs outside the lock: it may call back into the model.
  pSites->clear();
  for (const TC_SITE& site : sites) {
    // The offer points into the local copies, so its pointers are good only during the filter
    // call.
    TC_SITE_FILTER_REC offer;
    offer.dwGroupId = site.dwGroupId;
    offer.pGroup = &group;
    offer.bGroupFlag = group.bGroupFlag;
    offer.dwSiteId = site.dwSiteId;
    offer.lpszName = site.szName;
    offer.lpszAddress = site.szAddress;
    offer.wPort = site.wPort;
    offer.dwValue1 = site.dwValue1;
    offer.dwValue2 = site.dwValue2;
    offer.nAccessMode = site.nAccessMode;
    offer.u64Data1 = site.u64Data1;
    offer.u64Data2 = site.u64Data2;
    // A site is taken over as it was stored; what the filter writes into the offer has no effect
    // on it.
    if (group.pfnFilter(this, pCaller, &offer, group.u64FilterUser, group.u64FilterExtra)) pSites->push_back(site);
  }
  return TRUE;
}

BOOL CTcCliModel::GetGroupConnOption(DWORD dwGroupId, CLIB_CONN_OPT* pConnOpt) {
  std::lock_guard<std::mutex> lock(m_csGroups);
  auto it = m_mapGroups.find(dwGroupId);
  if (it == m_mapGroups.end()) return FALSE;
  if (pConnOpt != nullptr) *pConnOpt = it->second.record.connOpt;
  return TRUE;
}

int CTcCliModel::ResolveAccessMode(int nSiteMode, int nGroupMode) const {
  // The first mode that is not 0 wins, from the most specific to the most general: site 0 and
  // group 3 give 3, and with all three at 0 the result is 2.
  if (nSiteMode != 0) return nSiteMode;
  if (nGroupMode != 0) return nGroupMode;
  if (m_nDefaultAccessMode != 0) return m_nDefaultAccessMode;
  return 2;
}

// Either root certificate may vouch for the server. The key store lets an unsigned text
// through when no certificate matches and its setting allows that; a server that is asked
// for its signature must give one, so an empty signature is refused here first.
BOOL CTcCliModel::VerifyServerSign(DWORD dwCertId, LPCSTR lpszCertName, const BYTE* pData, int nDataLength,
                                   const BYTE* pSign, int nSignLength) {
  if (pSign == nullptr || nSignLength <= 0 || pData == nullptr || nDataLength < 0) return FALSE;
  // The conversion to int makes large ids negative: 0xFFFFFFFF looks for a certificate named "-1".
  const std::string strIdName = std::to_string(static_cast<int>(dwCertId));  // named as "%d"
  if (KeyStore().VerifyServerSign(strIdName.c_str(), pData, nDataLength, pSign, nSignLength)) return TRUE;
  // Without a name there is no second certificate to try, so the failed check by id stands.
  if (lpszCertName == nullptr || lpszCertName[0] == 0) return FALSE;
  return KeyStore().VerifyServerSign(lpszCertName, pData, nDataLength, pSign, nSignLength);
}

int CTcCliModel::GetGroupSiteCount(int nGroup) {
  std::lock_guard<std::mutex> lock(m_csGroups);
  // The cast turns a negative number back into the id it came from: -1 finds group 0xFFFFFFFF.
  auto it = m_mapGroups.find(static_cast<DWORD>(nGroup));
  return it == m_mapGroups.end() ? 0 : static_cast<int>(it->second.sites.size());
}

BOOL CTcCliModel::GetGroupSite(int nGroup, int nIndex, LPSTR lpszHost, int nSize, WORD* pwPort) {
  std::lock_guard<std::mutex> lock(m_csGroups);
  auto it = m_mapGroups.find(static_cast<DWORD>(nGroup));
  // The index is checked again although GetGroupSiteCount gave the count: each call takes the lock
  // for itself, and a site may have been removed in between.
  if (it == m_mapGroups.end() || nIndex < 0 || nIndex >= static_cast<int>(it->second.sites.size())) return FALSE;
  const TC_SITE& site = it->second.sites[static_cast<size_t>(nIndex)];
  if (lpszHost != nullptr && nSize > 0) std::snprintf(lpszHost, static_cast<size_t>(nSize), "%s", site.szAddress);
  if (pwPort != nullptr) *pwPort = site.wPort;
  return TRUE;
}

// ---- serials and timer ------------------------------------------------------------------

DWORD CTcCliModel::NextSerial(std::atomic<DWORD>& counter) {
  // 0 is not handed out: after 0xFFFFFFFF the counter wraps to 0 and the loop moves on to 1. Each
  // thread uses the value of its own atomic increment, so two threads do not get the same serial
  // short of a full wrap.
  DWORD dwSerial = ++counter;
  while (dwSerial == 0) dwSerial = ++counter;
  return dwSerial;
}

INT64 CTcCliModel::Tick() {
  // Runs before m_tNow is brought up to date, so during this call m_tNow still holds the value of
  // an earlier tick.
  CheckReconnects();
  const INT64 tNow = NowSeconds();
  // m_tNow only moves forward here: if the clock steps back, it keeps the later time until the
  // clock has passed it. The return value is the fresh reading in either case.
  if (tNow >= m_tNow + 1) m_tNow = tNow;
  return tNow;
}
