// The download side of the cloud sync task: the answer of "SHARE:queryclouddetail" brings
// the local files, the item status and the application up to date item by item (merging on
// the first run and for forced downloads), the clean-up after a forced download, the file
// downloads of an item, the delete answer, the version decision and the incremental answer.

#include "appcore/IAppCore.h"
#include "appcore/IAppInfo.h"
#include "appcore/IDataService.h"
#include "appcore/ILocalCfg.h"
#include "appcore/IMBClient.h"
#include "appcore/JsonMembers.h"
#include "appcore/XLog.h"
#include "appcore/ZipBase64.h"
#include "clib/ClibDateTime.h"
#include "clib/ClibMD5.h"
#include "clib/ClibSafeFormat.h"
#include "clib/ClibTextCodec.h"
#include "docs/CJson.h"
#include "userdata/BlockIndex.h"
#include "userdata/CCloudSvc.h"
#include "userdata/CCloudSyncTask.h"
#include "userdata/CloudAnswerReader.h"
#include "userdata/CloudSyncKey.h"
#include "userdata/CloudSyncLines.h"
#include "userdata/CloudTaskTexts.h"
#include "userdata/UserDataNames.h"

#include <cstdlib>
#include <ctime>
#include <set>
#include <string>
#include <filesystem>
#include <system_error>
#include <vector>

using namespace cloudtasktext;

namespace {

// Seconds by which the cloud copy must be ahead before OnQueryCloudVerAns downloads instead of
// uploading. The test is strict: with a local time of 1000, a cloud time of 1010 still leads to an
// upload, and only 1011 can lead to a download.
constexpr INT64 kCloudNewerBy = 10;
// Serves two checks in SendTFSDownload: a longer remote name is cut to this length, while a
// finished local path that exceeds it fails the download.
constexpr size_t kMaxLocalName = 259;

std::string DownMd5(const std::string& strBytes) {
  char szMD5[33] = {};
  clibMD5ToHex(strBytes.data(), static_cast<int>(strBytes.size()), szMD5);
  return szMD5;
}

// Four characters decode to at most three bytes, and the extra 4 covers an incomplete last group:
// 10 characters get a buffer of 10 bytes. The result is built with its explicit length, so zero
// bytes in binary lists survive. A failed decode and an empty input both come back as an empty
// string, so callers can only test for emptiness.
std::string DownBase64Decode(const std::string& strText) {
  std::vector<BYTE> bytes(strText.size() / 4 * 3 + 4, 0);
  const int nBytes = clibBase64Decode(strText.c_str(), bytes.data(), static_cast<int>(bytes.size()));
  return nBytes > 0 ? std::string(reinterpret_cast<const char*>(bytes.data()), static_cast<size_t>(nBytes))
                    : std::string();
}

// Gives text for a JSON value of whatever type: null becomes empty, a string its plain text, and
// other types their JSON form, so a number 1200 arrives as "1200".
std::string DownValueText(CJsonVariant* pValue) {
  const int nType = CJsonVariant::GetType(pValue);
  if (nType == JT_NULL) return std::string();
  if (nType == JT_STRING) return CJsonVariant::AsStr(pValue, TRUE).GetString();
  return CJsonVariant::ToText(pValue).GetString();
}

// The search resumes behind the inserted text, so a replacement is not scanned again: with a
// doubled mark reduced to a single one, three marks in a row become two, not one. strFrom must not
// be empty, because an empty text is found at each position and the loop would not end.
void ReplaceAll(std::string& strText, const std::string& strFrom, const std::string& strTo) {
  size_t at = strText.find(strFrom);
  while (at != std::string::npos) {
    strText.replace(at, strFrom.size(), strTo);
    at = strText.find(strFrom, at + strTo.size());
  }
}

// Content texts some servers send with a quoted object or an escaped "|": the repaired copy.
std::string RepairContent(std::string strText, int nDataType) {
  // Only indicator content (type 0) gets this replacement; in the other types a backslash followed
  // by "s" stays as it is.
  if (nDataType == 0) ReplaceAll(strText, "\\s", "|");
  std::string out;
  for (size_t i = 0; i < strText.size(); ++i) {
    // Drops a quote that stands directly before "{" or directly after "}", so "Data":"{"a":1}"
    // turns into "Data":{"a":1}. The neighbours are looked up in strText, not in the shortened
    // output. The rule is purely textual and knows nothing of string boundaries, so
    // HandleDetailRow parses the content unchanged first and comes here only when that gives no
    // object.
    if (strText[i] == '"' && ((i + 1 < strText.size() && strText[i + 1] == '{') || (i > 0 && strText[i - 1] == '}')))
      continue;
    out += strText[i];
  }
  return out;
}

bool HasCapital(const std::string& strText) {
  for (const char c : strText)
    if (c >= 'A' && c <= 'Z') return true;
  return false;
}

std::string DownTimeText(INT64 t) {
  char szText[32] = {};
  clibTimeToText(static_cast<time_t>(t), szText, sizeof szText);
  return szText;
}

// Compares without regard to case, since codes in the list and titles sent by the server may
// differ in it. strIndex is the raw content of a group list, read record by record; an empty list
// holds no code.
bool CodeInList(const std::string& strIndex, const std::string& strCode) {
  for (size_t i = 0; i < userdata::BlockRecordCount(strIndex); ++i)
    if (userdata::EqualsNoCase(userdata::BlockRecordCode(strIndex, i), strCode)) return true;
  return false;
}

}  // namespace

// Applies the answer in a fixed order: clean-up for forced downloads, then the rows, then the
// notification, the first-run flag and the group check. A non-zero return number skips the rows
// and records the error text instead. The task is finished and 0 returned in either case.
int CCloudSyncTask::OnQueryCloudDetailAns(LPCSTR lpText, int nLength) {
  // Selects how block files and the group list are treated: 0 decides by time and version, 1
  // merges, and another non-zero value replaces the local file unless automatic sync is on and the
  // item is marked changed, in which case it merges as well.
  const int nForce = ParamInt("FroceDownAll");
  qor::mobile::ILocalCfg* pCfg = m_pDataSvc->CacheCfg();
  // Read once here and passed on by value, because the stored flag is already set to 1 when
  // CheckGroupStatus needs to know whether this was the first run. Without a configuration the run
  // does not count as the first.
  const bool bFirstRun = pCfg && pCfg->GetInt("Public", "FistRun", -1, false) == 0;
  const std::string strText = lpText && nLength > 0 ? std::string(lpText, static_cast<size_t>(nLength)) : "";
  MLOG_NOTICE(0, kDownAns, "SHARE:queryclouddetail", nForce, bFirstRun ? 1 : 0, strText.substr(0, 512).c_str());
  const userdata::CloudDetailAnswer answer =
      userdata::ReadCloudAnswer("SHARE:queryclouddetail", lpText, nLength, false, userdata::kCloudContentRoom);
  std::set<std::string> setKeys;
  if (answer.nReturnNo != 0) {
    char szResult[160] = {};
    clibSafeFormat(szResult, sizeof szResult, "%s(%d)", answer.strMessage.c_str(), answer.nReturnNo);
    m_strResult = szResult;
    MLOG_WARN(0, kDownFail, ParamText().c_str(), strText.c_str());
    if (m_nTaskType == 2) {
      // Only task type 2 keeps this counter. It grows with each failed answer and goes back to 0
      // below as soon as one succeeds.
      m_pDataSvc->SetFirstSyncTimes(m_pDataSvc->FirstSyncTimes() + 1);
      MLOG_WARN(0, kFirstSyncFail, m_pDataSvc->FirstSyncTimes());
    }
  } else {
    // Comes before the row loop: the clean-up reduces the stored status to items the answer names,
    // and the rows then write their fresh values into what is left.
    if (nForce != 0) CleanUpCloudData(answer, true);
    for (const userdata::CloudDetailRow& row : answer.rows) {
      std::string strTitle = row.strTitle;
      // A block title without a capital letter is raised to upper case, so "abc1" becomes "ABC1"
      // while "Abc1" stays. HandleDetailRow applies the same rule; if the two differed, the key
      // collected here would not match the item's status key and CheckGroupStatus would take the
      // group for missing. Rows that HandleDetailRow later skips are collected too, as the cloud
      // does hold them.
      if (row.nDataType == 3 && !HasCapital(strTitle)) strTitle = userdata::AsciiUpper(strTitle);
      setKeys.insert(userdata::MakeSyncDataKey(strTitle, row.nDataType));
      HandleDetailRow(row, nForce, bFirstRun, answer.nTotal);
    }
    if (m_nTaskType == 2) {
      m_pDataSvc->SetLoginSyncCmp(true);
      m_pDataSvc->SetFirstSyncTimes(0);
      MLOG_WARN(0, "%s", kFirstSyncOk);
    }
    // With automatic sync off, HandleDetailRow does not mark merged items for upload, so after a
    // forced merge the combined result goes up through this call.
    if (nForce == 1 && !m_pDataSvc->AutoSync()) {
      MLOG_WARN(0, kManualMerge, 1);
      m_pDataSvc->UpAllData(false, true);
    }
  }
  CJsonRef content(CJsonVariant::NewChild(nullptr, nullptr, JT_OBJECT));
  m_pDataSvc->AsyncNotify(content.get(), "CloudDownAll", "0", answer.nReturnNo, answer.strMessage.c_str(), false);
  // Only a download that arrived ends the first run: its merge must not be lost to a failure.
  if (answer.nReturnNo == 0 && pCfg) pCfg->SetInt("Public", "FistRun", 1, -1, true);
  // Has to follow the rows, since it reads the group list file that a row of type 2 may just have
  // rewritten.
  CheckGroupStatus(bFirstRun, nForce, setKeys);
  m_bFinish = true;
  return 0;
}

// Handles one item of the answer. It first points the task's own members at the row (title, key,
// data id), because the merge helpers and the item accessors work on the task's current item;
// after the loop they therefore still describe the last row. Each early return leaves the item's
// files, version and change marks untouched.
void CCloudSyncTask::HandleDetailRow(const userdata::CloudDetailRow& row, int nForce, bool bFirstRun, int nRows) {
  std::string strTitle = row.strTitle;
  if (row.nDataType == 3 && !HasCapital(strTitle)) strTitle = userdata::AsciiUpper(strTitle);
  m_strTitle = strTitle;
  SetKey(strTitle, row.nDataType);
  m_strDataID = row.strDataID;
  if (userdata::IsReservedGroup(strTitle)) return;
  // The title keys the item's status and names its files.
  if (!strTitle.empty() && !userdata::IsSafeFileName(strTitle)) {
    MLOG_WARN(0, kBadServerName, strTitle.c_str());
    return;
  }
  const bool bAuto = m_pDataSvc->AutoSync();
  // The size mark blocks the item only while automatic sync is on; a download with automatic sync
  // off still takes it.
  if (bAuto && ItemInt("ExceedMax") != 0) {
    MLOG_NOTICE(0, kExceedSkip, m_strStatusPath.c_str(), row.strContent.c_str());
    return;
  }
  CJsonRef content(CJson::ParseText(row.strContent.c_str(), 936, 936));
  if (CJsonVariant::GetType(content.get()) != JT_OBJECT)
    content = CJsonRef(CJson::ParseText(RepairContent(row.strContent, row.nDataType).c_str(), 936, 936));
  if (CJsonVariant::GetType(content.get()) != JT_OBJECT) {
    MLOG_WARN(0, kParseFail, row.strContent.c_str());
    return;
  }
  const std::string strData = DownValueText(JsonItem(content.get(), "Data").get());
  // A copy of its own, since content is released at the end of this method while SendTFSDownload
  // and OnTFSDownloadAns work through the list over several later answers.
  m_jsonFileIDs = CJsonRef(CJsonVariant::Clone(JsonItem(content.get(), "Files").get()));
  std::string strCloudDate = row.strCloudDate;
  CJsonRef changed = jsonmember::Member(content.get(), "LastChangeTime");
  // The change time inside the content takes precedence over the date of the row, which serves
  // only when the content has none.
  if (CJsonVariant::GetType(changed.get()) != JT_NULL) strCloudDate = DownValueText(changed.get());
  // With no date at all the time is 0. The comparisons below ask for a time above 0, so an undated
  // cloud copy is not taken as newer, and the decision falls to the change marks and the version.
  const INT64 nCloudTime = strCloudDate.empty() ? 0 : static_cast<INT64>(clibTextToTime(strCloudDate.c_str()));
  const std::string strLocalTime = ItemText("LastChangeTime", 32);
  const std::string strFileName = DownValueText(JsonItem(content.get(), "FileName").get());
  MLOG_NOTICE(0, kDownItem, strTitle.c_str(), m_strSyncKey.c_str(), strCloudDate.c_str(), strLocalTime.c_str(),
              ItemInt("Change"), ItemInt("Sync"));
  CJsonRef item(CJsonVariant::NewChild(nullptr, nullptr, JT_OBJECT));
  jsonmember::Set(item.get(), "DataType", CJsonVariant::NewInteger(row.nDataType));
  bool bUpload = false;
  bool bNotify = true;
  std::string strMD5;
  std::string strItemTitle = strTitle;
  // Type 3 is a single block file, type 2 the list of groups and type 0 an indicator. Other types
  // touch no local content here; they only cause the notification and the status update.
  if (row.nDataType == 3) {
    bUpload = MergeBlock(row, strData, nForce, bFirstRun, strMD5, strFileName, nCloudTime);
  } else if (row.nDataType == 2) {
    bUpload = MergeBlockGroups(strData, nForce, bFirstRun, strMD5, nCloudTime, row.strVersion);
  } else if (row.nDataType == 0) {
    bUpload = HandleIndicator(row, strData, item.get(), bNotify, nCloudTime, strItemTitle);
  }
  jsonmember::Set(item.get(), "TotalItem", CJsonVariant::NewInteger(nRows));
  jsonmember::Set(item.get(), "Title", CJsonVariant::NewString(strItemTitle.c_str()));
  jsonmember::Set(item.get(), "TipInfo", CJsonVariant::NewString(GetSuccessText(row.nDataType).c_str()));
  qor::mobile::IAppInfo* pInfo = m_pIAppCore ? m_pIAppCore->GetAppInfo() : nullptr;
  // Notification is held back in one case only: HandleIndicator found the local indicator newer,
  // so the application has nothing to take over.
  if (bNotify && pInfo) pInfo->NotifyMessage(100, CJsonVariant::ToText(item.get()).GetString());
  SetItemText("DataID", row.strDataID);
  // Must stay behind the merge calls. They compare the stored "serverver" with the version of the
  // row, and storing the new one earlier would make each item look unchanged.
  SetItemText("serverver", row.strVersion);
  // strMD5 is the sum of the file as it was written; it stays empty when nothing was written, as
  // for indicators or a newer local copy.
  SetItemText("LastSyncMD5", strMD5);
  if (bUpload) {
    // The pair 1, 0 marks the item as changed and not synchronised, the pair 0, 1 below as
    // unchanged and synchronised. If an upload is due but this condition fails, the marks stay as
    // they were.
    if ((nForce == 0 || nForce == 1) && bAuto) m_pDataSvc->SetPriInfo(m_strSyncKey, 1, 0, strFileName);
  } else {
    m_pDataSvc->SetPriInfo(m_strSyncKey, 0, 1, strFileName);
    m_pDataSvc->MarkDownTime(m_strSyncKey);
  }
}

// Brings one block file up to date and returns true when the local side holds something the cloud
// should get. strMD5 is filled only if a file was written. An empty or refused file name skips the
// file work but not the group creation at the end.
bool CCloudSyncTask::MergeBlock(const userdata::CloudDetailRow& row, const std::string& strData, int nForce,
                                bool bFirstRun, std::string& strMD5, const std::string& strFileName, INT64 nCloudTime) {
  std::string strBytes = row.nStorageType == 4 ? ZipBase64Decode(strData.c_str()) : strData;
  bool bUpload = false;
  if (!strFileName.empty() && !userdata::IsSafeFileName(strFileName)) {
    MLOG_WARN(0, kBadServerName, strFileName.c_str());
  } else if (!strFileName.empty()) {
    const std::string strPath = UserFile(strFileName);
    std::string strLocal;
    m_pDataSvc->LoadBlockFile(strPath, strLocal);
    const int nChange = ItemInt("Change");
    const int nSync = ItemInt("Sync");
    const bool bAuto = m_pDataSvc->AutoSync();
    if (nForce != 0 || bFirstRun) {
      // Merging keeps local additions; when this condition fails, strBytes still is the pure cloud
      // content and replaces the file below.
      if ((nChange == 1 && bAuto) || nForce == 1 || bFirstRun) {
        std::string strText = strBytes;
        // The literals are backslash sequences as they stand in the text, not real line breaks.
        // Doubled ones are reduced in the merge copy, so that they do not show up as empty lines
        // or as a difference from the local file.
        ReplaceAll(strText, "\\r\\n\\r\\n", "\\r\\n");
        m_pDataSvc->LoadBlockFile(strPath, strLocal);
        // Decided before the merge, because MergeBlockLines puts its result into strLocal and the
        // comparison would be lost. An empty local file has nothing to add: it simply takes the
        // cloud's lines and needs no upload.
        bUpload = !strLocal.empty() && strText != strLocal;
        if (bUpload) MLOG_NOTICE(0, kMergeUpload, nChange, nSync, bFirstRun ? 1 : 0, nForce);
        userdata::MergeBlockLines(strText, strLocal);
        strBytes = strLocal;
      }
      m_pDataSvc->SaveBlockFile(strPath, strBytes);
      strMD5 = DownMd5(strBytes);
      MLOG_NOTICE(0, kBlockMerged, strFileName.c_str());
    } else {
      // The order of the three cases matters. With local time 1000 and a cloud time of 1200 under
      // another version, the cloud wins even over a local change. With a cloud time of 900 and an
      // unsynchronised change, the local file stays and is uploaded. With 900, no change and
      // another version, the cloud copy is written. With the same version and no change, nothing
      // happens.
      const INT64 nLocalTime = std::atoll(ItemText("LastChangeTime", 32).c_str());
      const bool bOtherVersion = ItemText("serverver", 32) != row.strVersion;
      if (nLocalTime < nCloudTime && nCloudTime > 0 && bOtherVersion) {
        m_pDataSvc->SaveBlockFile(strPath, strBytes);
        strMD5 = DownMd5(strBytes);
        MLOG_NOTICE(0, kBlockOverwritten, strFileName.c_str());
      } else if (nChange == 1 && nSync == 0 && !strLocal.empty()) {
        MLOG_WARN(0, "%s", kBlockLocalNewer);
        bUpload = true;
      } else if (bOtherVersion) {
        m_pDataSvc->SaveBlockFile(strPath, strBytes);
        strMD5 = DownMd5(strBytes);
      }
    }
  }
  // After a forced merge a block may belong to a group that is not known locally, so the group is
  // created. Its name is the explanation sent with the row, or the title when the explanation is
  // just the standard text.
  if (nForce == 1 && !m_pDataSvc->IsBlockGroup(m_strTitle)) {
    qor::mobile::IDataService* pIStore = m_pIAppCore ? m_pIAppCore->GetDataService(nullptr, "SelfStockDS") : nullptr;
    const std::string strName = row.strExplain == kBlockExplain ? m_strTitle : row.strExplain;
    if (pIStore) pIStore->SetOpt("CreateGroup", strName.c_str(), "");
  }
  return bUpload;
}

// The counterpart of MergeBlock for the group list "blockset.cfg", with the same choice between
// merging, replacing and keeping, but merging whole records instead of lines. True again means
// that the local list has to go up.
bool CCloudSyncTask::MergeBlockGroups(const std::string& strData, int nForce, bool bFirstRun, std::string& strMD5,
                                      INT64 nCloudTime, const std::string& strVersion) {
  // The list is binary and travels in two layers, so it is unpacked first and then decoded from
  // Base64. The storage type of the row plays no part here, unlike for blocks and indicators.
  const std::string strBytes = DownBase64Decode(ZipBase64Decode(strData.c_str()));
  const std::string strPath = UserFile("blockset.cfg");
  std::string strLocal;
  m_pDataSvc->LoadBlockFile(strPath, strLocal);
  const int nChange = ItemInt("Change");
  const int nSync = ItemInt("Sync");
  const bool bAuto = m_pDataSvc->AutoSync();
  if (nForce != 0 || bFirstRun) {
    if (!((nChange == 1 && bAuto) || nForce == 1 || bFirstRun)) {
      MLOG_NOTICE(0, "%s", kGroupsUpdated);
      m_pDataSvc->SaveBlockFile(strPath, strBytes);
      strMD5 = DownMd5(strBytes);
      return false;
    }
    bool bMerge = strBytes != strLocal;
    if (bMerge) MLOG_NOTICE(0, kGroupsMergeUpload, nChange, nSync, bFirstRun ? 1 : 0, nForce);
    const std::string strBefore = strLocal;
    const bool bHeldRecord = userdata::BlockRecordCount(strBefore) > 0;
    for (size_t i = 0; i < userdata::BlockRecordCount(strBytes); ++i) {
      // Looks codes up in the list as it was before the loop, while strLocal grows. A code held on
      // both sides keeps its local record, and new ones follow at the end: local A, B and cloud B,
      // C give A, B, C.
      if (CodeInList(strBefore, userdata::BlockRecordCode(strBytes, i))) continue;
      // Records are found by index times kBlockRecordSize, so the list is brought to a whole
      // number of records before another is appended. A stray tail would shift each record behind
      // it.
      strLocal.resize(userdata::BlockRecordCount(strLocal) * userdata::kBlockRecordSize);
      strLocal += strBytes.substr(i * userdata::kBlockRecordSize, userdata::kBlockRecordSize);
      if (bHeldRecord) bMerge = true;
    }
    MLOG_NOTICE(0, kGroupsMerged, bMerge ? 1 : 0);
    m_pDataSvc->SaveBlockFile(strPath, strLocal);
    strMD5 = DownMd5(strLocal);
    return bMerge;
  }
  const INT64 nLocalTime = std::atoll(ItemText("LastChangeTime", 32).c_str());
  const bool bOtherVersion = ItemText("serverver", 32) != strVersion;
  // Same order of cases as in MergeBlock. The two cases that take the cloud's list fall through to
  // the save below; keeping the local list returns early, with strMD5 left empty.
  if (nLocalTime < nCloudTime && nCloudTime > 0 && bOtherVersion) {
    MLOG_NOTICE(0, "%s", kGroupsUpdated);
  } else if (nChange == 1 && nSync == 0 && !strLocal.empty()) {
    MLOG_WARN(0, "%s", kGroupsLocalNewer);
    return true;
  } else if (bOtherVersion) {
    MLOG_NOTICE(0, "%s", kGroupsUpdatedEx);
  } else {
    return false;
  }
  m_pDataSvc->SaveBlockFile(strPath, strBytes);
  strMD5 = DownMd5(strBytes);
  return false;
}

// Writes no file: the indicator travels to the application inside the notification, as "Data" and
// "nSet" of pItem. Returns true, and switches the notification off, if an unsynchronised local
// change is later than a dated cloud copy. An undated cloud copy is passed on, and the version is
// not compared.
bool CCloudSyncTask::HandleIndicator(const userdata::CloudDetailRow& row, const std::string& strData,
                                     CJsonVariant* pItem, bool& bNotify, INT64 nCloudTime, std::string& strItemTitle) {
  const INT64 nLocalTime = std::atoll(ItemText("LastChangeTime", 32).c_str());
  if (ItemInt("Change") == 1 && ItemInt("Sync") == 0 && nCloudTime > 0 && nCloudTime < nLocalTime) {
    MLOG_NOTICE(0, kIndicatorLocalNewer, m_strTitle.c_str());
    bNotify = false;
    return true;
  }
  std::string strSet = "0";
  // The part behind the last underscore is the set number: "MA_5_2" gives title "MA_5" and set
  // "2", while a title without an underscore keeps its name and gets set "0". Only the title for
  // the notification is shortened; m_strTitle keeps the full form that belongs to the status key.
  const size_t nCut = strItemTitle.rfind('_');
  if (nCut != std::string::npos) {
    strSet = strItemTitle.substr(nCut + 1);
    strItemTitle.resize(nCut);
  }
  jsonmember::Set(pItem, "nSet", CJsonVariant::NewString(strSet.c_str()));
  const std::string strValue = row.nStorageType == 4 ? ZipBase64Decode(strData.c_str()) : strData;
  jsonmember::Set(pItem, "Data", CJsonVariant::NewString(strValue.c_str()));
  MLOG_NOTICE(0, kIndicatorUpdated, m_strTitle.c_str());
  return false;
}

// Queues deletes for cloud items that no longer belong to anything, and with bKeepStatus reduces
// the stored status to the items the answer names. An empty answer changes nothing. If the method
// stops at an unusable group list, the status stays as it was, but deletes queued up to then
// remain queued.
void CCloudSyncTask::CleanUpCloudData(const userdata::CloudDetailAnswer& answer, bool bKeepStatus) {
  MLOG_NOTICE(0, kCleanUp, bKeepStatus ? 1 : 0);
  if (answer.rows.empty()) return;
  qor::mobile::ILocalCfg* pCfg = m_pDataSvc->CacheCfg();
  // Works on a parsed copy of the whole configuration, which is written back in one go at the end.
  // A missing or unreadable configuration becomes an empty object, so the clean-up of the cloud
  // side can still run.
  CJsonRef root(pCfg ? CJson::ParseText(pCfg->GetCfgString().GetString(), 936, 936) : nullptr);
  if (CJsonVariant::GetType(root.get()) != JT_OBJECT)
    root = CJsonRef(CJsonVariant::NewChild(nullptr, nullptr, JT_OBJECT));
  CJsonRef status = jsonmember::Member(JsonItem(root.get(), "PriChange").get(), "Status");
  CJsonRef kept(CJsonVariant::NewChild(nullptr, nullptr, JT_OBJECT));
  // Copies an existing status entry into the new set. A key without an entry is passed over rather
  // than created empty, and the clone is needed because the original still belongs to the old
  // status object.
  const auto keep = [&](const std::string& strKey) {
    CJsonRef entry = jsonmember::Member(status.get(), strKey.c_str());
    if (CJsonVariant::GetType(entry.get()) != JT_NULL)
      jsonmember::Set(kept.get(), strKey.c_str(), CJsonVariant::Clone(entry.get()));
  };
  const auto queueDelete = [this](const std::string& strTitle, const std::string& strDataID) {
    CJsonRef param(CJsonVariant::NewChild(nullptr, nullptr, JT_OBJECT));
    jsonmember::Set(param.get(), "Title", CJsonVariant::NewString(strTitle.c_str()));
    jsonmember::Set(param.get(), "DataType", CJsonVariant::NewInteger(3));
    jsonmember::Set(param.get(), "DataID", CJsonVariant::NewString(strDataID.c_str()));
    m_pDataSvc->SetOpt("AddSyncTask", CJsonVariant::ToText(param.get()).GetString(), 3);
  };
  // This entry survives whether or not the answer names it.
  keep("zoz_1");
  std::string strList;
  bool bListKnown = false;
  for (const userdata::CloudDetailRow& row : answer.rows) {
    // Without a title a row has neither a status key nor a file name, so its data id is all that
    // can be used to remove it.
    if (row.strTitle.empty()) {
      queueDelete("", row.strDataID);
      continue;
    }
    if (bKeepStatus) keep(userdata::MakeSyncDataKey(row.strTitle, row.nDataType));
    if (row.nDataType != 2 || bListKnown) continue;
    CJsonRef content(CJson::ParseText(row.strContent.c_str(), 936, 936));
    if (CJsonVariant::GetType(content.get()) != JT_OBJECT) {
      MLOG_WARN(0, kParseFail, row.strContent.c_str());
      return;
    }
    strList = DownBase64Decode(ZipBase64Decode(DownValueText(JsonItem(content.get(), "Data").get()).c_str()));
    // An unreadable or empty list must end the clean-up: compared with it, each block would look
    // stale and be queued for deletion.
    if (userdata::BlockRecordCount(strList) == 0) return;
    bListKnown = true;
  }
  // Blocks whose group the cloud's own list no longer holds are stale there.
  for (const userdata::CloudDetailRow& row : answer.rows)
    if (bListKnown && row.nDataType == 3 && !row.strTitle.empty() && !CodeInList(strList, row.strTitle))
      queueDelete(row.strTitle, row.strDataID);
  if (!bKeepStatus || !pCfg) return;
  CJsonRef priChange = jsonmember::Member(root.get(), "PriChange");
  if (CJsonVariant::GetType(priChange.get()) != JT_OBJECT) {
    jsonmember::Set(root.get(), "PriChange", CJsonVariant::NewChild(nullptr, nullptr, JT_OBJECT));
    priChange = jsonmember::Member(root.get(), "PriChange");
  }
  // Replaces the complete status object, so entries that were not copied by keep disappear here.
  CJsonVariant::SetItem(priChange.get(), "Status", kept.get());
  pCfg->SetCfgText(CJsonVariant::ToText(root.get()).GetString());
}

// Makes sure that local groups reach the cloud after a forced merge (value 1) or a first run;
// other downloads skip it. If the list holds A and B and the answer named only A, B is marked
// changed and not synchronised with file "B.blk".
void CCloudSyncTask::CheckGroupStatus(bool bFirstRun, int nForceDownAll, const std::set<std::string>& setKeys) {
  if (nForceDownAll != 1 && !bFirstRun) return;
  const std::string strIndex = ReadUserFile("blockset.cfg");
  qor::mobile::ILocalCfg* pCfg = m_pDataSvc->CacheCfg();
  for (size_t i = 0; i < userdata::BlockRecordCount(strIndex); ++i) {
    const std::string strCode = userdata::BlockRecordCode(strIndex, i);
    if (!userdata::IsValidGroupCode(strCode)) continue;
    const std::string strKey = userdata::MakeSyncDataKey(strCode, 3);
    const std::string strSection = "PriChange/Status/" + strKey;
    char szFile[128] = {};
    if (pCfg) pCfg->GetString(strSection.c_str(), "file", szFile, sizeof szFile, -1, false);
    // The buffer starts zeroed, so a missing configuration and a missing entry look alike: the
    // group has no usable status and gets a new one.
    if (szFile[0] == '\0') {
      m_pDataSvc->SetPriInfo(strKey, 1, 0, strCode + ".blk");
      MLOG_WARN(0, kGroupStatusBad, strCode.c_str());
    }
    if (setKeys.count(strKey) == 0) {
      m_pDataSvc->SetPriInfo(strKey, 1, 0, strCode + ".blk");
      MLOG_WARN(0, kGroupMissingInCloud, strCode.c_str());
    }
  }
}

// Requests one file, the one at m_nFileIndex; OnTFSDownloadAns advances the index and calls again.
// Returns 1 when the file cannot be requested.
int CCloudSyncTask::SendTFSDownload() {
  if (!m_pIMBClient) return 1;
  // The list is either the array itself or the "Files" member of an object. For the array another
  // reference is taken, not a copy, so changes made through files also show in m_jsonFileIDs.
  CJsonRef files = CJsonVariant::GetType(m_jsonFileIDs.get()) == JT_ARRAY
      ? CJsonRef(CJsonVariant::AddRef(m_jsonFileIDs.get()))
      : jsonmember::Member(m_jsonFileIDs.get(), "Files");
  std::string strRemote = DownValueText(JsonItem(files.get(), m_nFileIndex).get());
  if (strRemote.size() > kMaxLocalName) strRemote.resize(kMaxLocalName);
  std::string strPath = strRemote;
  // The remote name uses "|" between its folders. Only the last part names the local file:
  // "a|b|pic.png" becomes "pic.png". A name without an extension keeps a trailing dot, as in
  // "pic.".
  ReplaceAll(strPath, "|", "/");
  const std::filesystem::path remote(strPath);
  const std::string strName =
      remote.stem().string() + "." + (remote.has_extension() ? remote.extension().string().substr(1) : "");
  // The server's name becomes a file of the temporary folder only as a plain name.
  if (!userdata::IsSafeFileName(strName) || !m_pIAppCore || !m_pIAppCore->GetTmpPath()) {
    MLOG_WARN(0, kBadServerName, strRemote.c_str());
    return 1;
  }
  // No separator is added, so the temporary path has to end with one.
  std::string strLocal = std::string(m_pIAppCore->GetTmpPath()) + strName;
  if (strLocal.size() > kMaxLocalName) return 1;
  const CJsonRef remoteText(CJsonVariant::NewString(strRemote.c_str()));
  // Puts the name as it was requested, possibly cut, back into the list that OnTFSDownloadAns
  // finally hands to the application.
  CJsonVariant::SetItem(files.get(), m_nFileIndex, remoteText.get());
  // A missing session yields 0 although nothing is sent; it is told apart here from a job that
  // could not be sent, which yields 1.
  if (!m_pIMBClient->GetSession()) return 0;
  return SendFileJob("CTAJob_TFSDownLoadEx", strRemote, strLocal) ? 0 : 1;
}

// Counts the arrived file and asks for the next until the index equals the list's size. With three
// files the first two answers each send another request, and the third notifies the application
// and ends the task.
int CCloudSyncTask::OnTFSDownloadAns() {
  ++m_nFileIndex;
  CJsonRef files = CJsonVariant::GetType(m_jsonFileIDs.get()) == JT_ARRAY
      ? CJsonRef(CJsonVariant::AddRef(m_jsonFileIDs.get()))
      : jsonmember::Member(m_jsonFileIDs.get(), "Files");
  if (CJsonVariant::GetCount(files.get()) != m_nFileIndex) return SendTFSDownload();
  qor::mobile::IAppInfo* pInfo = m_pIAppCore ? m_pIAppCore->GetAppInfo() : nullptr;
  if (pInfo) pInfo->NotifyMessage(100, CJsonVariant::ToText(m_jsonFileIDs.get()).GetString());
  // Every file is in: nothing more is awaited.
  m_bFinish = true;
  return 0;
}

int CCloudSyncTask::OnDeleteCloudDataAns() {
  m_bFinish = true;
  m_pDataSvc->DeleteItemCache(m_strSyncKey);
  return 0;
}

// Decides between download and upload. The cloud copy is fetched only if it is newer by more than
// kCloudNewerBy and also has another version; otherwise the local data goes up. An answer without
// rows counts as time 0 and so leads to the upload.
int CCloudSyncTask::OnQueryCloudVerAns(LPCSTR lpText, int nLength) {
  const userdata::CloudDetailAnswer answer =
      userdata::ReadCloudAnswer("SHARE:querycloudver", lpText, nLength, false, 1);
  const userdata::CloudDetailRow row = answer.rows.empty() ? userdata::CloudDetailRow() : answer.rows.front();
  const INT64 nCloudTime = row.strCloudDate.empty() ? 0 : static_cast<INT64>(clibTextToTime(row.strCloudDate.c_str()));
  const INT64 nLocalTime = std::atoll(ItemText("LastChangeTime", 32).c_str());
  if (nCloudTime - nLocalTime > kCloudNewerBy && row.strVersion != ItemText("serverver", 32)) {
    MLOG_WARN(0, kCloudNewer, row.strCloudDate.c_str(), DownTimeText(nLocalTime).c_str());
    // Type 1 makes SendQueryCloudDetail ask for this one item by its data id, and keeps the answer
    // out of the first-sync handling that belongs to type 2.
    m_nTaskType = 1;
    return SendQueryCloudDetail(false);
  }
  return SendCloudData();
}

// Closes an incremental upload. A refused one is reported to the listeners and counted as a
// failure; an accepted one marks the item as synchronised and stores what the server sent back.
int CCloudSyncTask::OnIncSyncAns(LPCSTR lpText, int nLength) {
  const std::string strText = lpText && nLength > 0 ? std::string(lpText, static_cast<size_t>(nLength)) : "";
  MLOG_INFO(0, kIncAns, "PData.SynchCloud", strText.c_str());
  const userdata::CloudDetailAnswer answer =
      userdata::ReadCloudAnswer("PData.SynchCloud", lpText, nLength, true, userdata::kCloudIncContentRoom);
  if (answer.nReturnNo != 0) {
    char szResult[160] = {};
    clibSafeFormat(szResult, sizeof szResult, "%s(%d)", answer.strMessage.c_str(), answer.nReturnNo);
    m_strResult = szResult;
    MLOG_WARN(0, kSyncFail, ParamText().c_str(), answer.strMessage.c_str());
    CJsonRef content(CJsonVariant::NewChild(nullptr, nullptr, JT_OBJECT));
    m_pDataSvc->AsyncNotify(content.get(), m_pDataSvc->GetServiceName(), "", answer.nReturnNo,
                            answer.strMessage.c_str(), true);
    CountFailure(answer.strMessage);
  } else {
    // Synchronised only once the server took it; a failure keeps the item changed.
    m_pDataSvc->SetPriInfo(m_strSyncKey, 0, 1, Param("FileName"));
    const userdata::CloudDetailRow row = answer.rows.empty() ? userdata::CloudDetailRow() : answer.rows.front();
    // Without a data id there is nothing to keep: the item is already marked synchronised, and its
    // stored version and sum stay as they are.
    if (row.strDataID.empty()) {
      m_bFinish = true;
      return 0;
    }
    m_strDataID = row.strDataID;
    KeepIncrementalAnswer(row, answer.nTotal);
  }
  // Reached after a failure as well as after a success, and matches the "SetSyncDataKey" that
  // SendIncSync issued for the same title. After a failure m_strDataID is still the id the task
  // had before.
  m_pDataSvc->SetOpt("PutSyncDataKey", Param("Title").c_str(), m_nDataType, m_strDataID.c_str());
  m_pDataSvc->SetOpt("SetRunFirstSyncCmpl", m_strTitle.c_str());
  m_bFinish = true;
  return 0;
}

void CCloudSyncTask::KeepIncrementalAnswer(const userdata::CloudDetailRow& row, int nRows) {
  std::string strData;
  // Type 1 carries its data directly as the content; the other types wrap it in a JSON object
  // under "Data".
  if (m_nDataType == 1) {
    strData = row.strContent;
  } else {
    CJsonRef content(CJson::ParseText(row.strContent.c_str(), 936, 936));
    strData = DownValueText(JsonItem(content.get(), "Data").get());
  }
  if (row.nStorageType == 4 && !strData.empty()) strData = ZipBase64Decode(strData.c_str());
  const std::string strFileName = Param("FileName");
  // The file name came with the task; it names files below the user folder only when plain.
  if (userdata::IsSafeFileName(strFileName)) {
    const std::string strFile = UserFile(strFileName);
    std::string strBytes;
    // No data in the answer means that the local file stands, so it is loaded only to serve as the
    // new "LastSync" copy. Otherwise the server's bytes are used, with a further Base64 layer
    // removed for the binary group list.
    if (strData.empty())
      m_pDataSvc->LoadBlockFile(strFile, strBytes);
    else
      strBytes = m_nDataType == 2 ? DownBase64Decode(strData) : strData;
    if (!strData.empty()) {
      m_pDataSvc->MarkDownTime(m_strSyncKey);
      // Only types 1 to 3 are written to the user's file here; other types just cause the
      // notification, though their bytes still go to "LastSync" below.
      if (m_nDataType >= 1 && m_nDataType <= 3) m_pDataSvc->SaveBlockFile(strFile, strBytes);
      CJsonRef item(CJsonVariant::NewChild(nullptr, nullptr, JT_OBJECT));
      jsonmember::Set(item.get(), "TotalItem", CJsonVariant::NewInteger(nRows));
      jsonmember::Set(item.get(), "DataType", CJsonVariant::NewInteger(m_nDataType));
      jsonmember::Set(item.get(), "Title", CJsonVariant::NewString(m_strTitle.c_str()));
      jsonmember::Set(item.get(), "TipInfo", CJsonVariant::NewString(GetSuccessText(m_nDataType).c_str()));
      const std::string strItem = CJsonVariant::ToText(item.get()).GetString();
      MLOG_INFO(0, kIncNotify, strItem.c_str());
      if (qor::mobile::IAppInfo* pInfo = m_pIAppCore ? m_pIAppCore->GetAppInfo() : nullptr)
        pInfo->NotifyMessage(100, strItem.c_str());
    }
    std::error_code error;
    // The form with an error code does not throw when the folder cannot be created; an existing
    // folder is no error.
    std::filesystem::create_directories(UserRoot() + "LastSync", error);
    m_pDataSvc->SaveBlockFile(LastSyncFile(strFileName), strBytes);
  }
  SetItemText("DataID", row.strDataID);
  SetItemText("serverver", row.strVersion);
  SetItemText("CurServerVer", row.strVersion);
  // The sum comes from the task itself and is not computed from the bytes just received.
  SetItemText("LastSyncMD5", m_szMD5);
}
