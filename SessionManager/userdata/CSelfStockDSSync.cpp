// The server synchronisation of the watch-list service: the run's queue of tasks, the
// version queries, the dispatch of answers and failures, and the timer.

#include "appcore/JsonMembers.h"
#include "appcore/XLog.h"
#include "clib/ClibNumberText.h"
#include "docs/CJson.h"
#include "foundation/FileIO.h"
#include "ix/CIXCommon.h"
#include "userdata/BlockIndex.h"
#include "userdata/CSelfStockDS.h"
#include "userdata/CSelfStockSyncTask.h"
#include "userdata/SelfStockTexts.h"
#include "userdata/UserDataNames.h"
#include "userdata/ZozAnswer.h"

#include <filesystem>
#include <vector>

using namespace selfstocktext;

namespace {

constexpr int kQueryBuffer = 1024;

// CSelfStockSyncTask::Init builds the same path for its group. The two must stay alike, because
// the task reads the versions and times that OnQueryVerAns stores here.
std::string StatusSection(const std::string& strName) { return "PriChange/Status/" + userdata::MakeStatusKey(strName); }

}  // namespace

// Starts a run: it fills the queue, then either asks for the server versions or starts the first
// task at once. It returns -1 while an earlier run is still queued, otherwise 0; the outcome
// itself arrives later through AsyncNotify.
int CSelfStockDS::Execute(INT64 nJobData, LPCSTR lpszTag, int) {
  m_nNotifyJobData = nJobData;
  m_strTag.assign(lpszTag ? lpszTag : "", 0, 31);
  // A non-empty queue is the sign of a run in progress. Every way a run can end must therefore
  // empty it, or no later run could start.
  if (!m_arSyncTask.empty()) return -1;
  const std::string strRoot = UserRoot();
  // This task is queued unconditionally and first, so front() below always has an element.
  QueueSyncTask(CSelfStockSyncTask::Kind_Group, strRoot, "zoz.blk", "zoz");
  if (m_bSyncPri && std::filesystem::exists(IndexPath())) {
    QueueSyncTask(CSelfStockSyncTask::Kind_Index, strRoot, "blockset.cfg", "blockset.cfg");
    // The index is read from disk here, not through LoadGroupFile. A failed read gives an empty
    // text and so no group tasks.
    const auto bytes = platform::FileIO::readFile(IndexPath(), size_t{16} << 20);
    const std::string strIndex = bytes ? std::string(bytes->begin(), bytes->end()) : std::string();
    const size_t nRecords = userdata::BlockRecordCount(strIndex);
    for (size_t i = 0; i < nRecords; ++i) {
      const std::string strCode = userdata::BlockRecordCode(strIndex, i);
      // A record with a refused name is skipped on its own; the groups after it are still queued.
      if (!CheckGroupName(strCode)) continue;
      QueueSyncTask(CSelfStockSyncTask::Kind_Group, strRoot, strCode + ".blk", strCode);
    }
    // OnQueryVerAns checks this flag to decide whether the second, personalized query follows.
    if (nRecords > 0) m_bAllGroupsQueued = true;
  }
  if (m_bSyncPri) {
    if (m_strPriPath.empty()) m_strPriPath = strRoot;
    QueueSyncTask(CSelfStockSyncTask::Kind_Private, m_strPriPath, "PriGS.dat", "PriGS.dat");
    QueueSyncTask(CSelfStockSyncTask::Kind_Private, m_strPriPath, "PriCS.dat", "PriCS.dat");
  }
  m_nCurPost = 0;
  // With a version query the first task waits until OnQueryVerAns starts it, because the task
  // compares the versions which that answer stores.
  if (m_bQueryVer)
    SendQueryVer(false);
  else
    m_arSyncTask.front()->Start();
  return 0;
}

// Adds at most one task for each group name; a second request for the same name is dropped. The
// vector owns the task, while m_mapPending holds a bare pointer to it, so both have to be cleared
// together.
void CSelfStockDS::QueueSyncTask(int nKind, const std::string& strDir, const std::string& strFileName,
                                 const std::string& strGroup) {
  MLOG_INFO(0, kAddTaskLog, strFileName.c_str(), strGroup.c_str());
  int nChange = m_pILocalCfgInfo ? m_pILocalCfgInfo->GetInt(StatusSection(strGroup).c_str(), "Change", -1, false) : 0;
  // A stored change mark counts only when automatic sync is on or a local change was reported;
  // otherwise the task starts as unchanged.
  if (!m_bAutoSyncPriData && !m_bLocalChange) nChange = 0;
  if (m_mapPending.count(strGroup)) return;
  auto task = std::make_unique<CSelfStockSyncTask>();
  task->Init(nKind, this, strDir + strFileName, strGroup, m_bForceUp, nChange != 0, m_nMergeDown);
  m_mapPending[strGroup] = task.get();
  m_arSyncTask.push_back(std::move(task));
}

// Asks the server for its versions. Both forms send the version stored for zoz. If the request
// cannot be sent, no answer will ever come, so the run is ended and reported with -1.
void CSelfStockDS::SendQueryVer(bool bPersonalized) {
  const LPCSTR lpszFunc = bPersonalized ? "ZOZ:QueryPersonalizedVer" : "ZOZ:QueryVer";
  std::vector<BYTE> buffer(kQueryBuffer, 0);
  CIXCommon ix(nullptr, nullptr);
  ix.CreateStructToNodeWrite(lpszFunc, buffer.data(), static_cast<DWORD>(buffer.size()));
  ix.ModifyPkgOpt(0x200, 0);
  ix.InitBuffer();
  char szVersion[64] = {};
  if (m_pILocalCfgInfo)
    m_pILocalCfgInfo->GetString("PriChange/Status/zoz_1", "serverver", szVersion, sizeof szVersion, -1, false);
  ix.SetItemValue("QORID", GetUserID().c_str());
  if (!bPersonalized) ix.SetItemValue("GroupName", "zoz");
  if (!m_strAppendParam.empty()) ix.SetItemValue("AppendParam", m_strAppendParam.c_str());
  ix.SetItemValue("Version", szVersion);
  ix.AddEOL();
  ix.SetEOR();
  // Without an application core, a session and its client no job is created; nResult then keeps
  // its -1 and the failure path below is taken.
  const bool bClient = m_pIAppCore && m_pISession && m_pIAppCore->FindMBClientBySession(m_pISession);
  qor::zediv::IJob* pIJob = bClient ? m_pISession->CreateJob("CTAJob_InetTQL", 0, 5) : nullptr;
  int nResult = -1;
  if (pIJob) {
    MLOG_INFO(0, kQueryVerLog, "zoz.blk", reinterpret_cast<LPCSTR>(ix.GetIXBuffer()));
    pIJob->Set("Name", lpszFunc);
    pIJob->Set("Body", static_cast<LPCVOID>(ix.GetIXBuffer()), static_cast<int>(ix.GetIXSize()));
    nResult = SendJob(pIJob, 0);
    pIJob->Release();
  }
  if (nResult == 0) return;
  // The run ends here; a queue left behind would refuse every later run.
  DropSyncTasks();
  CJsonRef empty(CJsonVariant::NewChild(nullptr, nullptr, JT_ARRAY));
  // The queue is already empty when the listener hears of the failure, so a new Execute is not
  // refused because of this run.
  AsyncNotify(empty.get(), "SelfStockDS", "0", -1, kServiceBroken, true);
}

// Stores what the server reports for each group, queues groups the run does not have yet, then
// sends the second query or starts the first task. OnJobErr calls it with an empty answer, so a
// failed query does not stop the run: nothing is stored and the flow simply moves on.
void CSelfStockDS::OnQueryVerAns(const std::string& strFuncName, LPCSTR lpAnswer, int nLength) {
  MLOG_INFO(0, kQueryAnsLog, strFuncName.c_str(),
            nLength > 0 && lpAnswer ? std::string(lpAnswer, nLength).c_str() : "");
  const bool bPersonalized = strFuncName == "ZOZ:QueryPersonalizedVer";
  const userdata::ZozAnswer answer = userdata::ReadZozAnswer(strFuncName, lpAnswer, nLength, "");
  if (nLength != 0 && answer.bParsed && answer.nReturnNo == 0) {
    for (const userdata::ZozAnswerRow& row : answer.rows) {
      std::string strGroup = row.strGroupName;
      if (strGroup.empty() && RunningTask()) strGroup = RunningTask()->Group();
      std::string strUpdate = row.strUpdateTime;
      CJsonRef remark(row.strRemark.empty() ? nullptr : CJson::ParseText(row.strRemark.c_str(), 936, 936));
      CJsonRef changed = JsonItem(remark.get(), "LastChangeTime");
      // SendUp writes the uploading device's change time into the remark. When it is there, it
      // replaces the row's own update time, so that Start compares one change time with another.
      if (CJsonVariant::GetType(changed.get()) != JT_NULL)
        strUpdate = CJsonVariant::AsStr(changed.get(), TRUE).GetString();
      if (m_pILocalCfgInfo && !strGroup.empty()) {
        const std::string strSection = StatusSection(strGroup);
        m_pILocalCfgInfo->SetInt(strSection.c_str(), "Zip", m_bZip ? 1 : 0, -1, false);
        m_pILocalCfgInfo->SetString(strSection.c_str(), "CurServerVer", row.strVersion.c_str(), -1, false);
        m_pILocalCfgInfo->SetString(strSection.c_str(), "CurSvcUpdateTime", strUpdate.c_str(), -1, true);
      }
      if (strGroup.empty() || m_mapPending.count(strGroup)) continue;
      if (!bPersonalized) {
        if (CheckGroupName(strGroup))
          QueueSyncTask(CSelfStockSyncTask::Kind_Group, UserRoot(), strGroup + ".blk", strGroup);
      } else {
        // A personalized row leads to the index task whatever group it names. Several such rows
        // still give one task, because QueueSyncTask drops the repeats.
        QueueSyncTask(CSelfStockSyncTask::Kind_Index, UserRoot(), "blockset.cfg", "blockset.cfg");
      }
    }
  }
  // Only the first answer can lead to the second query, so the sequence ends after two at most.
  if (!bPersonalized && (m_bAllGroupsQueued || m_bSyncPri) && m_arSyncTask.size() >= 2) {
    SendQueryVer(true);
    return;
  }
  if (CSelfStockSyncTask* pTask = RunningTask()) pTask->Start();
}

// Null means that nothing is queued or that the last task is done. CompleteSyncTask relies on this
// to notice the end of a run.
CSelfStockSyncTask* CSelfStockDS::RunningTask() {
  return m_nCurPost < m_arSyncTask.size() ? m_arSyncTask[m_nCurPost].get() : nullptr;
}

// Version answers belong to the service; all others go to the running task. An answer that arrives
// when no task is running is dropped.
void CSelfStockDS::OnJobAns(qor::zediv::IJob* pIJob, LPCSTR lpszClassName, LPCSTR lpszFuncName, LPCVOID pBody,
                            int nBodyLength, INT64) {
  (void)pIJob;
  const std::string strClass = lpszClassName ? lpszClassName : "";
  const std::string strFunc = lpszFuncName ? lpszFuncName : "";
  const LPCSTR lpAnswer = static_cast<LPCSTR>(pBody);
  if (strFunc == "ZOZ:QueryVer" || strFunc == "ZOZ:QueryPersonalizedVer") {
    OnQueryVerAns(strFunc, lpAnswer, nBodyLength);
    return;
  }
  if (CSelfStockSyncTask* pTask = RunningTask()) pTask->OnJobAns(strClass, strFunc, lpAnswer, nBodyLength);
}

// A failed version query lets the run continue and returns true, as does a failed group deletion,
// which needs nothing more. Any other failure is counted for the queued tasks, ends the whole run
// and returns false.
bool CSelfStockDS::OnJobErr(qor::zediv::IJob*, LPCSTR, LPCSTR lpszFuncName, int, LPCSTR, INT64) {
  const std::string strFunc = lpszFuncName ? lpszFuncName : "";
  if (strFunc == "ZOZ.DeleteStockGroup") return true;
  if (strFunc == "ZOZ:QueryVer" || strFunc == "ZOZ:QueryPersonalizedVer") {
    OnQueryVerAns(strFunc, "", 0);
    return true;
  }
  for (const auto& task : m_arSyncTask) {
    if (!m_pILocalCfgInfo) break;
    const std::string strSection = task->StatusPath();
    const int nFails = m_pILocalCfgInfo->GetInt(strSection.c_str(), "SyncFailTimes", -1, false);
    m_pILocalCfgInfo->SetInt(strSection.c_str(), "SyncFailTimes", nFails + 1, -1, true);
  }
  DropSyncTasks();
  return false;
}

// Destroying the tasks leaves the pointers in m_mapPending dangling, so the map is emptied in the
// same step and the position goes back to the start.
void CSelfStockDS::DropSyncTasks() {
  m_arSyncTask.clear();
  m_mapPending.clear();
  m_nCurPost = 0;
}

// Moves the run on after a task, successful or not: one failed task does not stop those behind it.
// strMessage is still used after the tasks are freed, so it must not refer to a string held inside
// the task.
void CSelfStockDS::CompleteSyncTask(CSelfStockSyncTask* pTask, int nCode, const std::string& strMessage) {
  MLOG_MUST(pTask == RunningTask(), "pTask == m_arSyncTask[m_nCurPost]");
  const std::string strFile = pTask ? pTask->FileName() : "";
  MLOG_INFO(0, kTaskDoneLog, strFile.c_str(), nCode, strMessage.c_str());
  if (nCode != 0) MLOG_WARN(0, kTaskFailLog, strFile.c_str(), nCode, strMessage.c_str());
  // The finished task stays in the vector, because this call comes from one of its own methods;
  // only the position moves.
  ++m_nCurPost;
  if (CSelfStockSyncTask* pNext = RunningTask()) {
    // Start may finish at once and call back into this method, which can end the run and free
    // every task. Nothing may follow it but the return.
    pNext->Start();
    return;
  }
  // Must be read before the queue is dropped. A run of one task reports that task's own code; a
  // run of three reports 0 and the general message even if one of them failed.
  const bool bSingle = m_arSyncTask.size() == 1;
  m_bMergeChanged = false;
  DropSyncTasks();
  CJsonRef empty(CJsonVariant::NewChild(nullptr, nullptr, JT_ARRAY));
  AsyncNotify(empty.get(), "SelfStockDS", "0", bSingle ? nCode : 0, bSingle ? strMessage.c_str() : kSyncDone, true);
}

// Starts a run by itself once local changes have gone unsynced for longer than kTimerInterval
// since the last one. A Sync value of 1 means there is nothing to send.
void CSelfStockDS::OnTimer(int nTimerID) {
  if (nTimerID != m_nTimerID || !m_pILocalCfgInfo) return;
  char szTime[32] = {};
  m_pILocalCfgInfo->GetString("PriChange", "LastChangeTime", szTime, sizeof szTime, -1, false);
  const INT64 tLastChange = clibStrToInt64(szTime);
  const int nSync = m_pILocalCfgInfo->GetInt("PriChange", "Sync", -1, false);
  if (nSync == 1 || m_clock() - tLastChange <= kTimerInterval) return;
  // The option is spelled this way in the key itself. The two calls select a merging run without
  // forced upload; if a run is still in progress, Execute turns the new one down.
  SetOpt("FroceUp", 0);
  SetOpt("MergeDown", 1);
  Execute(0, "", 0);
}
