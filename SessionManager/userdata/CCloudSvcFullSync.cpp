// The whole-data operations of the cloud service: the login's full download, the full
// upload and the first-login sync.

#include "appcore/IAppInfo.h"
#include "appcore/IMBClient.h"
#include "appcore/JsonMembers.h"
#include "appcore/XLog.h"
#include "docs/CJson.h"
#include "docs/CJsonRef.h"
#include "userdata/BlockIndex.h"
#include "userdata/CCloudSvc.h"
#include "userdata/CSelfStockDS.h"
#include "userdata/CloudTexts.h"
#include "userdata/UserDataNames.h"

namespace {

// {"DataType", "FileName", "Title", "TaskType": 0, ...}: the upload of one whole item.
CJsonRef FullUploadParam(int nDataType, const std::string& strFileName, const std::string& strTitle) {
  CJsonRef param(CJsonVariant::NewChild(nullptr, nullptr, JT_OBJECT));
  jsonmember::Set(param.get(), "DataType", CJsonVariant::NewInteger(nDataType));
  jsonmember::Set(param.get(), "FileName", CJsonVariant::NewString(strFileName.c_str()));
  jsonmember::Set(param.get(), "Title", CJsonVariant::NewString(strTitle.c_str()));
  jsonmember::Set(param.get(), "TaskType", CJsonVariant::NewInteger(0));
  return param;
}

std::string FullSyncText(const CJsonRef& param) { return CJsonVariant::ToText(param.get()).GetString(); }

}  // namespace

// An nForceDownAll of 0 is the login's own sync. With incremental sync on and the watch list
// wanted, 1 and 3 become UpAllData(true, false) and UpAllData(true, true) and return without a
// download, while 0 queues the login uploads and then a reduced download. The value 2 skips that
// branch and queues the download as asked.
int CCloudSvc::DownAllData(bool bDownZOZ, int nForceDownAll, LPCSTR lpszDataTypes) {
  std::string strTypes = lpszDataTypes ? lpszDataTypes : "";
  MLOG_NOTICE(0, "DownAllData(DownZOZ=%d,bFroceDownAll=%d,pszDataTypes=%s)", bDownZOZ ? 1 : 0, nForceDownAll,
              lpszDataTypes ? lpszDataTypes : "(null)");
  if (!m_pIMBClient || m_bAnonyClient) return 1;
  m_bRunning = false;
  if (!m_bOnTimeBatchCmp) {
    MLOG_WARN(0, "%s", cloudtext::kBatchBusy);
    return 1;
  }
  // Keeps the login's download from being queued twice; RetryFirstDownload clears the flag first
  // to get past this.
  if (nForceDownAll == 0 && m_bFirstSyncStarted) return 1;
  const bool bIncrementalForce = nForceDownAll == 0 || nForceDownAll == 1 || nForceDownAll == 3;
  if (m_bUseIncrementalSync && bIncrementalForce && bDownZOZ) {
    if (nForceDownAll != 0) {
      if (UpAllData(true, nForceDownAll == 3) == 1) return 1;
    } else {
      QueueLoginUploads();
    }
    m_bLoginSyncCmp = true;
    if (nForceDownAll != 0) return 0;
    // The login uploads already cover the group list and the watch list, so the download behind
    // them is limited to "0," and leaves the watch list out.
    strTypes = "0,";
    bDownZOZ = false;
  } else if (m_bUseIncrementalSync && bIncrementalForce) {
    bDownZOZ = false;
  }
  m_bFirstSyncStarted = true;
  CJsonRef param(CJsonVariant::NewChild(nullptr, nullptr, JT_OBJECT));
  jsonmember::Set(param.get(), "TaskType", CJsonVariant::NewInteger(2));
  if (nForceDownAll != 0) jsonmember::Set(param.get(), "FroceDownAll", CJsonVariant::NewInteger(nForceDownAll));
  if (!strTypes.empty()) jsonmember::Set(param.get(), "DataTypes", CJsonVariant::NewString(strTypes.c_str()));
  jsonmember::Set(param.get(), "Title", CJsonVariant::NewString("XXXXDownAllDataXXXXX"));
  jsonmember::Set(param.get(), "DataType", CJsonVariant::NewInteger(7));
  jsonmember::Set(param.get(), "DownZOZ", CJsonVariant::NewBool(bDownZOZ ? TRUE : FALSE));
  // Cleared before AddSyncTask, which may start the download at once. The empty title set next
  // matches no task, so this download's answer posts no "UpAllData" notice.
  m_bLoginSyncCmp = false;
  SetUpAllLastTitle("");
  AddSyncTask(FullSyncText(param), 2);
  return 0;
}

// The incremental login sync uploads the group list, the watch list and a group whose first
// sync was asked for before the login.
void CCloudSvc::QueueLoginUploads() {
  // One parameter object serves all the uploads here. AddSyncTask receives it as text, so later
  // changes do not reach a task already queued, and FroceUpAll and UseIncrementalSync carry over
  // from the first upload.
  CJsonRef param = FullUploadParam(2, "blockset.cfg", "blockset.cfg");
  jsonmember::Set(param.get(), "FroceUpAll", CJsonVariant::NewInteger(0));
  jsonmember::Set(param.get(), "UseIncrementalSync", CJsonVariant::NewBool(TRUE));
  AddSyncTask(FullSyncText(param), 0);
  jsonmember::Set(param.get(), "DataType", CJsonVariant::NewInteger(1));
  jsonmember::Set(param.get(), "FileName", CJsonVariant::NewString("zoz.blk"));
  jsonmember::Set(param.get(), "Title", CJsonVariant::NewString("zoz"));
  jsonmember::Set(param.get(), "Explain", CJsonVariant::NewString(cloudtext::kZOZTitle));
  SetUpAllLastTitle("zoz");
  AddSyncTask(FullSyncText(param), 0);
  std::string strGroup;
  {
    // The swap empties m_strBeforGroup under the lock, so a remembered group is uploaded once.
    std::lock_guard<std::recursive_mutex> lock(m_csTasks);
    strGroup.swap(m_strBeforGroup);
  }
  if (strGroup.empty() || !userdata::IsValidGroupCode(strGroup)) return;
  MLOG_NOTICE(0, cloudtext::kBeforGroup, strGroup.c_str());
  jsonmember::Set(param.get(), "DataType", CJsonVariant::NewInteger(3));
  jsonmember::Set(param.get(), "FileName", CJsonVariant::NewString((strGroup + ".blk").c_str()));
  jsonmember::Set(param.get(), "Title", CJsonVariant::NewString(strGroup.c_str()));
  jsonmember::Set(param.get(), "Explain", CJsonVariant::NewString(GetBlockGroupName(strGroup).c_str()));
  SetUpAllLastTitle(strGroup);
  AddSyncTask(FullSyncText(param), 0);
}

// Queues the group list and one upload per group, and stores the title of the last one so that
// OnTaskAnswer can tell when the upload ends. bForceUpAll lets the call through while another
// batch is still open.
int CCloudSvc::UpAllData(bool bUpZOZ, bool bForceUpAll) {
  MLOG_NOTICE(0, "UpAllData(UpZOZ=%d,bFroceUpAll=%d)", bUpZOZ ? 1 : 0, bForceUpAll ? 1 : 0);
  if (!m_pIMBClient || m_bAnonyClient) return 1;
  if (!m_bOnTimeBatchCmp && !bForceUpAll) {
    MLOG_WARN(0, "%s", cloudtext::kBatchBusy);
    return 1;
  }
  // With the flag cleared, the next AddSyncTask starts a task at once.
  m_bRunning = false;
  int nAccepted = 0;
  // Without incremental sync, or when forced, the watch list goes through DriveSelfStock and does
  // not count in nAccepted; otherwise it is queued as a task of its own.
  if (bUpZOZ && (!m_bUseIncrementalSync || bForceUpAll)) {
    DriveSelfStock(true, m_bAutoSyncPriData ? 1 : 0);
  } else if (bUpZOZ) {
    CJsonRef param = FullUploadParam(1, "zoz.blk", "zoz");
    jsonmember::Set(param.get(), "Explain", CJsonVariant::NewString(cloudtext::kZOZTitle));
    jsonmember::Set(param.get(), "FroceUpAll", CJsonVariant::NewBool(FALSE));
    jsonmember::Set(param.get(), "CallUpAllData", CJsonVariant::NewInteger(1));
    jsonmember::Set(param.get(), "UseIncrementalSync", CJsonVariant::NewBool(m_bUseIncrementalSync ? TRUE : FALSE));
    if (SetOpt("AddSyncTask", FullSyncText(param).c_str(), 0) == 0) ++nAccepted;
  }
  // An error left from an earlier batch would otherwise appear in this one's closing notice.
  SetUpAllError("");
  std::string strIndex;
  CSelfStockDS* pStore =
      dynamic_cast<CSelfStockDS*>(m_pIAppCore ? m_pIAppCore->GetDataService(nullptr, "SelfStockDS") : nullptr);
  // Without the store the index stays empty, and blockset.cfg is queued with no groups behind it.
  if (pStore) pStore->LoadGroupFile(UserRoot() + "blockset.cfg", strIndex);
  auto queue = [&](CJsonRef& param) {
    jsonmember::Set(param.get(), "FroceUpAll", CJsonVariant::NewBool(bForceUpAll ? TRUE : FALSE));
    jsonmember::Set(param.get(), "CallUpAllData", CJsonVariant::NewInteger(1));
    jsonmember::Set(param.get(), "UseIncrementalSync", CJsonVariant::NewBool(m_bUseIncrementalSync ? TRUE : FALSE));
    return SetOpt("AddSyncTask", FullSyncText(param).c_str(), 0) == 0;
  };
  CJsonRef index = FullUploadParam(2, "blockset.cfg", "blockset.cfg");
  if (queue(index)) ++nAccepted;
  SetUpAllLastTitle("blockset.cfg");
  for (size_t i = 0; i < userdata::BlockRecordCount(strIndex); ++i) {
    const std::string strCode = userdata::BlockRecordCode(strIndex, i);
    // A code that could not name a file is no group of ours.
    if (userdata::EqualsNoCase(strCode, "JY_WDCC") || !userdata::IsValidGroupCode(strCode)) continue;
    CJsonRef param = FullUploadParam(3, strCode + ".blk", strCode);
    jsonmember::Set(param.get(), "Explain", CJsonVariant::NewString(userdata::BlockRecordTitle(strIndex, i).c_str()));
    if (!queue(param)) continue;
    // The title moves on only for an accepted task. If groups A and B are accepted and C is
    // refused, it stays at B, whose answer closes the upload; with C stored, the closing notice
    // would wait for an answer that never comes.
    SetUpAllLastTitle(strCode);
    ++nAccepted;
  }
  if (nAccepted > 0) {
    SetUpAllError("");
    return 0;
  }
  // With nothing queued, no answer will arrive to trigger the closing notice, so it is posted
  // here.
  CJsonRef content(CJsonVariant::NewChild(nullptr, nullptr, JT_OBJECT));
  AsyncNotify(content.get(), "UpAllData", cloudtext::kUpAllDone, 0, "", false);
  return 0;
}

int CCloudSvc::FirstLoginSync(int nMode) {
  MLOG_NOTICE(0, "FirstLoginSync (bFroceDownAll=%d)", nMode);
  if (!m_pIMBClient || m_bAnonyClient || !m_bUseIncrementalSync || nMode == 0) return 1;
  // A mode other than 0, 1 or 2 uploads nothing and just sets the flag below. A refused upload
  // returns before the flag is set, so the call can be repeated; once it is set, DownAllData with
  // nForceDownAll 0 returns 1.
  if ((nMode == 1 || nMode == 2) && UpAllData(true, nMode == 2) == 1) return 1;
  m_bFirstSyncStarted = true;
  return 0;
}

// While the login's full download has not succeeded, each tick retries it until the download
// answers have counted three failures.
void CCloudSvc::RetryFirstDownload() {
  const int nTimes = m_nFirstSyncTimes;
  if (nTimes > 3 || m_bUseIncrementalSync) return;
  MLOG_WARN(0, cloudtext::kFirstRetry, nTimes);
  // DownAllData refuses the login's download while this flag is set.
  m_bFirstSyncStarted = false;
  DownAllData(true, 0, nullptr);
  // At a count of 3 the login sync is given up after this one more try. The flags must be set
  // after the call, because DownAllData clears m_bLoginSyncCmp when it queues the download.
  if (m_nFirstSyncTimes == 3) {
    MLOG_WARN(0, cloudtext::kFirstGiveUp, nTimes);
    m_bFirstSyncStarted = true;
    m_bLoginSyncCmp = true;
  }
}

int CCloudSvc::SetDataInfo(LPCSTR lpszJson, bool bWrap) {
  if (bWrap && (!m_pIMBClient || m_bAnonyClient)) return 1;
  CJsonRef parsed(CJson::ParseText(lpszJson ? lpszJson : "", 936, 936));
  if (!parsed) return 1;
  CJsonRef info;
  if (bWrap) {
    info = CJsonRef(CJsonVariant::NewChild(nullptr, nullptr, JT_OBJECT));
    // release() hands the parsed node over to info; if parsed kept it as well, both would free it.
    jsonmember::Set(info.get(), "Content", parsed.release());
  } else {
    // Unwrapped text is itself the parameter object and gets DataType added below, so an array or
    // a plain value is refused.
    if (CJsonVariant::GetType(parsed.get()) != JT_OBJECT) return 1;
    info = std::move(parsed);
  }
  jsonmember::Set(info.get(), "DataType", CJsonVariant::NewInteger(0));
  AddSyncTask(FullSyncText(info), 0);
  // Besides starting an idle queue, this resets the job data for the notices that follow to 0.
  Execute(0, "", 0);
  return 0;
}
