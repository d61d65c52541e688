/*
 * Sets up and tears down the request cache, answers its string-keyed options and hands out batch
 * numbers. The constructor reads the configuration first, since that decides whether the store
 * works as a cache and whether the hooks are registered at all. After that the mode changes
 * through OnCfgChange and the session login, and the option calls go on to the store or to
 * NextBatchID. The maps, the batch counter and the mode are shared with the send and answer hooks
 * under m_csState.
 */
#include "appcore/CDataCache.h"

#include "appcore/ILocalCfg.h"
#include "appcore/XLog.h"

#include <cstdint>
#include <cstdlib>
#include <string>

#include <strings.h>

using qor::mobile::IAppCore;
using qor::mobile::IMBClient;

namespace {

constexpr UINT kDefaultAverageUseTime = 300;
constexpr WORD kNeedCacheSize = 1024;

std::string Text(LPCSTR lpsz) { return lpsz ? lpsz : ""; }

}  // namespace

// The configuration-hook face: the in-memory configuration tells the cache of mode changes.
class CDataCache::CfgHookFace : public qor::mobile::CCfgHookBase {
 public:
  CfgHookFace(CDataCache& cache, IAppCore* pICore) : CCfgHookBase("DataCache", pICore), m_cache(cache) {}
  void OnCfgChange(qor::mobile::ILocalCfg*, LPCSTR lpszSection, LPCSTR lpszKey, LPCSTR lpszValue) override {
    m_cache.OnCfgChange(lpszSection, lpszKey, lpszValue);
  }

 private:
  CDataCache& m_cache;
};

const qor::mobile::DataServiceClassInfo CDataCache::kInfo = {"CDataCache", "DataCache", sizeof(CDataCache), 1,
                                                             &CDataCache::Create};

qor::mobile::IDataService* CDataCache::Create(IMBClient*, IAppCore* pICore) { return new CDataCache(pICore); }

CDataCache::CDataCache(IAppCore* pICore, Clock clock)
    : CDataServiceBase(nullptr, pICore, "DataCache", qor::mobile::HookType_Cache),
      m_clock(clock ? std::move(clock) : Clock([] { return clibGetCurrentTimeMs(); })),
      m_pCfgHook(std::make_unique<CfgHookFace>(*this, pICore)), m_batch(m_clock()) {
  bool bUserNewCache = false;
  std::string strNeedCache;
  // Must run before the store is built and the hooks are added, as both depend on UserNewCache. It
  // also opens the log that later calls write to.
  ReadConfig(bUserNewCache, strNeedCache);
  m_bCacheOn = bUserNewCache;
  const std::string strTmp = pICore ? Text(pICore->GetTmpPath()) : std::string();
  m_pStore = std::make_unique<DataCacheStore>(strTmp, m_bCacheOn, [this] { return m_clock(); });
  if (m_bCacheOn && pICore) {
    pICore->AddEventHook(this);
    m_pIMemCfg = pICore->GetMemCacheCfg();
    if (m_pIMemCfg) m_pIMemCfg->AddCfgHook(m_pCfgHook.get());
  }
  m_lifetimes.ApplyNeedCache(strNeedCache);
  MLOG_MUST(MaintainSvr() != nullptr, "m_pHQDataMaintainSvr != NULL");
}

CDataCache::~CDataCache() {
  // The hooks go first, so that the core and the configuration are told to stop calling before the
  // maps are emptied.
  if (m_pIAppCore) m_pIAppCore->RemoveEventHook(this);
  if (m_pIMemCfg) m_pIMemCfg->RemoveCfgHook(m_pCfgHook.get());
  std::unordered_map<qor::zediv::IJob*, RequestInfo> pending;
  std::unordered_map<std::string, std::shared_ptr<MergeInfo>> merges;
  {
    // The maps are swapped out under the lock and the jobs released after it, so no job's Release
    // runs while m_csState is held.
    std::lock_guard<std::recursive_mutex> lock(m_csState);
    pending.swap(m_mapJob2CInfo);
    merges.swap(m_mapMerge);
    m_mapFrame.clear();
  }
  for (auto& [pIJob, info] : pending) pIJob->Release();
  // These jobs carry the reference MergeRequest added when it queued them; they are dropped here
  // without an answer.
  for (auto& [key, pMerge] : merges)
    for (qor::zediv::IJob* pIJob : pMerge->waiting) pIJob->Release();
}

// Without a system configuration the log level is 0, the cache stays off, the need list is empty
// and the average threshold is 300. A configured AverageUseTime of 0 also gives 300.
void CDataCache::ReadConfig(bool& bUserNewCache, std::string& strNeedCache) {
  qor::mobile::ILocalCfg* pICfg = m_pIAppCore ? m_pIAppCore->GetSystemCfg() : nullptr;
  const int nLogLevel = pICfg ? pICfg->GetInt("Public", "LogLevel", -1, false) : 0;
  g_DataCacheLog.Init(nLogLevel, m_pIAppCore ? m_pIAppCore->GetLogPath() : "", "DataCache.log", false, 0);
  bUserNewCache = pICfg && pICfg->GetInt("Public", "UserNewCache", -1, false) == 1;
  const int nAverage = pICfg ? pICfg->GetInt("HQ/ShortLink", "AverageUseTime", -1, false) : 0;
  m_nAverageUseTime = nAverage != 0 ? static_cast<UINT>(nAverage) : kDefaultAverageUseTime;
  if (pICfg) {
    char szNeedCache[kNeedCacheSize] = {};
    pICfg->GetString("Public", "NeedCache", szNeedCache, kNeedCacheSize, -1, false);
    strNeedCache = szNeedCache;
  }
}

// A found service is remembered, while a null result is looked up again at the next call. Two
// threads may both see null and both ask the core; the later store stays.
qor::mobile::IDataService* CDataCache::MaintainSvr() {
  qor::mobile::IDataService* pISvr = m_pHQDataMaintainSvr.load();
  if (!pISvr && m_pIAppCore) {
    pISvr = m_pIAppCore->GetDataService(nullptr, "HQDataMaintainSvr");
    m_pHQDataMaintainSvr.store(pISvr);
  }
  return pISvr;
}

// The caller's variable arguments must match the order and types read in the branch for its key,
// because va_arg cannot check them.
int CDataCache::GetOptV(LPCSTR lpszKey, va_list args) {
  const std::string key = Text(lpszKey);
  if (key == "GetBatchID") {
    int* pnBatchID = va_arg(args, int*);
    const int nBatchID = NextBatchID();
    if (pnBatchID) *pnBatchID = nBatchID;
    return 0;
  }
  if (key == "GetKeyDataCache") {
    LPCSTR lpszDataKey = va_arg(args, LPCSTR);
    LPCSTR lpszType = va_arg(args, LPCSTR);
    LPSTR lpBuffer = va_arg(args, LPSTR);
    const int nSize = va_arg(args, int);
    XLOG_AT(g_DataCacheLog, XLOG_INFO, 0, "查询Key数据(Key=%s;Data=%s)", Text(lpszDataKey).c_str(), "");
    m_pStore->GetKeyData(lpszDataKey, lpszType, lpBuffer, nSize);
    // The precision bounds the logged text to nSize bytes, so a buffer filled without a
    // terminating zero is not read past its end.
    XLOG_AT(g_DataCacheLog, XLOG_INFO, 0, "查询Key数据完成(Key=%s;Data=%.*s)", Text(lpszDataKey).c_str(),
            lpBuffer && nSize > 0 ? nSize : 0, lpBuffer ? lpBuffer : "");
    // The result is 1 whether or not the store had data for the key; the caller has to look at the
    // buffer.
    return 1;
  }
  if (key == "GetHQCacheData") {
    const int nFuncID = va_arg(args, int);
    LPCSTR lpszStock = va_arg(args, LPCSTR);
    LPSTR lpBuffer = va_arg(args, LPSTR);
    auto* pnLength = va_arg(args, uint32_t*);
    return m_pStore->GetHQCacheData(nFuncID, lpszStock, lpBuffer, pnLength);
  }
  return 0;
}

int CDataCache::SetOptV(LPCSTR lpszKey, va_list args) {
  const std::string key = Text(lpszKey);
  if (key == "ClearCache") {
    m_pStore->ClearCache();
  } else if (key == "SetKeyDataCache") {
    LPCSTR lpszDataKey = va_arg(args, LPCSTR);
    LPCSTR lpszType = va_arg(args, LPCSTR);
    LPCSTR lpszData = va_arg(args, LPCSTR);
    XLOG_AT(g_DataCacheLog, XLOG_INFO, 0, "设置Key数据(Key=%s;Data=%s)", Text(lpszDataKey).c_str(),
            Text(lpszData).c_str());
    m_pStore->SetKeyData(lpszDataKey, lpszType, lpszData);
    XLOG_AT(g_DataCacheLog, XLOG_INFO, 0, "设置Key数据完成(Key=%s;Data=%s)", Text(lpszDataKey).c_str(),
            Text(lpszData).c_str());
  }
  return 0;
}

int CDataCache::OnSessionLoginSuccess(qor::mobile::ISession* pISession) {
  if (pISession && strcasecmp(Text(pISession->GetSessionName()).c_str(), "HQSession") == 0) {
    std::lock_guard<std::recursive_mutex> lock(m_csState);
    // The session name is compared without regard to case; logins of other sessions leave the mode
    // alone.
    m_nWeakNetwork = 0;
  }
  return 0;
}

void CDataCache::OnCfgChange(LPCSTR lpszSection, LPCSTR lpszKey, LPCSTR lpszValue) {
  if (Text(lpszSection) != "Network" || Text(lpszKey) != "WeakNetwork") return;
  std::lock_guard<std::recursive_mutex> lock(m_csState);
  XLOG_AT(g_DataCacheLog, XLOG_INFO, 0, "通知更改网络模式(WeakNetwork=%s)", Text(lpszValue).c_str());
  // A null or non-numeric value counts as 0. The send path treats just the value 1 as weak, so a 2
  // would be kept but act like 0.
  m_nWeakNetwork = static_cast<int>(std::atol(Text(lpszValue).c_str()));
}

int CDataCache::GetWeakNetwork() {
  std::lock_guard<std::recursive_mutex> lock(m_csState);
  return m_nWeakNetwork;
}

size_t CDataCache::PendingCount() {
  std::lock_guard<std::recursive_mutex> lock(m_csState);
  return m_mapJob2CInfo.size();
}

size_t CDataCache::FrameCount() {
  std::lock_guard<std::recursive_mutex> lock(m_csState);
  return m_mapFrame.size();
}

size_t CDataCache::MergeCount() {
  std::lock_guard<std::recursive_mutex> lock(m_csState);
  return m_mapMerge.size();
}

// The clock decides through m_batch whether this request still belongs to the current batch. When
// a new one begins, the frame of the batch before it is dropped if nothing is outstanding.
int CDataCache::NextBatchID() {
  std::lock_guard<std::recursive_mutex> lock(m_csState);
  bool bNewBatch = false;
  const int nBatchID = m_batch.Next(m_clock(), bNewBatch);
  if (!bNewBatch) return nBatchID;
  auto it = m_mapFrame.find(nBatchID - 1);
  // A batch answered wholly from the store never reaches CountAnswer, so its frame is removed
  // here: 0 sent equals 0 received. One with 3 sent and 2 received stays until its last answer
  // comes.
  if (it != m_mapFrame.end() && it->second->SendNum == it->second->RevcNum) {
    const PageFrameInfo& f = *it->second;
    XLOG_AT(g_DataCacheLog, XLOG_INFO, 0,
            "页面处理完成,清理帧信息(BatchID=%d,StartRefresh=%llu,RefreshCpl=%llu,CacheDirectRetNum=%d,"
            "CacheTimeInRetNum=%d,JobTotalNum=%d,SendNum=%d,RevcNum=%d,MergeReqNum=%d,AllReqUseTime=%llu)",
            f.BatchID, static_cast<unsigned long long>(f.StartRefresh), static_cast<unsigned long long>(f.RefreshCpl),
            f.CacheDirectRetNum, f.CacheTimeInRetNum, f.JobTotalNum, f.SendNum, f.RevcNum, f.MergeReqNum,
            static_cast<unsigned long long>(f.AllReqUseTime));
    // f refers into this entry, so the log line above has to come before the erase.
    m_mapFrame.erase(it);
  }
  XLOG_AT(g_DataCacheLog, XLOG_INFO, 0, "生成批次号(%d)", nBatchID);
  return nBatchID;
}
