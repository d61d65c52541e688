/*
 * Turns the server's package list into UpgradeItem rows. The first two bytes choose between the
 * JSONMIX and the IX reader, and after that both forms are read through the same CIXCommon calls.
 * The return code and message are taken first, and rows are read when the code is 0. The hash and
 * resume offset of an item are not read here and keep their defaults.
 */
#include "services/UpgradeItem.h"

#include "ix/CIXCommon.h"

#include <cstdlib>
#include <vector>

namespace {

constexpr LPCSTR kQueryName = "VersionAdm2:QueryUpgradeInfo";
constexpr std::size_t kMaxAnswer = 4 * 1024 * 1024;

std::string Field(const CIXCommon& ix, LPCSTR lpszKey, std::size_t nWidth) {
  // One byte more than the width, for the terminator; the last byte is set to zero again after the
  // call, so the text always ends inside the buffer.
  std::vector<char> out(nWidth + 1, '\0');
  ix.GetItemValueFromKey(lpszKey, out.data(), static_cast<WORD>(out.size()));
  out.back() = '\0';
  return out.data();
}

// A number field; the default when it is absent or empty.
std::int32_t Number(const CIXCommon& ix, LPCSTR lpszKey, std::int32_t nDefault) {
  const std::string text = Field(ix, lpszKey, 31);
  // Text without leading digits gives 0, not the default: "abc" becomes 0 and "12x" becomes 12.
  return text.empty() ? nDefault : static_cast<std::int32_t>(std::strtol(text.c_str(), nullptr, 10));
}

}  // namespace

UpgradeQueryAnswer ReadUpgradeQueryAnswer(const std::uint8_t* pBody, std::size_t nLength) {
  UpgradeQueryAnswer answer;
  if (!pBody || nLength == 0 || nLength > kMaxAnswer) return answer;
  // A copy with a zero added, as the input need not be terminated. The JSON reader gets the length
  // without that zero, the IX reader the size including it.
  std::vector<BYTE> text(pBody, pBody + nLength);
  text.push_back(0);
  CIXCommon ix(nullptr, nullptr);
  const bool bJson = nLength >= 2 && pBody[0] == '[' && pBody[1] == '[';
  const bool bOpened = bJson
      ? ix.LoadFromJSONMIX(false, kQueryName, reinterpret_cast<LPCSTR>(text.data()), static_cast<int>(nLength))
      : ix.CreateStructToNodeRead(kQueryName, text.data(), static_cast<DWORD>(text.size()));
  if (!bOpened) return answer;
  answer.nReturnNo = ix.GetReturnNo();
  char szMessage[128] = {};
  ix.GetErrmsg(szMessage, sizeof szMessage);
  answer.message = szMessage;
  if (answer.nReturnNo != 0) return answer;
  const int nTotal = ix.GetTotalReturn();
  // Lines count from 1. If a move fails, the rows read so far are kept.
  for (int nRow = 1; nRow <= nTotal; ++nRow) {
    if (!ix.MoveToLine(nRow)) break;
    UpgradeItem item;
    item.PKGType = Number(ix, "PKGType", -1);
    item.PKGName = Field(ix, "PKGName", UpgradeItem::kNameWidth);
    item.PKGFileName = Field(ix, "PKGFileName", UpgradeItem::kFileNameWidth);
    item.PKGMD5 = Field(ix, "PKGMD5", UpgradeItem::kMD5Width);
    item.UnZipPath = Field(ix, "UnZipPath", UpgradeItem::kUnZipPathWidth);
    item.PKGSign = Field(ix, "PKGSign", UpgradeItem::kSignWidth);
    item.PKGSize = Number(ix, "PKGSize", -1);
    item.UpType = Number(ix, "UpType", -1);
    item.VersionST = Number(ix, "VersionST", -1);
    item.URLType = Number(ix, "URLType", -1);
    item.UNZip = Number(ix, "UNZip", 1);
    answer.rows.push_back(std::move(item));
  }
  return answer;
}
