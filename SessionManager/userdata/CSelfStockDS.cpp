/*
 * Answers string-keyed options about a user's stock groups, kept on disk as one .blk file per
 * group plus the index blockset.cfg. SetOptV takes the dispatcher lock, then DispatchOpt reads the
 * arguments that belong to the key and either sets a flag or calls a handler. LoadGroupFile and
 * SaveGroupFile share one byte cache under the file lock, keyed by the path with a lower-case
 * group file name. SaveGroupEdit ties a successful save to the change mark sent to CloudSvc.
 * Asking for a list through GetOptV hands back the local text first and then starts a
 * synchronisation run.
 */
#include "userdata/CSelfStockDS.h"

#include "appcore/ServiceLogTexts.h"
#include "appcore/XLog.h"
#include "clib/ClibSafeFormat.h"
#include "foundation/FileIO.h"
#include "userdata/BlockIndex.h"
#include "userdata/CSelfStockSyncTask.h"
#include "userdata/FileNoCase.h"
#include "userdata/SelfStockTexts.h"
#include "userdata/UserDataNames.h"
#include "userdata/ZozLines.h"

#include <chrono>
#include <cstring>
#include <filesystem>
#include <system_error>

using qor::mobile::IAppCore;
using qor::mobile::IMBClient;
using namespace selfstocktext;

// Raised by the option InvalidZOZCacheData and lowered by the exchange in LoadGroupFile, so one
// request clears a cache once. It is atomic because it is static and the dispatcher lock belongs
// to a single instance.
std::atomic<bool> CSelfStockDS::s_bInvalidCache{false};

const qor::mobile::DataServiceClassInfo CSelfStockDS::kInfo = {"CSelfStockDS", "SelfStockDS", sizeof(CSelfStockDS), 1,
                                                               &CSelfStockDS::CreateInstance};

namespace {

// Group files are small; anything larger is not a watch list.
constexpr size_t kMaxGroupFileBytes = size_t{16} << 20;

bool IsBlkPath(const std::string& strPath) {
  return strPath.find(".blk") != std::string::npos || strPath.find(".BLK") != std::string::npos;
}

bool IsIndexPath(const std::string& strPath) {
  return strPath.find("blockset.cfg") != std::string::npos || strPath.find("BLOCKSET.CFG") != std::string::npos;
}

// The directory keeps its trailing slash, so strDir + strName rebuilds the path: "/u/ZOZ.blk"
// gives "/u/" and "ZOZ.blk". Without a slash the directory is empty.
void SplitPath(const std::string& strPath, std::string& strDir, std::string& strName) {
  const size_t slash = strPath.find_last_of('/');
  strDir = slash == std::string::npos ? std::string() : strPath.substr(0, slash + 1);
  strName = slash == std::string::npos ? strPath : strPath.substr(slash + 1);
}

// The spelling a group file is written in, and the key of its cache entry.
std::string CanonicalPath(const std::string& strPath) {
  // Only the file name is lowered, since directories may be case-sensitive: "/U/ZOZ.blk" becomes
  // "/U/zoz.blk". The index path passes through unchanged.
  if (!IsBlkPath(strPath)) return strPath;
  std::string strDir, strName;
  SplitPath(strPath, strDir, strName);
  return strDir + userdata::AsciiLower(strName);
}

// A read that yields nothing and an empty file both come back as an empty string; callers cannot
// tell them apart.
std::string ReadWhole(const std::string& strPath) {
  const auto bytes = platform::FileIO::readFile(strPath, kMaxGroupFileBytes);
  return bytes ? std::string(bytes->begin(), bytes->end()) : std::string();
}

bool WriteWhole(const std::string& strPath, const std::string& strBytes) {
  std::error_code error;
  // A failure here is not checked, because without the directory the write below fails and its
  // result is what the caller gets.
  std::filesystem::create_directories(std::filesystem::path(strPath).parent_path(), error);
  return platform::FileIO::writeAtomically(strPath, std::string_view(strBytes), error);
}

// After a write in the one spelling, other spellings of the same name would shadow it on a
// later scan; each goes by its exact name.
void RemoveOtherSpellings(const std::string& strCanonical) {
  std::string strDir, strName;
  SplitPath(strCanonical, strDir, strName);
  for (const std::string& strOther : userdata::ListFilesNoCase(strDir, strName)) {
    std::error_code error;
    // Skipping strName protects the file just written. The overload with an error code does not
    // throw, so a spelling that cannot be removed is simply left behind.
    if (strOther != strName) std::filesystem::remove(strDir + strOther, error);
  }
}

INT64 SystemSeconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

}  // namespace

CSelfStockDS::CSelfStockDS(IMBClient* pIOwner, IAppCore* pIAppCore, Clock clock)
    : CDataServiceBase(pIOwner, pIAppCore, "SelfStockDS", 0), m_clock(clock ? std::move(clock) : Clock(SystemSeconds)) {
  // The service can be built without an app core; later uses of the pointer in this code test it
  // again.
  if (m_pIAppCore) {
    m_pILocalCfgInfo =
        m_pIAppCore->CreateLocalCfg("datacache.json", qor::mobile::CfgType_Json, m_pIAppCore->GetTmpPath(), false);
    const LPCSTR lpszDevice = m_pIAppCore->GetDeviceName();
    // Keeps at most the first 31 characters of the name; a null name becomes empty.
    m_strDeviceName.assign(lpszDevice ? lpszDevice : "", 0, 31);
  }
  MLOG_MUST(m_pILocalCfgInfo != nullptr, "m_pILocalCfgInfo != NULL");
  qor::mobile::ILocalCfg* pSys = m_pIAppCore ? m_pIAppCore->GetSystemCfg() : nullptr;
  const bool bAllowEmpty = pSys && pSys->GetInt("Public", "AllowUpEmpty", -1, false) == 1;
  // Either the configured value 1 or a QSID of 1 permits empty uploads at start. The options
  // AllowUpEmpty and AutoSyncPriData can change this later.
  m_bAllowUpEmpty = bAllowEmpty || (m_pIAppCore && m_pIAppCore->GetQSID() == 1);
  JoinOwnerSession();
}

CSelfStockDS::~CSelfStockDS() = default;

qor::mobile::IDataService* CSelfStockDS::CreateInstance(IMBClient* pIOwner, IAppCore* pICore) {
  return new CSelfStockDS(pIOwner, pICore);
}

std::string CSelfStockDS::UserRoot() {
  qor::mobile::IAppInfo* pInfo = m_pIAppCore ? m_pIAppCore->GetAppInfo() : nullptr;
  const LPCSTR lpszRoot = pInfo ? pInfo->GetUserRootPath() : nullptr;
  return lpszRoot ? lpszRoot : "";
}

// The parts are joined without a separator, so the user root has to end in a slash: "/u/" and
// "zoz" give "/u/zoz.blk". IndexPath relies on the same.
std::string CSelfStockDS::GroupPath(const std::string& strGroup) { return UserRoot() + strGroup + ".blk"; }

std::string CSelfStockDS::IndexPath() { return UserRoot() + "blockset.cfg"; }

bool CSelfStockDS::CheckGroupName(const std::string& strGroup) {
  if (userdata::IsValidGroupCode(strGroup)) return true;
  MLOG_WARN(0, kBadName, strGroup.c_str());
  return false;
}

qor::mobile::IDataService* CSelfStockDS::CloudService() {
  return m_pIAppCore ? m_pIAppCore->GetDataService(nullptr, "CloudSvc") : nullptr;
}

void CSelfStockDS::LoadGroupFile(const std::string& strPath, std::string& strOut) {
  std::lock_guard lock(m_csFiles);
  const LPCSTR lpszDevice = m_pIAppCore ? m_pIAppCore->GetDeviceName() : nullptr;
  const std::string strDevice = lpszDevice ? lpszDevice : "";
  // On these two devices every load starts from an empty cache and so reads the disk. The clearing
  // must come before strEntry is bound below, or the reference would dangle.
  if (strDevice == "qorcloud" || strDevice == "QORW" || s_bInvalidCache.exchange(false)) m_mapFileCache.clear();
  const std::string strKey = CanonicalPath(strPath);
  std::string& strEntry = m_mapFileCache[strKey];
  // An empty entry means "not loaded", so a missing or empty file is looked for again on each call
  // instead of being remembered.
  if (strEntry.empty()) {
    if (IsBlkPath(strPath)) {
      std::string strDir, strName;
      SplitPath(strPath, strDir, strName);
      // The file may exist under another case, so it is read by the name actually found, while the
      // cache key and any rewrite use the canonical one.
      const std::string strFound = userdata::FindFileNoCase(strDir, strName);
      if (!strFound.empty()) strEntry = ReadWhole(strDir + strFound);
      if (userdata::EnsureLineEnd(strEntry)) {
        // Other spellings go only after the canonical file is written; removing them first could
        // lose the sole copy. If the write fails, the entry is still served from memory.
        if (WriteWhole(strKey, strEntry))
          RemoveOtherSpellings(strKey);
        else
          MLOG_WARN(0, kSaveFailed, strKey.c_str());
      }
    } else {
      strEntry = ReadWhole(strPath);
    }
  }
  // The caller gets a copy and may edit it freely; the cache changes only through a save. For the
  // index, duplicates are dropped from that copy alone, not from the cached entry.
  strOut = strEntry;
  if (IsIndexPath(strPath)) userdata::DedupBlockRecords(strOut);
}

bool CSelfStockDS::SaveGroupFile(const std::string& strPath, const std::string& strBytes) {
  std::lock_guard lock(m_csFiles);
  std::string strData = strBytes;
  if (IsIndexPath(strPath)) userdata::DedupBlockRecords(strData);
  // Keeps the last line terminated so that later appended records start on their own line. Content
  // of two bytes or fewer is left alone: "abc" gains "\r\n", "ab" does not, and a final '\r' or
  // '\n' already counts as an end.
  if (IsBlkPath(strPath) && strData.size() > 2 && strData.back() != '\n' && strData.back() != '\r') strData += "\r\n";
  const std::string strTarget = CanonicalPath(strPath);
  if (!WriteWhole(strTarget, strData)) {
    MLOG_WARN(0, kSaveFailed, strTarget.c_str());
    return false;
  }
  if (IsBlkPath(strPath)) RemoveOtherSpellings(strTarget);
  // Reached only after a successful write, so cache and disk agree. The cached bytes are the
  // adjusted strData, not the caller's strBytes.
  m_mapFileCache[strTarget] = strData;
  return true;
}

// Being static, it has no instance cache or file lock to use and reads the index from disk on each
// call except for "zoz". The first record whose code matches, ignoring case, supplies the title.
std::string CSelfStockDS::GetGroupTitle(IAppCore* pICore, const std::string& strCode) {
  if (userdata::EqualsNoCase(strCode, "zoz")) return kZOZTitle;
  qor::mobile::IAppInfo* pInfo = pICore ? pICore->GetAppInfo() : nullptr;
  const LPCSTR lpszRoot = pInfo ? pInfo->GetUserRootPath() : nullptr;
  const std::string strIndex = ReadWhole(std::string(lpszRoot ? lpszRoot : "") + "blockset.cfg");
  for (size_t i = 0; i < userdata::BlockRecordCount(strIndex); ++i) {
    if (userdata::EqualsNoCase(userdata::BlockRecordCode(strIndex, i), strCode))
      return userdata::BlockRecordTitle(strIndex, i);
  }
  return strCode;
}

std::string CSelfStockDS::GetUserID() {
  // The client is asked only while the ID is empty, so an ID set by the option UserID takes
  // precedence, and an empty answer is tried again next time. At most 127 characters are kept.
  if (m_strUserID.empty() && m_pIMBClient) {
    const LPCSTR lpszID = m_pIMBClient->GetQORID();
    m_strUserID.assign(lpszID ? lpszID : "", 0, 127);
  }
  return m_strUserID;
}

void CSelfStockDS::MarkChange(const std::string& strName, int nChange, int nSync, const std::string& strFileName) {
  qor::mobile::IDataService* pICloud = CloudService();
  // Without the cloud service the mark is dropped silently; nothing is queued for later.
  if (!pICloud) return;
  const std::string strKey = userdata::MakeStatusKey(strName);
  // The values travel as variadic arguments, so their order and types must match what the receiver
  // reads for "SetPriInfo".
  pICloud->SetOpt("SetPriInfo", strKey.c_str(), nChange, nSync, strFileName.c_str());
}

int CSelfStockDS::CheckLimit(const std::string& strOperation, const std::string& strGroup, int nCount) {
  qor::mobile::ILocalCfg* pSys = m_pIAppCore ? m_pIAppCore->GetSystemCfg() : nullptr;
  // Without a system configuration every key reads as 0, which makes the ShowSyncTip test below
  // switch all limits off.
  auto publicInt = [pSys](LPCSTR lpszKey) { return pSys ? pSys->GetInt("Public", lpszKey, -1, false) : 0; };
  if (publicInt("ShowSyncTip") == 0) return 0;
  qor::mobile::IAppInfo* pInfo = m_pIAppCore ? m_pIAppCore->GetAppInfo() : nullptr;
  if (strOperation == "CreateGroup" || strOperation == "SetAllGroup") {
    // A configured 0 selects the built-in maximum. The maximum itself is allowed: with the default
    // of 150, a count of 150 passes and 151 is refused.
    const int nMax = publicInt("MaxGroupNum") != 0 ? publicInt("MaxGroupNum") : kDefaultMaxGroups;
    if (nCount <= nMax) return 0;
    MLOG_WARN(0, kGroupLimitLog, strGroup.c_str());
    if (pInfo) pInfo->NotifyMessage(101, kGroupLimitMsg);
    return 1;
  }
  if (strOperation != "AddZOZ" && strOperation != "AddZozArr" && strOperation != "UPZXG") return 0;
  // Reserved groups have no item limit, whatever the count.
  if (userdata::IsReservedGroup(strGroup)) return 0;
  const int nMax = publicInt("MaxBlockItemNum") != 0 ? publicInt("MaxBlockItemNum") : kDefaultMaxItems;
  if (nCount <= nMax) return 0;
  MLOG_WARN(0, kItemLimitLog, strGroup.c_str());
  if (pInfo) {
    char szText[256] = {};
    // The upload text is passed through "%s" so that a percent sign in it is not taken as a
    // format; the other message is itself a format that receives the group title.
    if (strOperation == "UPZXG")
      clibSafeFormat(szText, sizeof szText, "%s", kUploadLimitMsg);
    else
      clibSafeFormat(szText, sizeof szText, kItemLimitMsg, GetGroupTitle(m_pIAppCore, strGroup).c_str());
    pInfo->NotifyMessage(101, szText);
  }
  return 1;
}

int CSelfStockDS::SaveGroupEdit(const std::string& strGroup, const std::string& strBytes, bool bMark) {
  // Saving comes first, so a failed write returns 1 and never announces a change that is not on
  // disk.
  if (!SaveGroupFile(GroupPath(strGroup), strBytes)) return 1;
  if (bMark) MarkChange(strGroup, 1, 0, strGroup + ".blk");
  return 0;
}

int CSelfStockDS::GroupItemCount(const std::string& strGroup) {
  // Starts at 0 because the query's result is ignored; if it writes nothing, the group counts as
  // empty.
  int nCount = 0;
  OnGetGroupItemNum(strGroup, "[]", &nCount);
  return nCount;
}

int CSelfStockDS::SetOptV(LPCSTR lpszKey, va_list args) {
  // The lock is recursive, so a handler may set another option on the same thread without
  // deadlocking.
  std::lock_guard lock(m_csDispatch);
  return DispatchOpt(lpszKey ? lpszKey : "", args);
}

// Each branch must read exactly the types the caller passed, in the same order, since a va_list
// carries no type information. The text helper turns a null string into an empty one; branches
// that read LPCSTR directly pass null on to their handler.
int CSelfStockDS::DispatchOpt(const std::string& strKey, va_list args) {
  auto text = [&args]() -> std::string {
    const LPCSTR lpsz = va_arg(args, LPCSTR);
    return lpsz ? lpsz : "";
  };
  if (strKey == "GroupName") {
    // The name is not used, but it has to be read to reach the flag behind it.
    va_arg(args, LPCSTR);
    m_bLocalChange = va_arg(args, int) != 0;
    return 0;
  }
  if (strKey == "CreateGroup") {
    // Read in its own statement because C++ does not fix the order in which call arguments are
    // evaluated; two reads in one call could swap title and code. The branches below follow the
    // same pattern.
    const std::string strTitle = text();
    return OnCreateGroup(strTitle, text());
  }
  if (strKey == "DelGroup") return OnDelGroup(text());
  if (strKey == "GetAllGroup") {
    const LPSTR lpszOut = va_arg(args, LPSTR);
    return OnGetAllGroup(lpszOut, va_arg(args, int));
  }
  if (strKey == "GetGroupNum") {
    int* pnCount = va_arg(args, int*);
    std::string strIndex;
    LoadGroupFile(IndexPath(), strIndex);
    const size_t nRecords = userdata::BlockRecordCount(strIndex);
    // With no records the caller's variable is left untouched and the result is still 0, so the
    // caller must initialise it.
    if (pnCount && nRecords > 0) *pnCount = static_cast<int>(nRecords);
    return 0;
  }
  if (strKey == "SetAllGroup") return OnSetAllGroup(va_arg(args, LPCSTR));
  if (strKey == "CopyGroup") {
    const std::string strTarget = text();
    return OnCopyGroup(strTarget, text());
  }
  if (strKey == "ReNameGroup") {
    const std::string strOld = text();
    return OnReNameGroup(strOld, text());
  }
  if (strKey == "AddZOZ" || strKey == "DelZOZ" || strKey == "ExistZOZ") {
    const std::string strGroup = text();
    const std::string strCode = text();
    const int nMarket = va_arg(args, int);
    if (strKey == "AddZOZ") return OnAddZOZ(strGroup, strCode, nMarket);
    if (strKey == "DelZOZ") return OnDelZOZ(strGroup, strCode, nMarket);
    return OnExistZOZ(strGroup, strCode, nMarket);
  }
  if (strKey == "AddZozArr" || strKey == "SetAllZOZ") {
    const std::string strGroup = text();
    const LPCSTR lpszJson = va_arg(args, LPCSTR);
    return strKey == "AddZozArr" ? OnAddZozArr(strGroup, lpszJson) : OnSetAllZOZ(strGroup, lpszJson);
  }
  if (strKey == "DelAllZOZ") {
    const std::string strGroup = text();
    return OnDelAllZOZ(strGroup, va_arg(args, int));
  }
  if (strKey == "GetAllZOZ") {
    const std::string strGroup = text();
    const LPSTR lpszOut = va_arg(args, LPSTR);
    return OnGetAllZOZ(strGroup, lpszOut, va_arg(args, int));
  }
  if (strKey == "GetGroupItemNum") {
    const std::string strGroup = text();
    const LPCSTR lpszFilter = va_arg(args, LPCSTR);
    return OnGetGroupItemNum(strGroup, lpszFilter, va_arg(args, int*));
  }
  if (strKey == "IfSyncPri") {
    // Only the value 1 switches this on, unlike the flags below that accept any nonzero value.
    m_bSyncPri = va_arg(args, int) == 1;
    return 0;
  }
  if (strKey == "SyncIMBClient") return OnSyncIMBClient(va_arg(args, IMBClient*));
  if (strKey == "InvalidZOZCacheData") {
    s_bInvalidCache = true;
    return 0;
  }
  if (strKey == "SetPriPath") {
    m_strPriPath = text();
    return 0;
  }
  if (strKey == "FroceUp") {
    m_bForceUp = va_arg(args, int) != 0;
    // Forced upload and merging down exclude each other: switching one on clears the other.
    // Switching off restores nothing, so after 1 and then 0 here m_nMergeDown stays 0 until
    // MergeDown sets it.
    if (m_bForceUp) m_nMergeDown = 0;
    return 0;
  }
  if (strKey == "UserID") {
    m_strUserID = text().substr(0, 127);
    return 0;
  }
  if (strKey == "MergeDown") {
    m_nMergeDown = va_arg(args, int);
    if (m_nMergeDown != 0) m_bForceUp = false;
    return 0;
  }
  if (strKey == "AllowUpEmpty") {
    m_bAllowUpEmpty = va_arg(args, int) != 0;
    return 0;
  }
  if (strKey == "AutoSyncPriData") {
    m_bAutoSyncPriData = va_arg(args, int) != 0;
    qor::mobile::ILocalCfg* pSys = m_pIAppCore ? m_pIAppCore->GetSystemCfg() : nullptr;
    const bool bConfigured = pSys && pSys->GetInt("Public", "AllowUpEmpty", -1, false) == 1;
    // Automatic sync withdraws the permission for empty uploads unless the configuration grants
    // it. This also overrides an earlier AllowUpEmpty option, so a caller wanting both must send
    // AllowUpEmpty afterwards; switching automatic sync off does not bring the permission back.
    if (!bConfigured && m_bAutoSyncPriData) m_bAllowUpEmpty = false;
    return 0;
  }
  if (strKey == "MergedAfterUp" || strKey == "QueryVer" || strKey == "Zip") {
    const bool bValue = va_arg(args, int) != 0;
    (strKey == "MergedAfterUp" ? m_bMergedAfterUp : strKey == "QueryVer" ? m_bQueryVer : m_bZip) = bValue;
    return 0;
  }
  if (strKey == "OID") {
    m_strOID = text();
    return 0;
  }
  if (strKey == "AppendParam") {
    m_strAppendParam = text();
    return 0;
  }
  // No argument has been read at this point, so the base class receives the list from its first
  // value.
  return CDataServiceBase::SetOptV(strKey.c_str(), args);
}

int CSelfStockDS::OnSyncIMBClient(IMBClient* pIClient) {
  // The same client still goes on to the session check, because its session may have been replaced
  // in the meantime.
  if (pIClient == m_pIMBClient) {
    if (!pIClient) return 0;
  } else {
    // The new reference is taken before the old one is released, so an object kept alive only
    // through the old client cannot vanish in between. The session below is exchanged the same
    // way.
    if (pIClient) pIClient->AddRef();
    if (m_pIMBClient) m_pIMBClient->Release();
    m_pIMBClient = pIClient;
    if (!pIClient) return 0;
  }
  qor::mobile::ISession* pISession = pIClient->GetSession();
  if (pISession != m_pISession) {
    if (pISession) pISession->AddRef();
    if (m_pISession) m_pISession->Release();
    m_pISession = pISession;
  }
  return 0;
}

int CSelfStockDS::GetOptV(LPCSTR lpszKey, va_list args) {
  const std::string strKey = lpszKey ? lpszKey : "";
  if (strKey == "SelfStockList") {
    const LPCSTR lpszName = va_arg(args, LPCSTR);
    const LPSTR lpszOut = va_arg(args, LPSTR);
    return OnSelfStockList(lpszName, lpszOut, va_arg(args, int));
  }
  // The count is the return value itself, so nonzero here means groups are pending rather than an
  // error.
  if (strKey == "IfSyncPending") return PendingGroups();
  MLOG_WARN(0, servicelog::kKeyUnsupported, strKey.c_str());
  return 1;
}

int CSelfStockDS::OnSelfStockList(LPCSTR lpszName, LPSTR lpszOut, int nSize) {
  const std::string strName = lpszName ? lpszName : "";
  char szFile[48] = {};
  if (m_pILocalCfgInfo) {
    const std::string strSection = "SelfStock/" + strName;
    m_pILocalCfgInfo->GetString(strSection.c_str(), "file", szFile, sizeof szFile, -1, false);
  }
  // A file name stored under "SelfStock/" plus the list name wins; otherwise "zoz" becomes
  // "zoz.blk".
  std::string strFile = szFile[0] ? szFile : strName + ".blk";
  if (!m_pIMBClient) return -1;
  // The name comes from the cache configuration or the caller, so it is checked before it is used
  // to open a user file.
  if (!userdata::IsSafeFileName(strFile)) {
    MLOG_WARN(0, kBadName, strFile.c_str());
    return -1;
  }
  qor::mobile::ILocalCfg* pICfg = m_pIMBClient->CreateUserCfg(strFile.c_str(), qor::mobile::CfgType_Other, false);
  // The buffer receives the text held locally before the run starts, not its outcome. Execute
  // returns -1 while another run is active, so the buffer may be filled even then.
  if (pICfg && lpszOut && nSize > 0) pICfg->GetCfgText(lpszOut, nSize);
  return Execute(0, "", 0);
}
