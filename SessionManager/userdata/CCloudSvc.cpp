/*
 * Starts queued cloud tasks in order and turns their job answers into notices. AddSyncTask files a
 * task under a fresh id in m_mapTask and appends the id to m_lstTaskID; RunNextTask takes ids from
 * the list, while a started task stays in the map to await its answer. OnJobAns and OnJobErr both
 * lead to OnTaskAnswer, which finds the task by id, posts the outcome and moves the queue on. Two
 * flags steer this: m_bRunning says a task is under way, and m_bOnTimeBatchCmp is true when no
 * batch is open.
 */
#include "userdata/CCloudSvc.h"

#include "appcore/IAppInfo.h"
#include "appcore/IMBClient.h"
#include "appcore/ISession.h"
#include "appcore/JsonMembers.h"
#include "appcore/XLog.h"
#include "docs/CJsonRef.h"
#include "docs/CJson.h"
#include "foundation/FileIO.h"
#include "userdata/BlockIndex.h"
#include "userdata/CSelfStockDS.h"
#include "userdata/CloudSyncKey.h"
#include "userdata/CloudTexts.h"
#include "userdata/FileNoCase.h"
#include "userdata/UserDataNames.h"
#include "zediv/IObject.h"

#include <cstdlib>
#include <chrono>
#include <cstring>

using qor::mobile::IAppCore;
using qor::mobile::IMBClient;

const qor::mobile::DataServiceClassInfo CCloudSvc::kInfo = {"CCloudSvc", "CloudSvc", sizeof(CCloudSvc), 1,
                                                            &CCloudSvc::CreateInstance};

namespace {

// The group list holds at most a few hundred 120-byte records.
constexpr size_t kMaxIndexBytes = size_t{1} << 20;

INT64 CloudSystemSeconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// Building a std::string from a null pointer is undefined, so null becomes an empty string here.
std::string CloudText(LPCSTR lpszText) { return lpszText ? lpszText : ""; }

// A missing core or system configuration counts as off, and so does any value other than 1.
bool SysFlagOn(IAppCore* pICore, LPCSTR lpszKey) {
  qor::mobile::ILocalCfg* pSys = pICore ? pICore->GetSystemCfg() : nullptr;
  return pSys && pSys->GetInt("Public", lpszKey, -1, false) == 1;
}

}  // namespace

CCloudSvc::CCloudSvc(IMBClient* pIOwner, IAppCore* pIAppCore, TaskFactory factory, Clock clock)
    : CDataServiceBase(pIOwner, pIAppCore, "CloudSvc", 0), m_factory(std::move(factory)),
      m_clock(clock ? std::move(clock) : Clock(CloudSystemSeconds)) {
  if (m_pIAppCore)
    m_pILocalCfgInfo =
        m_pIAppCore->CreateLocalCfg("datacache.json", qor::mobile::CfgType_Json, m_pIAppCore->GetTmpPath(), false);
  MLOG_MUST(m_pILocalCfgInfo != nullptr, "m_pILocalCfgInfo != NULL");
  const bool bAutoSys = SysFlagOn(m_pIAppCore, "AutoSyncPriData");
  m_bAllowUpEmpty = SysFlagOn(m_pIAppCore, "AllowUpEmpty") || (m_pIAppCore && m_pIAppCore->GetQSID() == 1);
  m_bUseIncrementalSync = SysFlagOn(m_pIAppCore, "UseIncrementalSync");
  // szAuto starts with the system-wide value, which therefore stands when there is no CfgService
  // to ask. With the system flag on, "1" means auto sync is on unless GetOpt writes something like
  // "0" over it.
  char szAuto[32] = {};
  std::strcpy(szAuto, bAutoSys ? "1" : "0");
  qor::mobile::IDataService* pICfg = m_pIAppCore ? m_pIAppCore->GetDataService(nullptr, "CfgService") : nullptr;
  if (pICfg)
    pICfg->GetOpt("GetUserCfg", "Public", "AutoSyncPriData", bAutoSys ? "1" : "0", szAuto,
                  static_cast<int>(sizeof szAuto), "syscfg.json");
  m_bAutoSyncPriData = std::atoi(szAuto) == 1;
  // The change mark is read back from datacache.json, so a change recorded in an earlier run is
  // still known after a restart.
  m_bLocalChange = m_pILocalCfgInfo && m_pILocalCfgInfo->GetInt("PriChange", "Change", -1, false) != 0;
  JoinOwnerSession();
  if (m_bAutoSyncPriData) StartTimer();
}

// The timer would otherwise fire into a destroyed service.
CCloudSvc::~CCloudSvc() { StopTimer(false); }

qor::mobile::IDataService* CCloudSvc::CreateInstance(IMBClient* pIOwner, IAppCore* pICore) {
  return new CCloudSvc(pIOwner, pICore);
}

// The tag "DirectRet" only records the job data for later notices. Otherwise, with auto sync on
// and incremental sync off, the call starts the login's full download; DownAllData then sets
// m_bFirstSyncStarted, so later calls do not repeat it.
int CCloudSvc::Execute(INT64 nJobData, LPCSTR lpszTag, int) {
  SetJobData(nJobData);
  if (CloudText(lpszTag) == "DirectRet") return 0;
  if (!m_bFirstSyncStarted && m_bAutoSyncPriData && !m_bUseIncrementalSync) DownAllData(true, 0, nullptr);
  // DownAllData may already have started a task through AddSyncTask; the check keeps a second one
  // from starting beside it.
  if (!m_bRunning) RunNextTask();
  return 0;
}

// The task is built and given its parameters before the queue is touched, so a refusal leaves the
// queue as it was. A result of 0 means queued, not started: RunNextTask may still fail to run the
// task and drop it.
int CCloudSvc::AddSyncTask(const std::string& strParam, int nTaskType) {
  if (!m_pIMBClient || !m_factory) return 1;
  const INT64 nID = GetSeqID();
  std::unique_ptr<userdata::ICloudTask> task = m_factory(*this, nID);
  if (!task || task->SetTaskInfo(strParam, nTaskType, false) != 0) {
    MLOG_ERR(0, cloudtext::kSetParamFail, strParam.c_str());
    return 1;
  }
  MLOG_NOTICE(0, cloudtext::kSetParamOk, strParam.c_str(), m_bRunning ? 1 : 0);
  {
    // Id and task go in under one lock, so RunNextTask cannot pop an id whose task is not in the
    // map yet. Clearing m_bOnTimeBatchCmp opens a batch, which makes DownAllData and an unforced
    // UpAllData refuse.
    std::lock_guard<std::recursive_mutex> lock(m_csTasks);
    m_bOnTimeBatchCmp = false;
    m_lstTaskID.push_back(nID);
    m_mapTask[nID] = std::move(task);
  }
  if (!m_bRunning) RunNextTask();
  return 0;
}

// Tries queued tasks until one starts, then returns and leaves the rest to its answer. With ids 5
// and 6 queued, if Run of task 5 returns 1, that task is erased and 6 is tried in the same call.
// The mutex has to be recursive because FinishTask calls this while holding it.
void CCloudSvc::RunNextTask() {
  std::lock_guard<std::recursive_mutex> lock(m_csTasks);
  if (m_lstTaskID.empty()) {
    m_bRunning = false;
    m_bOnTimeBatchCmp = true;
    MLOG_WARN(0, cloudtext::kBatchDone, 0, static_cast<int>(m_mapTask.size()), 1);
    return;
  }
  while (!m_lstTaskID.empty()) {
    const INT64 nID = m_lstTaskID.front();
    m_lstTaskID.pop_front();
    const auto it = m_mapTask.find(nID);
    if (it == m_mapTask.end()) {
      m_bRunning = false;
      MLOG_WARN(0, cloudtext::kTaskBad, static_cast<int>(m_lstTaskID.size()), static_cast<int>(m_mapTask.size()));
      continue;
    }
    m_bRunning = true;
    const std::string strTitle = it->second->Title();
    MLOG_NOTICE(0, cloudtext::kTaskStart, strTitle.c_str(), static_cast<int>(m_lstTaskID.size()),
                static_cast<int>(m_mapTask.size()));
    // A result of 0 means the task is under way. It keeps its map entry, because OnTaskAnswer
    // looks it up by id.
    if (it->second->Run() == 0) return;
    MLOG_WARN(0, cloudtext::kTaskStartFail, strTitle.c_str(), static_cast<int>(m_lstTaskID.size()),
              static_cast<int>(m_mapTask.size()));
    m_mapTask.erase(it);
    // When the last queued task fails to start, no answer will come to close the batch, so it is
    // closed here.
    if (m_lstTaskID.empty()) {
      m_bRunning = false;
      m_bOnTimeBatchCmp = true;
      m_strUpAllError.clear();
      MLOG_WARN(0, cloudtext::kBatchDone, 0, static_cast<int>(m_mapTask.size()), 1);
    }
  }
}

void CCloudSvc::OnJobAns(qor::zediv::IJob*, LPCSTR lpszClassName, LPCSTR lpszFuncName, LPCVOID pBody, int nBodyLength,
                         INT64 nJobData) {
  OnTaskAnswer(nJobData, lpszClassName, lpszFuncName, pBody, nBodyLength, 0, "");
}

// An error takes the same path as an answer. OnTaskAnswer reads code 0 as success, so an nErrType
// of 0 is passed on as -1, while 12 stays 12.
bool CCloudSvc::OnJobErr(qor::zediv::IJob*, LPCSTR lpszClassName, LPCSTR lpszFuncName, int nErrType, LPCSTR lpszErrInfo,
                         INT64 nJobData) {
  const std::string strErr = CloudText(lpszErrInfo);
  MLOG_WARN(0, "Func=%s;ErrorInfo=%s", CloudText(lpszFuncName).c_str(), strErr.c_str());
  OnTaskAnswer(nJobData, lpszClassName, lpszFuncName, strErr.c_str(), static_cast<int>(strErr.size()),
               nErrType == 0 ? -1 : nErrType, strErr.c_str());
  return true;
}

// An error posts a notice and drops the task, an answer that leaves the task unfinished keeps it
// in the map for a later answer, and one that ends it posts the result and drops it. The lock is
// taken only for short lookups, so other threads can queue tasks while OnAnswer runs.
void CCloudSvc::OnTaskAnswer(INT64 nTaskID, LPCSTR lpszClassName, LPCSTR lpszFuncName, LPCVOID pBody, int nLength,
                             int nError, LPCSTR lpszErrInfo) {
  const std::string strClass = CloudText(lpszClassName);
  const std::string strFunc = CloudText(lpszFuncName);
  userdata::ICloudTask* pTask = nullptr;
  {
    std::lock_guard<std::recursive_mutex> lock(m_csTasks);
    MLOG_NOTICE(0, cloudtext::kAnswerIn, static_cast<long long>(nTaskID), strFunc.c_str(), strClass.c_str(),
                static_cast<int>(m_lstTaskID.size()), static_cast<int>(m_mapTask.size()));
    const auto it = m_mapTask.find(nTaskID);
    // An unknown id does not tell which task ended, so the state is reset and the queue started
    // again; otherwise m_bRunning could stay set and hold up the tasks behind it.
    if (it == m_mapTask.end()) {
      MLOG_WARN(0, cloudtext::kFuncNotFound, static_cast<long long>(nTaskID), strFunc.c_str(), strClass.c_str());
      m_bOnTimeBatchCmp = true;
      m_strUpAllError.clear();
      m_bRunning = false;
      RunNextTask();
      return;
    }
    // Only this call finishes or drops the task, so the pointer outlives the unlocked part.
    pTask = it->second.get();
  }
  MLOG_NOTICE(0, cloudtext::kTaskAnswer, pTask->Title().c_str(), pTask->SyncKey().c_str(), pTask->ParamText().c_str());
  // OnAnswer is not called for a failed job. The failure must be counted before FinishTask, which
  // destroys the task pTask points to.
  if (nError != 0) {
    CJsonRef content(CJsonVariant::NewChild(nullptr, nullptr, JT_OBJECT));
    AsyncNotify(content.get(), nullptr, "0", nError, lpszErrInfo, false);
    CountUploadFailure(*pTask, lpszErrInfo);
    FinishTask(nTaskID);
    return;
  }
  pTask->OnAnswer(userdata::ClassifyCloudAnswer(lpszClassName, lpszFuncName), pBody, nLength);
  std::string strLast;
  {
    std::lock_guard<std::recursive_mutex> lock(m_csTasks);
    strLast = m_strUpAllLastTitle;
  }
  MLOG_NOTICE(0, cloudtext::kTaskDoneTitle, pTask->Title().c_str(), pTask->Title().c_str(), strLast.c_str());
  // UpAllData stores the title of the last upload it queued, so an answer with that title marks
  // the end of the full upload. An empty stored title matches nothing.
  if (!strLast.empty() && strLast == pTask->Title()) {
    std::string strError;
    {
      // The error text is copied before FinishTask runs, because that clears it once the queue is
      // empty. Clearing the title makes the closing notice go out once.
      std::lock_guard<std::recursive_mutex> lock(m_csTasks);
      strError = m_strUpAllError;
      m_strUpAllLastTitle.clear();
    }
    CJsonRef content(CJsonVariant::NewChild(nullptr, nullptr, JT_OBJECT));
    AsyncNotify(content.get(), "UpAllData", strError.empty() ? cloudtext::kUpAllDone : strError.c_str(),
                strError.empty() ? 0 : -1, "", false);
    if (!m_bAutoSyncPriData) m_bLocalChange = false;
  }
  if (!pTask->Finished()) {
    RunNextTask();
    return;
  }
  NotifyTaskDone(*pTask);
  FinishTask(nTaskID);
}

// An empty ResultText means success and gives code 0 with SuccessText; any other text is sent as
// the failure reason with code -1.
void CCloudSvc::NotifyTaskDone(userdata::ICloudTask& task) {
  CJsonRef content(CJsonVariant::NewChild(nullptr, nullptr, JT_OBJECT));
  jsonmember::Set(content.get(), "DataID", CJsonVariant::NewString(task.DataID().c_str()));
  jsonmember::Set(content.get(), "DataType", CJsonVariant::NewInteger(task.DataType()));
  jsonmember::Set(content.get(), "Title", CJsonVariant::NewString(task.Title().c_str()));
  jsonmember::Set(content.get(), "TaskType", CJsonVariant::NewInteger(task.TaskType()));
  const std::string strResult = task.ResultText();
  const std::string strInfo = strResult.empty() ? task.SuccessText() : strResult;
  AsyncNotify(content.get(), nullptr, "0", strResult.empty() ? 0 : -1, strInfo.c_str(), false);
}

// An id that is already gone is tolerated, and the queue moves on either way. m_bRunning is
// cleared before RunNextTask, which sets it again when it finds a task.
void CCloudSvc::FinishTask(INT64 nTaskID) {
  std::lock_guard<std::recursive_mutex> lock(m_csTasks);
  const auto it = m_mapTask.find(nTaskID);
  if (it != m_mapTask.end()) {
    MLOG_NOTICE(0, cloudtext::kTaskDoneList, it->second->Title().c_str(), static_cast<int>(m_lstTaskID.size()),
                static_cast<int>(m_mapTask.size()));
    m_mapTask.erase(it);
  }
  if (m_lstTaskID.empty()) {
    m_bOnTimeBatchCmp = true;
    m_strUpAllError.clear();
    MLOG_NOTICE(0, cloudtext::kBatchState, 1);
  }
  m_bRunning = false;
  RunNextTask();
}

// The item stays marked as changed: the timer retries it until its failures pass the limit.
void CCloudSvc::CountUploadFailure(userdata::ICloudTask& task, LPCSTR lpszErrInfo) {
  // Only tasks of type 0 with a sync key are counted, and only under auto sync. A stored count of
  // 1 becomes 2, which is kMaxFailTimes.
  if (task.TaskType() != 0 || task.SyncKey().empty() || !m_bAutoSyncPriData || !m_pILocalCfgInfo) return;
  const std::string strPath = task.StatusPath();
  const int nFails = m_pILocalCfgInfo->GetInt(strPath.c_str(), "SyncFailTimes", -1, false) + 1;
  m_pILocalCfgInfo->SetInt(strPath.c_str(), "SyncFailTimes", nFails, -1, true);
  MLOG_WARN(0, cloudtext::kUploadFail, task.Title().c_str(), CloudText(lpszErrInfo).c_str(), nFails,
            task.ParamText().c_str());
}

int CCloudSvc::OnSessionLoginSuccess(qor::mobile::ISession*) {
  if (!m_bRunning) RunNextTask();
  return 0;
}

// A push of type 105 with a body goes to OnCloudPush. If that returns 4, the event ends here with
// 1 and the base class does not see it; other events and results go on to the base.
int CCloudSvc::OnRecvAfter(qor::mobile::ISession* pISession, qor::mobile::SESSIONEVENT* pEvent) {
  if (pEvent && pEvent->nEvent == qor::mobile::Event_Push && pEvent->pIJob) {
    LPCVOID pBody = nullptr;
    int nLength = 0;
    int nType = 0;
    pEvent->pIJob->Get("PushBody", &pBody, &nLength);
    pEvent->pIJob->Get("PushType", &nType);
    if (nType == 105 && pBody && nLength > 0 && OnCloudPush(static_cast<LPCSTR>(pBody), nLength) == 4) return 1;
  }
  return CDataServiceBase::OnRecvAfter(pISession, pEvent);
}

// Counts the map rather than the id list, so a started task that awaits its answer is included.
size_t CCloudSvc::QueuedTasks() {
  std::lock_guard<std::recursive_mutex> lock(m_csTasks);
  return m_mapTask.size();
}

void CCloudSvc::SetUpAllError(const std::string& strError) {
  std::lock_guard<std::recursive_mutex> lock(m_csTasks);
  m_strUpAllError = strError;
}

void CCloudSvc::SetUpAllLastTitle(const std::string& strTitle) {
  std::lock_guard<std::recursive_mutex> lock(m_csTasks);
  m_strUpAllLastTitle = strTitle;
}

// A change recorded at 100 and asked about at 107 gives 7. One made in the same second gives 0,
// which is why an unknown key needs -1.
INT64 CCloudSvc::SyncDataKeyAge(const std::string& strKey) {
  std::lock_guard<std::recursive_mutex> lock(m_csTasks);
  const auto it = m_mapSyncDataKey.find(strKey);
  return it == m_mapSyncDataKey.end() ? -1 : Now() - it->second;
}

void CCloudSvc::DeleteItemCache(const std::string& strKey) {
  MLOG_NOTICE(0, cloudtext::kDropItemCache, strKey.c_str());
  if (m_pILocalCfgInfo && !strKey.empty()) m_pILocalCfgInfo->DeleteKey("PriChange/Status", strKey.c_str(), true);
}

// atoll gives 0 for text that is not a number, so an unreadable server time falls back to Now()
// just as a missing session does.
INT64 CCloudSvc::ServerTime() {
  qor::mobile::ISession* pISession = GetSession();
  char szNow[32] = {};
  if (pISession && pISession->GetOpt("ServerNow", szNow) == 0) {
    const INT64 nServer = std::atoll(szNow);
    if (nServer > 0) return nServer;
  }
  return Now();
}

// An id that was set on the service wins over the client's. The lock is released before GetQORID,
// so the mutex is not held during the call into the client.
std::string CCloudSvc::UserID() {
  {
    std::lock_guard<std::recursive_mutex> lock(m_csTasks);
    if (!m_strUserID.empty() || !m_pIMBClient) return m_strUserID;
  }
  return CloudText(m_pIMBClient->GetQORID());
}

std::string CCloudSvc::OID() {
  std::lock_guard<std::recursive_mutex> lock(m_csTasks);
  return m_strOID;
}

std::string CCloudSvc::AppendParam() {
  std::lock_guard<std::recursive_mutex> lock(m_csTasks);
  return m_strAppendParam;
}

std::string CCloudSvc::UserRoot() {
  qor::mobile::IAppInfo* pInfo = m_pIAppCore ? m_pIAppCore->GetAppInfo() : nullptr;
  return pInfo ? CloudText(pInfo->GetUserRootPath()) : std::string();
}

// Reads blockset.cfg through the SelfStockDS service if it exists and has the expected class, else
// straight from disk. An unreadable file leaves strIndex empty, so nothing is compared and the
// answer is false. Letter case does not matter.
bool CCloudSvc::IsBlockGroup(const std::string& strCode) {
  const std::string strRoot = UserRoot();
  std::string strIndex;
  CSelfStockDS* pStore =
      dynamic_cast<CSelfStockDS*>(m_pIAppCore ? m_pIAppCore->GetDataService(nullptr, "SelfStockDS") : nullptr);
  if (pStore) {
    pStore->LoadGroupFile(strRoot + "blockset.cfg", strIndex);
  } else {
    const auto bytes = platform::FileIO::readFile(strRoot + "blockset.cfg", kMaxIndexBytes);
    if (bytes) strIndex.assign(bytes->begin(), bytes->end());
  }
  for (size_t i = 0; i < userdata::BlockRecordCount(strIndex); ++i)
    if (userdata::EqualsNoCase(userdata::BlockRecordCode(strIndex, i), strCode)) return true;
  return false;
}

std::string CCloudSvc::GetBlockGroupName(const std::string& strCode) {
  return CSelfStockDS::GetGroupTitle(m_pIAppCore, strCode);
}
