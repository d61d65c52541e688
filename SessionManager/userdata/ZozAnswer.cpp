/*
 * Reads a sync answer into plain rows and converts list data to and from Base64 of a zlib stream.
 * Reading copies everything out of a reader that lives only during the call and leaves the data
 * field as received. Unpacking is a separate step whose size limit the caller sets.
 */
#include "userdata/ZozAnswer.h"

#include "userdata/SyncAnswerText.h"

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
// The largest room the reader can be given, as its size is a WORD; up to 65534 bytes of data fit.
constexpr int kDataCap = 65535;
constexpr int kMessageCap = 128;

}  // namespace

ZozAnswer ReadZozAnswer(const std::string& strFuncName, const char* lpText, int nLength,
                        const std::string& strDataField) {
  ZozAnswer answer;
  SyncAnswerText reply(strFuncName, lpText, nLength, false);
  answer.bParsed = reply.Parsed();
  if (!answer.bParsed) return answer;
  CIXCommon& ix = reply.IX();
  answer.nReturnNo = ix.GetReturnNo();
  answer.strMessage = reply.Message(kMessageCap);
  const int nRows = ix.GetTotalReturn();
  // Rows count from 1; one that cannot be reached ends the loop, and the rows read before it are
  // kept.
  for (int row = 1; row <= nRows && ix.MoveToLine(row); ++row) {
    ZozAnswerRow r;
    r.strGroupName = reply.Field("GroupName", kGroupCap);
    r.strVersion = reply.Field("Version", kVersionCap);
    r.strUpdateTime = reply.Field("UpdateTime", kUpdateTimeCap);
    r.strRemark = reply.Field("Remark", strDataField.empty() ? kQueryRemarkCap : kDownRemarkCap);
    r.strDeviceName = reply.Field("DeviceName", kVersionCap);
    if (!strDataField.empty()) {
      r.strData = reply.Field(strDataField.c_str(), kDataCap);
      r.nIFZip = static_cast<int>(ix.GetItemLongValueFromKey("IFZip"));
    }
    answer.rows.push_back(std::move(r));
  }
  return answer;
}

bool UnpackZozData(const std::string& strBase64, size_t nCapacity, std::string& strOut) {
  // Four characters decode to three bytes, and the 4 extra cover an incomplete last group: 10
  // characters get 10 / 4 * 3 + 4 = 10 bytes of room for at most 7.
  std::vector<BYTE> packed(strBase64.size() / 4 * 3 + 4, 0);
  const int nPacked = clibBase64Decode(strBase64.c_str(), packed.data(), static_cast<int>(packed.size()));
  if (nPacked <= 0) return false;
  // One byte more than allowed tells an exact fit from an overflow.
  std::vector<Bytef> plain(nCapacity + 1, 0);
  uLongf nPlain = static_cast<uLongf>(plain.size());
  // With nCapacity 100 the room is 101 bytes: a longer result fails here, one of exactly 101 in
  // the next check.
  if (uncompress(plain.data(), &nPlain, packed.data(), static_cast<uLong>(nPacked)) != Z_OK) return false;
  if (nPlain > nCapacity) return false;
  strOut.assign(reinterpret_cast<const char*>(plain.data()), nPlain);
  return true;
}

bool PackZozData(const std::string& strData, std::string& strOut) {
  // nPacked goes into compress as the room and comes back as the real size, which the Base64
  // sizing below uses.
  uLongf nPacked = compressBound(static_cast<uLong>(strData.size()));
  std::vector<Bytef> packed(nPacked, 0);
  if (compress(packed.data(), &nPacked, reinterpret_cast<const Bytef*>(strData.data()),
               static_cast<uLong>(strData.size())) != Z_OK)
    return false;
  // Base64 writes 4 characters for each 3 bytes begun: 10 bytes need 16, and 10 / 3 * 4 + 8 gives
  // 20.
  std::vector<char> text(static_cast<size_t>(nPacked) / 3 * 4 + 8, '\0');
  const int nText =
      clibBase64Encode(packed.data(), static_cast<int>(nPacked), text.data(), static_cast<int>(text.size()));
  if (nText < 0) return false;
  strOut.assign(text.data(), static_cast<size_t>(nText));
  return true;
}

}  // namespace userdata
