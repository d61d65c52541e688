/*
 * Carries one sync task from its JSON parameters through its chain of network requests.
 * SetTaskInfo has to succeed first: it derives the item's key, refuses echoes and oversized
 * groups, and prepares the data for the task type, where 0 uploads, 1 and 2 query details and 3
 * deletes. Run sends the first request, and OnAnswer takes each reply and starts the next step. An
 * upload sends its files one by one, with m_nFileIndex as the cursor, before the cloud data
 * itself. m_bFinish and m_strResult hold the outcome.
 */
#include "userdata/CCloudSyncTask.h"

#include "appcore/IAppCore.h"
#include "appcore/IAppInfo.h"
#include "appcore/IDataService.h"
#include "appcore/ILocalCfg.h"
#include "appcore/IMBClient.h"
#include "appcore/ISession.h"
#include "appcore/JsonMembers.h"
#include "appcore/XLog.h"
#include "clib/ClibDateTime.h"
#include "clib/ClibSafeFormat.h"
#include "docs/CJson.h"
#include "userdata/BlockIndex.h"
#include "userdata/CCloudSvc.h"
#include "userdata/CloudSyncKey.h"
#include "userdata/CloudTaskTexts.h"
#include "userdata/UserDataNames.h"

#include <cstdlib>
#include <string>
#include <ctime>
#include <vector>

using namespace cloudtasktext;

namespace {

// The largest gap at which an upload after a download, or a delete after a sync stamp, still
// counts as an echo.
constexpr INT64 kDownloadEcho = 3;
// Seconds since the last edit after which an upload asks for the cloud's copy first.
constexpr INT64 kQueryFirstAfter = 15;
// This and the item limit below apply when the system config gives 0 or has no entry.
constexpr int kDefaultMaxGroups = 150;
constexpr int kDefaultMaxItems = 800;
constexpr size_t kMaxRemoteName = 260;

// A JSON value as the text it stands for: a string's own text, any other value's literal.
std::string TaskValueText(CJsonVariant* pValue) {
  const int nType = CJsonVariant::GetType(pValue);
  if (nType == JT_NULL) return std::string();
  if (nType == JT_STRING) return CJsonVariant::AsStr(pValue, TRUE).GetString();
  return CJsonVariant::ToText(pValue).GetString();
}

std::string TaskTimeText(INT64 t) {
  const std::time_t tTime = static_cast<std::time_t>(t);
  std::tm local{};
  localtime_r(&tTime, &local);
  char szText[32] = {};
  clibSafeFormat(szText, sizeof szText, "%04d-%02d-%02d %02d:%02d:%02d", local.tm_year + 1900, local.tm_mon + 1,
                 local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
  return szText;
}

LPCSTR DataTypeTitle(int nDataType) {
  // Indexed by data type, so the order must follow the type numbers. A new type needs an entry
  // here and a higher bound below; numbers outside the table give an empty title.
  static constexpr LPCSTR kTitles[] = {kDataType0, kDataType1, kDataType2, kDataType3,
                                       kDataType4, kDataType5, kDataType6};
  return nDataType >= 0 && nDataType < 7 ? kTitles[nDataType] : "";
}

}  // namespace

// Holds a reference on the client until the destructor releases it. None is taken here on the
// service or the app core, so both have to outlive the task.
CCloudSyncTask::CCloudSyncTask(CCloudSvc* pDataSvc, qor::mobile::IMBClient* pIMBClient,
                               qor::mobile::IAppCore* pIAppCore, INT64 nTaskID)
    : m_pDataSvc(pDataSvc), m_pIMBClient(pIMBClient), m_pIAppCore(pIAppCore), m_nTaskID(nTaskID) {
  if (m_pIMBClient) m_pIMBClient->AddRef();
  m_jsonFileIDs = CJsonRef(CJsonVariant::NewChild(nullptr, nullptr, JT_ARRAY));
}

CCloudSyncTask::~CCloudSyncTask() {
  if (m_pIMBClient) m_pIMBClient->Release();
}

// A missing value gives an empty string and a number its literal, so 3 and "3" both read as "3".
std::string CCloudSyncTask::Param(LPCSTR lpszKey) const {
  return TaskValueText(jsonmember::Member(m_jsonDataInfo.get(), lpszKey).get());
}

// Parameters come from several senders that write numbers as text or as JSON numbers, so both are
// accepted. Text without leading digits, missing values, objects and arrays give 0.
int CCloudSyncTask::ParamInt(LPCSTR lpszKey) const {
  CJsonRef item = jsonmember::Member(m_jsonDataInfo.get(), lpszKey);
  const int nType = CJsonVariant::GetType(item.get());
  if (nType == JT_STRING) return std::atoi(CJsonVariant::AsStr(item.get(), TRUE).GetString());
  if (nType == JT_BOOL) return CJsonVariant::AsBool(item.get()) ? 1 : 0;
  return nType == JT_NUMBER ? CJsonVariant::AsInteger(item.get()) : 0;
}

// Anything but a JSON boolean goes through ParamInt: "1" is true, while the text "true" is false
// because atoi finds no digits.
bool CCloudSyncTask::ParamBool(LPCSTR lpszKey) const {
  CJsonRef item = jsonmember::Member(m_jsonDataInfo.get(), lpszKey);
  const int nType = CJsonVariant::GetType(item.get());
  if (nType == JT_BOOL) return CJsonVariant::AsBool(item.get()) != FALSE;
  return ParamInt(lpszKey) != 0;
}

// Tells an absent key from one set to 0. An explicit JSON null counts as absent.
bool CCloudSyncTask::HasParam(LPCSTR lpszKey) const {
  return CJsonVariant::GetType(jsonmember::Member(m_jsonDataInfo.get(), lpszKey).get()) != JT_NULL;
}

void CCloudSyncTask::SetParam(LPCSTR lpszKey, const std::string& strValue) {
  jsonmember::Set(m_jsonDataInfo.get(), lpszKey, CJsonVariant::NewString(strValue.c_str()));
}

void CCloudSyncTask::SetParamInt(LPCSTR lpszKey, int nValue) {
  jsonmember::Set(m_jsonDataInfo.get(), lpszKey, CJsonVariant::NewInteger(nValue));
}

// Gives the Content object that the builders fill, creating it on first use. A Content of another
// type, such as a string, is replaced by an empty object. The caller gets a borrowed pointer and
// must not release it.
CJsonVariant* CCloudSyncTask::Content() {
  CJsonRef content = jsonmember::Member(m_jsonDataInfo.get(), "Content");
  if (CJsonVariant::GetType(content.get()) != JT_OBJECT) {
    jsonmember::Set(m_jsonDataInfo.get(), "Content", CJsonVariant::NewChild(nullptr, nullptr, JT_OBJECT));
    // Read back after the insert so that the pointer returned is the one held in the tree.
    content = jsonmember::Member(m_jsonDataInfo.get(), "Content");
  }
  // The run parameters hold the content for the task's life.
  return content.get();
}

void CCloudSyncTask::SetContent(LPCSTR lpszKey, CJsonVariant* pValue) { jsonmember::Set(Content(), lpszKey, pValue); }

std::string CCloudSyncTask::ParamText() const {
  return m_jsonDataInfo ? CJsonVariant::ToText(m_jsonDataInfo.get()).GetString() : std::string();
}

// Reads one text field of this item's stored status. SetKey must have run, since the path comes
// from there, and nRoom has to fit a WORD.
std::string CCloudSyncTask::ItemText(LPCSTR lpszKey, size_t nRoom) const {
  qor::mobile::ILocalCfg* pCfg = m_pDataSvc ? m_pDataSvc->CacheCfg() : nullptr;
  if (!pCfg || nRoom == 0) return std::string();
  // One byte more than the room passed on, and cleared again after the read, so the text is
  // terminated even when the value fills the buffer.
  std::vector<char> buffer(nRoom + 1, '\0');
  pCfg->GetString(m_strStatusPath.c_str(), lpszKey, buffer.data(), static_cast<WORD>(nRoom), -1, false);
  buffer.back() = '\0';
  return buffer.data();
}

// A missing config reads as 0, the same as a flag that was never set.
int CCloudSyncTask::ItemInt(LPCSTR lpszKey) const {
  qor::mobile::ILocalCfg* pCfg = m_pDataSvc ? m_pDataSvc->CacheCfg() : nullptr;
  return pCfg ? pCfg->GetInt(m_strStatusPath.c_str(), lpszKey, -1, false) : 0;
}

void CCloudSyncTask::SetItemText(LPCSTR lpszKey, const std::string& strValue) {
  if (qor::mobile::ILocalCfg* pCfg = m_pDataSvc ? m_pDataSvc->CacheCfg() : nullptr)
    pCfg->SetString(m_strStatusPath.c_str(), lpszKey, strValue.c_str(), -1, true);
}

void CCloudSyncTask::SetItemInt(LPCSTR lpszKey, int nValue) {
  if (qor::mobile::ILocalCfg* pCfg = m_pDataSvc ? m_pDataSvc->CacheCfg() : nullptr)
    pCfg->SetInt(m_strStatusPath.c_str(), lpszKey, nValue, -1, true);
}

// The key and the path are set together because echo checks use the one and the status accessors
// the other; changing just one would mix two items.
void CCloudSyncTask::SetKey(const std::string& strTitle, int nDataType) {
  m_strSyncKey = userdata::MakeSyncDataKey(strTitle, nDataType);
  m_strStatusPath = "PriChange/Status/" + m_strSyncKey;
}

// Names are appended to the root directly, so it is expected to end with a separator. Without app
// info the root is empty.
std::string CCloudSyncTask::UserRoot() const {
  qor::mobile::IAppInfo* pInfo = m_pIAppCore ? m_pIAppCore->GetAppInfo() : nullptr;
  const LPCSTR lpszRoot = pInfo ? pInfo->GetUserRootPath() : nullptr;
  return lpszRoot ? lpszRoot : "";
}

std::string CCloudSyncTask::UserFile(const std::string& strName) const { return UserRoot() + strName; }

std::string CCloudSyncTask::LastSyncFile(const std::string& strName) const {
  return UserRoot() + "LastSync/" + strName;
}

// A refused name, a failed load and an empty file can all give an empty string, so callers cannot
// tell them apart.
std::string CCloudSyncTask::ReadUserFile(const std::string& strName) const {
  std::string strBytes;
  if (m_pDataSvc && userdata::IsSafeFileName(strName)) m_pDataSvc->LoadBlockFile(UserFile(strName), strBytes);
  return strBytes;
}

// Passing -1 selects the task's own data type for the text.
std::string CCloudSyncTask::GetSuccessText(int nDataType) const {
  char szText[512] = {};
  clibSafeFormat(szText, sizeof szText, kSuccess, DataTypeTitle(nDataType == -1 ? m_nDataType : nDataType),
                 m_strTitle.c_str());
  return szText;
}

// Returns 0 when the task is ready for Run and nonzero when it should be dropped. Besides bad
// input, that covers echoes, exceeded limits and data types without a builder.
int CCloudSyncTask::SetTaskInfo(const std::string& strParam, int nTaskType, bool bIncSync) {
  if (!m_pDataSvc) return 1;
  m_nTaskType = nTaskType;
  m_bIncSync = bIncSync;
  m_jsonDataInfo = CJsonRef(CJson::ParseText(strParam.c_str(), 936, 936));
  if (CJsonVariant::GetType(m_jsonDataInfo.get()) != JT_OBJECT) return 1;
  // The parameters override the caller's argument, so the sender of a task can choose the mode for
  // that one task.
  if (HasParam("UseIncrementalSync")) m_bIncSync = ParamBool("UseIncrementalSync");
  m_strTitle = Param("Title");
  m_nDataType = ParamInt("DataType");
  SetKey(m_strTitle, m_nDataType);
  const INT64 nDownTime = m_pDataSvc ? m_pDataSvc->DownTime(m_strSyncKey) : 0;
  m_jsonFileIDs = CJsonRef(CJsonVariant::NewChild(nullptr, nullptr, JT_ARRAY));
  // A download writes files, which can report a change and so ask for an upload. After a download
  // stamped at 100, an upload asked for at 103 is refused and one at 104 goes on.
  if (m_nTaskType == 0 && m_pDataSvc && m_pDataSvc->Now() - nDownTime <= kDownloadEcho) {
    MLOG_WARN(0, kJustDownloadedTask, m_strSyncKey.c_str());
    return 1;
  }
  MLOG_NOTICE(0, kSetTaskInfo, ParamText().c_str());
  // Needs the title, type and key set above, because a refusal is recorded under that key.
  if (CheckSyncLimit() != 0) return 1;
  if (m_nTaskType == 3) return PrepareDelete();
  if (m_nTaskType == 2) PrepareDownload();
  if (m_nTaskType == 0) {
    m_bForceUpAll = ParamBool("FroceUpAll");
    // Must stay the exact opposite of the incremental test in Run; otherwise full data would be
    // built for an incremental request, or the reverse.
    const bool bFull = !m_bIncSync || m_bForceUpAll;
    switch (m_nDataType) {
    case 0: return BuildIndicatorData(strParam);
    case 2: return bFull ? BuildBlockGroupData() : BuildBlockGroupIncData();
    case 1:
    case 3: return bFull ? BuildBlockData() : BuildBlockIncData();
    default: return 1;
    }
  }
  // Uploads and deletes have returned by now. A query starts with an empty file list and no
  // result, so nothing from an earlier setup leaks into it.
  m_jsonFileIDs = CJsonRef(CJsonVariant::NewChild(nullptr, nullptr, JT_ARRAY));
  m_nFileIndex = 0;
  m_bFinish = false;
  m_strResult.clear();
  return 0;
}

// Limits concern uploads alone, and only while ShowSyncTip is nonzero in the system config. A
// nonzero result stops the task.
int CCloudSyncTask::CheckSyncLimit() {
  if (m_nTaskType != 0) return 0;
  qor::mobile::ILocalCfg* pSys = m_pIAppCore ? m_pIAppCore->GetSystemCfg() : nullptr;
  if (!pSys || pSys->GetInt("Public", "ShowSyncTip", -1, false) == 0) return 0;
  if (m_nDataType == 2) return CheckBlockGroupLimit();
  if (m_nDataType == 1 || m_nDataType == 3) return CheckBlockItemLimit();
  return 0;
}

// Uses the app core and system config without testing them, since CheckSyncLimit has done so.
// Don't call it from elsewhere without the same test.
int CCloudSyncTask::CheckBlockGroupLimit() {
  qor::mobile::ILocalCfg* pSys = m_pIAppCore->GetSystemCfg();
  const std::string strIndex = ReadUserFile("blockset.cfg");
  const size_t nRecords = userdata::BlockRecordCount(strIndex);
  char szMessage[512] = {};
  // An empty message doubles as the sign that no problem was found, so the loop ends at the first
  // bad code.
  for (size_t i = 0; i < nRecords && szMessage[0] == '\0'; ++i) {
    const std::string strCode = userdata::BlockRecordCode(strIndex, i);
    for (const char c : strCode) {
      // Accepts printable ASCII, 32 to 126. The cast makes a byte such as 0xC4 compare as 196
      // whether or not char is signed.
      if (static_cast<unsigned char>(c) < 32 || static_cast<unsigned char>(c) > 126) {
        clibSafeFormat(szMessage, sizeof szMessage, kGroupHasHanzi, strCode.c_str());
        break;
      }
    }
  }
  int nMax = pSys->GetInt("Public", "MaxGroupNum", -1, false);
  if (nMax == 0) nMax = kDefaultMaxGroups;
  // With the default limit 150 groups pass and 151 are refused. The signed 64-bit comparison keeps
  // a negative setting from turning into a huge unsigned limit.
  if (szMessage[0] == '\0' && static_cast<long long>(nRecords) > nMax)
    clibSafeFormat(szMessage, sizeof szMessage, "%s", kGroupLimit);
  if (szMessage[0] == '\0') return 0;
  MLOG_WARN(0, "%s", szMessage);
  if (qor::mobile::IAppInfo* pInfo = m_pIAppCore->GetAppInfo()) pInfo->NotifyMessage(101, szMessage);
  // Recorded as synced although nothing was sent, so the timer stops offering the same oversized
  // data until the next edit.
  m_pDataSvc->SetPriInfo(m_strSyncKey, 0, 1, "blockset.cfg");
  return 1;
}

int CCloudSyncTask::CheckBlockItemLimit() {
  qor::mobile::ILocalCfg* pSys = m_pIAppCore->GetSystemCfg();
  qor::mobile::IDataService* pIStore = m_pIAppCore->GetDataService(nullptr, "SelfStockDS");
  // Stays 0 without a store, and the check then passes.
  int nCount = 0;
  if (pIStore) pIStore->SetOpt("GetGroupItemNum", m_strTitle.c_str(), "[]", &nCount);
  int nMax = pSys->GetInt("Public", "MaxBlockItemNum", -1, false);
  if (nMax == 0) nMax = kDefaultMaxItems;
  // Compared as unsigned, so a limit of -1 becomes 4294967295 and in effect switches the check
  // off.
  if (static_cast<unsigned int>(nCount) <= static_cast<unsigned int>(nMax)) return 0;
  MLOG_WARN(0, kItemLimit, m_strTitle.c_str());
  char szMessage[512] = {};
  clibSafeFormat(szMessage, sizeof szMessage, kItemLimit, m_pDataSvc->GetBlockGroupName(m_strTitle).c_str());
  if (qor::mobile::IAppInfo* pInfo = m_pIAppCore->GetAppInfo()) pInfo->NotifyMessage(101, szMessage);
  m_pDataSvc->SetPriInfo(m_strSyncKey, 0, 1, m_strTitle);
  return 1;
}

// Builds DataVers, which tells the cloud what this device already holds, as "id:version," pairs
// such as "17:4,18:9,". A forced download leaves the list empty, so nothing is reported as held.
void CCloudSyncTask::PrepareDownload() {
  qor::mobile::ILocalCfg* pCfg = m_pDataSvc ? m_pDataSvc->CacheCfg() : nullptr;
  CJsonRef root(pCfg ? CJson::ParseText(pCfg->GetCfgString().GetString(), 936, 936) : nullptr);
  CJsonRef status = jsonmember::Member(JsonItem(root.get(), "PriChange").get(), "Status");
  const int nForce = HasParam("FroceDownAll") ? ParamInt("FroceDownAll") : 0;
  const bool bDownZOZ = ParamBool("DownZOZ");
  // Type 1 is not among the defaults, since the watch list is fetched through
  // DriveSelfStockDownload when DownZOZ is set.
  if (Param("DataTypes").empty()) SetParam("DataTypes", "0,2,3,5");
  std::string strVers;
  if (nForce == 0 && CJsonVariant::GetType(status.get()) == JT_OBJECT) {
    int nPosition = CJsonVariant::GetStartPosition(status.get());
    // Stops adding pairs once the text is longer than kMaxInline; the last pair may carry it past
    // that length.
    while (nPosition != 0 && strVers.size() <= kMaxInline) {
      CJsonRef entry(CJsonVariant::GetNext(status.get(), nPosition));
      if (!entry) break;
      // An item with an unsent edit is left out of the list. Skipping with continue is fine
      // because GetNext has already advanced nPosition.
      if (CJsonVariant::AsInteger(JsonItem(entry.get(), "Change").get()) == 1) continue;
      const std::string strKey = CJsonVariant::GetName(entry.get()).GetString();
      if (strKey.size() < 2) continue;
      std::string strDataID = TaskValueText(JsonItem(entry.get(), "DataID").get());
      // A block whose group is gone counts as unknown to the cloud.
      if (strKey.back() == '3' && !m_pDataSvc->IsBlockGroup(strKey.substr(0, strKey.size() - 2))) strDataID.clear();
      if (strDataID.empty()) continue;
      strVers += strDataID + ":" + TaskValueText(JsonItem(entry.get(), "serverver").get()) + ",";
    }
  }
  SetParam("DataVers", strVers);
  if (bDownZOZ) DriveSelfStockDownload(nForce);
  m_strTitle = Param("Title");
}

// Sets the store up for fetching and then runs it. The options have to come before Execute, which
// works with them.
void CCloudSyncTask::DriveSelfStockDownload(int nForceDownAll) {
  qor::mobile::IDataService* pIStore = m_pIAppCore ? m_pIAppCore->GetDataService(nullptr, "SelfStockDS") : nullptr;
  if (!pIStore || !m_pDataSvc) return;
  pIStore->SetOpt("SetCurClient", m_pIMBClient);
  pIStore->SetOpt("AutoSyncPriData", m_pDataSvc->AutoSync() ? 1 : 0);
  pIStore->SetOpt("GroupName", "zoz", 0);
  pIStore->SetOpt("FroceUp", 0);
  if (m_pIAppCore->GetQSID() == 1) {
    pIStore->SetOpt("MergeDown", 0);
  } else {
    qor::mobile::ILocalCfg* pCfg = m_pDataSvc->CacheCfg();
    const int nFirstRun = pCfg ? pCfg->GetInt("Public", "FistRun", -1, false) : 0;
    MLOG_NOTICE(0, kZozDownParam, nForceDownAll, nFirstRun == 0 ? 1 : 0);
    // While FistRun reads 0, or there is no config, MergeDown is 1; on later runs it follows the
    // force value.
    pIStore->SetOpt("MergeDown", nFirstRun != 0 ? nForceDownAll : 1);
  }
  pIStore->SetOpt("UserID", UserID().c_str());
  pIStore->Execute(m_pDataSvc->NoticeJobData(), "", 0);
}

// A delete needs the cloud's DataID, taken from the parameters or else from the stored status.
// Without one there is nothing to name to the cloud, so the task is refused.
int CCloudSyncTask::PrepareDelete() {
  m_strTitle = Param("Title");
  SetKey(m_strTitle, ParamInt("DataType"));
  if (Param("DataID").empty()) SetParam("DataID", ItemText("DataID", 128));
  if (Param("DataID").empty()) {
    MLOG_WARN(0, kNoDeleteID, ParamText().c_str());
    return 1;
  }
  const INT64 nAge = m_pDataSvc ? m_pDataSvc->SyncDataKeyAge(m_strSyncKey) : -1;
  // Never set reads as set at time 0: long ago.
  if (nAge < 0 || nAge > kDownloadEcho) {
    // Written before any request goes out, so a delete lost on the way is found by
    // QueueChangedItem and sent again.
    SetItemInt("DelFlag", 1);
    return 0;
  }
  MLOG_WARN(0, kDeleteEcho, m_strSyncKey.c_str());
  return 1;
}

// Sends the task's first request; the rest follows from OnAnswer. The incremental case is tested
// first because the plain upload test further down would match it too.
int CCloudSyncTask::Run() {
  MLOG_NOTICE(0, kRunTask, std::to_string(m_nDataType).c_str(), m_strTitle.c_str(), m_nTaskType);
  if (m_nTaskType == 0 && m_bIncSync && !m_bForceUpAll) return SendIncSync();
  if (m_nTaskType == 1 || m_nTaskType == 2) return SendQueryCloudDetail(false);
  if (m_nTaskType == 3) return SendDeleteCloudData();
  if (m_nTaskType == 0) return UploadData();
  return 1;
}

// One step of the upload, entered from Run and again after each uploaded file. It sends the file
// at m_nFileIndex, and once the index equals the file count it moves on to the cloud data. A task
// without files goes there directly.
int CCloudSyncTask::UploadData() {
  MLOG_NOTICE(0, kUploadBlock, m_strTitle.c_str());
  const int nFiles =
      CJsonVariant::GetType(m_jsonFiles.get()) == JT_ARRAY ? CJsonVariant::GetCount(m_jsonFiles.get()) : 0;
  if (nFiles > 0 && m_nFileIndex != nFiles) {
    if (m_nFileIndex > nFiles) return 1;
    const std::string strLocal = TaskValueText(JsonItem(m_jsonFiles.get(), m_nFileIndex).get());
    MLOG_NOTICE(0, kUploadFile, strLocal.c_str());
    // An empty entry ends the file phase, and the cloud data is sent without the remaining files.
    if (strLocal.empty()) return SendCloudData();
    // "/u/tmp/a.b.cfg" splits into stem "a.b" and extension "cfg", so the remote name ends in
    // "|a.b.cfg". A name without a dot, such as "abc", ends in "|abc.".
    const size_t nSlash = strLocal.find_last_of('/');
    const std::string strName = nSlash == std::string::npos ? strLocal : strLocal.substr(nSlash + 1);
    const size_t nDot = strName.find_last_of('.');
    const std::string strStem = nDot == std::string::npos ? strName : strName.substr(0, nDot);
    const std::string strExt = nDot == std::string::npos ? std::string() : strName.substr(nDot + 1);
    const LPCSTR lpszQORID = m_pIMBClient ? m_pIMBClient->GetQORID() : nullptr;
    std::string strRemote = "CloudSource|" + std::string(lpszQORID ? lpszQORID : "") + "|" + strStem + "." + strExt;
    // Leaves room for a terminator: a longer name is cut to 259 bytes.
    if (strRemote.size() >= kMaxRemoteName) strRemote.resize(kMaxRemoteName - 1);
    const CJsonRef remote(CJsonVariant::NewString(strRemote.c_str()));
    // The remote name gets the same index as its local file, so the two lists stay in step.
    CJsonVariant::SetItem(m_jsonFileIDs.get(), m_nFileIndex, remote.get());
    return SendFileJob("CTAJob_TFSUpLoadEx", strRemote, strLocal) ? 0 : 1;
  }
  const int nChange = ItemInt("Change");
  const int nSync = ItemInt("Sync");
  const bool bForce = ParamBool("FroceUpAll");
  const bool bAuto = m_pDataSvc && m_pDataSvc->AutoSync();
  MLOG_NOTICE(0, kTimeDecision, nChange, nSync, bAuto ? 1 : 0, bForce ? 1 : 0);
  // A forced upload skips the time comparison and goes up whatever the status says.
  if (bForce) {
    MLOG_NOTICE(0, "%s", kForceUpload);
    return SendCloudData();
  }
  if (nChange == 1 && nSync == 0 && bAuto) {
    const INT64 nChanged = std::atoll(ItemText("LastChangeTime", 32).c_str());
    const std::string strDataID = Param("DataID");
    const INT64 nNow = m_pDataSvc->ServerTime();
    MLOG_NOTICE(0, kJudgeTime, TaskTimeText(nNow).c_str(), TaskTimeText(nChanged).c_str(), strDataID.c_str());
    // An older edit of an item the cloud already knows may have been overtaken there, so its
    // details are queried first. With the server time at 1000, an edit at 980 is queried because
    // 20 exceeds 15, while one at 990 goes up directly.
    if (nNow - nChanged > kQueryFirstAfter && !strDataID.empty()) {
      MLOG_NOTICE(0, "%s", kQueryFirst);
      return SendQueryCloudDetail(true);
    }
    MLOG_NOTICE(0, "%s", kFirstUpload);
    return SendCloudData();
  }
  MLOG_NOTICE(0, "%s", kDirectUpload);
  return SendCloudData();
}

// Continues the task according to the kind of reply. Steps that may send a further request return
// a code, which FailUnsent checks; the handlers called without it give no code back here.
void CCloudSyncTask::OnAnswer(userdata::CloudAnswer kind, LPCVOID pBody, int nLength) {
  const LPCSTR lpText = static_cast<LPCSTR>(pBody);
  switch (kind) {
  case userdata::CloudAnswer::kFileUpload:
    // Advanced before UploadData runs, so the next call takes the next file or moves on to the
    // cloud data; otherwise the same file would be sent again and again.
    ++m_nFileIndex;
    FailUnsent(UploadData());
    break;
  case userdata::CloudAnswer::kFileDownload: FailUnsent(OnTFSDownloadAns()); break;
  case userdata::CloudAnswer::kCloudData: OnCloudDataAns(lpText, nLength); break;
  case userdata::CloudAnswer::kQueryDetail: OnQueryCloudDetailAns(lpText, nLength); break;
  case userdata::CloudAnswer::kDelete: OnDeleteCloudDataAns(); break;
  case userdata::CloudAnswer::kQueryVersion: FailUnsent(OnQueryCloudVerAns(lpText, nLength)); break;
  case userdata::CloudAnswer::kIncremental: OnIncSyncAns(lpText, nLength); break;
  case userdata::CloudAnswer::kNone:
    // An answer the task never asked for: waiting on would hold the queue for good.
    FailUnsent(1);
    break;
  }
}

// Ends the task when a follow-up request could not be sent, because no reply would then arrive to
// move it on. A finished task is left alone, and a result text set earlier is kept over the
// general one.
void CCloudSyncTask::FailUnsent(int nResult) {
  if (nResult == 0 || m_bFinish) return;
  m_bFinish = true;
  if (m_strResult.empty()) m_strResult = std::string(kSendFail) + "(-1)";
}
