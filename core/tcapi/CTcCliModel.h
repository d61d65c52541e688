#pragma once
// The root object of the TC client: the Skep machinery and resource manager it inherits, the
// machine description sent to TC servers, the server groups with their sites, the clients it
// created, the open cache storages and the four owner callbacks through which it reports.
//
// Groups, sites and clients may be created before Startup. Group and site records are copied
// in and out under their own lock and no callback runs while it is held. Reconnection runs
// only while started; the sweep runs only on the constructing thread and never nested.
// Times are whole seconds of the model's clock (CSkepCliModel::SetClock, milliseconds).

#include "clib/CRegistry.h"
#include "clib/ClibAddress.h"
#include "clib/CSysRSManager.h"
#include "net/CSkepCliModel.h"
#include "tcapi/TcCacheStorageMap.h"
#include "tcapi/TcGroupRecords.h"
#include "tcapi/TcJobOrder.h"
#include "zediv/HostFacts.h"
#include "foundation/Secret.h"

#include <array>
#include <atomic>
#include <functional>
#include <list>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

class CTcClient;
class CTcPeer;
class CSkepJob;

// Where the model learns about the machine: the host-facts root, the interface list (the
// system's when absent) and the program's folder. Tests give fixture trees.
struct TcModelHost {
  std::string strRoot = "/";
  std::optional<std::vector<qor::zediv::HostInterfaceEntry>> interfaces;
  std::string strModuleDir;  // empty: the executable's folder
  std::string strProgramPath;  // empty: the executable
};

// The call-trace record: three pointers, a flag, a size of 72 and eight values.
struct TC_CALL_TRACE {
  void* p1;
  void* p2;
  void* p3;
  BYTE bFlag;
  DWORD cbSize;
  DWORD adwValues[8];
};

class CTcCliModel : public CSysRSManager, public CSkepCliModel {
 public:
  using CallTraceFn = void (*)(CTcCliModel* pModel, void* p1, void* p2, const TC_CALL_TRACE* pRecord, BYTE bFlag,
                               DWORD dwUser);
  // Client events and job hooks: (model, object, event, user, first argument, second argument).
  using EventFn = INT_PTR (*)(CTcCliModel* pModel, void* pObject, int nEvent, DWORD dwUser, INT_PTR nArg1,
                              INT_PTR nArg2);
  using LogFn = void (*)(CTcCliModel* pModel, void* pClient, void* pPeer, DWORD dwUser, LPCSTR lpszText);

  static constexpr const char* kRegistryKeyFormat = "Sorvanic\\TcLib\\%.2f";
  static constexpr int kLogLineSize = 10240;

  CTcCliModel(LPCSTR lpszHomePath, LPCSTR lpszWorkPath, LPCSTR lpszUorg, LPCSTR lpszUID, int nSkepMode,
              WORD wClientType, BYTE byClientFlag, const TcModelHost& host = TcModelHost());
  ~CTcCliModel() override;

  // Turns on transaction time-outs: a request ends with (2, 20) once the transaction time-out
  // of its peer has passed (m_PeerOpt.m_nTransTimeout, copied into each peer as it is made,
  // its own for heartbeats), and its late answer is dropped. They are checked once a second,
  // so a time-out fires up to a second late.
  BOOL Startup(LPSTR lpszError, int nSize) override;
  void SetClientVersion(WORD wClientType, LPCSTR lpszVersion);
  // "major.minor.build": the version as a number and the build (0 when missing).
  static void ParseVersion(LPCSTR lpszVersion, float* pVersion, WORD* pBuild);
  void SetLocalConfig(LPCSTR /*lpszPath*/, UINT /*nCodePage*/) {}
  // A language id other than 0 makes "<program folder>LangPack/<program>.<chs|cht|enu|id>"
  // the current language manager's resource file; the id also sets the local code page.
  void SetLanguage(int nLangId);
  void SetProxy(int nType, LPCSTR lpszServer, WORD wPort, BYTE bAuthorization, LPCSTR lpszUser, LPCSTR lpszPassword,
                LPCSTR lpszDomain, BYTE bDns, LPCSTR lpszExclude);
  void SetTunnelProxy(int nType, LPCSTR lpszServer, WORD wPort);
  // The proxy server in use: the tunnel's when its type is set, else the ordinary one's.
  std::string GetProxyInUse() const;
  void GetTrafficBytes(DWORD* pSent, DWORD* pReceived) const;

  // Owner callbacks.
  BOOL SetCallTraceCallback(CallTraceFn fn, DWORD dwUser);
  BOOL SetClientEventCallback(EventFn fn, DWORD dwUser);
  BOOL SetJobHook(EventFn fn, DWORD dwUser);
  BOOL SetLogCallback(LogFn fn, DWORD dwUser);
  void TraceCall(void* p1, void* p2, void* p3, BYTE bFlag, const DWORD (&adwValues)[8]);
  INT_PTR RaiseClientEvent(void* pObject, int nEvent, INT_PTR nArg1, INT_PTR nArg2);
  INT_PTR RaiseJobHook(void* pJob, int nEvent, INT_PTR nArg1, INT_PTR nArg2);
  void Log(void* pClient, void* pPeer, LPCSTR lpszFormat, ...) __attribute__((format(printf, 4, 5)));

  // Server groups and sites.
  BOOL AddServerGroup(DWORD dwGroupId, LPCSTR lpszName, BYTE bGroupFlag, TC_SITE_FILTER pfnFilter, UINT64 u64FilterUser,
                      UINT64 u64FilterExtra);
  BOOL SetGroupConnOption(DWORD dwGroupId, int nAccessMode, const CLIB_CONN_OPT& connOpt);
  BOOL RemoveServerGroup(DWORD dwGroupId);
  BOOL AddGroupSite(DWORD dwGroupId, DWORD dwSiteId, LPCSTR lpszName, LPCSTR lpszAddress, WORD wPort, DWORD dwValue1,
                    DWORD dwValue2, int nAccessMode, UINT64 u64Data1, UINT64 u64Data2);
  BOOL RemoveGroupSite(DWORD dwGroupId, DWORD dwSiteId);
  BOOL SetGroupTag(DWORD dwGroupId, int nTag);
  int GetGroupTag(DWORD dwGroupId);
  BOOL SetBestSite(DWORD dwGroupId, int nSiteId);
  BOOL GetGroup(DWORD dwGroupId, TC_GROUP* pRecord, std::vector<TC_SITE>* pSites);
  BOOL GetGroupSites(void* pCaller, DWORD dwGroupId, TC_GROUP* pRecord, std::vector<TC_SITE>* pSites);
  BOOL GetGroupConnOption(DWORD dwGroupId, CLIB_CONN_OPT* pConnOpt);
  int ResolveAccessMode(int nSiteMode, int nGroupMode) const;
  // The client's connection text and the connection flags of the last client of its chain;
  // false for a null client.
  BOOL GetClientConnParams(CTcClient* pClient, CLIB_CONN_TEXT* pConnText, CLIB_CONN_FLAGS* pConnFlags);

  // Checks the signature over the data with the root certificate named by the number, else
  // with the one named by the text. A missing signature never passes.
  BOOL VerifyServerSign(DWORD dwCertId, LPCSTR lpszCertName, const BYTE* pData, int nDataLength, const BYTE* pSign,
                        int nSignLength);

  // Clients. The model's list holds one reference per client until DestroyClient.
  CTcClient* CreateClient(DWORD dwOptions);
  // A new client with the other client's settings (CTcClient::CopySettings).
  CTcClient* CreateClientLike(DWORD dwOptions, CTcClient* pOther);

  // Peers. A new peer is keyed with the exchange key text and checks server signatures
  // through VerifyServerSign (m_bVerifyServerSign unless its client's connection option
  // decides); the caller holds its one reference. ClosePeer closes on request and drops it.
  CTcPeer* CreatePeer(DWORD dwPeerKind);
  void ClosePeer(CTcPeer* pPeer);
  void DestroyClient(CTcClient* pClient);
  std::vector<CTcClient*> GetClients();  // each with a reference the caller drops

  // Notifications from clients and jobs, relayed to the owner callbacks.
  void NotifyClientState(CTcClient* pClient, int nOld, int nNew);
  void OnPeerBroken(CTcClient* pClient, int nOldState, BYTE bRequested, DWORD dwCloseKind, DWORD dwCloseCode);
  void OnReconnectSucceeded(CTcClient* pClient, CSkepJob* pJob, int nCount);
  void OnReconnectFailed(CTcClient* pClient, CSkepJob* pJob, int nCount);
  void NotifyReconnectStart(CTcClient* pClient, int nKind);

  // Jobs. The factory makes a job from a client's request and answers it with its creation
  // reference, or null; the model starts with one that makes TC jobs (CTcJob). Replace it
  // before Startup only. Without a factory no job is made.
  using JobFactory = std::function<CSkepJob*(CTcClient* pClient, const TC_JOB_ORDER& order)>;
  void SetJobFactory(JobFactory factory);
  CSkepJob* MakeJob(CTcClient* pClient, const TC_JOB_ORDER& order);

  // Reconnection. The model starts with a factory that makes the client's asynchronous
  // re-login job (job kind 2); it answers the job with its creation reference, or null.
  using ReconnectJobFactory = std::function<CSkepJob*(CTcClient* pClient, int nKind)>;
  void SetReconnectJobFactory(ReconnectJobFactory factory) { m_reconnectFactory = std::move(factory); }
  void RequestReconnect(CTcClient* pClient, int nKind, INT64 tNow);
  void CheckReconnects();
  void RunReconnectSweep(CTcClient* pClient, INT64 tNow);
  size_t GetPendingNoticeCount();
  size_t GetRunningReconnectCount();

  // Cache storages (".TCS" files below the cache folder; in memory only without one).
  CTcCacheStorage* OpenCacheStorage(LPCSTR lpszFileName, bool bRelease) {
    return m_storages.OpenCacheStorage(lpszFileName, bRelease);
  }
  CTcCacheStorage* OpenHostStorage(LPCSTR lpszHost, int nPort) { return m_storages.OpenHostStorage(lpszHost, nPort); }
  CTcCacheStorage* OpenEntryStorage(int a, int b) { return m_storages.OpenEntryStorage(a, b); }
  CTcCacheStorage* OpenBranchStorage(int a, int b) { return m_storages.OpenBranchStorage(a, b); }
  CTcCacheStorage* OpenUserStorage(int a, int b, LPCSTR lpszUser) { return m_storages.OpenUserStorage(a, b, lpszUser); }
  void CloseCacheStorage(CTcCacheStorage* pStorage) { m_storages.CloseCacheStorage(pStorage); }
  TcCacheStorageMap& GetStorages() { return m_storages; }

  // Serial numbers of jobs and calls; 0 is never handed out.
  DWORD NextJobSerial() { return NextSerial(m_nJobSerial); }
  DWORD NextCallSerial() { return NextSerial(m_nCallSerial); }
  static DWORD NextSerial(std::atomic<DWORD>& counter);

  // The current second of the model's clock.
  INT64 NowSeconds() const { return Now() / 1000; }
  // One timer tick: the reconnect check, then the model's second. Answers the current time.
  INT64 Tick();
  void OnTimerTick(IThdCtx* /*pCtx*/) override { Tick(); }

  // SSL connects. This build has no SSL provider, so the model makes no connect object and
  // no SSL context: a peer's connect mode 3 and every provider request fail with
  // "invalid ssl connect" instead of going on without encryption.
  static constexpr const char* kNoSSLConnectText = "invalid ssl connect";
  void* CreateSSLContext(LPCSTR lpszConnect, LPCSTR lpszHost, WORD wPort, int nMode, void* pTunnel1, void* pTunnel2,
                         void* pTunnel3, BYTE* pbSysError, LPSTR lpszText, int nSize) override;
  // The provider's requests over a connect object (CTcSSLConnect.h); a null connect object
  // means the default, which this build leaves null.
  class CSSLConnect;
  class CSSLRequestHookCtx;
  BOOL PreSSLRequest(void* pConnect, const void* pRequest, int nTimeoutSeconds, void* pResponse, LPSTR lpszError,
                     int nSize);
  BOOL SendSSLRequest(CSSLConnect* pConnect, const void* pRequest, void* pResponse, INT64 tDeadline, LPSTR lpszError,
                      int nSize);
  // The group's best site, searched again when none is known or it is 600 s old; false
  // (with the error text) when the group is unknown or has no usable site.
  BOOL FindNearSite(DWORD dwGroupId, LPCSTR lpszConnText, const CLIB_CONN_FLAGS* pConnFlags, TC_SITE* pSite,
                    INT64 tDeadline, LPSTR lpszError, int nSize);
  void* GetDefaultSSLConnect() const { return m_pDefSSLConnect; }

  // ISSLProviderCore.
  int GetGroupSiteCount(int nGroup) override;
  BOOL GetGroupSite(int nGroup, int nIndex, LPSTR lpszHost, int nSize, WORD* pwPort) override;
  void* CreateSSLConnect(LPCSTR, WORD) override { return nullptr; }
  BOOL EnableSSLConnect(void*, BOOL) override { return FALSE; }
  BOOL ResetSSLConnect(void*) override { return FALSE; }
  BOOL SetSSLConnectTarget(void*, LPCSTR, WORD) override { return FALSE; }
  BOOL SetSSLConnectClient(void*, void*) override { return FALSE; }
  BOOL PreSSLRequest(void*, ISSLRequestHookCtx*) override { return FALSE; }
  void CloseSSLConnect(void*) override {}
  void ReleaseSSLConnect(void*) override {}
  LPCSTR GetWorkDir() override;
  LPCSTR GetProviderText() override { return m_szMachineId2; }

  // Accessors.
  LPCSTR GetHomePath() const { return m_szHomePath; }
  LPCSTR GetWorkPath() const { return m_szWorkPath; }
  LPCSTR GetCachePath() const { return m_szCachePath; }
  CRegistry& GetRegistry() { return m_registry; }
  bool IsStarted() const { return m_bStarted != 0; }
  bool IsOwnerThread() const { return std::this_thread::get_id() == m_ownerThread; }

  // Identity and machine description.
  DWORD m_nReqFlagBits = 1;
  DWORD m_dwReqExtValue = 332;
  char m_szHomePath[MAX_PATH] = {};
  char m_szWorkPath[MAX_PATH] = {};
  char m_szCachePath[MAX_PATH] = {};
  char m_szComputerName[64] = {};
  char m_szUserName[64] = {};
  char m_szMachineExtra[64] = {};
  char m_szMemory[64] = {};
  char m_szOSName[64] = {};
  char m_szMacList[MAX_PATH] = {};
  char m_szIPv4List[MAX_PATH] = {};
  char m_szIPv6List[MAX_PATH] = {};
  char m_szMachineText1[MAX_PATH] = {};
  char m_szMachineText2[32] = {};
  char m_szMachineText3[64] = {};
  char m_szMachineId1[64] = {};
  char m_szMachineId2[64] = {};
  char m_szMachineId3[64] = {};
  char m_szMachineText4[128] = {};
  char m_szMachineText5[128] = {};
  char m_szMachineText6[128] = {};
  char m_szMachineText7[3] = {};
  char m_szMachineText8[32] = {};
  char m_szProgramName[MAX_PATH] = {};  // the running program's file name (UTF-8)
  char m_szClientTag1[64] = {};
  char m_szClientTag2[64] = {};
  BYTE m_bFileCache = 0;
  BYTE m_byClientFlag = 0;
  WORD m_wClientType = 0;
  float m_fClientVer = 5.12f;
  WORD m_wClientBuild = 0;
  char m_szUorg[41] = {};
  char m_szUID[41] = {};

  // Settings: the owner may change them before Startup.
  BYTE m_bStepOption100 = 1;
  BYTE m_bReconnHold = 0;
  int m_nSiteRotation = 2;
  BYTE m_bReconnCheck = 1;
  int m_nReconnLimit = 3;
  BYTE m_bExtOptionBit = 1;
  BYTE m_bGlobalOption = 0;
  char m_szExtText[129] = {};
  BYTE m_bOptionBit31 = 0;
  BYTE m_bAnswerOption = 0;
  BYTE m_bSkipTimeCheck = 1;
  BYTE m_bAnswerDirect = 0;
  int m_nCallTimeLimit = 8000;
  int m_nCallTimeMode = 0;
  BYTE m_bSiteSearch = 1;
  BYTE m_bReconnQueued = 0;
  int m_nHeartBeatSpan = 20;
  BYTE m_bStateOption = 0;
  BYTE m_bLogoutCall = 0;
  BYTE m_bJobHook4 = 0;
  BYTE m_bJobHook56 = 0;
  BYTE m_bRequestOption = 0;
  UINT m_nNeutralCodePage = 936;
  UINT m_nTerminalCodePage = 936;
  BYTE m_bReconnHeld = 0;
  BYTE m_bReconnAllowed = 1;
  // Heartbeats of logged-in clients: the idle time counts from the peer's last sent bytes in
  // milliseconds (else from its last heartbeat in seconds); a heartbeat waits while the peer
  // has transactions in flight (when set); a peer silent for twice the span and a second is
  // closed (unless silent peers are kept).
  BYTE m_bHeartBeatOnIdle = 1;
  BYTE m_bHeartBeatJustNoQueue = 0;
  BYTE m_bKeepSilentPeers = 0;
  // Check the server's signature when a session opens (a client's connection option wins);
  // read by the peers CreatePeer makes.
  BYTE m_bVerifyServerSign = 0;
  // Reconnect switches the client's reconnect test reads: kind 0 (off), the least time in
  // seconds between a disconnect on request and a periodic reconnect, kind 2 (on).
  BYTE m_bReconnKind0 = 0;
  int m_nReconnInterval = 5;
  BYTE m_bReconnKind2 = 1;
  // The public address the first peer of a kind-2 server had the quote host report; asked
  // once for the model's life (CTcPeer::UpdateServerInfo).
  std::once_flag m_publicAddrOnce;
  CLIB_IP m_publicAddr{};
  WORD m_wPublicPort = 0;
  // The access mode of sites whose own and whose group's are both 0 (0: mode 2).
  int m_nDefaultAccessMode = 0;

  // Proxies (the same fields the engine fills from its configuration).
  int m_nProxyType = 0;
  char m_szProxyServer[64] = {};
  WORD m_wProxyPort = 0;
  BYTE m_bProxyAuthorization = 0;
  char m_szProxyUser[32] = {};
  platform::Secret<std::array<char, 32>> m_szProxyPassword;  // wiped when replaced and when the model goes
  char m_szProxyDomain[128] = {};
  BYTE m_bProxyDns = 0;
  char m_szProxyExclude[MAX_PATH] = {};
  int m_nTunnelProxyType = 0;
  char m_szTunnelProxyServer[64] = {};
  WORD m_wTunnelProxyPort = 0;

 protected:
  void Teardown();

 private:
  struct Group {
    TC_GROUP record;
    std::vector<TC_SITE> sites;
  };
  void InitPaths(LPCSTR lpszHomePath, LPCSTR lpszWorkPath, const std::string& moduleDir);
  void DescribeMachine(const TcModelHost& host);
  void LoadMachineIds(const std::string& moduleDir);
  void RecordVersion();
  // TC jobs for the clients' requests, and re-logins through the client's own job.
  void InstallJobFactories();

  std::thread::id m_ownerThread;
  void* m_pDefSSLConnect = nullptr;
  std::string m_strWorkDir;
  std::string m_strModuleDir;

  TcCacheStorageMap m_storages;
  std::mutex m_csGroups;
  std::unordered_map<DWORD, Group> m_mapGroups;

  struct Notice {
    CTcClient* pClient;  // holds a reference
    DWORD dwKind;  // always 13
    DWORD dwOldState;
    BYTE bRequested;
    DWORD dwCloseKind;
    DWORD dwCloseCode;
  };

  void StartReconnect(CTcClient* pClient, int nKind, bool bKeep);
  void ReleaseAll(std::vector<CTcClient*>& clients);

  std::mutex m_csClients;
  std::vector<CTcClient*> m_lstClients;
  std::list<Notice> m_queNotices;
  std::list<CSkepJob*> m_lstReconnRunJobs;
  std::list<CSkepJob*> m_lstReconnEndJobs;
  std::atomic<bool> m_bSweeping{false};
  ReconnectJobFactory m_reconnectFactory;
  JobFactory m_jobFactory;

  std::atomic<BYTE> m_bStarted{0};
  INT64 m_tLastReconnCheck = 0;
  INT64 m_tNow = 0;
  std::atomic<DWORD> m_nJobSerial{0};
  std::atomic<DWORD> m_nCallSerial{0};

  CallTraceFn m_pfnTrace = nullptr;
  DWORD m_dwTraceUser = 0;
  EventFn m_pfnClientEvent = nullptr;
  DWORD m_dwClientEventUser = 0;
  EventFn m_pfnJobHook = nullptr;
  DWORD m_dwJobHookUser = 0;
  LogFn m_pfnLog = nullptr;
  DWORD m_dwLogUser = 0;

  CRegistry m_registry{TRUE};
};
