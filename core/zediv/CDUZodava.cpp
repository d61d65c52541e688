/*
 * Builds and runs the engine behind the Engine facade. The constructor turns the configuration
 * into settings and one heap per registered class; CreateInstance then loads clusters and client
 * groups, which needs those heaps. StartupEx installs the completion filter and connects the
 * groups. From then on a finished job passes that filter, which offers it to its client, then to
 * the queue it was made with, then to the default queue, while the heartbeat delivers waiting
 * jobs, checks the groups and expires connect jobs. Groups, open jobs, chains and named queues
 * have a mutex each. The destructor frees the heaps last, since clients and jobs live in them.
 */
#include "zediv/CDUZodava.h"

#include "clib/THeapList.h"
#include "docs/CXML.h"
#include "foundation/FileIO.h"
#include "net/CSkepSecurity.h"
#include "zediv/CTAClient5XH.h"
#include "zediv/CTAClientMC.h"
#include "zediv/CTAClusterLoader.h"
#include "zediv/CTAGroupClientFactory.h"
#include "zediv/CTAClientRPC.h"
#include "zediv/CTAIdentity.h"
#include "zediv/CTAConnectPlan.h"
#include "zediv/CTAFamily.h"
#include "zediv/CTAJob_Close.h"
#include "zediv/CTAJob_InetTQL.h"
#include "zediv/CTAJob_Open.h"
#include "zediv/CTAJob_Pushing.h"
#include "zediv/CTAJob_PushingX7.h"
#include "zediv/CTAOriginJob.h"
#include "zediv/CTAPeer.h"
#include "zediv/CZedivLog.h"
#include "zediv/EngineExtensions.h"
#include "zediv/InstallationIds.h"
#include "zediv/JobClassTable.h"
#include "zediv/OptionText.h"
#include "zediv/PublicAddressQuery.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace qor::zediv {

namespace {

constexpr int kItemAlign = 16;
constexpr int kMaxBlockBytes = 1 << 20;

// The client classes callers create by type name.
struct ClientType {
  LPCSTR lpszType;
  const CRTClass* pClass;
};
const ClientType kClientTypes[] = {
    {"CT_INET", RTCLASS(CTAClientMC)}, {"CT_5XH", RTCLASS(CTAClient5XH)}, {"CT_RPC", RTCLASS(CTAClientRPC)}};

}  // namespace

CDUZodava::CDUZodava(LPCSTR lpszConfig, int nLength, LPCSTR lpszHomeDir, LPCSTR lpszLogDir)
    : CSkepCliModel(nullptr, 0, 2), m_config(EngineConfig::FromXml(lpszConfig, nLength)),
      m_strHomeDir(lpszHomeDir != nullptr ? lpszHomeDir : ""), m_strLogDir(lpszLogDir != nullptr ? lpszLogDir : ""),
      m_pDefaultQueue(new CTASkepJobQueue(nullptr, kDefaultQueueName, nullptr, nullptr, false, false)) {
  ZedivLogPrintf(5, "CDUZodava(),0x%p", static_cast<void*>(this));
  const HostFacts facts;
  m_adapters = facts.Adapters();
  m_machineInfo = MachineInfo::Collect(facts, m_adapters);
  // The identifiers go in after Collect, because its result replaces the whole m_machineInfo and
  // would wipe them. Without a home directory no identifiers are read or made.
  if (!m_strHomeDir.empty()) LoadInstallationIds(m_strHomeDir);
  ApplyModelSettings();
  RegisterClasses();
  // The attachment is made last, so its maker receives an engine whose settings are applied and
  // whose classes are registered.
  if (const AttachmentMaker maker = extensions::GetAttachmentMaker(); maker != nullptr) m_pAttachment = maker(*this);
}

void CDUZodava::LoadInstallationIds(const std::string& folder) {
  const InstallationIds ids = InstallationIds::LoadOrCreate(folder);
  m_machineInfo.strInstallId1 = ids.first;
  m_machineInfo.strInstallId2 = ids.second;
  SetProviderText(ids.second.c_str());
}

// Addresses are compared as text against both address strings of an adapter, and the first match
// wins. The output is zeroed beforehand, so a caller sees six zero bytes when nothing matches.
void CDUZodava::LocalMacFor(const CLIB_IP& address, BYTE abMac[6]) const {
  std::memset(abMac, 0, 6);
  char szText[128] = {};
  clibIPToText(address, szText, sizeof(szText));
  for (const HostAdapter& adapter : m_adapters) {
    // The check for empty text matters: an adapter without an IPv6 address may hold an empty
    // string, which would otherwise match an address that gave no text.
    if (szText[0] != '\0' && (adapter.strIPv4 == szText || adapter.strIPv6 == szText)) {
      std::memcpy(abMac, adapter.abMac, 6);
      return;
    }
  }
}

bool CDUZodava::QueryPublicAddress(LPCSTR lpszHost, WORD wPort, CLIB_IP* pAddress, WORD* pwPort) const {
  return PublicAddressQuery(m_config, PublicAddressQuery::DefaultConnectCfg()).Query(lpszHost, wPort, pAddress, pwPort);
}

// The pair is made at the first cluster that needs one and then copied to the others. With
// clusters 1, 2 and 3, a filled file for 2 and bAll false, the pair is made at 1 and written to 1
// and 3; if all three are filled, none is made. A failed key generation ends the run, while a
// failed copy is logged and the next cluster is tried.
void CDUZodava::WriteClusterKeys(int nKeyType, int nKeySizeCode, bool bAll) {
  namespace fs = std::filesystem;
  // Without a home the file names would start at the root folder.
  if (m_strHomeDir.empty()) {
    ZedivLogPrintf(3, "CDUZodava::_set ClusterPKIKey without a home directory");
    return;
  }
  const fs::path home = m_strHomeDir;
  const fs::path keyFile = home / "ClusterPKIKey";
  bool bMade = false;
  std::error_code error;
  for (const int nId : m_clusters.Ids()) {
    const fs::path target = home / std::to_string(nId);
    if (!bAll && fs::is_regular_file(target, error) && fs::file_size(target, error) > 0) continue;
    if (!bMade) {
      // A file left at the key path is never taken for the new pair.
      fs::remove(keyFile, error);
      CSkepSecurity security;
      if (!security.SetSecurity(static_cast<DWORD>(nKeyType), static_cast<BYTE>(nKeySizeCode), 0, 3, 1, 0, 0,
                                keyFile.c_str())) {
        ZedivLogPrintf(3, "CDUZodava::_set ClusterPKIKey, no key pair");
        fs::remove(keyFile, error);
        return;
      }
      bMade = true;
    }
    const auto bytes = platform::FileIO::readFile(keyFile, 1 << 20, error);
    if (!bytes.has_value() || !platform::FileIO::writeAtomicallyWithMode(target, *bytes, 0600, error)) {
      ZedivLogPrintf(3, "CDUZodava::_set ClusterPKIKey, %d not written", nId);
    }
  }
  // The shared key file is only a source for the copies, so it does not stay in the home directory
  // once they are written.
  if (bMade) fs::remove(keyFile, error);
}

void CDUZodava::RegisterClasses() {
  for (size_t i = 0; i < JobClassNames().size(); ++i) {
    // A name without a class record is skipped without a message; a record that is refused is
    // logged, and construction goes on.
    const CRTClass* pClass = JobClassRecord(static_cast<int>(i));
    if (pClass != nullptr && !RegisterJobClass(pClass))
      ZedivLogPrintf(1, "Must be True: RegisterJob(job_rtclass->cls)");
  }
  // Server pushes of family 11 (fragment number 2): by route, by roaming, by chain.
  m_pushClasses.Register(CTAFamily::kInet, 2, 200, RTCLASS(CTAJob_PushingX7ByRoute));
  m_pushClasses.Register(CTAFamily::kInet, 2, 201, RTCLASS(CTAJob_PushingX7ByRoam));
  m_pushClasses.Register(CTAFamily::kInet, 2, 202, RTCLASS(CTAJob_PushingX7ByChain));
  // A push nobody registered still reaches the caller, as a plain pushing job.
  m_pushClasses.SetPushingClass(RTCLASS(CTAJob_Pushing));
  // The end of a connection comes back as a finished job: it returns the client to idle, so
  // that the next readiness question connects again.
  m_pushClasses.SetClosedClass(RTCLASS(CTAJob_Closed));
  if (!RegisterClass(m_identityClasses, RTCLASS(CTAIdentityMC))) {
    ZedivLogPrintf(1, "Must be True: RegisterIdentity(RTCLASS(CTAIdentityMC))");
  }
  if (!RegisterClass(m_clientClasses, RTCLASS(CTAClientMC))) {
    ZedivLogPrintf(1, "Must be True: RegisterClient(RTCLASS(CTAClientMC))");
  }
  if (!RegisterClass(m_identityClasses, RTCLASS(CTAIdentity5XH))) {
    ZedivLogPrintf(1, "Must be True: RegisterIdentity(RTCLASS(CTAIdentity5XH))");
  }
  if (!RegisterClass(m_clientClasses, RTCLASS(CTAClient5XH))) {
    ZedivLogPrintf(1, "Must be True: RegisterClient(RTCLASS(CTAClient5XH))");
  }
  if (!RegisterClass(m_identityClasses, RTCLASS(CTAIdentityRPC))) {
    ZedivLogPrintf(1, "Must be True: RegisterIdentity(RTCLASS(CTAIdentityRPC))");
  }
  if (!RegisterClass(m_clientClasses, RTCLASS(CTAClientRPC))) {
    ZedivLogPrintf(1, "Must be True: RegisterClient(RTCLASS(CTAClientRPC))");
  }
  // Refusals are not logged here: a null class, or one registered above or by an earlier record,
  // simply keeps the existing entry.
  for (const ClientTypeRecord& record : extensions::ClientTypes()) {
    RegisterClass(m_identityClasses, record.pIdentity);
    RegisterClass(m_clientClasses, record.pClient);
  }
}

bool CDUZodava::RegisterJobClass(const CRTClass* pClass) { return RegisterClass(m_jobClasses, pClass); }

// FreeObject looks for the heap in this same map, so a job still alive at this point would later
// be neither destructed nor given back.
bool CDUZodava::WithdrawJobClass(const CRTClass* pClass) {
  const auto it = m_jobClasses.find(pClass);
  if (it == m_jobClasses.end()) return false;
  THeapList::Destroy(it->second);
  m_jobClasses.erase(it);
  return true;
}

// Makes the heap that NewObject and FreeObject later look up by exact class. False covers a null
// class, a duplicate and a heap that could not be made; in none of these cases does the map
// change.
bool CDUZodava::RegisterClass(ClassMap& map, const CRTClass* pClass) {
  if (pClass == nullptr || map.count(pClass) != 0) return false;
  // The size is rounded up to a multiple of 16: an object of 1000 bytes takes (1000 + 15) / 16 =
  // 63 units, which is 1008 bytes.
  const int nItemSize = static_cast<int>((pClass->nObjectSize + kItemAlign - 1) / kItemAlign * kItemAlign);
  // A block is kept within 1 MiB: items of 1008 bytes allow 1048576 / 1008 = 1040, so a minUnit of
  // 4096 becomes 1040 while 64 stays 64. An item larger than 1 MiB would give 0, and a minUnit may
  // be 0, so the result is raised to at least 1.
  const int nPerBlock = std::max(1, std::min(m_config.minUnit, kMaxBlockBytes / std::max(nItemSize, 1)));
  IHeapList* pHeap = THeapList::Create(pClass->lpszClassName, 0, 0, nPerBlock, nItemSize, 0, TRUE, nullptr);
  if (pHeap == nullptr) return false;
  map[pClass] = pHeap;
  return true;
}

void CDUZodava::DestroyHeaps(ClassMap& map) {
  for (auto& [pClass, pHeap] : map) THeapList::Destroy(pHeap);
  map.clear();
}

// The class must be registered itself; a registered base class does not help. Null means an
// unknown class, no memory or a failed construction, and in the last case the slot goes back to
// the heap.
CRTObject* CDUZodava::NewObject(ClassMap& map, const CRTClass* pClass) {
  const auto it = map.find(pClass);
  if (it == map.end()) return nullptr;
  void* pMemory = it->second->Alloc();
  if (pMemory == nullptr) return nullptr;
  // Clearing has to come before construction: it removes what an earlier object left in the slot,
  // and done afterwards it would wipe the new object.
  std::memset(pMemory, 0, static_cast<size_t>(it->second->GetItemSize()));
  CRTObject* pObject = pClass->ConstructObject(pMemory);
  if (pObject == nullptr) it->second->Free(pMemory);
  return pObject;
}

// The base class chooses the map and the exact class chooses the heap. An object whose class has
// no heap here is returned from untouched, without running its destructor.
void CDUZodava::FreeObject(CRTObject* pObject) {
  if (pObject == nullptr) return;
  const CRTClass* pClass = pObject->GetRTClass();
  ClassMap* pMap = nullptr;
  if (pClass->IsDerivedFrom(RTCLASS(CTAIdentity))) {
    pMap = &m_identityClasses;
  } else if (pClass->IsDerivedFrom(RTCLASS(CTAClient))) {
    pMap = &m_clientClasses;
  } else if (pClass->IsDerivedFrom(RTCLASS(CTAOriginJob))) {
    pMap = &m_jobClasses;
  }
  if (pMap == nullptr) return;
  const auto it = pMap->find(pClass);
  if (it == pMap->end()) return;
  // The address is fetched while the object still exists; after RTDestructObject it can no longer
  // be asked.
  void* pMemory = pObject->GetObjectMemory();
  pObject->RTDestructObject();
  it->second->Free(pMemory);
}

// With pShared the new client joins that identity, otherwise it gets a fresh one of the class it
// names itself. The counter moves on before the identity is made, so client numbers start at 1 and
// can have gaps after a failure.
CTAClient* CDUZodava::MakeClient(const CRTClass* pClass, CTAIdentity* pShared) {
  auto* pClient = dynamic_cast<CTAClient*>(NewObject(m_clientClasses, pClass));
  if (pClient == nullptr) return nullptr;
  pClient->SetCliModel(this, ++m_dwClientCounter);
  if (pShared != nullptr) {
    // The existing identity is already held elsewhere, so the new client needs a reference of its
    // own. A fresh identity is attached below without an extra one.
    pShared->AddRef();
    pClient->AttachIdentity(pShared);
    return pClient;
  }
  auto* pIdentity = dynamic_cast<CTAIdentity*>(NewObject(m_identityClasses, pClient->GetIdentityClass()));
  if (pIdentity == nullptr) {
    // The client has no identity yet and nobody else knows it, so it is given straight back to its
    // heap.
    FreeObject(pClient);
    return nullptr;
  }
  pIdentity->SetEngine(this);
  pClient->AttachIdentity(pIdentity);
  return pClient;
}

CTAClient* CDUZodava::NewClient(const CRTClass* pClass) { return MakeClient(pClass, nullptr); }

CTAClient* CDUZodava::CloneClient(CTAClient* pClient) {
  if (pClient == nullptr || pClient->GetIdentity() == nullptr) return nullptr;
  return MakeClient(pClient->GetRTClass(), pClient->GetIdentity());
}

CTAOriginJob* CDUZodava::NewJob(CTAClient* pClient, const CRTClass* pClass, int nValue1, int nValue2, INT_PTR nValue3) {
  auto* pJob = dynamic_cast<CTAOriginJob*>(NewObject(m_jobClasses, pClass));
  if (pJob == nullptr) return nullptr;
  // The slot is built without arguments, so the job gets its engine, client and values here. The
  // casts keep the bits: an nValue2 of -1 arrives as 4294967295.
  pJob->DelayConstruct(this, pClient, nValue1, static_cast<DWORD>(nValue2), static_cast<UINT64>(nValue3));
  // The job receives the address of the engine's own route table. LoadClusterXml moves new routes
  // into that same object, so the address stays valid for as long as the engine lives.
  if (auto* pNamed = dynamic_cast<CTAJob_InetTQL*>(pJob); pNamed != nullptr) pNamed->SetRoutes(&m_routes);
  return pJob;
}

IClient* CDUZodava::CreateClient(LPCSTR lpszType, int nClusterId) {
  const CRTClass* pClass = nullptr;
  for (const ClientType& type : kClientTypes) {
    if (lpszType != nullptr && opt::Is(type.lpszType, lpszType)) pClass = type.pClass;
  }
  // Types added by extensions are asked last, so they cannot replace a built-in name.
  if (pClass == nullptr) pClass = extensions::FindClientType(lpszType);
  if (pClass == nullptr) {
    ZedivLogPrintf(5, "CDUZodava::CreateClient Client Is Not Exist %s", lpszType != nullptr ? lpszType : "");
    return nullptr;
  }
  int nCluster = nClusterId;
  // The cluster is settled before the client is made, so a failure here leaves nothing to free.
  // With clusters 1 and 2 and default 1, an id of 2 stays 2 and an id of 9 becomes 1.
  if (!HasCluster(nCluster) && !GetDefaultClusterId(&nCluster)) return nullptr;
  CTAClient* pClient = NewClient(pClass);
  if (pClient == nullptr) {
    ZedivLogPrintf(5, "CDUZodava::CreateClient FAILED %s", lpszType);
    return nullptr;
  }
  pClient->SetCluster(nCluster);
  return pClient;
}

IJob* CDUZodava::CreateJob(IClient* pClient, LPCSTR lpszClass, int nValue1, int nValue2, INT_PTR nValue3,
                           IJobQueue* pQueue) {
  auto* pTaClient = dynamic_cast<CTAClient*>(pClient);
  if (pTaClient == nullptr) return nullptr;
  const int nIndex = FindJobClass(lpszClass);
  if (nIndex < 0) {
    ZedivLogPrintf(5, "CDUZodava::CreateJob Job Is Not Exist %s", lpszClass != nullptr ? lpszClass : "");
    return nullptr;
  }
  // The record of a listed class can be null or unregistered; NewJob then finds no heap and
  // returns null, which is reported as a failed job rather than an unknown one.
  CTAOriginJob* pJob = NewJob(pTaClient, JobClassRecord(nIndex), nValue1, nValue2, nValue3);
  if (pJob == nullptr) {
    ZedivLogPrintf(5, "CDUZodava::CreateJob Job Failed %s", lpszClass);
    return nullptr;
  }
  if (pQueue != nullptr) pJob->SetJobQueue(dynamic_cast<CTASkepJobQueue*>(pQueue));
  return pJob->ToIJob();
}

bool CDUZodava::GetDefaultClusterId(int* pnId) {
  CTACluster* pCluster = m_clusters.DefaultCluster();
  if (pCluster == nullptr) return false;
  *pnId = pCluster->ID;
  return true;
}

// An empty text, a parse error or a missing engine node ends the load quietly, and the engine
// stays without clusters, routes and groups. The groups come last because their clients are made
// against the clusters loaded before them.
void CDUZodava::LoadClusterXml(LPCSTR lpszConfig, int nLength) {
  if (lpszConfig == nullptr || nLength <= 0) return;
  CXML xml;
  if (!xml.ParseBuffer(lpszConfig, nLength, XMLCP_GBK)) return;
  XMLNODE* hEngine = EngineConfig::FindEngineNode(xml);
  if (hEngine == nullptr) return;
  CTAClusterXml loaded = CTAClusterLoader::Load(xml, hEngine, m_clusters, m_strHomeDir, m_strLogDir);
  // The configured roots are what server signatures are verified against.
  CTAClusterLoader::ApplyKeys(loaded, KeyStore());
  m_routes = std::move(loaded.routes);
  m_strRelationModule = std::move(loaded.strRelationModule);
  m_nCheckConnect = loaded.nCheckConnect;
  LoadClientGroups(loaded.groups);
}

// The first entry with a name wins and later ones are skipped. The lock is held while the clients
// are made, so nothing called from the factory may use QueryClient or another method that takes
// m_groupLock: the mutex is not recursive.
void CDUZodava::LoadClientGroups(const std::vector<CTAGroupEntry>& entries) {
  CTAGroupClientFactory factory(*this);
  std::lock_guard<std::mutex> lock(m_groupLock);
  for (const CTAGroupEntry& entry : entries) {
    if (m_groups.count(entry.UniqueName) != 0) continue;
    auto pGroup = std::make_unique<CTAClientGroup>(NowSeconds());
    if (entry.kind == CTAGroupEntry::Kind::Rpc) {
      pGroup->LoadRpc(entry, m_clusters, factory);
    } else {
      pGroup->LoadInet(entry, m_clusters, factory);
    }
    m_groups.emplace(entry.UniqueName, std::move(pGroup));
  }
}

// The callback runs with m_groupLock held, so it must not come back to the group map on the same
// thread, and a slow callback holds up QueryClient.
template <typename F>
void CDUZodava::ForEachGroup(F f) {
  std::lock_guard<std::mutex> lock(m_groupLock);
  for (auto& [name, pGroup] : m_groups) f(*pGroup);
}

// The map is emptied under the lock but the groups are destroyed outside it, so that their
// teardown can reach engine methods that take the lock.
void CDUZodava::ReleaseClientGroups() {
  std::map<std::string, std::unique_ptr<CTAClientGroup>> groups;
  {
    std::lock_guard<std::mutex> lock(m_groupLock);
    groups.swap(m_groups);
  }
  groups.clear();
}

void CDUZodava::SetGroupLoginPass(LPCSTR lpszGroup, LPCSTR lpszPassword) {
  std::lock_guard<std::mutex> lock(m_groupLock);
  const auto it = m_groups.find(lpszGroup != nullptr ? lpszGroup : "");
  if (it == m_groups.end()) {
    ZedivLogPrintf(3, "CDUZodava::_set GroupLoginPass NOT FOUND %s", lpszGroup != nullptr ? lpszGroup : "");
    return;
  }
  it->second->SetLoginPass(lpszPassword != nullptr ? lpszPassword : "");
}

IClient* CDUZodava::QueryClient(LPCSTR lpszGroup) {
  if (lpszGroup == nullptr) return nullptr;
  std::lock_guard<std::mutex> lock(m_groupLock);
  const auto it = m_groups.find(lpszGroup);
  if (it == m_groups.end()) return nullptr;
  IGroupClient* pPicked = it->second->PickByBalance();
  // The caller's reference is added before the lock is released; otherwise ReleaseClientGroups
  // could drop the client between the choice and the return.
  return pPicked != nullptr ? pPicked->AddRefCaller() : nullptr;
}

// Once a module is loaded, further calls change nothing, whatever bEnabled says.
void CDUZodava::LoadRelationModule(bool bEnabled) {
  if (m_strRelationModule.empty() || m_relation.IsLoaded()) return;
  m_relation.Load(m_strRelationModule.c_str(), bEnabled, CTARelationModule::ProgramFolder());
}

SKEP_PEER_OPT CDUZodava::PeerOptionsOf(const EngineConfig& config) {
  SKEP_PEER_OPT opt;
  opt.m_bLinger = config.linger ? 1 : 0;
  opt.m_bReuseAddr = config.reuseAddr ? 1 : 0;
  opt.m_bNoDelay = config.nodelay ? 1 : 0;
  // One setting serves both directions. Zero means that neither buffer size is written here.
  if (config.slidWindowSize != 0) {
    opt.m_nSendBuf = static_cast<LONG>(config.slidWindowSize);
    opt.m_nRecvBuf = static_cast<LONG>(config.slidWindowSize);
  }
  opt.m_nCompressMode = static_cast<LONG>(config.compressMode);
  opt.m_nCompressThreshold = static_cast<LONG>(config.compressMinSize);
  ApplyProxy(opt, config.proxy);
  opt.m_nConnectTimeout = static_cast<LONG>(config.createTimeout);
  opt.m_nBalanceTimeout = static_cast<LONG>(config.balanceTimeout);
  opt.m_nTransTimeout = static_cast<LONG>(config.transactionTimeout);
  return opt;
}

// Only the first proxy slot is filled. snprintf cuts text that is too long and always ends it with
// a zero byte, and the "%s" format keeps percent signs in a password as they are.
void CDUZodava::ApplyProxy(SKEP_PEER_OPT& opt, const EngineProxy& proxy) {
  opt.m_naProxyType[0] = static_cast<LONG>(proxy.type);
  std::snprintf(opt.m_szProxyServer[0], sizeof(opt.m_szProxyServer[0]), "%s", proxy.server.c_str());
  opt.m_wProxyPort[0] = proxy.port;
  opt.m_bProxyAuth[0] = proxy.authorization ? 1 : 0;
  std::snprintf(opt.m_szProxyUser[0], sizeof(opt.m_szProxyUser[0]), "%s", proxy.username.c_str());
  std::snprintf(opt.m_szProxyPassword[0], sizeof(opt.m_szProxyPassword[0]), "%s", proxy.password.c_str());
  std::snprintf(opt.m_szDomain, sizeof(opt.m_szDomain), "%s", proxy.domain.c_str());
  opt.m_bProxyDns = proxy.dns ? 1 : 0;
  std::snprintf(opt.m_szExclusion, sizeof(opt.m_szExclusion), "%s", proxy.exclude.c_str());
}

// There is no check for duplicates: a job added twice has two entries and two references.
// RemoveOpenJob erases every entry of the job and drops one reference for each, so the count still
// comes out even.
void CDUZodava::AddOpenJob(CTAOriginJob* pJob, INT64 nStartSeconds) {
  if (pJob == nullptr) return;
  std::lock_guard<std::mutex> lock(m_openLock);
  pJob->AddRef(__FILE__, __LINE__);
  m_openJobs.push_back({pJob, nStartSeconds});
}

void CDUZodava::RemoveOpenJob(CTAOriginJob* pJob) {
  std::vector<CTAOriginJob*> gone;
  {
    std::lock_guard<std::mutex> lock(m_openLock);
    for (auto it = m_openJobs.begin(); it != m_openJobs.end();) {
      if (it->pJob == pJob) {
        gone.push_back(it->pJob);
        it = m_openJobs.erase(it);
      } else {
        ++it;
      }
    }
  }
  // References are dropped outside the lock because the last one can destroy the job, and its
  // teardown must be free to call RemoveOpenJob again without blocking on m_openLock.
  for (CTAOriginJob* p : gone) p->DelRef(__FILE__, __LINE__);
}

// Expired entries leave the list under the lock, so the next heartbeat does not find them and the
// event goes out once per entry.
void CDUZodava::ExpireOpenJobs(INT64 nNowSeconds) {
  std::vector<CTAOriginJob*> expired;
  {
    std::lock_guard<std::mutex> lock(m_openLock);
    for (auto it = m_openJobs.begin(); it != m_openJobs.end();) {
      if (connectplan::IsExpired(nNowSeconds, it->nStart, m_config.balanceTimeLimit)) {
        expired.push_back(it->pJob);
        it = m_openJobs.erase(it);
      } else {
        ++it;
      }
    }
  }
  for (CTAOriginJob* pJob : expired) {
    // The event is posted while the list's reference is still held; after DelRef the pointer may
    // be dead.
    pJob->PostPendingEvent(CTAJob_Open::kEventExpired, 0, 0);
    pJob->DelRef(__FILE__, __LINE__);
  }
}

// Unlike ExpireOpenJobs this sends no event: the jobs just lose the reference the list held.
void CDUZodava::ReleaseOpenJobs() {
  std::vector<OpenJob> jobs;
  {
    std::lock_guard<std::mutex> lock(m_openLock);
    jobs.swap(m_openJobs);
  }
  for (const OpenJob& open : jobs) open.pJob->DelRef(__FILE__, __LINE__);
}

// The set holds plain pointers without a reference, so a client has to be taken out before it
// goes. Opening a client twice leaves one entry.
void CDUZodava::TrackChain(CTAClient* pClient, bool bOpen) {
  std::lock_guard<std::mutex> lock(m_chainLock);
  if (bOpen) {
    m_chainClients.insert(pClient);
  } else {
    m_chainClients.erase(pClient);
  }
}

void CDUZodava::EndOpenChains() {
  std::set<CTAClient*> clients;
  {
    std::lock_guard<std::mutex> lock(m_chainLock);
    clients.swap(m_chainClients);
  }
  // Every chain is cleared before any first job goes: a job that goes may take its client along.
  std::vector<CTAOriginJob*> firsts;
  for (CTAClient* pClient : clients) {
    // The chain lock is taken after m_chainLock has been released, so a thread that holds a
    // client's chain lock and calls TrackChain cannot deadlock with this loop. It ends with each
    // turn, before any job is dropped.
    const std::unique_lock<std::recursive_mutex> chain = pClient->LockChain();
    if (CTAOriginJob* pFirst = pClient->GetChainFirst(); pFirst != nullptr) firsts.push_back(pFirst);
    pClient->SetChainFirst(nullptr);
  }
  for (CTAOriginJob* pFirst : firsts) {
    ZedivLogPrintf(5, "CDUZodava::EndOpenChains %s 0x%p", pFirst->GetClassName(), static_cast<void*>(pFirst));
    pFirst->DelRef(__FILE__, __LINE__);
  }
}

void CDUZodava::OnHeartBeatTimer(IThdCtx* pCtx) {
  ZedivLogPrintf(5, "CDUZodava::OnHeartBeatTimer Enter");
  CSkepCliModel::OnHeartBeatTimer(pCtx);
  for (CTAOriginJob* pJob : m_timeChain.TakeDue(NowSeconds())) {
    m_pDefaultQueue->PostQueuedCompletionJob(pJob);
    // The time chain's reference is given up after the post, so the job is still alive while the
    // queue receives it.
    pJob->DelRef(__FILE__, __LINE__);
  }
  // The time is read once for this step, so all groups are measured against the same second.
  const INT64 nNow = NowSeconds();
  ForEachGroup([&](CTAClientGroup& group) { group.Check(nNow, m_nCheckConnect); });
  ExpireOpenJobs(NowSeconds());
  ZedivLogPrintf(5, "CDUZodava::OnHeartBeatTimer Leave");
}

// The peer is handed the address of the engine's push table, not a table of its own, so it relies
// on the engine outliving it. The heartbeat values are those of the configuration at this moment.
CTAPeer* CDUZodava::NewPeer(CTAClient* pClient) {
  if (pClient == nullptr) return nullptr;
  auto* pPeer = new CTAPeer(this);
  pPeer->SetFamily(pClient->GetFamily(), pClient->GetFamilyVersion(), pClient->GetHeaderTag());
  pPeer->SetRoutingIndex(pClient->GetRoutingIndex());
  pPeer->SetPushClasses(&m_pushClasses);
  pPeer->SetHeartbeatSettings({m_config.heartBeatTimeSpan, m_config.onIdle, m_config.justNoQueue, m_config.inetDebug});
  pPeer->SetBlowfishText(m_strExchangeKeyText.c_str());
  return pPeer;
}

// The order follows who needs whom: the attachment goes while the engine is still whole, then
// named queues, groups and held jobs let go of their objects, the model is cleaned up, and the
// default queue is emptied. The heaps come last because those releases hand memory back through
// FreeObject.
CDUZodava::~CDUZodava() {
  ZedivLogPrintf(5, "~CDUZodava(),0x%p", static_cast<void*>(this));
  m_pAttachment.reset();
  std::map<std::string, CTASkepJobQueue*> queues;
  {
    std::lock_guard<std::mutex> guard(m_queueLock);
    queues.swap(m_queues);
  }
  for (auto& [name, pQueue] : queues) {
    // The remover would lock m_queueLock and search the map of this engine. A queue that a caller
    // still holds can outlive the engine, so the callback must be gone first.
    pQueue->SetRemover(nullptr);
    pQueue->DelRef();
  }
  // Their clients go back to the heaps below.
  ReleaseClientGroups();
  for (CTAOriginJob* pJob : m_timeChain.TakeAll()) pJob->DelRef(__FILE__, __LINE__);
  ReleaseOpenJobs();
  Cleanup();
  m_pDefaultQueue->Close();
  m_pDefaultQueue->Clear();
  m_pDefaultQueue->DelRef();
  DestroyHeaps(m_jobClasses);
  DestroyHeaps(m_clientClasses);
  DestroyHeaps(m_identityClasses);
}

// These are copies in the base model, taken once during construction. A later change of m_config
// reaches the model only where it is copied again, as the proxy options and ReloadConfigXml do
// with m_PeerOpt.
void CDUZodava::ApplyModelSettings() {
  m_nWorkers = static_cast<int>(m_config.threadNum);
  m_nJobTimeout = m_config.jobTimeout;
  m_nHeartBeat = m_config.heartBeatTimeSpan;
  m_bTimerThread = 1;
  m_strResourceDir = m_strHomeDir;
  m_PeerOpt = PeerOptionsOf(m_config);
}

Engine* CDUZodava::CreateInstance(LPCSTR lpszConfig, int nLength, LPCSTR lpszHomeDir, LPCSTR lpszLogDir) {
  auto* pEngine = new CDUZodava(lpszConfig, nLength, lpszHomeDir, lpszLogDir);
  ZedivLogPrintf(5, "CDUZodava::CreateInstance OK");
  // Loading waits until the constructor is done because the group clients are made through the
  // engine, in heaps that RegisterClasses has set up.
  pEngine->LoadClusterXml(lpszConfig, nLength);
  auto* pFacade = new Engine(pEngine);
  pEngine->m_pFacade = pFacade;
  ZedivLogPrintf(5, "XML Content.0x%p", static_cast<void*>(pFacade));
  if (lpszConfig != nullptr && nLength > 0) ZedivLogRaw(5, lpszConfig, nLength);
  return pFacade;
}

void Engine::_release() {
  // The engine pointer is copied out first, since the member is gone after "delete this". Release
  // stands at the end because it may destroy the engine.
  CDUZodava* pEngine = m_pEngine;
  pEngine->m_pFacade = nullptr;
  delete this;
  // Nobody can take a job from the default queue once the facade is gone; a job left there
  // holds its peer, which holds the engine's model, and would keep the engine for ever.
  pEngine->m_pDefaultQueue->Clear();
  pEngine->Release();
}

// Refreshes proxies and clusters only; time-outs, routes and client groups stay as they were
// loaded. The peer options are rebuilt after the proxies are read because they copy them. Text
// that does not parse changes nothing.
void CDUZodava::ReloadConfigXml(LPCSTR lpText, int nLength) {
  if (lpText == nullptr || nLength <= 0) return;
  CXML xml;
  if (!xml.ParseBuffer(lpText, nLength, XMLCP_GBK)) return;
  XMLNODE* hEngine = EngineConfig::FindEngineNode(xml);
  if (hEngine == nullptr) return;
  m_config.ReadProxies(xml, hEngine);
  m_PeerOpt = PeerOptionsOf(m_config);
  CTAClusterLoader::LoadClusters(xml, hEngine, m_clusters, true);
}

// Each option reads its own arguments from the list, so the caller must pass exactly those types
// in that order. Zero means the name was known, not that the work succeeded: "ConfigXml" with
// unreadable text also returns 0. Only a null or unknown name gives -1.
int CDUZodava::_set(LPCSTR lpszName, va_list args) {
  if (lpszName == nullptr) return -1;
  if (opt::Is(lpszName, "JobNotify")) {
    auto pNotify = va_arg(args, IEngine::NotifyFunc);
    void* pUser = va_arg(args, void*);
    // The first callback that is not null stays for good; later calls return 0 without replacing
    // it.
    if (m_pJobNotify == nullptr) {
      m_pJobNotify = pNotify;
      m_pJobNotifyUser = pUser;
    }
    return 0;
  }
  if (opt::Is(lpszName, "CheckPoint")) {
    void* pCallback = va_arg(args, void*);
    void* pUser = va_arg(args, void*);
    if (m_pJobNotify == nullptr) {
      m_pCheckPoint = pCallback;
      m_pCheckPointUser = pUser;
    }
    return 0;
  }
  if (opt::Is(lpszName, "ProXY") || opt::Is(lpszName, "ProXYEx")) {
    m_config.SetProxy(opt::Is(lpszName, "ProXYEx"), args);
    m_PeerOpt = PeerOptionsOf(m_config);
    ZedivLogPrintf(5, "CDUZodava::_set %s %s", lpszName, m_config.DescribeProxy().c_str());
    return 0;
  }
  if (opt::Is(lpszName, "QORProXY")) {
    m_config.SetQorProxy(args);
    return 0;
  }
  if (opt::Is(lpszName, "ConfigXml")) {
    LPCSTR lpText = va_arg(args, LPCSTR);
    const int nLength = va_arg(args, int);
    ReloadConfigXml(lpText, nLength);
    return 0;
  }
  if (opt::Is(lpszName, "ClusterPKIKey")) {
    // The values are read in separate statements because C++ does not fix the order in which call
    // arguments are evaluated, and several va_arg reads inside one call could swap them.
    const int nKeyType = va_arg(args, int);
    const int nKeySizeCode = va_arg(args, int);
    WriteClusterKeys(nKeyType, nKeySizeCode, va_arg(args, int) != 0);
    return 0;
  }
  if (opt::Is(lpszName, "RelationModule")) {
    LoadRelationModule(va_arg(args, int) != 0);
    return 0;
  }
  if (opt::Is(lpszName, "GroupLoginPass")) {
    LPCSTR lpszGroup = va_arg(args, LPCSTR);
    SetGroupLoginPass(lpszGroup, va_arg(args, LPCSTR));
    return 0;
  }
  if (opt::Is(lpszName, "LogLv")) {
    CZedivLog::Instance().SetLevel(va_arg(args, int));
    return 0;
  }
  ZedivLogPrintf(3, "CDUZodava::_set NOT FOUND %s", lpszName);
  return -1;
}

int CDUZodava::_get(LPCSTR lpszName, va_list args) {
  if (lpszName == nullptr) return -1;
  ZedivLogPrintf(5, "CDUZodava::_get, %s", lpszName);
  if (opt::Is(lpszName, "ObjClsName")) {
    LPSTR lpBuffer = va_arg(args, LPSTR);
    CopyOptionText("CDUZodava", lpBuffer, va_arg(args, int));
    return 0;
  }
  int nValue = 0;
  if (opt::Is(lpszName, "Version")) {
    nValue = kVersion;
  } else if (opt::Is(lpszName, "ReqBufSize") || opt::Is(lpszName, "AnsBufSize")) {
    // Zero until the first successful StartupEx; afterwards the size stays, also when the engine
    // is shut down.
    nValue = m_bEverStarted ? kPoolBaseSize : 0;
  } else if (opt::Is(lpszName, "Status")) {
    nValue = m_bStatus.load();
  } else if (opt::Is(lpszName, "BytesSend")) {
    nValue = static_cast<int>(m_dwBytesSent.load());
  } else if (opt::Is(lpszName, "BytesRecv")) {
    nValue = static_cast<int>(m_dwBytesReceived.load());
  } else {
    ZedivLogPrintf(3, "CDUZodava::_get NOT FOUND %s", lpszName);
    return -1;
  }
  // The output pointer is read only after the name was recognised, and it may be null.
  int* pnOut = va_arg(args, int*);
  if (pnOut != nullptr) *pnOut = nValue;
  return 0;
}

// If the model does not start, nothing below happens and the queue stays without owner and filter.
// The status turns to 1 at the end, so IsStarted is still false while the groups begin to connect.
BOOL CDUZodava::StartupEx(LPSTR lpszError, int nSize) {
  if (!Startup(lpszError, nSize)) return FALSE;
  ZedivLogPrintf(5, "CDUZodava::StartupEx");
  m_pDefaultQueue->SetOwner(this);
  SetSyncQueue(m_pDefaultQueue);
  // The filter comes first: it hands each finished connect step to its client, and a step
  // that finished before it was there would leave its client connecting for ever.
  m_pDefaultQueue->SetFilter([this](void*, CSkepJob* pJob) { JobQueueFilter(pJob); });
  ForEachGroup([](CTAClientGroup& group) { group.Connect(); });
  m_bEverStarted = true;
  m_bStatus = 1;
  return TRUE;
}

void CDUZodava::ShutdownEx(int nWaitSeconds) {
  // The status drops first, so that whoever checks it treats the engine as stopped while the steps
  // below still run.
  m_bStatus = 0;
  m_relation.Send("ShutDown", m_pFacade, nullptr);
  // Waiting jobs are delivered early rather than lost.
  for (CTAOriginJob* pJob : m_timeChain.TakeAll()) {
    m_pDefaultQueue->PostQueuedCompletionJob(pJob);
    pJob->DelRef(__FILE__, __LINE__);
  }
  ForEachGroup([](CTAClientGroup& group) { group.Disconnect(); });
  SetSyncQueue(nullptr);
  ReleaseOpenJobs();
  Shutdown(nWaitSeconds);
  if (m_pAttachment != nullptr) m_pAttachment->Shutdown(nWaitSeconds);
  m_bStatus = 0;
  ZedivLogPrintf(5, "CDUZodava::ShutdownEx");
}

// The callback comes after the post, so a caller woken by it finds the job already in the queue.
// It runs on the posting thread.
void CDUZodava::PostCompletionJobNoFilter(CSkepJob* pJob) {
  ZedivLogPrintf(5, "CDUZodava::PostCompletionJobNoFilter");
  m_pDefaultQueue->PostUnfiltered(pJob);
  if (m_pJobNotify != nullptr) {
    ZedivLogPrintf(5, "CDUZodava::PostCompletionJobNoFilter JobNotify");
    m_pJobNotify(m_pJobNotifyUser);
  }
  ZedivLogPrintf(5, "CDUZodava::PostCompletionJobNoFilter Leave");
}

bool CDUZodava::IsRegistered(CTASkepJobQueue* pQueue) {
  std::lock_guard<std::mutex> guard(m_queueLock);
  const auto it = m_queues.find(pQueue->GetName());
  // The name alone is not enough: if queue "A" was released and a new "A" created, a job made with
  // the old one must not land in the new one. The pointer tells them apart.
  return it != m_queues.end() && it->second == pQueue;
}

// The reference that comes with the job's queue is given back on both paths, and until then it
// keeps the queue alive for the name lookup and the post.
CDUZodava::QueuePost CDUZodava::PostToJobQueue(CTAOriginJob* pJob) {
  CTASkepJobQueue* pQueue = pJob->TakeJobQueue();
  if (pQueue == nullptr) return QueuePost::kNoQueue;
  if (IsRegistered(pQueue)) {
    pQueue->PostQueuedCompletionJob(pJob);
    pQueue->DelRef();
    ZedivLogPrintf(5, "CDUZodava::jobQueueFilter() pOriginJob->PostQueuedCompletionJob");
    return QueuePost::kPosted;
  }
  // The merge flag is read before DelRef, which may destroy the queue.
  const bool bMerge = pQueue->IsMerge();
  pQueue->DelRef();
  return bMerge ? QueuePost::kReleasedMerging : QueuePost::kReleased;
}

bool CDUZodava::JobQueueFilter(CSkepJob* pJob) {
  ZedivLogPrintf(5, "CDUZodava::JobQueueFilter()");
  // TC jobs carry their kind (1 to 11); the engine's own jobs run with kind 0.
  if (pJob->GetKind() >= 1 && pJob->GetKind() <= 11) {
    PostCompletionJobNoFilter(pJob);
    return true;
  }
  auto* pOrigin = dynamic_cast<CTAOriginJob*>(pJob);
  if (pOrigin == nullptr) {
    PostCompletionJobNoFilter(pJob);
    return false;
  }
  // This runs before the client is looked up, so a job without a client gets it too.
  pOrigin->OnCompletionFilter();
  CTAClient* pClient = pOrigin->GetTaClient();
  if (pClient == nullptr) {
    ZedivLogPrintf(5, "CDUZodava::jobQueueFilter() NULL == pCTAClient");
    return false;
  }
  // The client's own completion handling comes first (inside the filter chain's check); a
  // job it takes goes nowhere else.
  if (CTAClientMC::FilterCompletionJob(pClient, pOrigin)) {
    ZedivLogPrintf(5, "CDUZodava::jobQueueFilter() FilterCompletionJob == TRUE");
    return true;
  }
  ZedivLogPrintf(5, "CDUZodava::jobQueueFilter() pOriginJob->GetJobQueue()");
  switch (PostToJobQueue(pOrigin)) {
  case QueuePost::kNoQueue:
    PostCompletionJobNoFilter(pJob);
    ZedivLogPrintf(5, "CDUZodava::jobQueueFilter() Leave");
    return false;
  case QueuePost::kPosted: return true;
  case QueuePost::kReleasedMerging:
    ZedivLogPrintf(5, "CDUZodava::jobQueueFilter() pCTASkepJobQueue->DidMerge() == TRUE");
    return false;
  case QueuePost::kReleased: break;
  }
  // The caller that released the queue will not collect the job: it is dropped here and goes
  // with the caller's own reference.
  ZedivLogPrintf(5, "CDUZodava::jobQueueFilter() Leave");
  return false;
}

// Differs from JobQueueFilter in one case: when the released queue was a merging one, the job goes
// to the default queue here, while the filter drops it.
void CDUZodava::DeliverChainFirst(CTAOriginJob* pJob) {
  switch (PostToJobQueue(pJob)) {
  case QueuePost::kNoQueue:
  case QueuePost::kReleasedMerging: PostCompletionJobNoFilter(pJob); break;
  case QueuePost::kPosted:
  case QueuePost::kReleased: break;
  }
}

void CDUZodava::OnAsyncJobCompleted(CSkepJob* pJob) { m_pDefaultQueue->PostQueuedCompletionJob(pJob); }

bool CDUZodava::AddPendingJob(CTAOriginJob* pJob, INT64 nDueSeconds) { return m_timeChain.Add(pJob, nDueSeconds); }

// A job can shorten the engine's limit but not extend it: with an engine limit of 30, a job value
// of 10 gives 10, 60 gives 30, and 0 means the job has no limit of its own, so 30.
INT64 CDUZodava::JobTimeLimit(CSkepJob* pJob) {
  INT64 nLimit = m_config.jobTimeout;
  if (auto* pOrigin = dynamic_cast<CTAOriginJob*>(pJob); pOrigin != nullptr && pOrigin->GetJobTimeout() > 0) {
    nLimit = std::min<INT64>(nLimit, pOrigin->GetJobTimeout());
  }
  return nLimit;
}

void CDUZodava::ClearupEx() {
  ZedivLogPrintf(5, "CDUZodava::ClearupEx");
  Cleanup();
  EndOpenChains();
}

// The default queue is returned without an added reference because the engine owns it. A named
// queue gains an owner reference that the caller has to release; an unknown name gives null and
// creates nothing.
IJobQueue* CDUZodava::QueryJobQueue(LPCSTR lpszName) {
  if (lpszName == nullptr || lpszName[0] == '\0') return m_pDefaultQueue;
  std::lock_guard<std::mutex> guard(m_queueLock);
  const auto it = m_queues.find(lpszName);
  if (it == m_queues.end()) return nullptr;
  it->second->AddOwnerRef();
  return it->second;
}

IJobQueue* CDUZodava::CreateJobQueue(LPCSTR lpszName, IEngine::NotifyFunc pNotify, void* pUser, BOOL bMerge,
                                     BOOL bSyncCall) {
  if (lpszName == nullptr || lpszName[0] == '\0') return nullptr;
  std::lock_guard<std::mutex> guard(m_queueLock);
  const auto it = m_queues.find(lpszName);
  // An existing queue is shared as it is: the callback, user pointer and flags of this call are
  // ignored.
  if (it != m_queues.end()) {
    it->second->AddOwnerRef();
    return it->second;
  }
  auto* pQueue = new CTASkepJobQueue(this, lpszName, pNotify, pUser, bMerge != FALSE, bSyncCall != FALSE);
  // Runs when the queue's last owner lets go. It takes m_queueLock itself, so a queue must not be
  // released while that lock is held, and it compares the pointer so that a newer queue of the
  // same name stays in the map.
  pQueue->SetRemover([this](CTASkepJobQueue* pGone) {
    std::lock_guard<std::mutex> removeGuard(m_queueLock);
    const auto found = m_queues.find(pGone->GetName());
    if (found != m_queues.end() && found->second == pGone) m_queues.erase(found);
  });
  m_queues[lpszName] = pQueue;
  return pQueue;
}

}  // namespace qor::zediv
