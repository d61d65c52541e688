#pragma once
// The behaviour log "BehaviorAnalysisSvc": records which pages and functions the user shows,
// for how long and how often, in the table t_behavior_analysis of "CacheData2.db" in the
// core's temporary folder; aggregates repeated views of a page inside the counting window
// into one row; answers page queries (most recent or most used first); and uploads final
// rows in batches of 200 as "UBA:client_op_info", with the login record and the recent
// browsing list beside them.
//
// Switched off unless [Public] "BehaviorAnalysisSync" > 0 or "PugCount" is 1: then nothing
// is opened and every option is ignored. Values from callers reach SQL only as bound
// parameters. Every SQLite failure ends the operation in progress, is logged, and leaves the
// service usable. One recursive lock guards the database and the row counters; JSON
// building, compression and sending happen outside it.
//
// Lock order: the timer runner holds its lock while it calls OnTimer, and the count timer's
// work takes the service's lock, so timers are set and killed only with the service's lock
// free. The timer ids and the sync switch are atomic: OnTimer and the upload read them
// without the service's lock.

#include "appcore/CDataServiceBase.h"
#include "appcore/CppSQLite3DB.h"
#include "appcore/CppSQLite3Statement.h"
#include "userdata/RecentBrowsingState.h"

#include <atomic>
#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

class CBehaviorAnalysisSvc : public CDataServiceBase, public qor::mobile::IMBTimer {
 public:
  // Seconds since 1970; the system clock when none is given.
  using Clock = std::function<INT64()>;

  static constexpr int kBatchRows = 200;
  static constexpr int kMaxRows = 10001;
  // What a "UBA:client_op_info" answer acknowledges: a batch of table rows, or recent
  // browsing (whose answers must not delete table rows).
  static constexpr INT64 kTableBatch = 1;
  static constexpr INT64 kRecentBatch = 2;

  CBehaviorAnalysisSvc(qor::mobile::IMBClient* pIOwner, qor::mobile::IAppCore* pIAppCore, Clock clock = {},
                       std::shared_ptr<RecentBrowsingState> recent = {});
  ~CBehaviorAnalysisSvc() override;

  static qor::mobile::IDataService* CreateInstance(qor::mobile::IMBClient* pIOwner, qor::mobile::IAppCore* pICore);
  static const qor::mobile::DataServiceClassInfo kInfo;
  const qor::mobile::DataServiceClassInfo* GetServiceClassInfo() override { return &kInfo; }

  int SetOptV(LPCSTR lpszKey, va_list args) override;
  // "QueryPugByTime" / "QueryPugByOpNum" (prefix, out, size): the JSON array, cut to
  // size - 1 bytes and terminated; 0 when it fit, else the size it needs.
  int GetOptV(LPCSTR lpszKey, va_list args) override;
  void OnJobAns(qor::zediv::IJob* pIJob, LPCSTR lpszClassName, LPCSTR lpszFuncName, LPCVOID pBody, int nBodyLength,
                INT64 nJobData) override;
  bool OnJobErr(qor::zediv::IJob*, LPCSTR, LPCSTR, int, LPCSTR, INT64) override { return true; }
  int OnSessionLoginSuccess(qor::mobile::ISession* pISession) override;
  void OnTimer(int nTimerID) override;

  bool IsOn() const { return m_bSync || m_bPugCount; }
  bool IsSyncOn() const { return m_bSync; }
  int CurMaxIndex() const { return m_iCurMaxIndex; }
  int UpTimerID() const { return m_nUpTimerID; }
  int CountTimerID() const { return m_nCountTimerID; }
  unsigned UpGapTime() const { return m_nUpGapTime; }
  bool ReConnect() const { return m_bReConnect; }

  // One upload pass: -1 when its preconditions fail, else 0.
  int SyncBehaviorData();
  // Compresses and sends the JSON text; 1 when compression failed, else 0.
  int SendBehaviorData(const std::string& strJson);
  void OnClientOpInfoAns(LPCSTR lpBody, int nLength);
  void SendClientLoginInfo(const std::string& strPageID, const std::string& strFuncID, const std::string& strParam);
  // 0, or 1 when the list does not parse.
  int RecentBrowsing(LPCSTR lpText, int nLength);
  // The count timer's work: finalise ended rows, then keep the table bounded.
  void CountTick();

 private:
  struct Statements;

  void OpenDatabase();
  void UpgradeTable();
  void PrepareStatements();
  void AddClientOperInfo(const std::string& strFuncType, const std::string& strPageID, const std::string& strPageName,
                         const std::string& strFuncID, const std::string& strOper, const std::string& strParam,
                         int nAction, const std::string& strOther, int nPugCount);
  // True when an open row was found and updated.
  bool UpdateOpenRow(const std::string& strPageID, const std::string& strFuncID, const std::string& strParam,
                     int nAction);
  void InsertRow(const std::string& strFuncType, const std::string& strPageID, const std::string& strPageName,
                 const std::string& strFuncID, const std::string& strOper, const std::string& strParam,
                 const std::string& strOther, int nPugCount);
  int OnClientOperInfo(va_list args);
  int OnPCClientOperInfo(LPCSTR lpszJson);
  int QueryPages(bool bByTime, LPCSTR lpszPrefix, LPSTR lpszOut, int nSize);
  void DeleteAcknowledged();
  void LogSQLiteFailure(const class CppSQLite3Exception& e);
  std::string DeviceID();
  std::string AccountName();
  int CacheInt(LPCSTR lpszKey);
  void SetCacheInt(LPCSTR lpszKey, int nValue);
  // Sends a request filed under the kind; true when the session took it.
  bool SendTQL(LPCSTR lpszName, const void* pBody, int nLength, INT64 nKind);
  // 0 sent, 1 compression failed, 2 not sent (no session or job).
  int SendPacked(const std::string& strJson, INT64 nKind);
  std::string MachineInfo();
  std::string NowDate8();

  Clock m_clock;
  CppSQLite3DB m_db;
  std::recursive_mutex m_lock;
  std::unique_ptr<Statements> m_stmts;
  bool m_bDbOpen = false;
  int m_iCurMaxIndex = 0;
  int m_nSyncStart = 0;
  int m_nSyncPost = 0;
  int m_nSyncEnd = 0;
  std::atomic<int> m_nUpTimerID{0};
  std::atomic<int> m_nCountTimerID{0};
  INT64 m_tLastSyncTime = 0;
  qor::mobile::ILocalCfg* m_pCacheCfg = nullptr;
  std::string m_strPrevPageID, m_strPrevPageName, m_strPrevFuncID, m_strPrevFuncName, m_strPrevOper, m_strPrevParam,
      m_strPrevOther;
  std::string m_strAccount;
  std::string m_strLastPageID;
  std::atomic<bool> m_bSync{false};
  unsigned m_nCountGapTime = 1;
  unsigned m_nUpGapTime = 480;
  std::map<std::string, std::string> m_mapLastPage;
  INT64 m_tLastLogin = 0;
  bool m_bReConnect = false;
  bool m_bPugCount = false;
  bool m_bHookAdded = false;
  std::shared_ptr<RecentBrowsingState> m_recent;
};
