/*
 * Routes the service's string-keyed options to the code that acts on them, and keeps the change
 * status that auto sync works from. SetOptV reads the variadic arguments, stores values under
 * m_csTasks or calls a worker such as SetPriInfo, SetAutoSync or SetRunFirstSync, and hands
 * unknown keys to CDataServiceBase. SetPriInfo writes change flags to the local config and raises
 * m_bLocalChange, which the timer started by SetAutoSync later acts on. A client has to be set
 * first, since auto sync and task queueing do nothing without one.
 */
#include "userdata/CCloudSvc.h"

#include "appcore/IMBClient.h"
#include "appcore/JsonMembers.h"
#include "appcore/XLog.h"
#include "docs/CJsonRef.h"
#include "clib/ClibSafeFormat.h"
#include "userdata/CloudSyncKey.h"
#include "userdata/CloudTexts.h"
#include "userdata/UserDataNames.h"

#include <cstdlib>
#include <cstring>
#include <ctime>

namespace {

// Building a std::string from a null pointer is undefined, so a null argument becomes an empty
// string here.
std::string OptText(LPCSTR lpszText) { return lpszText ? lpszText : ""; }

}  // namespace

// The key alone decides how many arguments are read and of which type, so a caller must pass
// exactly the list its branch reads, in that order. Branches that reach the end return 0; the
// others return their worker's result or an early code.
int CCloudSvc::SetOptV(LPCSTR lpszKey, va_list args) {
  const std::string strKey = OptText(lpszKey);
  if (strKey == "SetDataInfo" || strKey == "SetDataInfoMB") {
    return SetDataInfo(va_arg(args, LPCSTR), strKey == "SetDataInfoMB");
  } else if (strKey == "AnonyClient") {
    m_bAnonyClient = va_arg(args, int) == 1;
  } else if (strKey == "AddSyncTask") {
    // Each argument gets its own statement because the evaluation order of call arguments is
    // unspecified; two va_arg reads inside one call could swap their values.
    const std::string strParam = OptText(va_arg(args, LPCSTR));
    const int nTaskType = va_arg(args, int);
    if (m_bAnonyClient || !m_pIMBClient) return 1;
    return AddSyncTask(strParam, nTaskType);
  } else if (strKey == "SetPriInfo" || strKey == "SetPriInfoPC") {
    const std::string strName = OptText(va_arg(args, LPCSTR));
    const int nChange = va_arg(args, int);
    const int nSync = va_arg(args, int);
    const std::string strFile = OptText(va_arg(args, LPCSTR));
    if (strKey == "SetPriInfoPC")
      MLOG_NOTICE(0, cloudtext::kSetStatusPC, strName.c_str(), nChange, nSync, strFile.c_str());
    SetPriInfo(strName, nChange, nSync, strFile);
  } else if (strKey == "AutoSyncPriData") {
    SetAutoSync(va_arg(args, int));
  } else if (strKey == "ConnectExit") {
    // With no timer running the whole branch is skipped, so the anonymous flag and the current
    // client stay as they are.
    if (m_nTimerID == 0) return 0;
    StopTimer(true);
    m_bAnonyClient = true;
    m_bFirstSyncStarted = false;
    // The cast gives the null the same pointer type that the SetCurClient branch passes on through
    // the ellipsis.
    BaseSetOpt("SetCurClient", static_cast<qor::mobile::IMBClient*>(nullptr));
  } else if (strKey == "SetDownTime") {
    const std::string strName = OptText(va_arg(args, LPCSTR));
    std::lock_guard<std::recursive_mutex> lock(m_csTasks);
    // Type -1 builds the same key that SetPriInfo looks up, so a change reported right after this
    // stamp is taken for the download's own echo.
    m_mapDownTime[userdata::MakeSyncDataKey(strName, -1)] = Now();
  } else if (strKey == "SetDataChangePush") {
    const std::string strText = OptText(va_arg(args, LPCSTR));
    OnCloudPush(strText.c_str(), static_cast<int>(strText.size()));
  } else if (strKey == "UserID") {
    // Keeps at most 63 bytes; substr from position 0 is valid for an empty id too.
    const std::string strUserID = OptText(va_arg(args, LPCSTR)).substr(0, 63);
    std::lock_guard<std::recursive_mutex> lock(m_csTasks);
    m_strUserID = strUserID;
  } else if (strKey == "SetSyncDataKey" || strKey == "PutSyncDataKey") {
    const std::string strName = OptText(va_arg(args, LPCSTR));
    const int nDataType = va_arg(args, int);
    std::lock_guard<std::recursive_mutex> lock(m_csTasks);
    m_mapSyncDataKey[userdata::MakeSyncDataKey(strName, nDataType)] = Now();
  } else if (strKey == "DownAllData" || strKey == "DownAllDataEx") {
    const int nDownZOZ = va_arg(args, int);
    const int nForce = va_arg(args, int);
    const LPCSTR lpszTypes = va_arg(args, LPCSTR);
    // The Ex form carries one more INT64 after the three shared arguments. It is stored before
    // DownAllData runs, so the job data is in place when the download starts.
    if (strKey == "DownAllDataEx") SetJobData(va_arg(args, INT64));
    DownAllData(nDownZOZ == 1, nForce, lpszTypes);
  } else if (strKey == "UpAllData") {
    const int nUpZOZ = va_arg(args, int);
    UpAllData(nUpZOZ == 1, va_arg(args, int) != 0);
  } else if (strKey == "UpAllDataEx") {
    const int nUpZOZ = va_arg(args, int);
    const int nForce = va_arg(args, int);
    SetJobData(va_arg(args, INT64));
    UpAllData(nUpZOZ == 1, nForce == 1);
  } else if (strKey == "SetFirstLoginSync") {
    FirstLoginSync(va_arg(args, int) == 1 ? 1 : 0);
  } else if (strKey == "OID") {
    const std::string strOID = OptText(va_arg(args, LPCSTR));
    {
      // The inner scope releases the lock before the store is called, so m_csTasks is not held
      // across a call into another service.
      std::lock_guard<std::recursive_mutex> lock(m_csTasks);
      m_strOID = strOID;
    }
    qor::mobile::IDataService* pIStore = m_pIAppCore ? m_pIAppCore->GetDataService(nullptr, "SelfStockDS") : nullptr;
    if (pIStore) pIStore->SetOpt("OID", strOID.c_str());
  } else if (strKey == "AppendParam") {
    const std::string strParam = OptText(va_arg(args, LPCSTR));
    std::lock_guard<std::recursive_mutex> lock(m_csTasks);
    m_strAppendParam = strParam;
  } else if (strKey == "SetCurClient") {
    qor::mobile::IMBClient* pIClient = va_arg(args, qor::mobile::IMBClient*);
    BaseSetOpt("SetCurClient", pIClient);
    qor::mobile::IDataService* pIStore = m_pIAppCore ? m_pIAppCore->GetDataService(nullptr, "SelfStockDS") : nullptr;
    if (pIStore) pIStore->SetOpt("SetCurClient", pIClient);
  } else if (strKey == "SetRunFirstSync") {
    return SetRunFirstSync(OptText(va_arg(args, LPCSTR)));
  } else if (strKey == "SetRunFirstSyncCmpl") {
    const std::string strCode = OptText(va_arg(args, LPCSTR));
    std::lock_guard<std::recursive_mutex> lock(m_csTasks);
    // Marks the group as already run, so a later SetRunFirstSync for it returns 0 without queueing
    // a task.
    m_mapFirstRunGroup[strCode] = 1;
  } else {
    // No argument has been consumed on this path, so the base class can read the list from its
    // start.
    return CDataServiceBase::SetOptV(lpszKey, args);
  }
  return 0;
}

// Builds the va_list that the base class expects and calls its SetOptV by qualified name. Going
// through this class's own SetOptV instead would make the SetCurClient branch call itself without
// end.
int CCloudSvc::BaseSetOpt(LPCSTR lpszKey, ...) {
  va_list args;
  va_start(args, lpszKey);
  const int nResult = CDataServiceBase::SetOptV(lpszKey, args);
  va_end(args);
  return nResult;
}

// Results go out through pointers the caller passes. The return value is 0 for known and unknown
// keys alike, so a caller has to preset its output to notice a key that was not handled.
int CCloudSvc::GetOptV(LPCSTR lpszKey, va_list args) {
  const std::string strKey = OptText(lpszKey);
  if (strKey == "AutoSyncPriData") {
    *va_arg(args, int*) = m_bAutoSyncPriData ? 1 : 0;
  } else if (strKey == "LastSyncTime") {
    LPSTR lpszOut = va_arg(args, LPSTR);
    const int nSize = va_arg(args, int);
    if (!lpszOut || nSize <= 0) return 0;
    // Zeroed so that a missing config leaves an empty string, which atoll reads as 0. The output
    // is then the epoch in local time, for example 1970-01-01 08:00:00 at UTC+8.
    char szTime[32] = {};
    if (m_pILocalCfgInfo) m_pILocalCfgInfo->GetString("PriChange", "LastSyncTime", szTime, sizeof szTime, -1, false);
    const std::time_t tTime = static_cast<std::time_t>(std::atoll(szTime));
    std::tm local{};
    localtime_r(&tTime, &local);
    // tm_year counts from 1900 and tm_mon from 0, so 124 and 4 print as 2024-05.
    clibSafeFormat(lpszOut, nSize, "%04d-%02d-%02d %02d:%02d:%02d", local.tm_year + 1900, local.tm_mon + 1,
                   local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
  } else if (strKey == "LoginSyncCmp") {
    *va_arg(args, int*) = m_bLoginSyncCmp ? 1 : 0;
  } else if (strKey == "LocalChange") {
    *va_arg(args, int*) = m_bLocalChange ? 1 : 0;
  } else if (strKey == "OnTimeBatchCmp") {
    *va_arg(args, int*) = m_bOnTimeBatchCmp ? 1 : 0;
  } else if (strKey == "AllowUpEmpty") {
    m_bAllowUpEmpty = (va_arg(args, int) & 1) != 0;
  }
  return 0;
}

// Only the value 1 turns auto sync on. Without a client nothing changes, not even the flag. The
// timer is started just when none is running, so enabling twice does not leave a second timer
// behind.
void CCloudSvc::SetAutoSync(int nOn) {
  if (!m_pIMBClient) return;
  m_bAutoSyncPriData = nOn == 1;
  if (nOn == 1 && m_nTimerID == 0) {
    StartTimer();
    // Makes the timer scan the stored status at least once, which picks up changes recorded while
    // auto sync was off.
    m_bLocalChange = true;
  } else if (nOn != 1 && m_nTimerID != 0) {
    StopTimer(true);
  }
  qor::mobile::IDataService* pIStore = m_pIAppCore ? m_pIAppCore->GetDataService(nullptr, "SelfStockDS") : nullptr;
  // The store is told on every call that gets this far, even when the timer state did not change.
  if (pIStore) pIStore->SetOpt("AutoSyncPriData", nOn);
}

// Overwrites m_nTimerID without killing an earlier timer, so the caller must have checked that it
// is 0.
void CCloudSvc::StartTimer() {
  if (!m_pIAppCore) return;
  m_nTimerID = m_pIAppCore->SetTimer(kTimerInterval, this, true);
  MLOG_NOTICE(0, cloudtext::kTimerStart, m_nTimerID.load());
}

void CCloudSvc::StopTimer(bool bNotice) {
  // Reads and clears the id in one atomic step, so of two threads stopping the timer at once just
  // one gets a nonzero id and kills it.
  const int nTimerID = m_nTimerID.exchange(0);
  if (nTimerID == 0 || !m_pIAppCore) return;
  m_pIAppCore->KillTimer(nTimerID);
  if (bNotice) MLOG_NOTICE(0, cloudtext::kTimerStop, nTimerID);
}

// Queues the first sync of a group once: the code is recorded in m_mapFirstRunGroup before the
// task is added, and with a usable client a recorded code returns 0 at once. Reserved names,
// compared without regard to case, and empty codes return 1.
int CCloudSvc::SetRunFirstSync(const std::string& strCode) {
  for (LPCSTR lpszReserved : {"hqggzjll", "zoz", "JY_WDCC", "zjll"})
    if (userdata::EqualsNoCase(strCode, lpszReserved)) return 1;
  if (m_bAnonyClient || !m_pIMBClient) {
    std::lock_guard<std::recursive_mutex> lock(m_csTasks);
    // Without a usable client the code is only remembered, and each further call replaces it, so
    // the last requested group is the one kept.
    m_strBeforGroup = strCode;
    return 1;
  }
  if (strCode.empty()) return 1;
  {
    std::lock_guard<std::recursive_mutex> lock(m_csTasks);
    // The test and the insert share one lock, so two threads asking for the same group cannot both
    // go on to queue a task.
    if (m_mapFirstRunGroup.count(strCode)) return 0;
    m_mapFirstRunGroup[strCode] = 1;
    m_strBeforGroup.clear();
  }
  if (!userdata::IsValidGroupCode(strCode)) return 1;
  CJsonRef param(CJsonVariant::NewChild(nullptr, nullptr, JT_OBJECT));
  jsonmember::Set(param.get(), "DataType", CJsonVariant::NewInteger(3));
  jsonmember::Set(param.get(), "FileName", CJsonVariant::NewString((strCode + ".blk").c_str()));
  jsonmember::Set(param.get(), "Title", CJsonVariant::NewString(strCode.c_str()));
  jsonmember::Set(param.get(), "TaskType", CJsonVariant::NewInteger(0));
  jsonmember::Set(param.get(), "Explain", CJsonVariant::NewString(GetBlockGroupName(strCode).c_str()));
  jsonmember::Set(param.get(), "FroceUpAll", CJsonVariant::NewInteger(0));
  jsonmember::Set(param.get(), "UseIncrementalSync", CJsonVariant::NewBool(m_bUseIncrementalSync ? TRUE : FALSE));
  // Going through the option interface repeats the anonymous and client checks just before the
  // task is queued.
  return SetOpt("AddSyncTask", CJsonVariant::ToText(param.get()).GetString(), 0);
}

// Records an item's sync state in the local config: nChange 1 with nSync 0 marks an edit still to
// be sent, 0 with 1 a finished sync. An empty file name leaves the stored one in place.
void CCloudSvc::SetPriInfo(const std::string& strName, int nChange, int nSync, const std::string& strFileName) {
  const std::string strKey = userdata::MakeSyncDataKey(strName, -1);
  const INT64 nNow = Now();
  {
    std::lock_guard<std::recursive_mutex> lock(m_csTasks);
    // A download stamped at 100 suppresses changes reported up to 103; one at 104 is recorded.
    // Reports with another nChange value are not filtered.
    const auto it = m_mapDownTime.find(strKey);
    // The change is the echo of a download just written.
    if (nChange == 1 && it != m_mapDownTime.end() && nNow - it->second <= 3) {
      MLOG_NOTICE(0, cloudtext::kJustDownloaded, strName.c_str());
      return;
    }
  }
  MLOG_NOTICE(0, cloudtext::kSetStatus, strName.c_str(), strKey.c_str(), nChange, nSync, strFileName.c_str());
  const std::string strPath = "PriChange/Status/" + strKey;
  {
    std::lock_guard<std::recursive_mutex> lock(m_csTasks);
    // An edit made during a running sync was noted in m_setPendingChange. The report that the sync
    // has ended must not clear that edit's Change flag, so it is dropped here. Since erase removes
    // the note as it tests it, the next such report goes through.
    if (nChange == 0 && nSync == 1 && m_setPendingChange.erase(strPath) != 0) {
      MLOG_NOTICE(0, cloudtext::kDropPending, strKey.c_str(), strName.c_str(), nChange, nSync, strFileName.c_str());
      return;
    }
    // SyncInProgress may take m_csTasks again, which works because the mutex is recursive. The
    // change is still written to the config below.
    if (nChange == 1 && SyncInProgress(strFileName)) {
      m_setPendingChange.insert(strPath);
      MLOG_NOTICE(0, cloudtext::kKeepPending, strKey.c_str(), strName.c_str(), nChange, nSync, strFileName.c_str());
    }
  }
  if (!m_pILocalCfgInfo) return;
  qor::mobile::ILocalCfg& cfg = *m_pILocalCfgInfo;
  cfg.SetInt(strPath.c_str(), "Change", nChange, -1, false);
  cfg.SetInt(strPath.c_str(), "Sync", nSync, -1, false);
  if (!strFileName.empty()) cfg.SetString(strPath.c_str(), "file", strFileName.c_str(), -1, false);
  // Stored as decimal text, which the readers turn back with atoll, so the 64-bit time never
  // passes through an int.
  const std::string strNow = std::to_string(static_cast<unsigned long long>(ServerTime()));
  if (nChange == 1) {
    cfg.SetInt("PriChange", "Sync", 0, -1, false);
    cfg.SetInt("PriChange", "Change", 1, -1, false);
    cfg.SetInt(strPath.c_str(), "ExceedMax", 0, -1, true);
    cfg.SetString(strPath.c_str(), "LastChangeTime", strNow.c_str(), -1, false);
    // A new edit clears the failure count, so an item that had run past kMaxFailTimes is tried
    // again.
    cfg.SetInt(strPath.c_str(), "SyncFailTimes", 0, -1, false);
    m_bLocalChange = true;
  }
  if (nSync == 1) {
    cfg.SetString("PriChange", "LastSyncTime", strNow.c_str(), -1, false);
    // An item synced without a recorded edit gets the sync time as its change time instead of
    // staying at 0.
    if (cfg.GetInt(strPath.c_str(), "LastChangeTime", -1, false) == 0)
      cfg.SetString(strPath.c_str(), "LastChangeTime", strNow.c_str(), -1, false);
    cfg.SetInt(strPath.c_str(), "SyncFailTimes", 0, -1, false);
  }
  cfg.FlushCfg(true);
}

// The watch list file is answered by its own service. For other names the test is coarse: a task
// for a different file also counts as a sync in progress.
bool CCloudSvc::SyncInProgress(const std::string& strFileName) {
  if (userdata::EqualsNoCase(strFileName, "zoz.blk")) {
    qor::mobile::IDataService* pIStore = m_pIAppCore ? m_pIAppCore->GetDataService(nullptr, "SelfStockDS") : nullptr;
    return pIStore && pIStore->GetOpt("IfSyncPending") > 0;
  }
  std::lock_guard<std::recursive_mutex> lock(m_csTasks);
  return !m_mapTask.empty();
}
