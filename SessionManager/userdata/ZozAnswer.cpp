#include "userdata/ZozAnswer.h"

#include "clib/ClibTextCodec.h"
#include "ix/CIXCommon.h"

#include <zlib.h>

#include <algorithm>
#include <vector>

namespace userdata {

namespace {

// Field capacities, terminating zero included.
constexpr int kGroupCap = 32;
constexpr int kVersionCap = 128;
constexpr int kUpdateTimeCap = 64;
constexpr int kQueryRemarkCap = 512;
constexpr int kDownRemarkCap = 256;
constexpr int kDataCap = 65535;
constexpr int kMessageCap = 128;

std::string AnswerField(const CIXCommon& ix, const char* lpszKey, int nCapacity) {
  std::vector<char> buffer(static_cast<size_t>(nCapacity), '\0');
  ix.GetItemValueFromKey(lpszKey, buffer.data(), static_cast<WORD>(nCapacity));
  buffer.back() = '\0';
  return buffer.data();
}

}  // namespace

ZozAnswer ReadZozAnswer(const std::string& strFuncName, const char* lpText, int nLength,
                        const std::string& strDataField) {
  ZozAnswer answer;
  if (!lpText || nLength <= 0) return answer;
  // The reader wants a terminated text.
  std::string text(lpText, static_cast<size_t>(nLength));
  const size_t nul = text.find('\0');
  if (nul != std::string::npos) text.resize(nul);
  if (text.empty()) return answer;
  CIXCommon ix(nullptr, nullptr);
  const bool bJsonMix = text.rfind("[[", 0) == 0;
  answer.bParsed = bJsonMix
      ? ix.LoadFromJSONMIX(false, strFuncName.c_str(), text.c_str(), static_cast<int>(text.size()))
      : ix.CreateStructToNodeRead(strFuncName.c_str(), reinterpret_cast<const BYTE*>(text.data()),
                                  static_cast<DWORD>(text.size() + 1));
  if (!answer.bParsed) return answer;
  answer.nReturnNo = ix.GetReturnNo();
  std::vector<char> message(kMessageCap, '\0');
  ix.GetErrmsg(message.data(), static_cast<WORD>(message.size()));
  message.back() = '\0';
  answer.strMessage = message.data();
  const int nRows = ix.GetTotalReturn();
  for (int row = 1; row <= nRows && ix.MoveToLine(row); ++row) {
    ZozAnswerRow r;
    r.strGroupName = AnswerField(ix, "GroupName", kGroupCap);
    r.strVersion = AnswerField(ix, "Version", kVersionCap);
    r.strUpdateTime = AnswerField(ix, "UpdateTime", kUpdateTimeCap);
    r.strRemark = AnswerField(ix, "Remark", strDataField.empty() ? kQueryRemarkCap : kDownRemarkCap);
    r.strDeviceName = AnswerField(ix, "DeviceName", kVersionCap);
    if (!strDataField.empty()) {
      r.strData = AnswerField(ix, strDataField.c_str(), kDataCap);
      r.nIFZip = static_cast<int>(ix.GetItemLongValueFromKey("IFZip"));
    }
    answer.rows.push_back(std::move(r));
  }
  return answer;
}

bool UnpackZozData(const std::string& strBase64, size_t nCapacity, std::string& strOut) {
  std::vector<BYTE> packed(strBase64.size() / 4 * 3 + 4, 0);
  const int nPacked = clibBase64Decode(strBase64.c_str(), packed.data(), static_cast<int>(packed.size()));
  if (nPacked <= 0) return false;
  // One byte more than allowed tells an exact fit from an overflow.
  std::vector<Bytef> plain(nCapacity + 1, 0);
  uLongf nPlain = static_cast<uLongf>(plain.size());
  if (uncompress(plain.data(), &nPlain, packed.data(), static_cast<uLong>(nPacked)) != Z_OK) return false;
  if (nPlain > nCapacity) return false;
  strOut.assign(reinterpret_cast<const char*>(plain.data()), nPlain);
  return true;
}

bool PackZozData(const std::string& strData, std::string& strOut) {
  uLongf nPacked = compressBound(static_cast<uLong>(strData.size()));
  std::vector<Bytef> packed(nPacked, 0);
  if (compress(packed.data(), &nPacked, reinterpret_cast<const Bytef*>(strData.data()),
               static_cast<uLong>(strData.size())) != Z_OK)
    return false;
  std::vector<char> text(static_cast<size_t>(nPacked) / 3 * 4 + 8, '\0');
  const int nText =
      clibBase64Encode(packed.data(), static_cast<int>(nPacked), text.data(), static_cast<int>(text.size()));
  if (nText < 0) return false;
  strOut.assign(text.data(), static_cast<size_t>(nText));
  return true;
}

}  // namespace userdata
