// The group-index options of the watch-list service.

#include "appcore/JsonMembers.h"
#include "appcore/PinyinInitials.h"
#include "appcore/TextHelpers.h"
#include "appcore/XLog.h"
#include "docs/CJson.h"
#include "userdata/BlockIndex.h"
#include "userdata/CSelfStockDS.h"
#include "userdata/FileNoCase.h"
#include "userdata/SelfStockTexts.h"
#include "userdata/UserDataNames.h"

#include <cstring>
#include <filesystem>
#include <system_error>

using namespace selfstocktext;

namespace {

// The buffer holds 128 bytes, so a long title yields at most 127 characters. OnCreateGroup and
// OnReNameGroup use the strict form as the group code; the lenient form only serves
// SafeLenientCode.
std::string GroupInitials(const std::string& strTitle, bool bStrict) {
  char szCode[128] = {};
  GetPinyinInitials(strTitle.c_str(), szCode, sizeof szCode, bStrict ? TRUE : FALSE);
  return szCode;
}

// Lenient initials may hold "#" or punctuation; the code keeps only what may name a file.
std::string SafeLenientCode(const std::string& strTitle) {
  // The cut comes before the replacement, and the replacement swaps one character for one, so the
  // result stays within kMaxGroupCode. Each character is tested alone, as if it were a whole code.
  std::string strCode = GroupInitials(strTitle, false).substr(0, userdata::kMaxGroupCode);
  for (char& c : strCode)
    if (!userdata::IsValidGroupCode(std::string_view(&c, 1))) c = '_';
  return strCode;
}

// Copies at most nSize - 1 characters and terminates the result: 10 characters into a buffer of 8
// leave the first 7 and the terminator. A null buffer or a size of zero or less is left alone.
void CopyOutText(const std::string& strText, LPSTR lpszOut, int nSize) {
  if (!lpszOut || nSize <= 0) return;
  const size_t n = std::min(strText.size(), static_cast<size_t>(nSize - 1));
  std::memcpy(lpszOut, strText.data(), n);
  lpszOut[n] = '\0';
}

// ZOZ has no index record of its own to collide with, so it is refused here by name, in either
// letter case, along with the reserved groups.
bool IsReservedCode(const std::string& strCode) {
  return userdata::EqualsNoCase(strCode, "ZOZ") || userdata::IsReservedGroup(strCode);
}

}  // namespace

// Appends one record to the index. It returns 0 when saved, -2 for an unusable code, -1 for a
// reserved or existing one, and 1 when the limit or the write refuses. The code is validated
// before the index is loaded, so a bad title costs no file access.
int CSelfStockDS::OnCreateGroup(const std::string& strTitle, std::string strCode) {
  MLOG_INFO(0, kCreateGroupLog, strTitle.c_str(), strCode.c_str());
  // A code given by the caller wins; the title's initials are used only when there is none.
  if (strCode.empty()) strCode = GroupInitials(strTitle, true);
  if (strCode.empty() || !userdata::IsValidGroupCode(strCode)) {
    MLOG_WARN(0, kCreateGroupBad, strTitle.c_str());
    return -2;
  }
  if (IsReservedCode(strCode)) {
    MLOG_WARN(0, kCreateGroupDup, strTitle.c_str());
    return -1;
  }
  std::string strIndex;
  LoadGroupFile(IndexPath(), strIndex);
  const size_t nRecords = userdata::BlockRecordCount(strIndex);
  if (nRecords > 0) {
    // The limit is asked about the count as it would be after the append: with 9 records stored,
    // it checks 10.
    if (CheckLimit("CreateGroup", strTitle, static_cast<int>(nRecords) + 1) != 0) return 1;
    for (size_t i = 0; i < nRecords; ++i) {
      if (userdata::EqualsNoCase(userdata::BlockRecordCode(strIndex, i), strCode)) {
        MLOG_WARN(0, kCreateGroupDup, strTitle.c_str());
        return -1;
      }
    }
  }
  // Record i starts at i * kBlockRecordSize, so a partial record at the end must go first;
  // otherwise the new record would start off its boundary and be misread.
  strIndex.resize(nRecords * userdata::kBlockRecordSize);
  strIndex += userdata::MakeBlockRecord(strTitle, strCode);
  // The change is marked only after the write has succeeded, so a failed save does not announce an
  // index that was never stored.
  if (!SaveGroupFile(IndexPath(), strIndex)) return 1;
  MarkChange("blockset.cfg", 1, 0, "blockset.cfg");
  return 0;
}

// Removes the first index record with this code together with its file, then leaves the wider
// cleanup to OnGroupRemoved. A code that is not in the index still goes through that cleanup and
// returns 0; only a failed index write returns 1.
int CSelfStockDS::OnDelGroup(const std::string& strCode) {
  MLOG_INFO(0, kDelGroupLog, strCode.c_str());
  std::string strIndex;
  LoadGroupFile(IndexPath(), strIndex);
  for (size_t i = 0; i < userdata::BlockRecordCount(strIndex); ++i) {
    const std::string strFound = userdata::BlockRecordCode(strIndex, i);
    if (!userdata::EqualsNoCase(strFound, strCode)) continue;
    // The code comes from the index file and becomes part of a path, so nothing is deleted for one
    // that fails the check. Its record is still removed below.
    if (userdata::IsValidGroupCode(strFound)) {
      const std::string strPath = GroupPath(strFound);
      std::error_code error;
      std::filesystem::remove(strPath, error);
      // The lock covers only the cache entry and ends with this block, before SaveGroupFile is
      // called.
      std::lock_guard lock(m_csFiles);
      m_mapFileCache.erase(UserRoot() + userdata::AsciiLower(strFound + ".blk"));
    }
    // Erasing moves the later records down by one, so the positions seen by this loop no longer
    // hold; the loop ends right after.
    strIndex.erase(i * userdata::kBlockRecordSize, userdata::kBlockRecordSize);
    break;
  }
  if (!SaveGroupFile(IndexPath(), strIndex)) return 1;
  MarkChange("blockset.cfg", 1, 0, "blockset.cfg");
  OnGroupRemoved(strCode);
  return 0;
}

// Shared cleanup for deleting and renaming: it hands the cloud service a sync task for the old
// code, then removes the files and the cache entry. Callers run it after the index is saved, so a
// failed index write does not trigger it.
void CSelfStockDS::OnGroupRemoved(const std::string& strCode) {
  if (qor::mobile::IDataService* pICloud = CloudService()) {
    int nAuto = 0;
    pICloud->GetOpt("AutoSyncPriData", &nAuto);
    // nAuto starts at 0, so no task is added unless the service reports the option as exactly 1.
    if (nAuto == 1) {
      CJsonRef task(CJsonVariant::NewChild(nullptr, nullptr, JT_OBJECT));
      jsonmember::Set(task.get(), "Title", CJsonVariant::NewString(strCode.c_str()));
      jsonmember::Set(task.get(), "DataType", CJsonVariant::NewInteger(3));
      TClibStr strText;
      CJsonVariant::Render(task.get(), TRUE, strText);
      pICloud->SetOpt("AddSyncTask", strText.GetString(), 3);
    }
  }
  // From here on the code forms a file name, so a refused one stops here. The cloud task above has
  // been added by then, whatever the check says.
  if (!CheckGroupName(strCode)) return;
  // Every spelling of the file goes, each by its exact name.
  const std::string strRoot = UserRoot();
  for (const std::string& strName : userdata::ListFilesNoCase(strRoot, strCode + ".blk")) {
    // The error is taken but not acted on: a file that cannot be removed neither throws nor stops
    // the remaining ones.
    std::error_code error;
    std::filesystem::remove(strRoot + strName, error);
  }
  std::lock_guard lock(m_csFiles);
  // Cache keys use the lower-case file name, so one erase covers every spelling removed above.
  m_mapFileCache.erase(strRoot + userdata::AsciiLower(strCode + ".blk"));
}

// Renders the index as an array of objects with Name and GroupName, the same shape OnSetAllGroup
// reads. An empty index returns 0 without writing to the output buffer.
int CSelfStockDS::OnGetAllGroup(LPSTR lpszOut, int nSize) {
  std::string strIndex;
  LoadGroupFile(IndexPath(), strIndex);
  const size_t nRecords = userdata::BlockRecordCount(strIndex);
  if (nRecords == 0) return 0;
  CJsonRef all(CJsonVariant::NewChild(nullptr, nullptr, JT_ARRAY));
  bool bRewritten = false;
  for (size_t i = 0; i < nRecords; ++i) {
    const std::string strTitle = userdata::BlockRecordTitle(strIndex, i);
    std::string strCode = userdata::BlockRecordCode(strIndex, i);
    // A code that cannot serve as a name is rebuilt from the title and put into both the answer
    // and the loaded index, so the caller sees the code that is about to be stored.
    if (!IsPrintableAscii(strCode.c_str()) || !userdata::IsValidGroupCode(strCode)) {
      strCode = SafeLenientCode(strTitle);
      userdata::SetBlockRecordText(strIndex, i, userdata::kBlockCodeOffset, userdata::kBlockTextField, strCode);
      bRewritten = true;
    }
    CJsonRef item(CJsonVariant::NewChild(nullptr, nullptr, JT_OBJECT));
    jsonmember::Set(item.get(), "Name", CJsonVariant::NewString(strTitle.c_str()));
    jsonmember::Set(item.get(), "GroupName", CJsonVariant::NewString(strCode.c_str()));
    CJsonVariant::AddChild(all.get(), item.get());
  }
  // All repairs are written at once after the loop. No change is marked for them.
  if (bRewritten) SaveGroupFile(IndexPath(), strIndex);
  TClibStr strText;
  CJsonVariant::Render(all.get(), TRUE, strText);
  CopyOutText(strText.GetString(), lpszOut, nSize);
  MLOG_INFO(0, kGetAllGroupLog, strText.GetString());
  return 0;
}

// Replaces the titles and codes of the whole index. Anything but a non-empty array returns 0 and
// changes nothing, so this call cannot clear the index.
int CSelfStockDS::OnSetAllGroup(LPCSTR lpszJson) {
  std::string strIndex;
  LoadGroupFile(IndexPath(), strIndex);
  CJsonRef root(lpszJson ? CJson::ParseText(lpszJson, 936, 936) : nullptr);
  const int nCount = CJsonVariant::GetType(root.get()) == JT_ARRAY ? CJsonVariant::GetCount(root.get()) : 0;
  if (nCount <= 0) return 0;
  if (CheckLimit("SetAllGroup", kCustomBlock, nCount) != 0) return 1;
  std::vector<std::pair<std::string, std::string>> groups;
  for (int i = 0; i < nCount; ++i) {
    CJsonRef item = JsonItem(root.get(), i);
    std::string strTitle = CJsonVariant::AsStr(JsonItem(item.get(), "Name").get(), TRUE).GetString();
    std::string strCode = CJsonVariant::AsStr(JsonItem(item.get(), "GroupName").get(), TRUE).GetString();
    // One refused code rejects the whole list. The index text is still untouched here, because
    // entries are collected first and written only after all have passed.
    if (!CheckGroupName(strCode)) return 1;
    groups.emplace_back(std::move(strTitle), std::move(strCode));
  }
  // Records are overwritten in place. With 5 old records and 3 new ones the last 2 are cut off;
  // with 7 new ones, 2 zero-filled records are added before their texts are set.
  strIndex.resize(static_cast<size_t>(nCount) * userdata::kBlockRecordSize, '\0');
  for (size_t i = 0; i < groups.size(); ++i) {
    userdata::SetBlockRecordText(strIndex, i, userdata::kBlockTitleOffset, userdata::kBlockTextField, groups[i].first);
    userdata::SetBlockRecordText(strIndex, i, userdata::kBlockCodeOffset, userdata::kBlockTextField, groups[i].second);
  }
  if (!SaveGroupFile(IndexPath(), strIndex)) return 1;
  MarkChange("blockset.cfg", 1, 0, "blockset.cfg");
  MLOG_INFO(0, kSetAllGroupLog, lpszJson);
  return 0;
}

// Gives a group a new title and the code derived from it. The order protects the content: the new
// file is written, then the index, and only then is the old file removed. It returns -2 for an
// unusable code, -1 for one in use and 1 for a failed write.
int CSelfStockDS::OnReNameGroup(const std::string& strOldTitle, const std::string& strNewTitle) {
  const std::string strOldCode = GroupInitials(strOldTitle, true);
  const std::string strNewCode = GroupInitials(strNewTitle, true);
  if (strNewCode.empty() || !userdata::IsValidGroupCode(strNewCode)) {
    MLOG_WARN(0, kRenameBad, strNewTitle.c_str());
    return -2;
  }
  std::string strIndex;
  LoadGroupFile(IndexPath(), strIndex);
  const size_t nRecords = userdata::BlockRecordCount(strIndex);
  for (size_t i = 0; i < nRecords; ++i) {
    // The group's own record takes part in this test, so a new title with the same initials is
    // refused. Without that, old and new path would be the same, and OnGroupRemoved would delete
    // the file just written.
    if (userdata::EqualsNoCase(userdata::BlockRecordCode(strIndex, i), strNewCode)) {
      MLOG_WARN(0, kRenameDup, strNewTitle.c_str());
      return -1;
    }
  }
  for (size_t i = 0; i < nRecords; ++i) {
    // The code is compared without regard to case, the title byte for byte; both must match before
    // a record is changed.
    if (!userdata::EqualsNoCase(userdata::BlockRecordCode(strIndex, i), strOldCode) ||
        userdata::BlockRecordTitle(strIndex, i) != strOldTitle)
      continue;
    // A failed copy returns while the index still names the old code and the old file is intact.
    if (userdata::IsValidGroupCode(strOldCode)) {
      std::string strContent;
      LoadGroupFile(GroupPath(strOldCode), strContent);
      if (!SaveGroupFile(GroupPath(strNewCode), strContent)) return 1;
    }
    userdata::SetBlockRecordText(strIndex, i, userdata::kBlockTitleOffset, userdata::kBlockTextField, strNewTitle);
    userdata::SetBlockRecordText(strIndex, i, userdata::kBlockCodeOffset, userdata::kBlockTextField, strNewCode);
    if (!SaveGroupFile(IndexPath(), strIndex)) return 1;
    // The index no longer refers to the old code at this point, so its file can go. The index and
    // the new group are then marked separately, as both have changed.
    OnGroupRemoved(strOldCode);
    MarkChange("blockset.cfg", 1, 0, "blockset.cfg");
    MarkChange(strNewCode, 1, 0, strNewCode + ".blk");
    break;
  }
  MLOG_INFO(0, kRenameLog, strOldTitle.c_str(), strNewTitle.c_str());
  return 0;
}
