#include "userdata/CloudAnswerReader.h"

#include "ix/CIXCommon.h"

#include <cstdlib>
#include <vector>

namespace userdata {

namespace {

// Rooms, terminating zero included.
constexpr int kTypeRoom = 128;
constexpr int kIDRoom = 64;
constexpr int kVersionRoom = 32;
constexpr int kTitleRoom = 64;
constexpr int kExplainRoom = 256;
constexpr int kDateRoom = 32;
constexpr int kMessageRoom = 64;

std::string CloudField(const CIXCommon& ix, const char* lpszKey, int nRoom) {
  std::vector<char> buffer(static_cast<size_t>(nRoom), '\0');
  ix.GetItemValueFromKey(lpszKey, buffer.data(), static_cast<WORD>(nRoom));
  buffer.back() = '\0';
  return buffer.data();
}

}  // namespace

CloudDetailAnswer ReadCloudAnswer(const std::string& strFuncName, const char* lpText, int nLength, bool bJsonMixOnly,
                                  int nContentRoom) {
  CloudDetailAnswer answer;
  if (!lpText || nLength <= 0) return answer;
  // The reader wants a terminated text.
  std::string text(lpText, static_cast<size_t>(nLength));
  const size_t nul = text.find('\0');
  if (nul != std::string::npos) text.resize(nul);
  if (text.empty()) return answer;
  CIXCommon ix(nullptr, nullptr);
  const bool bJsonMix = bJsonMixOnly || text.rfind("[[", 0) == 0;
  answer.bParsed = bJsonMix
      ? ix.LoadFromJSONMIX(false, strFuncName.c_str(), text.c_str(), static_cast<int>(text.size()))
      : ix.CreateStructToNodeRead(strFuncName.c_str(), reinterpret_cast<const BYTE*>(text.data()),
                                  static_cast<DWORD>(text.size() + 1));
  if (!answer.bParsed) return answer;
  answer.nReturnNo = ix.GetReturnNo();
  answer.strMessage = [&] {
    std::vector<char> message(kMessageRoom, '\0');
    ix.GetErrmsg(message.data(), static_cast<WORD>(message.size()));
    message.back() = '\0';
    return std::string(message.data());
  }();
  answer.nTotal = ix.GetTotalReturn();
  // WORD rooms: the largest room a field read can take.
  const int nRoom = nContentRoom > 65535 ? 65535 : (nContentRoom < 1 ? 1 : nContentRoom);
  for (int row = 1; row <= answer.nTotal && ix.MoveToLine(row); ++row) {
    CloudDetailRow r;
    r.nDataType = std::atoi(CloudField(ix, "DataType", kTypeRoom).c_str());
    r.strContent = CloudField(ix, "Content", nRoom);
    r.strDataID = CloudField(ix, "DataID", kIDRoom);
    r.strVersion = CloudField(ix, "Version", kVersionRoom);
    r.strVerson = CloudField(ix, "Verson", kVersionRoom);
    r.strTitle = CloudField(ix, "Title", kTitleRoom);
    r.strExplain = CloudField(ix, "Explain", kExplainRoom);
    r.nStorageType = static_cast<int>(ix.GetItemLongValueFromKey("StorageType"));
    r.strCloudDate = CloudField(ix, "CloudDate", kDateRoom);
    answer.rows.push_back(std::move(r));
  }
  return answer;
}

}  // namespace userdata
