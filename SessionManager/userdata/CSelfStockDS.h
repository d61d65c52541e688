#pragma once
// The watch-list service "SelfStockDS": the user's groups of stocks on disk ("blockset.cfg"
// and one ".blk" file per group in the user root), answered through string-keyed options,
// every local change reported to "CloudSvc" as a change mark, and the server
// synchronisation of the groups and two private files (CSelfStockSyncTask).
//
// Group codes that become file names match [A-Za-z0-9_]{1,49}; other names from callers or
// servers are refused. Group files are found without regard to ASCII case and written in
// one spelling (the lower-case name), so "ZOZ.blk" left by another system is read as
// "zoz.blk" and replaced by it on the next save. A save that fails is reported and leaves
// the cached bytes as they were.
//
// Locks: each option runs under the recursive dispatcher lock; file reads and writes take
// the file lock after it. The sync queue is driven one event at a time (Execute, answers,
// failures, the timer), as its callers guarantee.

#include "appcore/CDataServiceBase.h"

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class CSelfStockSyncTask;

class CSelfStockDS : public CDataServiceBase, public qor::mobile::IMBTimer {
 public:
  // Seconds since 1970; the system clock when none is given.
  using Clock = std::function<INT64()>;

  static constexpr int kDefaultMaxGroups = 150;
  static constexpr int kDefaultMaxItems = 800;
  static constexpr int kInlineLimit = 6144;
  static constexpr int kTimerInterval = 60;

  CSelfStockDS(qor::mobile::IMBClient* pIOwner, qor::mobile::IAppCore* pIAppCore, Clock clock = {});
  ~CSelfStockDS() override;

  static qor::mobile::IDataService* CreateInstance(qor::mobile::IMBClient* pIOwner, qor::mobile::IAppCore* pICore);
  static const qor::mobile::DataServiceClassInfo kInfo;
  const qor::mobile::DataServiceClassInfo* GetServiceClassInfo() override { return &kInfo; }

  int SetOptV(LPCSTR lpszKey, va_list args) override;
  int GetOptV(LPCSTR lpszKey, va_list args) override;
  // Starts a synchronisation run: 0 started, -1 while one runs.
  int Execute(INT64 nJobData, LPCSTR lpszTag, int nNumber) override;
  void OnJobAns(qor::zediv::IJob* pIJob, LPCSTR lpszClassName, LPCSTR lpszFuncName, LPCVOID pBody, int nBodyLength,
                INT64 nJobData) override;
  bool OnJobErr(qor::zediv::IJob* pIJob, LPCSTR lpszClassName, LPCSTR lpszFuncName, int nErrType, LPCSTR lpszErrInfo,
                INT64 nJobData) override;
  void OnTimer(int nTimerID) override;

  // The cached bytes of a group file or of the index (records de-duplicated).
  void LoadGroupFile(const std::string& strPath, std::string& strOut);
  // Writes the bytes and makes them the cached ones; false (cache untouched) when the file
  // could not be written.
  bool SaveGroupFile(const std::string& strPath, const std::string& strBytes);
  // "自选股" for "zoz", else the title the index on disk gives the code, else the code.
  static std::string GetGroupTitle(qor::mobile::IAppCore* pICore, const std::string& strCode);
  std::string GetUserID();
  void MarkChange(const std::string& strName, int nChange, int nSync, const std::string& strFileName);
  // 1 when the limit refuses count items for the operation, else 0.
  int CheckLimit(const std::string& strOperation, const std::string& strGroup, int nCount);

  // ---- Used by the sync tasks ----
  std::string UserRoot();
  qor::mobile::ILocalCfg* CacheCfg() { return m_pILocalCfgInfo; }
  qor::mobile::IAppCore* AppCore() { return m_pIAppCore; }
  qor::mobile::IDataService* CloudService();
  void CompleteSyncTask(CSelfStockSyncTask* pTask, int nCode, const std::string& strMessage);
  int GroupItemCount(const std::string& strGroup);
  INT64 Now() const { return m_clock(); }
  bool AutoSync() const { return m_bAutoSyncPriData; }
  bool LocalChange() const { return m_bLocalChange; }
  bool MergeAfterUp() const { return m_bMergedAfterUp; }
  bool AllowUpEmpty() const { return m_bAllowUpEmpty; }
  bool QueryVerFlag() const { return m_bQueryVer; }
  bool ZipFlag() const { return m_bZip; }
  bool& MergeChanged() { return m_bMergeChanged; }
  const std::string& OID() const { return m_strOID; }
  const std::string& AppendParam() const { return m_strAppendParam; }
  int PendingGroups() const { return static_cast<int>(m_mapPending.size()); }
  int TimerID() const { return m_nTimerID; }
  // The timer id OnTimer answers to (no operation of the service sets one itself).
  void SetTimerID(int nTimerID) { m_nTimerID = nTimerID; }

 private:
  int OnCreateGroup(const std::string& strTitle, std::string strCode);
  int OnDelGroup(const std::string& strCode);
  int OnGetAllGroup(LPSTR lpszOut, int nSize);
  int OnSetAllGroup(LPCSTR lpszJson);
  int OnReNameGroup(const std::string& strOldTitle, const std::string& strNewTitle);
  int OnCopyGroup(const std::string& strTarget, const std::string& strSource);
  int OnAddZOZ(const std::string& strGroup, const std::string& strCode, int nMarket);
  int OnAddZozArr(const std::string& strGroup, LPCSTR lpszJson);
  int OnDelZOZ(const std::string& strGroup, const std::string& strCode, int nMarket);
  int OnDelAllZOZ(const std::string& strGroup, int nNotify);
  int OnExistZOZ(const std::string& strGroup, const std::string& strCode, int nMarket);
  int OnGetAllZOZ(const std::string& strGroup, LPSTR lpszOut, int nSize);
  int OnGetGroupItemNum(const std::string& strGroup, LPCSTR lpszFilter, int* pnCount);
  int OnSetAllZOZ(const std::string& strGroup, LPCSTR lpszJson);
  int OnSyncIMBClient(qor::mobile::IMBClient* pIClient);
  int OnSelfStockList(LPCSTR lpszName, LPSTR lpszOut, int nSize);
  void OnGroupRemoved(const std::string& strCode);
  // True for a group name that may name a file; a refused one is logged.
  bool CheckGroupName(const std::string& strGroup);
  std::string GroupPath(const std::string& strGroup);
  std::string IndexPath();
  // The whole option table; runs under the dispatcher lock.
  int DispatchOpt(const std::string& strKey, va_list args);
  // Saves a group file edited by an option and marks it changed (unless told otherwise); 1
  // when the save failed.
  int SaveGroupEdit(const std::string& strGroup, const std::string& strBytes, bool bMark);

  // ---- Synchronisation (CSelfStockDSSync.cpp) ----
  void QueueSyncTask(int nKind, const std::string& strDir, const std::string& strFileName, const std::string& strGroup);
  void SendQueryVer(bool bPersonalized);
  void OnQueryVerAns(const std::string& strFuncName, LPCSTR lpAnswer, int nLength);
  void DropSyncTasks();
  CSelfStockSyncTask* RunningTask();

  Clock m_clock;
  std::vector<std::unique_ptr<CSelfStockSyncTask>> m_arSyncTask;
  size_t m_nCurPost = 0;
  std::map<std::string, CSelfStockSyncTask*> m_mapPending;
  qor::mobile::ILocalCfg* m_pILocalCfgInfo = nullptr;
  bool m_bForceUp = false;
  std::string m_strDeviceName;
  std::string m_strUserID;
  int m_nMergeDown = 1;
  bool m_bMergeChanged = false;
  bool m_bSyncPri = false;
  std::string m_strPriPath;
  bool m_bAutoSyncPriData = false;
  int m_nTimerID = 0;
  bool m_bAllGroupsQueued = false;
  bool m_bAllowUpEmpty = false;
  std::map<std::string, std::string> m_mapFileCache;
  bool m_bLocalChange = false;
  bool m_bMergedAfterUp = true;
  std::string m_strOID;
  std::string m_strAppendParam;
  bool m_bQueryVer = true;
  bool m_bZip = true;
  std::string m_strTag;
  std::recursive_mutex m_csDispatch;
  std::recursive_mutex m_csFiles;

  static std::atomic<bool> s_bInvalidCache;
};
