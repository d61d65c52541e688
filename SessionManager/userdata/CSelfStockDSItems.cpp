// The group-content options of the watch-list service.

#include "appcore/XLog.h"
#include "clib/ClibNumberText.h"
#include "docs/CJson.h"
#include "docs/CJsonRef.h"
#include "userdata/CSelfStockDS.h"
#include "userdata/SelfStockTexts.h"
#include "userdata/UserDataNames.h"
#include "userdata/ZozLines.h"

#include <algorithm>
#include <cstring>
#include <set>

using namespace selfstocktext;

namespace {

// A short group keeps about this many bytes; the oldest lines at its end go.
constexpr size_t kShortGroupBytes = 501;
// Readers look at no more than this many bytes of a line, so in OnGetAllZOZ two lines that agree
// in their first 64 bytes count as the same.
constexpr size_t kLineCut = 64;

// Cuts the text to nSize - 1 characters and terminates it; a null buffer or a size of zero or less
// is ignored.
void CopyOutItems(const std::string& strText, LPSTR lpszOut, int nSize) {
  if (!lpszOut || nSize <= 0) return;
  const size_t n = std::min(strText.size(), static_cast<size_t>(nSize - 1));
  std::memcpy(lpszOut, strText.data(), n);
  lpszOut[n] = '\0';
}

// Searches from 18 bytes before the end and cuts after the first line end found there. With 51
// lines of 10 bytes the size is 510, the search starts at 492, finds the break at 498 and keeps
// 500 bytes, dropping one line. The size test also keeps the subtraction from wrapping around.
void TrimShortGroup(std::string& strContent) {
  if (strContent.size() < kShortGroupBytes) return;
  const size_t cut = strContent.find("\r\n", strContent.size() - 18);
  if (cut != std::string::npos) strContent.resize(cut + 2);
}

// The caller owns the array returned and wraps it in a CJsonRef. A root of another type is
// released here, so malformed input and missing input look the same to callers: null.
CJsonVariant* ParseJsonArray(LPCSTR lpszJson) {
  CJsonVariant* pRoot = lpszJson && *lpszJson ? CJson::ParseText(lpszJson, 936, 936) : nullptr;
  if (CJsonVariant::GetType(pRoot) == JT_ARRAY) return pRoot;
  CJsonVariant::Release(pRoot);
  return nullptr;
}

}  // namespace

// Puts the stock at the front of the group. A refused name or an exceeded limit returns 1; a stock
// already present returns 0 without a write, and its position does not change.
int CSelfStockDS::OnAddZOZ(const std::string& strGroup, const std::string& strCode, int nMarket) {
  MLOG_INFO(0, kAddZOZLog, strGroup.c_str(), strCode.c_str());
  if (!CheckGroupName(strGroup)) return 1;
  if (CheckLimit("AddZOZ", strGroup, GroupItemCount(strGroup) + 1) != 0) return 1;
  std::string strContent;
  LoadGroupFile(GroupPath(strGroup), strContent);
  const std::string strLine = userdata::BuildZozLine(nMarket, strCode);
  if (userdata::ContainsLine(strContent, strLine)) return 0;
  strContent.insert(0, strLine);
  // New lines enter at the front, so cutting at the end removes the oldest and leaves the one just
  // added. It has to follow the insert for the size to include the new line.
  if (userdata::IsShortGroup(strGroup)) TrimShortGroup(strContent);
  return SaveGroupEdit(strGroup, strContent, !userdata::IsReservedGroup(strGroup));
}

// Adds several [market, code] pairs in one write. New lines keep the order of the array and go
// before the old content: adding A and B to a group holding C gives A, B, C. The limit counts
// every pair, including those the group already holds, so the check may overstate the final size.
int CSelfStockDS::OnAddZozArr(const std::string& strGroup, LPCSTR lpszJson) {
  if (!CheckGroupName(strGroup)) return 1;
  CJsonRef pairs(ParseJsonArray(lpszJson));
  const int nPairs = CJsonVariant::GetCount(pairs.get());
  if (CheckLimit("AddZozArr", strGroup, GroupItemCount(strGroup) + nPairs) != 0) return 1;
  std::string strContent;
  LoadGroupFile(GroupPath(strGroup), strContent);
  std::string strAdded;
  for (int i = 0; i < nPairs; ++i) {
    CJsonRef pair = JsonItem(pairs.get(), i);
    const int nMarket = CJsonVariant::AsInteger(JsonItem(pair.get(), 0).get());
    const TClibStr strCode = CJsonVariant::AsStr(JsonItem(pair.get(), 1).get(), TRUE);
    const std::string strLine = userdata::BuildZozLine(nMarket, strCode.GetString());
    if (strLine.size() > 1 && !userdata::ContainsLine(strContent, strLine)) strAdded += strLine;
  }
  return SaveGroupEdit(strGroup, strAdded + strContent, true);
}

// The line to remove is built exactly as OnAddZOZ builds it, so market and code must both match.
// If there is none, 0 is returned without a write.
int CSelfStockDS::OnDelZOZ(const std::string& strGroup, const std::string& strCode, int nMarket) {
  if (!CheckGroupName(strGroup)) return 1;
  std::string strContent;
  LoadGroupFile(GroupPath(strGroup), strContent);
  if (!userdata::RemoveLine(strContent, userdata::BuildZozLine(nMarket, strCode))) return 0;
  return SaveGroupEdit(strGroup, strContent, true);
}

// An empty group returns early, so clearing it again neither writes the file nor reports an edit.
// Only an nNotify of exactly 1 passes true on to SaveGroupEdit.
int CSelfStockDS::OnDelAllZOZ(const std::string& strGroup, int nNotify) {
  if (!CheckGroupName(strGroup)) return 1;
  std::string strContent;
  LoadGroupFile(GroupPath(strGroup), strContent);
  if (strContent.empty()) return 0;
  return SaveGroupEdit(strGroup, std::string(), nNotify == 1);
}

// Here 1 means found, while in the editing methods it means refused. A refused name therefore
// answers 0.
int CSelfStockDS::OnExistZOZ(const std::string& strGroup, const std::string& strCode, int nMarket) {
  MLOG_INFO(0, kExistZOZLog, strGroup.c_str(), strCode.c_str());
  if (!CheckGroupName(strGroup)) return 0;
  std::string strContent;
  LoadGroupFile(GroupPath(strGroup), strContent);
  return userdata::ContainsLine(strContent, userdata::BuildZozLine(nMarket, strCode)) ? 1 : 0;
}

// Renders the group as an array of [market, code] pairs, the shape OnSetAllZOZ accepts. A refused
// name or an empty group returns 1 and leaves the output buffer as it was. Repeated lines are left
// out of the answer and then removed from the file as well.
int CSelfStockDS::OnGetAllZOZ(const std::string& strGroup, LPSTR lpszOut, int nSize) {
  if (qor::mobile::IDataService* pICloud = CloudService()) pICloud->SetOpt("SetRunFirstSync", strGroup.c_str());
  if (!CheckGroupName(strGroup)) return 1;
  std::string strContent;
  LoadGroupFile(GroupPath(strGroup), strContent);
  if (strContent.empty()) return 1;
  CJsonRef all(CJsonVariant::NewChild(nullptr, nullptr, JT_ARRAY));
  std::set<std::string> seen;
  bool bRepeated = false;
  for (std::string_view line : userdata::CrLfLines(strContent)) {
    const std::string strLine(line.substr(0, kLineCut));
    if (strLine.empty()) continue;
    // The first of several equal lines stays. Because additions go to the front, that is the most
    // recently added one, and the order of the others is kept.
    if (!seen.insert(strLine).second) {
      bRepeated = true;
      continue;
    }
    std::string strMarket, strCode;
    userdata::SplitZozLine(strLine, strMarket, strCode);
    CJsonRef pair(CJsonVariant::NewChild(nullptr, nullptr, JT_ARRAY));
    CJsonRef market(CJsonVariant::NewString(strMarket.c_str()));
    CJsonRef code(CJsonVariant::NewString(strCode.c_str()));
    CJsonVariant::AddChild(pair.get(), market.get());
    CJsonVariant::AddChild(pair.get(), code.get());
    CJsonVariant::AddChild(all.get(), pair.get());
  }
  TClibStr strText;
  CJsonVariant::Render(all.get(), TRUE, strText);
  CopyOutItems(strText.GetString(), lpszOut, nSize);
  MLOG_INFO(0, kGetAllZOZLog, strGroup.c_str(), strText.GetString());
  // The file is rewritten from the full rendered text, not from the caller's buffer, which may
  // have been cut. Storing the cut copy would lose stocks.
  if (bRepeated) {
    MLOG_INFO(0, kGetAllZOZRepeat, strGroup.c_str(), strText.GetString());
    OnSetAllZOZ(strGroup, strText.GetString());
  }
  return 0;
}

// The count is delivered through pnCount, and the return value is 0 on every path. The filter is
// an array of market numbers; a missing, empty or malformed one counts every line. The count is
// zeroed first, so a refused name reports 0.
int CSelfStockDS::OnGetGroupItemNum(const std::string& strGroup, LPCSTR lpszFilter, int* pnCount) {
  if (pnCount) *pnCount = 0;
  if (!CheckGroupName(strGroup)) return 0;
  CJsonRef filter(ParseJsonArray(lpszFilter));
  std::set<int> markets;
  for (int i = 0; i < CJsonVariant::GetCount(filter.get()); ++i)
    markets.insert(CJsonVariant::AsInteger(JsonItem(filter.get(), i).get()));
  std::string strContent;
  LoadGroupFile(GroupPath(strGroup), strContent);
  int nCount = 0;
  for (std::string_view line : userdata::CrLfLines(strContent)) {
    std::string strLine(line.substr(0, kLineCut));
    // Blanks are removed before the empty test, so a line holding only spaces or tabs is not
    // counted.
    strLine.erase(std::remove_if(strLine.begin(), strLine.end(), [](char c) { return c == ' ' || c == '\t'; }),
                  strLine.end());
    if (strLine.empty()) continue;
    std::string strMarket, strCode;
    userdata::SplitZozLine(strLine, strMarket, strCode);
    if (markets.empty() || markets.count(static_cast<int>(clibStrToLong(strMarket.c_str())))) ++nCount;
  }
  if (pnCount) *pnCount = nCount;
  MLOG_INFO(0, "GetGroupItemNum(GruopName=%s,Item=%d)", strGroup.c_str(), nCount);
  return 0;
}

// Replaces the content of the group. An empty or malformed array returns 1 and keeps the file, so
// emptying a group has to go through OnDelAllZOZ.
int CSelfStockDS::OnSetAllZOZ(const std::string& strGroup, LPCSTR lpszJson) {
  MLOG_INFO(0, kSetAllZOZLog, strGroup.c_str(), lpszJson ? lpszJson : "");
  if (!CheckGroupName(strGroup)) return 1;
  CJsonRef pairs(ParseJsonArray(lpszJson));
  const int nPairs = CJsonVariant::GetCount(pairs.get());
  if (nPairs <= 0) return 1;
  std::string strContent;
  for (int i = 0; i < nPairs; ++i) {
    CJsonRef pair = JsonItem(pairs.get(), i);
    CJsonRef market = JsonItem(pair.get(), 0);
    strContent += CJsonVariant::AsStr(market.get(), TRUE).GetString();
    // Markets 0 and 1 are joined directly to the code, others get a '#' between: 1 and 600000 give
    // 1600000, 33 and 000001 give 33#000001. The unsigned cast turns a negative market into a
    // large number, so it gets the '#' too.
    if (static_cast<unsigned>(CJsonVariant::AsInteger(market.get())) >= 2) strContent += '#';
    strContent += CJsonVariant::AsStr(JsonItem(pair.get(), 1).get(), TRUE).GetString();
    strContent += "\r\n";
  }
  return SaveGroupEdit(strGroup, strContent, true);
}

// Merges the source into the target instead of replacing it; the source file is only read. An
// empty source returns 0 and leaves the target alone. The result goes straight to SaveGroupFile,
// not through SaveGroupEdit as in the other editing methods.
int CSelfStockDS::OnCopyGroup(const std::string& strTarget, const std::string& strSource) {
  MLOG_INFO(0, kCopyGroupLog, strTarget.c_str(), strSource.c_str());
  if (!CheckGroupName(strTarget) || !CheckGroupName(strSource)) return 1;
  std::string strSourceText;
  LoadGroupFile(GroupPath(strSource), strSourceText);
  if (strSourceText.empty()) return 0;
  std::string strTargetText;
  LoadGroupFile(GroupPath(strTarget), strTargetText);
  userdata::MergeLines(strSourceText, strTargetText, m_bMergedAfterUp);
  return SaveGroupFile(GroupPath(strTarget), strTargetText) ? 0 : 1;
}
