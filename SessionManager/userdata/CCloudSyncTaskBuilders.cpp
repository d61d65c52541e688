// The content builders of the cloud sync task: each turns the item's local data into the
// upload content of the run parameters ("Content" with "Data" and "FileName", and the
// companions the requests send), applies the size limits and, for incremental uploads, sends
// only the difference to the copy synchronised last.

#include "appcore/IAppCore.h"
#include "appcore/IAppInfo.h"
#include "appcore/ILocalCfg.h"
#include "appcore/IMBClient.h"
#include "appcore/JsonMembers.h"
#include "appcore/XLog.h"
#include "appcore/ZipBase64.h"
#include "clib/ClibMD5.h"
#include "clib/ClibSafeFormat.h"
#include "clib/ClibTextCodec.h"
#include "docs/CJson.h"
#include "foundation/FileIO.h"
#include "userdata/BlockIndex.h"
#include "userdata/CCloudSvc.h"
#include "userdata/CCloudSyncTask.h"
#include "userdata/CloudSyncKey.h"
#include "userdata/CloudSyncLines.h"
#include "userdata/CloudTaskTexts.h"
#include "userdata/UserDataNames.h"

#include <string>
#include <string_view>
#include <system_error>
#include <vector>

using namespace cloudtasktext;

namespace {

// The group item of record i: [code, display name, DataID] as JSON text.
std::string GroupItemText(const std::string& strIndex, size_t nRecord) {
  CJsonRef item(CJsonVariant::NewChild(nullptr, nullptr, JT_ARRAY));
  const std::string parts[] = {
      userdata::BlockRecordCode(strIndex, nRecord), userdata::BlockRecordTitle(strIndex, nRecord),
      userdata::BlockRecordText(strIndex, nRecord, userdata::kBlockDataIDOffset, userdata::kBlockDataIDField)};
  // The three parts are added in a fixed order, and an empty one still takes its place. The code
  // therefore stays at index 0, where GroupItemCode reads it.
  for (const std::string& part : parts) {
    CJsonRef text(CJsonVariant::NewString(part.c_str()));
    CJsonVariant::AddChild(item.get(), text.get());
  }
  return CJsonVariant::ToText(item.get()).GetString();
}

// The items follow the record order of the index, so two lists can be compared for order as well
// as for content. One text holds code, display name and DataID together, so a change to one of
// them gives a text that no longer equals the former one. bCurrent only picks the log text.
std::vector<std::string> GroupItems(const std::string& strIndex, bool bCurrent) {
  std::vector<std::string> items;
  for (size_t i = 0; i < userdata::BlockRecordCount(strIndex); ++i) {
    items.push_back(GroupItemText(strIndex, i));
    if (bCurrent)
      MLOG_INFO(0, kCurItem, items.back().c_str());
    else
      MLOG_INFO(0, kLastItem, items.back().c_str());
  }
  return items;
}

// "[a,b]" of the items, or empty when there are none.
std::string ItemList(const std::vector<std::string>& items) {
  return items.empty() ? std::string() : "[" + userdata::JoinSyncLines(items, ",") + "]";
}

// The first text of a group item, its code.
std::string GroupItemCode(const std::string& strItem) {
  CJsonRef item(CJson::ParseText(strItem.c_str(), 936, 936));
  return CJsonVariant::AsStr(JsonItem(item.get(), 0).get(), TRUE).GetString();
}

std::string BuilderMd5(const std::string& strBytes) {
  // An MD5 has 16 bytes, so the buffer holds 32 hex digits and the terminating zero.
  char szMD5[33] = {};
  clibMD5ToHex(strBytes.data(), static_cast<int>(strBytes.size()), szMD5);
  return szMD5;
}

std::string Base64Of(const std::string& strBytes) {
  // Room for four characters per full group of three bytes, and 8 more for a padded last group and
  // the terminating zero. Ten bytes need 16 characters and get 3 * 4 + 8 = 20.
  std::vector<char> text(strBytes.size() / 3 * 4 + 8, '\0');
  const int nText =
      clibBase64Encode(strBytes.data(), static_cast<int>(strBytes.size()), text.data(), static_cast<int>(text.size()));
  return nText > 0 ? std::string(text.data(), static_cast<size_t>(nText)) : std::string();
}

}  // namespace

// The builders pass the file bytes as they were read, before cutting or packing, so the value
// describes the local file and not the "Data" that is sent.
void CCloudSyncTask::KeepMD5(const std::string& strBytes) { m_szMD5 = BuilderMd5(strBytes); }

// The result is always 1, so a builder can return it directly as its own refusal. The sync key
// must be set before the call, because both the log and the service entry use it. Without
// automatic sync only the log line is written.
int CCloudSyncTask::RefuseForSize(const std::string& strText, const std::string& strFileName) {
  MLOG_WARN(0, kTooLong, m_strSyncKey.c_str(), strText.c_str());
  if (m_pDataSvc && m_pDataSvc->AutoSync()) {
    SetItemInt("ExceedMax", 1);
    m_pDataSvc->SetPriInfo(m_strSyncKey, 0, 1, strFileName);
  }
  return 1;
}

// Takes the indicator from "Content" in the run parameters, fills in the missing descriptive
// parameters from it and wraps it as the upload content. strParam serves only for its length,
// which decides between plain and packed storage.
int CCloudSyncTask::BuildIndicatorData(const std::string& strParam) {
  CJsonRef former = jsonmember::Member(m_jsonDataInfo.get(), "Content");
  // "Content" may arrive as a JSON text or as a JSON value. Both become one text here, which is
  // then parsed, packed if needed and written to the temporary file.
  const std::string strContent = CJsonVariant::GetType(former.get()) == JT_STRING
      ? std::string(CJsonVariant::AsStr(former.get(), TRUE).GetString())
      : std::string(CJsonVariant::ToText(former.get()).GetString());
  CJsonRef record(CJson::ParseText(strContent.c_str(), 936, 936));
  // Anything but an object or an array is refused here, before a run parameter has been changed.
  if (CJsonVariant::GetType(record.get()) != JT_OBJECT && CJsonVariant::GetType(record.get()) != JT_ARRAY) return 1;
  // A title that was passed in is kept. Otherwise it is made from the record: an acCode of "MA"
  // with nSet 0 gives "MA_0", and the file name below becomes "ZBSJXXXXXXMA_0.blk".
  if (Param("Title").empty()) {
    const std::string strCode = CJsonVariant::AsStr(JsonItem(record.get(), "acCode").get(), TRUE).GetString();
    if (strCode.empty()) {
      MLOG_WARN(0, kNoAcCode, ParamText().c_str());
      return 1;
    }
    const int nSet = CJsonVariant::AsInteger(JsonItem(record.get(), "nSet").get());
    SetParam("Title", strCode + "_" + std::to_string(nSet));
  }
  if (Param("Explain").empty())
    SetParam("Explain", CJsonVariant::AsStr(JsonItem(record.get(), "lpszHelp").get(), TRUE).GetString());
  // Unlike "Title" and "Explain", which are filled only when empty, these two are overwritten from
  // the record each time.
  SetParam("DetailType", CJsonVariant::AsStr(JsonItem(record.get(), "nType").get(), TRUE).GetString());
  SetParam("UseRange", CJsonVariant::AsStr(JsonItem(record.get(), "nDrawMode").get(), TRUE).GetString());
  m_strTitle = Param("Title");
  const std::string strFileName = "ZBSJXXXXXX" + m_strTitle + ".blk";
  // The key is made with the fixed type 0, where the other builders pass m_nDataType. It has to
  // come before SetPriInfo, RefuseForSize and ItemText, which work on this item's key and status.
  SetKey(m_strTitle, 0);
  // The title names a file of the temporary folder.
  if (!userdata::IsSafeFileName(strFileName)) {
    MLOG_WARN(0, kBadServerName, m_strTitle.c_str());
    return 1;
  }
  m_pDataSvc->SetPriInfo(m_strSyncKey, 1, 0, strFileName);
  // A strParam of exactly 6144 bytes still goes in plain, and 6145 takes the packed way. The
  // former content is then put under "Data" as it was, text or value.
  if (strParam.size() < kMaxInline + 1) {
    CJsonRef wrapped(CJsonVariant::NewChild(nullptr, nullptr, JT_OBJECT));
    CJsonVariant::SetItem(wrapped.get(), "Data", former.get());
    jsonmember::Set(m_jsonDataInfo.get(), "Content", wrapped.release());
    SetParamInt("StorageType", 1);
  } else {
    const std::string strPacked = ZipBase64Encode(strContent.c_str());
    // The limit is applied again to the packed text, so long content is refused only when packing
    // does not bring it down to 6144.
    if (strPacked.size() >= kMaxInline + 1) {
      // The returned 1 is not needed here, since the user is told first. That message goes out
      // with or without automatic sync.
      RefuseForSize(ParamText(), strFileName);
      char szMessage[512] = {};
      clibSafeFormat(szMessage, sizeof szMessage, kIndicatorTooBig, m_strTitle.c_str());
      if (qor::mobile::IAppInfo* pInfo = m_pIAppCore ? m_pIAppCore->GetAppInfo() : nullptr)
        pInfo->NotifyMessage(101, szMessage);
      return 1;
    }
    CJsonRef wrapped(CJsonVariant::NewChild(nullptr, nullptr, JT_OBJECT));
    jsonmember::Set(wrapped.get(), "Data", CJsonVariant::NewString(strPacked.c_str()));
    // Packed content carries its storage type inside "Content" as well as in the run parameters;
    // the plain form has it only in the run parameters.
    jsonmember::Set(wrapped.get(), "StorageType", CJsonVariant::NewInteger(4));
    jsonmember::Set(m_jsonDataInfo.get(), "Content", wrapped.release());
    SetParamInt("StorageType", 4);
  }
  // The file list is cloned into the task, so it stays as it is now when the run parameters change
  // later.
  m_jsonFiles = CJsonRef(CJsonVariant::Clone(jsonmember::Member(m_jsonDataInfo.get(), "Files").get()));
  // This has to follow both branches above, because each replaces "Content" as a whole and would
  // drop a name set earlier.
  SetContent("FileName", CJsonVariant::NewString(strFileName.c_str()));
  SetParam("FileName", strFileName);
  qor::mobile::IAppInfo* pInfo = m_pIAppCore ? m_pIAppCore->GetAppInfo() : nullptr;
  if (pInfo && pInfo->GetTmpPath()) {
    std::error_code error;
    // The file receives the unpacked text even when the upload is packed. The name is appended
    // without a separator, so the temporary path has to end with one.
    platform::FileIO::writeAtomically(std::string(pInfo->GetTmpPath()) + strFileName, std::string_view(strContent),
                                      error);
  }
  SetParam("DataID", ItemText("DataID", 128));
  return 0;
}

// Uploads the group list as a whole. It is packed whatever its size, so the storage type is 4
// without a test.
int CCloudSyncTask::BuildBlockGroupData() {
  SetParam("Title", "blockset.cfg");
  SetParam("Explain", kGroupExplain);
  jsonmember::Set(m_jsonDataInfo.get(), "Content", CJsonVariant::NewChild(nullptr, nullptr, JT_OBJECT));
  m_strTitle = "blockset.cfg";
  SetKey(m_strTitle, m_nDataType);
  const std::string strIndex = ReadUserFile("blockset.cfg");
  KeepMD5(strIndex);
  // An empty list is refused unless the service allows empty uploads. The entry gets the same 0, 1
  // state as in RefuseForSize, but without "ExceedMax" and without asking for automatic sync.
  if (strIndex.empty() && !m_pDataSvc->AllowUpEmpty()) {
    MLOG_WARN(0, kEmptyGroupList, m_strSyncKey.c_str(), 0, UserFile("blockset.cfg").c_str());
    m_pDataSvc->SetPriInfo(m_strSyncKey, 0, 1, "blockset.cfg");
    return 1;
  }
  // The index consists of binary records, and ZipBase64Encode takes a zero-terminated text that
  // would end at the first zero byte. Base64 first turns the bytes into plain text, so a reader
  // has to undo both layers.
  const std::string strPacked = ZipBase64Encode(Base64Of(strIndex).c_str());
  if (strPacked.size() >= kMaxInline + 1) return RefuseForSize(ParamText(), "blockset.cfg");
  SetContent("Data", CJsonVariant::NewString(strPacked.c_str()));
  SetContent("FileName", CJsonVariant::NewString("blockset.cfg"));
  SetParam("FileName", "blockset.cfg");
  SetParamInt("StorageType", 4);
  SetParamInt("PrivateFlag", 1);
  SetParam("DataID", ItemText("DataID", 128));
  return 0;
}

int CCloudSyncTask::BuildBlockData() {
  m_strTitle = Param("Title");
  // A title that is not a known group is only logged; the build goes on.
  if (m_nDataType == 3 && !m_pDataSvc->IsBlockGroup(m_strTitle))
    MLOG_WARN(0, kNotBlockGroup, m_strTitle.c_str(), ParamText().c_str());
  // This one title is refused in any letter case, before the run parameters are touched.
  if (userdata::EqualsNoCase(m_strTitle, "JY_WDCC")) return 1;
  const std::string strName = m_pDataSvc->GetBlockGroupName(m_strTitle);
  SetParam("Explain", strName.empty() ? std::string(kBlockExplain) : strName);
  jsonmember::Set(m_jsonDataInfo.get(), "Content", CJsonVariant::NewChild(nullptr, nullptr, JT_OBJECT));
  SetParamInt("StorageType", 1);
  SetKey(m_strTitle, m_nDataType);
  const std::string strFileName = Param("FileName");
  // The name is checked before it becomes part of a path below the user folder, so the file is not
  // read for a refused name.
  if (!userdata::IsSafeFileName(strFileName)) {
    MLOG_WARN(0, kBadServerName, strFileName.c_str());
    return 1;
  }
  const std::string strBytes = ReadUserFile(strFileName);
  KeepMD5(strBytes);
  // The text ends at the first zero byte, while the MD5 above and the packing test below use the
  // full length. A file of 1100 bytes with a zero at 300 sends 300 bytes of text, still packed.
  std::string strText = strBytes.substr(0, strBytes.find('\0'));
  if (strText.empty() && !m_pDataSvc->AllowUpEmpty()) {
    MLOG_WARN(0, kEmptyBlock, m_strSyncKey.c_str(), strText.c_str(), UserFile(strFileName).c_str());
    m_pDataSvc->SetPriInfo(m_strSyncKey, 0, 1, strFileName);
    return 1;
  }
  if (strBytes.size() >= kPackFrom) {
    SetParamInt("StorageType", 4);
    strText = ZipBase64Encode(strText.c_str());
  }
  // Only packed text can fail here, since unpacked text is shorter than 1024.
  if (strText.size() >= kMaxInline + 1) return RefuseForSize(strText, strFileName);
  SetContent("Data", CJsonVariant::NewString(strText.c_str()));
  SetContent("FileName", CJsonVariant::NewString(strFileName.c_str()));
  SetParamInt("PrivateFlag", 1);
  SetParam("DataID", ItemText("DataID", 128));
  return 0;
}

// The callers must have created "Content" and set storage type 1 beforehand, because only the
// change to 4 happens here. The three keys are always present, with an empty text where there is
// nothing to say.
int CCloudSyncTask::PutDifference(const std::string& strSort, const std::string& strAdd, const std::string& strDel,
                                  bool bFrontAdded) {
  CJsonRef diff(CJsonVariant::NewChild(nullptr, nullptr, JT_OBJECT));
  jsonmember::Set(diff.get(), "sort", CJsonVariant::NewString(strSort.c_str()));
  jsonmember::Set(diff.get(), "add", CJsonVariant::NewString(strAdd.c_str()));
  jsonmember::Set(diff.get(), "del", CJsonVariant::NewString(strDel.c_str()));
  std::string strData = CJsonVariant::ToText(diff.get()).GetString();
  MLOG_INFO(0, kSyncInfo, strData.c_str());
  // The length of the whole JSON text counts, not that of the single lists. Exactly 1024 stays
  // plain; 1025 is packed and may then take up to 6144.
  if (strData.size() > kPackFrom) {
    SetParamInt("StorageType", 4);
    strData = ZipBase64Encode(strData.c_str());
    if (strData.size() > kMaxInline) return RefuseForSize(strData, Param("FileName"));
  }
  SetContent("Data", CJsonVariant::NewString(strData.c_str()));
  // The flag lies beside "Content" in the run parameters, not inside the difference, so it stays
  // readable when "Data" is packed.
  jsonmember::Set(m_jsonDataInfo.get(), "frontAdd", CJsonVariant::NewBool(bFrontAdded ? TRUE : FALSE));
  return 0;
}

int CCloudSyncTask::BuildBlockIncData() {
  m_strTitle = Param("Title");
  SetKey(m_strTitle, m_nDataType);
  MLOG_INFO(0, kBlockIncInfo, m_strSyncKey.c_str());
  const std::string strName = m_pDataSvc->GetBlockGroupName(m_strTitle);
  SetParam("Explain", strName.empty() ? std::string(kBlockExplain) : strName);
  jsonmember::Set(m_jsonDataInfo.get(), "Content", CJsonVariant::NewChild(nullptr, nullptr, JT_OBJECT));
  SetParamInt("StorageType", 1);
  SetParam("DataID", ItemText("DataID", 64));
  const std::string strFileName = Param("FileName");
  if (!userdata::IsSafeFileName(strFileName)) {
    MLOG_WARN(0, kBadServerName, strFileName.c_str());
    return 1;
  }
  const std::string strCurrent = ReadUserFile(strFileName);
  KeepMD5(strCurrent);
  SetContent("FileName", CJsonVariant::NewString(strFileName.c_str()));
  SetParamInt("PrivateFlag", 1);
  // The full text is the starting value of "sort". With "CallUpAllData" it is sent like this, with
  // "add" and "del" empty.
  std::string strSort = strCurrent;
  std::string strAdd, strDel;
  bool bFront = false;
  if (!ParamBool("CallUpAllData")) {
    std::string strLast;
    m_pDataSvc->LoadBlockFile(LastSyncFile(strFileName), strLast);
    const userdata::SyncLinesDiff diff =
        userdata::CompareSyncLines(userdata::SplitSyncLines(strLast), userdata::SplitSyncLines(strCurrent));
    strAdd = userdata::JoinSyncLines(diff.added, "\r\n");
    strDel = userdata::JoinSyncLines(diff.removed, "\r\n");
    bFront = diff.bFrontAdded;
    // An empty "sort" stands for an unchanged order and spares sending the whole list again.
    if (!diff.bOrderChanged) strSort.clear();
    // With both sides empty there is no difference to send, so the parameter is switched to a full
    // upload for the steps that read it later.
    if (strLast.empty() && strCurrent.empty()) SetParamInt("CallUpAllData", 1);
  }
  return PutDifference(strSort, strAdd, strDel, bFront);
}

// The group list counterpart of BuildBlockIncData: the compared units are the JSON texts of the
// records instead of lines, and removed groups also get a sync task of their own.
int CCloudSyncTask::BuildBlockGroupIncData() {
  m_strTitle = "blockset.cfg";
  SetKey(m_strTitle, m_nDataType);
  MLOG_INFO(0, kGroupIncInfo, m_strSyncKey.c_str());
  SetParam("Title", "blockset.cfg");
  SetParam("Explain", kGroupExplain);
  jsonmember::Set(m_jsonDataInfo.get(), "Content", CJsonVariant::NewChild(nullptr, nullptr, JT_OBJECT));
  SetContent("FileName", CJsonVariant::NewString("blockset.cfg"));
  SetParam("FileName", "blockset.cfg");
  SetParamInt("StorageType", 1);
  SetParamInt("PrivateFlag", 1);
  SetParam("DataID", ItemText("DataID", 64));
  const std::string strIndex = ReadUserFile("blockset.cfg");
  KeepMD5(strIndex);
  const std::vector<std::string> current = GroupItems(strIndex, true);
  // Built without ItemList on purpose of form: a full upload of an empty list gives "[]", while an
  // empty "add" or "del" is an empty text.
  std::string strSort = "[" + userdata::JoinSyncLines(current, ",") + "]";
  std::string strAdd, strDel;
  bool bFront = false;
  if (!ParamBool("CallUpAllData")) {
    std::string strLastIndex;
    m_pDataSvc->LoadBlockFile(LastSyncFile("blockset.cfg"), strLastIndex);
    const std::vector<std::string> last = GroupItems(strLastIndex, false);
    const userdata::SyncLinesDiff diff = userdata::CompareSyncLines(last, current);
    strAdd = ItemList(diff.added);
    strDel = ItemList(diff.removed);
    bFront = diff.bFrontAdded;
    qor::mobile::ILocalCfg* pCfg = m_pDataSvc->CacheCfg();
    CJsonRef root(pCfg ? CJson::ParseText(pCfg->GetCfgString().GetString(), 936, 936) : nullptr);
    // The stored item states lie under "PriChange" and "Status", keyed by sync key. They tell
    // below which removed groups the cache still knows.
    CJsonRef status = jsonmember::Member(JsonItem(root.get(), "PriChange").get(), "Status");
    for (const std::string& strItem : diff.removed) {
      const std::string strCode = GroupItemCode(strItem);
      MLOG_NOTICE(0, kDropItemCache, strCode.c_str());
      if (strCode.empty()) continue;
      const std::string strKey = userdata::MakeSyncDataKey(strCode, 3);
      // A removed group without a stored state needs no task and is skipped. For the others, a
      // type 3 task with the group's code as title is handed to the service.
      if (CJsonVariant::GetType(jsonmember::Member(status.get(), strKey.c_str()).get()) == JT_NULL) continue;
      CJsonRef param(CJsonVariant::NewChild(nullptr, nullptr, JT_OBJECT));
      jsonmember::Set(param.get(), "Title", CJsonVariant::NewString(strCode.c_str()));
      jsonmember::Set(param.get(), "DataType", CJsonVariant::NewInteger(3));
      jsonmember::Set(param.get(), "DataID", CJsonVariant::NewString(""));
      m_pDataSvc->SetOpt("AddSyncTask", CJsonVariant::ToText(param.get()).GetString(), 3);
    }
    if (!diff.bOrderChanged) strSort.clear();
    if (strLastIndex.empty() && current.empty()) SetParamInt("CallUpAllData", 1);
  }
  return PutDifference(strSort, strAdd, strDel, bFront);
}
