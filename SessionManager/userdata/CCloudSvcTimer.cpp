/*
 * Turns timer ticks and server pushes into sync tasks. OnTimer retries the first download until
 * the login sync is complete; from then on ScanChanges walks the stored status and lets
 * QueueChangedItem decide for each member between upload, repeated delete and nothing. OnCloudPush
 * fetches what a push announces and passes deletions to OnDeletePush. Two flags gate the scan:
 * m_bLocalChange says that something may need sending, m_bOnTimeBatchCmp that the previous batch
 * is over.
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
#include "userdata/CloudSyncKey.h"
#include "userdata/CloudTexts.h"
#include "userdata/FileNoCase.h"
#include "userdata/UserDataNames.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace {

// Indicator files are formulas; anything larger is not one.
constexpr size_t kMaxIndicatorBytes = size_t{4} << 20;

// A missing field reads as 0, so an entry without it behaves like one whose flag is cleared.
int StatusInt(CJsonVariant* pStatus, LPCSTR lpszKey) {
  CJsonRef item = jsonmember::Member(pStatus, lpszKey);
  return CJsonVariant::GetType(item.get()) == JT_NULL ? 0 : CJsonVariant::AsInteger(item.get());
}

std::string StatusText(CJsonVariant* pStatus, LPCSTR lpszKey) {
  CJsonRef item = jsonmember::Member(pStatus, lpszKey);
  return CJsonVariant::AsStr(item.get(), TRUE).GetString();
}

std::string TrimBlanks(const std::string& strText) {
  const size_t first = strText.find_first_not_of(" \t\r\n");
  // For text of blanks alone both searches give npos, and substr would throw on that start
  // position.
  if (first == std::string::npos) return std::string();
  return strText.substr(first, strText.find_last_not_of(" \t\r\n") - first + 1);
}

// The parameters every re-upload or delete of a status member carries.
CJsonRef ItemParam(const std::string& strType, CJsonVariant* pStatus, const std::string& strTitle) {
  CJsonRef param(CJsonVariant::NewChild(nullptr, nullptr, JT_OBJECT));
  // The type travels as text here; CCloudSyncTask::ParamInt accepts "3" as well as 3.
  jsonmember::Set(param.get(), "DataType", CJsonVariant::NewString(strType.c_str()));
  jsonmember::Set(param.get(), "FileName", CJsonVariant::NewString(StatusText(pStatus, "file").c_str()));
  jsonmember::Set(param.get(), "DataID", CJsonVariant::NewString(StatusText(pStatus, "DataID").c_str()));
  jsonmember::Set(param.get(), "Title", CJsonVariant::NewString(strTitle.c_str()));
  return param;
}

std::string ParamText(const CJsonRef& param) { return CJsonVariant::ToText(param.get()).GetString(); }

}  // namespace

void CCloudSvc::OnTimer(int nTimerID) {
  // A tick whose id differs from the current one comes from a timer already stopped or replaced,
  // so it is dropped.
  if (nTimerID == 0 || nTimerID != m_nTimerID || !m_pIMBClient || m_bAnonyClient) return;
  qor::mobile::ISession* pISession = GetSession();
  if (!pISession || !pISession->IsConnected() || !pISession->IsLogined()) return;
  // Local changes wait until the first download is complete, so nothing goes up before the cloud
  // state has been fetched.
  if (!m_bLoginSyncCmp) {
    RetryFirstDownload();
    return;
  }
  if (m_bLocalChange && m_bOnTimeBatchCmp) ScanChanges();
}

// Works on a parsed copy of the config text, so status writes that QueueChangedItem makes through
// SetPriInfo do not disturb the walk.
void CCloudSvc::ScanChanges() {
  if (!m_pILocalCfgInfo) return;
  const TClibStr strText = m_pILocalCfgInfo->GetCfgString();
  CJsonRef root(CJson::ParseText(strText.GetString(), 936, 936));
  CJsonRef status = jsonmember::Member(JsonItem(root.get(), "PriChange").get(), "Status");
  const INT64 nNow = ServerTime();
  // bPending means some item still has an unsent change, even one not yet due; bQueued means the
  // number of tasks really moved.
  bool bPending = false;
  bool bQueued = false;
  int nCounted = 0;
  if (CJsonVariant::GetType(status.get()) == JT_OBJECT) {
    int nPosition = CJsonVariant::GetStartPosition(status.get());
    // Members for which QueueChangedItem returns true count towards the limit; the others are
    // passed at no cost. Ending early cannot lower m_bLocalChange by mistake, because every
    // counted member has also set bPending.
    while (nPosition != 0 && nCounted <= kMaxTasksPerTick) {
      CJsonRef member(CJsonVariant::GetNext(status.get(), nPosition));
      if (!member) break;
      // The return value alone would miss tasks: the watch list and the repeated delete add one
      // and still return false, so the queue size is compared as well.
      const size_t nBefore = QueuedTasks();
      if (QueueChangedItem(CJsonVariant::GetName(member.get()).GetString(), member.get(), nNow, bPending)) ++nCounted;
      bQueued = bQueued || QueuedTasks() != nBefore;
    }
  }
  if (!bPending) {
    // With nothing left to send, later ticks skip the scan until the flag is raised again, for
    // instance by SetPriInfo on the next edit.
    m_bLocalChange = false;
    MLOG_NOTICE(0, cloudtext::kNoPending, 0);
  }
  if (bQueued) {
    std::lock_guard<std::recursive_mutex> lock(m_csTasks);
    // Tasks can end between queueing and this check. The batch flag is lowered only while one
    // remains, because a lowered flag keeps the timer from scanning.
    if (!m_mapTask.empty()) {
      m_bOnTimeBatchCmp = false;
      MLOG_NOTICE(0, cloudtext::kBatchFlag, 0, static_cast<int>(m_lstTaskID.size()),
                  static_cast<int>(m_mapTask.size()));
    }
  }
}

// The last character of a member's name is its data type and the last two are cut off for the
// title: "abc_3" gives type 3 and title "abc". Returns true just for members that count towards
// the tick's limit, and sets bPending without ever clearing it.
bool CCloudSvc::QueueChangedItem(const std::string& strMember, CJsonVariant* pStatus, INT64 nNow, bool& bPending) {
  const int nChange = StatusInt(pStatus, "Change");
  const int nSync = StatusInt(pStatus, "Sync");
  const int nFails = StatusInt(pStatus, "SyncFailTimes");
  const int nDelFlag = StatusInt(pStatus, "DelFlag");
  const std::string strName = TrimBlanks(strMember);
  // A shorter name would make size() - 2 wrap around to a huge unsigned value.
  if (strName.size() < 2) return false;
  const std::string strType(1, strName.back());
  // A character other than '0' to '5' gives a number outside 0 to 5, which the range test below
  // turns away.
  const int nType = strName.back() - '0';
  const std::string strTitle = strName.substr(0, strName.size() - 2);
  MLOG_INFO(0, cloudtext::kTimerItem, strTitle.c_str(), nChange, nSync, nFails, nDelFlag);
  // Set before the delay and the failure count are looked at, so an item that is too fresh or has
  // failed too often still keeps the scan alive.
  if (nChange == 1 && nSync == 0) bPending = true;
  if (nChange == 1 && nSync == 0 && nFails <= kMaxFailTimes && nDelFlag == 0) {
    const INT64 nChanged = std::atoll(StatusText(pStatus, "LastChangeTime").c_str());
    // SetPriInfo renews LastChangeTime on each recorded edit, so a series of quick edits goes up
    // once, after it has been quiet for longer than kChangeDelay. A missing time reads as 0 and is
    // due at once.
    if (nNow - nChanged <= kChangeDelay || nType < 0 || nType > 5) return false;
    if (nType == 0) {
      const std::string strFile = StatusText(pStatus, "file");
      qor::mobile::IAppInfo* pInfo = m_pIAppCore ? m_pIAppCore->GetAppInfo() : nullptr;
      std::string strContent;
      // The file name comes from the stored status, so it is checked before it is joined to the
      // temp path.
      if (pInfo && userdata::IsSafeFileName(strFile)) {
        const auto bytes = platform::FileIO::readFile(std::string(pInfo->GetTmpPath()) + strFile, kMaxIndicatorBytes);
        if (bytes) strContent.assign(bytes->begin(), bytes->end());
      }
      CJsonRef content(strContent.empty() ? nullptr : CJson::ParseText(strContent.c_str(), 936, 936));
      // Nothing readable to send: an unreadable file must not replace the cloud copy. The
      // member's own key, as the title alone would name a block's status.
      if (!content) {
        // Change 0 takes the item out of the pending test, so it is not tried again until its next
        // edit.
        SetPriInfo(strName, 0, 0, strFile);
        return false;
      }
      CJsonRef param = ItemParam(strType, pStatus, strTitle);
      // release gives up this reference, since the parsed tree now belongs to param.
      jsonmember::Set(param.get(), "Content", content.release());
      AddSyncTask(ParamText(param), 0);
      MLOG_NOTICE(0, cloudtext::kReupIndicator, strTitle.c_str());
      return true;
    }
    if (nType == 1) {
      // With incremental sync the watch list goes up as an ordinary task; otherwise SelfStockDS
      // carries it.
      if (m_bUseIncrementalSync) {
        CJsonRef param(CJsonVariant::NewChild(nullptr, nullptr, JT_OBJECT));
        jsonmember::Set(param.get(), "DataType", CJsonVariant::NewInteger(1));
        jsonmember::Set(param.get(), "FileName", CJsonVariant::NewString("zoz.blk"));
        jsonmember::Set(param.get(), "Title", CJsonVariant::NewString("zoz"));
        jsonmember::Set(param.get(), "TaskType", CJsonVariant::NewInteger(0));
        jsonmember::Set(param.get(), "Explain", CJsonVariant::NewString(cloudtext::kZOZTitle));
        jsonmember::Set(param.get(), "FroceUpAll", CJsonVariant::NewInteger(0));
        jsonmember::Set(param.get(), "UseIncrementalSync", CJsonVariant::NewBool(TRUE));
        AddSyncTask(ParamText(param), 0);
      } else {
        MLOG_NOTICE(0, cloudtext::kAutoZoz);
        DriveSelfStock(true, m_bAutoSyncPriData ? 1 : 0);
      }
      // The watch list does not use up the tick's limit, even when a task was queued for it.
      return false;
    }
    // A type 3 member whose group no longer exists is passed over with its flags left alone.
    if (nType == 3 && !IsBlockGroup(strTitle)) return false;
    MLOG_NOTICE(0, cloudtext::kAutoAdd, strTitle.c_str());
    CJsonRef param = ItemParam(strType, pStatus, strTitle);
    jsonmember::Set(param.get(), "FroceUpAll", CJsonVariant::NewInteger(0));
    jsonmember::Set(param.get(), "TaskType", CJsonVariant::NewInteger(0));
    jsonmember::Set(param.get(), "UseIncrementalSync", CJsonVariant::NewBool(m_bUseIncrementalSync ? TRUE : FALSE));
    AddSyncTask(ParamText(param), 0);
    return true;
  }
  // PrepareDelete sets DelFlag when it accepts a delete, so a flag still present here means the
  // delete is sent once more, as task type 3.
  if (nDelFlag != 0) {
    AddSyncTask(ParamText(ItemParam(strType, pStatus, strTitle)), 3);
    MLOG_WARN(0, cloudtext::kRedelete, strTitle.c_str());
  }
  return false;
}

// The watch list syncs through its own service when incremental sync is off.
void CCloudSvc::DriveSelfStock(bool bForceUp, int nAutoSync) {
  qor::mobile::IDataService* pIStore = m_pIAppCore ? m_pIAppCore->GetDataService(nullptr, "SelfStockDS") : nullptr;
  if (!pIStore || !m_pIMBClient) return;
  pIStore->SetOpt("SetCurClient", m_pIMBClient);
  // A negative value leaves the store's own setting untouched, as a push needs; passing 0 would
  // switch auto sync off there.
  if (nAutoSync >= 0) pIStore->SetOpt("AutoSyncPriData", nAutoSync);
  pIStore->SetOpt("GroupName", "zoz", bForceUp ? 1 : 0);
  pIStore->SetOpt("FroceUp", bForceUp ? 1 : 0);
  pIStore->SetOpt("MergeDown", 0);
  pIStore->SetOpt("UserID", UserID().c_str());
  // Execute comes last because it runs with the options set above.
  pIStore->Execute(m_nJobData, "", 0);
}

// Returns the type found in the push, or 0 for text that is no JSON object. Only type 4 is acted
// on, and it returns 4 however the handling ends.
int CCloudSvc::OnCloudPush(LPCSTR lpText, int nLength) {
  if (!lpText || nLength <= 0) return 0;
  CJsonRef root(CJson::ParseTextLen(lpText, nLength, 936, 936));
  if (CJsonVariant::GetType(root.get()) != JT_OBJECT) return 0;
  const int nType = CJsonVariant::AsInteger(JsonItem(root.get(), "type").get());
  if (nType != 4) return nType;
  // With auto sync off, announced changes and deletions are both ignored.
  if (!m_bAutoSyncPriData) return 4;
  MLOG_NOTICE(0, cloudtext::kPushIn, std::string(lpText, static_cast<size_t>(nLength)).c_str());
  CJsonRef content = jsonmember::Member(root.get(), "content");
  if (CJsonVariant::GetType(content.get()) != JT_OBJECT) return 4;
  const int nDataType = StatusInt(content.get(), "DataType");
  std::string strName = StatusText(content.get(), nDataType == 1 ? "GroupName" : "Title");
  // A type 1 push without a group name stands for the default watch list.
  if (nDataType == 1 && strName.empty()) strName = "zoz";
  const std::string strKey = userdata::MakeSyncDataKey(strName, nDataType);
  // Deletions branch off before the echo test, so a fresh stamp does not suppress them.
  if (StatusInt(content.get(), "DeleteFlag") == 1)
    return OnDeletePush(content.get(), StatusText(content.get(), "Title"), strKey, nDataType);
  // A key stamped at most 1 ago marks the push as the echo of this client's own sync. A negative
  // age means the key was never stamped, so the push is handled.
  const INT64 nAge = SyncDataKeyAge(strKey);
  if (nAge >= 0 && nAge <= 1) {
    MLOG_WARN(0, cloudtext::kPushEcho, strKey.c_str());
    return 4;
  }
  if (nDataType >= 1 && nDataType <= 3 && m_bUseIncrementalSync) {
    // The index file's name is exempt from the group code test and keeps its own name; a code such
    // as "abc" becomes "abc.blk".
    const bool bIndex = userdata::EqualsNoCase(strName, "blockset.cfg");
    if (!bIndex && !userdata::IsValidGroupCode(strName)) return 4;
    CJsonRef param(CJsonVariant::NewChild(nullptr, nullptr, JT_OBJECT));
    jsonmember::Set(param.get(), "DataType", CJsonVariant::NewInteger(nDataType));
    jsonmember::Set(param.get(), "FileName",
                    CJsonVariant::NewString(bIndex ? "blockset.cfg" : (strName + ".blk").c_str()));
    jsonmember::Set(param.get(), "Title", CJsonVariant::NewString(strName.c_str()));
    jsonmember::Set(param.get(), "TaskType", CJsonVariant::NewInteger(0));
    jsonmember::Set(param.get(), "Explain", CJsonVariant::NewString(GetBlockGroupName(strName).c_str()));
    jsonmember::Set(param.get(), "FroceUpAll", CJsonVariant::NewInteger(0));
    jsonmember::Set(param.get(), "UseIncrementalSync", CJsonVariant::NewBool(TRUE));
    AddSyncTask(ParamText(param), 0);
  } else if (nDataType == 1) {
    DriveSelfStock(false, -1);
  } else {
    // Task type 1 makes CCloudSyncTask::Run start with a detail query, using the pushed content as
    // its parameters.
    AddSyncTask(CJsonVariant::ToText(content.get()).GetString(), 1);
  }
  return 4;
}

// Clears the local traces of a deleted type 3 item, or splits the title of a type 0 one, then
// passes the content on to the app through NotifyMessage. Other types are passed on unchanged.
int CCloudSvc::OnDeletePush(CJsonVariant* pContent, const std::string& strName, const std::string& strKey,
                            int nDataType) {
  if (nDataType == 3) {
    {
      std::lock_guard<std::recursive_mutex> lock(m_csTasks);
      // Stamped before anything is removed, so a delete task that follows at once for the same key
      // is refused by PrepareDelete as an echo.
      m_mapSyncDataKey[strKey] = Now();
    }
    DeleteItemCache(strKey);
    // Only a plain group code names a file, so a pushed name never leaves the user folder.
    if (userdata::IsValidGroupCode(strName)) {
      const std::string strRoot = UserRoot();
      // On a case-sensitive file system one code can match several spellings, so every match is
      // removed.
      for (const std::string& strFile : userdata::ListFilesNoCase(strRoot, strName + ".blk")) {
        // The error_code overload keeps a failed removal from throwing; the result is ignored.
        std::error_code error;
        std::filesystem::remove(strRoot + strFile, error);
      }
    }
  } else if (nDataType == 0) {
    jsonmember::Set(pContent, "nSet", CJsonVariant::NewString("0"));
    // The title is split at its last underscore: "A_B_2" gives title "A_B" and nSet "2". Without
    // an underscore the title stays whole and nSet keeps the "0" set above.
    const size_t nCut = strName.rfind('_');
    if (nCut != std::string::npos) {
      jsonmember::Set(pContent, "nSet", CJsonVariant::NewString(strName.substr(nCut + 1).c_str()));
      jsonmember::Set(pContent, "Title", CJsonVariant::NewString(strName.substr(0, nCut).c_str()));
    }
  }
  qor::mobile::IAppInfo* pInfo = m_pIAppCore ? m_pIAppCore->GetAppInfo() : nullptr;
  const TClibStr strText = CJsonVariant::ToText(pContent);
  if (pInfo) pInfo->NotifyMessage(100, strText.GetString());
  return 4;
}
