#pragma once
// The cloud service "CloudSvc": keeps the user's private data (indicators, watch list, block
// groups, configuration) in step with the server's cloud store. It queues sync tasks and
// starts them oldest first, routes every job answer to the task whose id is the job data,
// re-uploads locally changed items from a 2-second timer, turns the server's change pushes
// into tasks and posts the results as local notices.
//
// Tasks come from an injected factory so the queue can run with any task kind. A failed
// upload keeps its change mark and counts "SyncFailTimes", so the timer retries it until the
// limit stops it. Names from pushes become file names only when they are plain group codes.
//
// Locks: m_csTasks guards the task queue, the key maps and the texts options set; it is
// never held while a task handles an answer. Flags are atomic.

#include "appcore/CDataServiceBase.h"
#include "userdata/ICloudTask.h"

#include <atomic>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>

class CCloudSvc : public CDataServiceBase, public qor::mobile::IMBTimer {
 public:
  // Seconds since 1970; the system clock when none is given.
  using Clock = std::function<INT64()>;
  using TaskFactory = std::function<std::unique_ptr<userdata::ICloudTask>(CCloudSvc& svc, INT64 nTaskID)>;

  static constexpr int kTimerInterval = 2;
  static constexpr int kChangeDelay = 2;
  static constexpr int kMaxFailTimes = 2;
  static constexpr int kMaxTasksPerTick = 10;

  CCloudSvc(qor::mobile::IMBClient* pIOwner, qor::mobile::IAppCore* pIAppCore, TaskFactory factory = {},
            Clock clock = {});
  ~CCloudSvc() override;

  static qor::mobile::IDataService* CreateInstance(qor::mobile::IMBClient* pIOwner, qor::mobile::IAppCore* pICore);
  static const qor::mobile::DataServiceClassInfo kInfo;
  const qor::mobile::DataServiceClassInfo* GetServiceClassInfo() override { return &kInfo; }

  int SetOptV(LPCSTR lpszKey, va_list args) override;
  int GetOptV(LPCSTR lpszKey, va_list args) override;
  int Execute(INT64 nJobData, LPCSTR lpszTag, int nNumber) override;
  void OnJobAns(qor::zediv::IJob* pIJob, LPCSTR lpszClassName, LPCSTR lpszFuncName, LPCVOID pBody, int nBodyLength,
                INT64 nJobData) override;
  bool OnJobErr(qor::zediv::IJob* pIJob, LPCSTR lpszClassName, LPCSTR lpszFuncName, int nErrType, LPCSTR lpszErrInfo,
                INT64 nJobData) override;
  int OnRecvAfter(qor::mobile::ISession* pISession, qor::mobile::SESSIONEVENT* pEvent) override;
  int OnSessionLoginSuccess(qor::mobile::ISession* pISession) override;
  void OnTimer(int nTimerID) override;

  // 0 queued, 1 refused.
  int AddSyncTask(const std::string& strParam, int nTaskType);
  // The login's full download (or, with incremental sync, its uploads): 0 queued, 1 refused.
  int DownAllData(bool bDownZOZ, int nForceDownAll, LPCSTR lpszDataTypes);
  // Uploads the watch list, the group list and every group: 0 started, 1 refused.
  int UpAllData(bool bUpZOZ, bool bForceUpAll);
  // Mode 1 uploads everything, 2 forces it; 1 when refused.
  int FirstLoginSync(int nMode);
  // The push's "type"; 0 when the text is not JSON.
  int OnCloudPush(LPCSTR lpText, int nLength);
  // Writes an item's status in datacache.json; a change reported while the item syncs
  // survives that sync's end.
  void SetPriInfo(const std::string& strName, int nChange, int nSync, const std::string& strFileName);
  // Forgets an item's status.
  void DeleteItemCache(const std::string& strKey);
  // The session's server clock, else the local one.
  INT64 ServerTime();
  bool IsBlockGroup(const std::string& strCode);
  std::string GetBlockGroupName(const std::string& strCode);

  // ---- Used by the tasks ----
  qor::mobile::ILocalCfg* CacheCfg() { return m_pILocalCfgInfo; }
  qor::mobile::IAppCore* AppCore() { return m_pIAppCore; }
  INT64 Now() const { return m_clock(); }
  std::string UserID();
  std::string OID();
  std::string AppendParam();
  bool AutoSync() const { return m_bAutoSyncPriData; }
  bool AllowUpEmpty() const { return m_bAllowUpEmpty; }
  bool UseIncrementalSync() const { return m_bUseIncrementalSync; }
  bool LocalChange() const { return m_bLocalChange; }
  bool OnTimeBatchCmp() const { return m_bOnTimeBatchCmp; }
  bool Running() const { return m_bRunning; }
  int TimerID() const { return m_nTimerID; }
  void SetUpAllError(const std::string& strError);
  // Kept by the download answers: failed full downloads, and whether the login's one is done.
  int FirstSyncTimes() const { return m_nFirstSyncTimes; }
  void SetFirstSyncTimes(int nTimes) { m_nFirstSyncTimes = nTimes; }
  void SetLoginSyncCmp(bool bDone) { m_bLoginSyncCmp = bDone; }
  bool LoginSyncCmp() const { return m_bLoginSyncCmp; }
  void SetUpAllLastTitle(const std::string& strTitle);
  // Seconds since the application itself last changed the item; -1 when it never did.
  INT64 SyncDataKeyAge(const std::string& strKey);
  size_t QueuedTasks();

 private:
  // The base's own option handling, past this service's table.
  int BaseSetOpt(LPCSTR lpszKey, ...);
  void RunNextTask();
  void OnTaskAnswer(INT64 nTaskID, LPCSTR lpszClassName, LPCSTR lpszFuncName, LPCVOID pBody, int nLength, int nError,
                    LPCSTR lpszErrInfo);
  // Drops a task that ended and starts the next one.
  void FinishTask(INT64 nTaskID);
  void CountUploadFailure(userdata::ICloudTask& task, LPCSTR lpszErrInfo);
  void NotifyTaskDone(userdata::ICloudTask& task);
  void StartTimer();
  void StopTimer(bool bNotice);
  void SetAutoSync(int nOn);
  int SetRunFirstSync(const std::string& strCode);
  // A watch-list sync for "zoz.blk", else any queued task.
  bool SyncInProgress(const std::string& strFileName);
  void ScanChanges();
  void RetryFirstDownload();
  // The job data of the notices that follow.
  void SetJobData(INT64 nJobData) {
    m_nJobData = nJobData;
    m_nNotifyJobData = nJobData;
  }
  void QueueLoginUploads();
  // "SetDataInfo" (the text is the run parameters) and "SetDataInfoMB" (the text is wrapped
  // as "Content").
  int SetDataInfo(LPCSTR lpszJson, bool bWrap);
  // Queues the upload or delete one status member asks for; true when it counts towards the
  // tick's limit.
  bool QueueChangedItem(const std::string& strName, CJsonVariant* pStatus, INT64 nNow, bool& bPending);
  void DriveSelfStock(bool bForceUp, int nAutoSync);
  int OnDeletePush(CJsonVariant* pContent, const std::string& strName, const std::string& strKey, int nDataType);
  std::string UserRoot();

  TaskFactory m_factory;
  Clock m_clock;
  std::recursive_mutex m_csTasks;
  std::deque<INT64> m_lstTaskID;
  std::map<INT64, std::unique_ptr<userdata::ICloudTask>> m_mapTask;
  std::map<std::string, INT64> m_mapDownTime;
  std::map<std::string, INT64> m_mapSyncDataKey;
  std::map<std::string, int> m_mapFirstRunGroup;
  // Status sections changed while their sync ran: the sync's end keeps them changed.
  std::set<std::string> m_setPendingChange;
  qor::mobile::ILocalCfg* m_pILocalCfgInfo = nullptr;
  std::atomic<int> m_nTimerID{0};
  std::atomic<int> m_nFirstSyncTimes{0};
  std::atomic<bool> m_bRunning{false};
  std::atomic<bool> m_bFirstSyncStarted{false};
  std::atomic<bool> m_bLocalChange{false};
  std::atomic<bool> m_bAutoSyncPriData{false};
  std::atomic<bool> m_bLoginSyncCmp{true};
  std::atomic<bool> m_bAnonyClient{false};
  std::atomic<bool> m_bOnTimeBatchCmp{true};
  std::atomic<bool> m_bAllowUpEmpty{false};
  std::atomic<bool> m_bUseIncrementalSync{false};
  std::string m_strUserID;
  std::string m_strOID;
  std::string m_strAppendParam;
  std::string m_strUpAllLastTitle;
  std::string m_strUpAllError;
  std::string m_strBeforGroup;
  INT64 m_nJobData = 0;
};
