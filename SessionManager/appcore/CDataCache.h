#pragma once
// The request cache "DataCache": a process-wide service that keeps the answers of quote
// requests in "CacheData.db" (through DataCacheStore), answers repeated requests from it,
// holds back a request while an identical one of the same page-refresh batch is on its way,
// and in weak-network mode answers stale data at once while one background job refreshes it.
// Only when [Public] "UserNewCache" is 1 does it hook the core's sessions and the in-memory
// configuration; otherwise it just answers its options and keeps the key/value store.
//
// The send hook runs on the sending thread, the answer hook on the delivering one. The state
// lock guards the maps, the batch counter and the network mode; the store has its own lock;
// the two are never held together, and none is held while a session is called. Jobs the
// cache waits for are held with a reference, so a released job can never be mistaken for a
// later one at the same address.

#include "appcore/CDataServiceBase.h"
#include "appcore/CacheBatchCounter.h"
#include "appcore/CacheLifetimeTable.h"
#include "appcore/DataCacheInfo.h"
#include "appcore/DataCacheStore.h"
#include "foundation/Bytes.h"

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

class CDataCache : public CDataServiceBase {
 public:
  // Milliseconds since 1970; the system clock when none is given.
  using Clock = std::function<INT64()>;

  explicit CDataCache(qor::mobile::IAppCore* pICore, Clock clock = {});
  ~CDataCache() override;

  // The owner is ignored: the cache serves the whole core.
  static qor::mobile::IDataService* Create(qor::mobile::IMBClient* pIOwner, qor::mobile::IAppCore* pICore);
  static const qor::mobile::DataServiceClassInfo kInfo;
  const qor::mobile::DataServiceClassInfo* GetServiceClassInfo() override { return &kInfo; }

  int Execute(INT64, LPCSTR, int) override { return 0; }
  // "GetBatchID", "GetKeyDataCache", "GetHQCacheData"; any other key answers 0.
  int GetOptV(LPCSTR lpszKey, va_list args) override;
  // "ClearCache", "SetKeyDataCache"; any other key answers 0.
  int SetOptV(LPCSTR lpszKey, va_list args) override;
  // 1 when the cache answered the job or holds it: the session must not send it.
  int OnSendBefore(qor::mobile::ISession* pISession, qor::mobile::SESSIONEVENT* pEvent) override;
  // Stores the answer and answers the requests that waited for it; always 0.
  int OnRecvAfter(qor::mobile::ISession* pISession, qor::mobile::SESSIONEVENT* pEvent) override;
  // The quote session's login ends the weak-network mode.
  int OnSessionLoginSuccess(qor::mobile::ISession* pISession) override;
  // "Network"/"WeakNetwork" of the in-memory configuration sets the mode.
  void OnCfgChange(LPCSTR lpszSection, LPCSTR lpszKey, LPCSTR lpszValue);

  // The batch number of a request of the current page refresh.
  int NextBatchID();

  bool IsCacheOn() const { return m_bCacheOn; }
  int GetWeakNetwork();
  UINT GetAverageUseTime() const { return m_nAverageUseTime; }
  const CacheLifetimeTable& Lifetimes() const { return m_lifetimes; }
  // Requests sent and not yet answered, frames alive and merge records alive.
  size_t PendingCount();
  size_t FrameCount();
  size_t MergeCount();
  DataCacheStore& Store() { return *m_pStore; }

 private:
  class CfgHookFace;
  // Wait: the job now waits behind an identical request; Send: it goes out; Busy: an
  // identical request is out and this one may not wait (a refresh job).
  enum class MergeResult { Wait, Send, Busy };

  void ReadConfig(bool& bUserNewCache, std::string& strNeedCache);
  qor::mobile::IDataService* MaintainSvr();
  std::string GetFuncKey(qor::zediv::IJob* pIJob, const std::string& strClass);
  void MakeCacheKey(qor::zediv::IJob* pIJob, const std::string& strClass, const platform::Bytes& body,
                    RequestInfo& info);
  bool IsHidePageReq(const RequestInfo& info);
  bool IsCacheExpired(const CacheRecord& record, const RequestInfo& info, bool bRedirect);
  int HandleCachedSend(qor::mobile::ISession* pISession, qor::mobile::SESSIONEVENT* pEvent,
                       const std::string& strFuncKey);
  // Answers the job with the stored answer, or with the hidden-page error when there is none.
  void AnswerFromStore(qor::mobile::ISession* pISession, qor::zediv::IJob* pIJob, const CacheRecord& record);
  // Lets the job out (0), or holds it behind an identical request (1). A refresh job is sent
  // by the cache itself (1).
  int SendThrough(qor::mobile::ISession* pISession, qor::zediv::IJob* pISend,
                  const std::shared_ptr<PageFrameInfo>& pFrame, const RequestInfo& info, const CacheRecord& record,
                  const platform::Bytes& body, bool bRefresh);
  qor::zediv::IJob* CreateRefreshJob(qor::mobile::ISession* pISession, const std::string& strFuncKey,
                                     const std::string& strClass, qor::zediv::IJob* pIRequest,
                                     const platform::Bytes& body);
  MergeResult MergeRequest(qor::zediv::IJob* pIJob, const RequestInfo& info, bool bMayWait);
  // Answers the requests that waited for |info|'s request with its answer (or its error);
  // no answered job (a refresh that never went out) gives them the stored answer.
  void AnswerMergedRequests(qor::mobile::ISession* pISession, CacheRecord& record, const RequestInfo& info,
                            qor::zediv::IJob* pIAnswered, const platform::Bytes& body);
  void CountAnswer(const RequestInfo& info, const std::shared_ptr<PageFrameInfo>& pFrame);
  std::shared_ptr<PageFrameInfo> FrameOf(int nBatchID, bool bCreate);
  // Takes the job's pending entry (and the cache's reference on it).
  bool TakePending(qor::zediv::IJob* pIJob, RequestInfo& info);
  static void SetCacheFlag(qor::zediv::IJob* pIJob);

  Clock m_clock;
  std::unique_ptr<CfgHookFace> m_pCfgHook;
  qor::mobile::ILocalCfg* m_pIMemCfg = nullptr;
  std::unique_ptr<DataCacheStore> m_pStore;
  bool m_bCacheOn = false;
  CacheLifetimeTable m_lifetimes;
  UINT m_nAverageUseTime = 400;
  // Looked up again from the hooks' threads while missing.
  std::atomic<qor::mobile::IDataService*> m_pHQDataMaintainSvr{nullptr};

  std::recursive_mutex m_csState;
  std::unordered_map<qor::zediv::IJob*, RequestInfo> m_mapJob2CInfo;  // each job held with a reference
  CacheBatchCounter m_batch;
  std::map<int, std::shared_ptr<PageFrameInfo>> m_mapFrame;
  int m_nWeakNetwork = 1;
  std::unordered_map<std::string, std::shared_ptr<MergeInfo>> m_mapMerge;
};
