#pragma once
// The transaction engine: the client model with the engine's configuration, its default
// completion queue "__Default_JQ__", the named queues and the engine options. Callers hold
// it through the Engine facade that CreateInstance returns; releasing the facade drops the
// engine's model reference, and the engine goes with the model's last reference.
//
// Options are set from the caller's thread before jobs run. The queue map has its own lock,
// also taken when a named queue's last release removes its name.
//
// The client groups of the configuration are made with the engine, connect at start-up,
// disconnect at shut-down and go with the engine; the heartbeat asks their clients whether
// they are ready once a group's check interval has passed, which reconnects a lost one.

#include "clib/ClibAddress.h"
#include "net/CSkepCliModel.h"
#include "zediv/CRTObject.h"
#include "zediv/CTAClientGroup.h"
#include "zediv/CTAClusterList.h"
#include "zediv/CTAOptionRoutes.h"
#include "zediv/CTAPushClasses.h"
#include "zediv/CTARelationModule.h"
#include "zediv/CTARpcUserTable.h"
#include "zediv/CTASkepJobQueue.h"
#include "zediv/CTATimeChain.h"
#include "zediv/EngineConfig.h"
#include "zediv/EngineExtensions.h"
#include "zediv/IEngine.h"
#include "zediv/MachineInfo.h"

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

class IHeapList;

namespace qor::zediv {

class Engine;
class CTAClient;
class CTAIdentity;
class CTAOriginJob;
class CTAPeer;

class CDUZodava : public CSkepCliModel {
 public:
  static constexpr int kVersion = 10100010;
  static constexpr int kPoolBaseSize = 65536;
  static constexpr const char* kDefaultQueueName = "__Default_JQ__";

  CDUZodava(LPCSTR lpszConfig, int nLength, LPCSTR lpszHomeDir, LPCSTR lpszLogDir);
  ~CDUZodava() override;

  // The facade of a new engine, or null.
  static Engine* CreateInstance(LPCSTR lpszConfig, int nLength, LPCSTR lpszHomeDir, LPCSTR lpszLogDir);

  int _set(LPCSTR lpszName, va_list args);
  int _get(LPCSTR lpszName, va_list args);
  BOOL StartupEx(LPSTR lpszError, int nSize);
  void ShutdownEx(int nWaitSeconds);
  void ClearupEx();
  // A ready client of the named group by the group's balance mode, with a caller reference.
  IClient* QueryClient(LPCSTR lpszGroup);
  IJobQueue* QueryJobQueue(LPCSTR lpszName);
  IJobQueue* CreateJobQueue(LPCSTR lpszName, IEngine::NotifyFunc pNotify, void* pUser, BOOL bMerge, BOOL bSyncCall);

  // "CT_INET" makes an MC client, "CT_5XH" a 5XH client, a type registered by a library above
  // the engine its client (EngineExtensions.h); any other type name nothing. The client is bound to the
  // cluster of that id, else to the default cluster; without any cluster nothing.
  IClient* CreateClient(LPCSTR lpszType, int nClusterId);
  // A job of a class named in the job class table, for the client, delivered to the queue
  // when one is given.
  IJob* CreateJob(IClient* pClient, LPCSTR lpszClass, int nValue1, int nValue2, INT_PTR nValue3, IJobQueue* pQueue);

  // Objects of registered classes, kept in one named heap per class.
  CTAClient* NewClient(const CRTClass* pClass);
  // Another client of the same class sharing the client's identity.
  CTAClient* CloneClient(CTAClient* pClient);
  CTAOriginJob* NewJob(CTAClient* pClient, const CRTClass* pClass, int nValue1, int nValue2, INT_PTR nValue3);
  // Destructs the object and gives its memory back to its class's heap; objects of other
  // classes are left alone.
  void FreeObject(CRTObject* pObject);
  // Job classes the table names register themselves here as they are built; false when the
  // class is registered already.
  bool RegisterJobClass(const CRTClass* pClass);
  // Takes a job class out again, before any job of it is made: jobs of it can no longer be
  // made here. False when the class is unknown.
  bool WithdrawJobClass(const CRTClass* pClass);

  // A peer for the client: its packet family and routing index, the engine's peer options,
  // push classes and heartbeat settings, keyed with the exchange text until a session key is
  // agreed. The caller owns one reference; null without a client.
  CTAPeer* NewPeer(CTAClient* pClient);

  // The clusters of the configuration (and of later "ConfigXml" reloads); the default
  // cluster is the first whose id is not -1.
  CTAClusterList& Clusters() { return m_clusters; }
  CTACluster* FindCluster(int nId) { return m_clusters.FindCluster(nId); }
  bool HasCluster(int nId) { return m_clusters.FindCluster(nId) != nullptr; }
  bool GetDefaultClusterId(int* pnId);
  const CTAOptionRoutes& GetRoutes() const { return m_routes; }
  // Filled before the engine starts; peers read it afterwards.
  CTAPushClasses& PushClasses() { return m_pushClasses; }
  const CTARelationModule& GetRelationModule() const { return m_relation; }

  // Connect jobs in their host search, each held by one reference: the heartbeat sends event
  // 1102 to those whose search started more than the balance TimeLimit (plus a second) ago
  // and drops them; a job that has chosen its host removes itself.
  void AddOpenJob(CTAOriginJob* pJob, INT64 nStartSeconds);
  void RemoveOpenJob(CTAOriginJob* pJob);

  // Finished jobs go through this filter on their way into the default queue: TC jobs straight
  // to the default queue; others to their client's job-filter chain, else to the queue they
  // were made with while that queue is still registered, else (no queue of their own) to the
  // default queue with the job-notification callback. A job whose client is gone, or whose
  // queue its owner has released, is not delivered. True when delivered.
  bool JobQueueFilter(CSkepJob* pJob);
  // Into the default queue past its filter, then the job-notification callback.
  void PostCompletionJobNoFilter(CSkepJob* pJob);
  // The end of a job-filter chain: its first job goes to its own queue while that is
  // registered, to the default queue when it has none or its released queue merges.
  void DeliverChainFirst(CTAOriginJob* pJob);
  // Clients whose job-filter chain holds its first job (the job holds the client).
  void TrackChain(CTAClient* pClient, bool bOpen);

  // The engine's peer option block from its settings, and a proxy group into it.
  static SKEP_PEER_OPT PeerOptionsOf(const EngineConfig& config);
  static void ApplyProxy(SKEP_PEER_OPT& opt, const EngineProxy& proxy);

  // Fills the installation identifiers of the machine information from the folder (made there
  // on first use) and makes the second the provider text.
  void LoadInstallationIds(const std::string& folder);
  // The client's public address and port as the quote host sees them, asked through the
  // engine's proxy settings (PublicAddressQuery, with connect.cfg beside the program).
  bool QueryPublicAddress(LPCSTR lpszHost, WORD wPort, CLIB_IP* pAddress, WORD* pwPort) const;
  // Writes a key-pair file "<home>/<cluster id>" (mode 0600) for every cluster, skipping
  // clusters whose file exists and is not empty unless bAll; one pair serves them all.
  void WriteClusterKeys(int nKeyType, int nKeySizeCode, bool bAll);

  // A job that waits until the engine's clock reaches nDueSeconds, held by one reference, then
  // comes back through the completion filter at a heartbeat (or at once at shut-down); false
  // when it cannot wait.
  bool AddPendingJob(CTAOriginJob* pJob, INT64 nDueSeconds);
  INT64 NowSeconds() const { return Now() / 1000; }
  // Delivers waiting jobs whose time has come, runs the client groups' check and expires
  // connect jobs whose host search ran too long (on the timer thread, or a test's).
  void OnHeartBeatTimer(IThdCtx* pCtx) override;

  // The virtual users of the RPC clients and the transactions of their calls.
  CTARpcUserTable& RpcUsers() { return m_rpcUsers; }
  Engine* GetFacade() const { return m_pFacade; }
  const MachineInfo& GetMachineInfo() const { return m_machineInfo; }
  void SetMachineInfo(MachineInfo info) { m_machineInfo = std::move(info); }
  // The network adapters read when the engine was made (a test may give others).
  void SetAdapters(std::vector<HostAdapter> adapters) { m_adapters = std::move(adapters); }
  // The hardware address of the adapter that holds the local address; zero when none does.
  void LocalMacFor(const CLIB_IP& address, BYTE abMac[6]) const;
  const EngineConfig& GetConfig() const { return m_config; }
  CTASkepJobQueue& GetDefaultQueue() { return *m_pDefaultQueue; }
  bool IsStarted() const { return m_bStatus != 0; }
  const std::string& GetHomeDir() const { return m_strHomeDir; }
  // What a library above the engine keeps with it (EngineExtensions.h), or null.
  IEngineAttachment* GetAttachment() const { return m_pAttachment.get(); }

  // The provider core answers nothing: the engine builds no SSL connects of its own.
  int GetGroupSiteCount(int) override { return 0; }
  BOOL GetGroupSite(int, int, LPSTR, int, WORD*) override { return FALSE; }
  void* CreateSSLConnect(LPCSTR, WORD) override { return nullptr; }
  BOOL EnableSSLConnect(void*, BOOL) override { return FALSE; }
  BOOL ResetSSLConnect(void*) override { return FALSE; }
  BOOL SetSSLConnectTarget(void*, LPCSTR, WORD) override { return FALSE; }
  BOOL SetSSLConnectClient(void*, void*) override { return FALSE; }
  BOOL PreSSLRequest(void*, ISSLRequestHookCtx*) override { return FALSE; }
  void CloseSSLConnect(void*) override {}
  void ReleaseSSLConnect(void*) override {}
  LPCSTR GetWorkDir() override { return m_strHomeDir.c_str(); }

  // A running job expires after its own time-out or the engine's JobTimeout, whichever is
  // shorter; it is told on the timer thread (its time-out event).
  INT64 JobTimeLimit(CSkepJob* pJob) override;
  // Finished jobs of both kinds go through the default queue and its filter.
  void OnAsyncJobCompleted(CSkepJob* pJob) override;
  LPCSTR GetProviderText() override { return GetProviderTextValue(); }

 private:
  friend class Engine;
  using ClassMap = std::map<const CRTClass*, IHeapList*>;

  void ApplyModelSettings();
  void ReloadConfigXml(LPCSTR lpText, int nLength);
  void LoadClusterXml(LPCSTR lpszConfig, int nLength);
  // The relation module named in the configuration, from the program's folder: only when the
  // program turns it on (option "RelationModule"), never from a configured path.
  void LoadRelationModule(bool bEnabled);
  // One group per configured group element, made in this engine's heaps.
  void LoadClientGroups(const std::vector<CTAGroupEntry>& entries);
  // Calls f for every group, under the group-map lock.
  template <typename F>
  void ForEachGroup(F f);
  // Takes the groups out of the map and releases their clients.
  void ReleaseClientGroups();
  // "GroupLoginPass": the login password of every client of the named group.
  void SetGroupLoginPass(LPCSTR lpszGroup, LPCSTR lpszPassword);
  void ExpireOpenJobs(INT64 nNowSeconds);
  void ReleaseOpenJobs();
  // A chain whose next step finished after the engine stopped never ends by itself (such a
  // completion reaches no filter), and its first job, client and connection would keep each
  // other and the engine. Run once no worker is left: drops every chain's first job.
  void EndOpenChains();
  enum class QueuePost { kNoQueue, kPosted, kReleased, kReleasedMerging };
  // Hands the job to the queue it was made with, when that queue is still registered.
  QueuePost PostToJobQueue(CTAOriginJob* pJob);
  bool IsRegistered(CTASkepJobQueue* pQueue);
  void RegisterClasses();
  bool RegisterClass(ClassMap& map, const CRTClass* pClass);
  CRTObject* NewObject(ClassMap& map, const CRTClass* pClass);
  CTAClient* MakeClient(const CRTClass* pClass, CTAIdentity* pShared);
  void DestroyHeaps(ClassMap& map);

  ClassMap m_identityClasses;
  ClassMap m_clientClasses;
  ClassMap m_jobClasses;
  std::atomic<DWORD> m_dwClientCounter{0};
  Engine* m_pFacade = nullptr;
  MachineInfo m_machineInfo;
  std::vector<HostAdapter> m_adapters;
  CTAClusterList m_clusters;
  CTAOptionRoutes m_routes;
  CTAPushClasses m_pushClasses;
  std::string m_strRelationModule;
  std::mutex m_groupLock;
  std::map<std::string, std::unique_ptr<CTAClientGroup>> m_groups;
  UINT m_nCheckConnect = 10;  // seconds between two checks of a group
  CTARelationModule m_relation;
  struct OpenJob {
    CTAOriginJob* pJob;
    INT64 nStart;  // seconds
  };
  std::mutex m_openLock;
  std::vector<OpenJob> m_openJobs;
  std::mutex m_chainLock;
  std::set<CTAClient*> m_chainClients;

  EngineConfig m_config;
  std::string m_strHomeDir;
  std::string m_strLogDir;
  // Owned by the engine for its whole life: its count never reaches zero through callers.
  CTASkepJobQueue* m_pDefaultQueue;
  std::mutex m_queueLock;
  std::map<std::string, CTASkepJobQueue*> m_queues;
  IEngine::NotifyFunc m_pJobNotify = nullptr;
  void* m_pJobNotifyUser = nullptr;
  void* m_pCheckPoint = nullptr;
  void* m_pCheckPointUser = nullptr;
  // Read by the IO workers (a notice for a stopped engine is dropped) while the owner starts
  // and stops the engine.
  std::atomic<BYTE> m_bStatus{0};
  bool m_bEverStarted = false;
  CTARpcUserTable m_rpcUsers;
  CTATimeChain m_timeChain;
  std::unique_ptr<IEngineAttachment> m_pAttachment;
};

// The facade callers hold: forwards every operation to its engine.
class Engine : public IEngine {
 public:
  explicit Engine(CDUZodava* pEngine) : m_pEngine(pEngine) {}
  int _set(LPCSTR lpszName, va_list args) override { return m_pEngine->_set(lpszName, args); }
  int _get(LPCSTR lpszName, va_list args) override { return m_pEngine->_get(lpszName, args); }
  // Drops the engine's model reference and deletes the facade.
  void _release() override;
  BOOL StartupEx(LPSTR lpszError, int nSize) override { return m_pEngine->StartupEx(lpszError, nSize); }
  void ShutdownEx(int nWaitSeconds) override { m_pEngine->ShutdownEx(nWaitSeconds); }
  void ClearupEx() override { m_pEngine->ClearupEx(); }
  IClient* QueryClient(LPCSTR lpszGroup) override { return m_pEngine->QueryClient(lpszGroup); }
  IJobQueue* QueryJobQueue(LPCSTR lpszName) override { return m_pEngine->QueryJobQueue(lpszName); }
  IJobQueue* CreateJobQueue(LPCSTR lpszName, NotifyFunc pNotify, void* pUser, BOOL bMerge, BOOL bSyncCall) override {
    return m_pEngine->CreateJobQueue(lpszName, pNotify, pUser, bMerge, bSyncCall);
  }
  IClient* CreateClient(LPCSTR lpszType, int nClusterId) override {
    return m_pEngine->CreateClient(lpszType, nClusterId);
  }
  IJob* CreateJob(IClient* pClient, LPCSTR lpszClass, int nValue1, int nValue2, INT_PTR nValue3,
                  IJobQueue* pQueue) override {
    return m_pEngine->CreateJob(pClient, lpszClass, nValue1, nValue2, nValue3, pQueue);
  }
  CDUZodava* GetEngine() const { return m_pEngine; }

 private:
  CDUZodava* m_pEngine;
};

}  // namespace qor::zediv
