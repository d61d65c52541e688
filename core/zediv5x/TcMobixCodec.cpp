/*
 * Turns MOBIX requests into TC parameters and TC answers into MOBIX text. Both directions work on
 * local data and touch the caller's output only after full success.
 */
#include "zediv5x/TcMobixCodec.h"

#include "ix/CIXCommon.h"
#include "tcapi/CTcDict.h"
#include "tcapi/CTcParameterSet.h"

#include <algorithm>
#include <string>
#include <vector>

namespace qor::zediv::mobix {

namespace {

constexpr WORD kProtectedIds[] = {134, 135, 136, 137, 138, 1238, 1239};
// A parameter value never exceeds the parameter set's buffer.
constexpr WORD kValueRoom = 4096;

}  // namespace

bool IsProtectedId(WORD wId) {
  return std::find(std::begin(kProtectedIds), std::end(kProtectedIds), wId) != std::end(kProtectedIds);
}

bool ReadRequest(CTcDict& dict, WORD wFuncId, std::span<const BYTE> body, CTcParameterSet& params) {
  // The structure must be the function's own: the reader would make up one for any name.
  if (body.empty() || dict.GetDict().FindStructIndex(wFuncId) < 0) return false;
  CIXCommon record(&dict.GetDict(), &dict.GetCache());
  const std::string name = std::to_string(wFuncId);
  if (!record.LoadFromMOBIX(true, name.c_str(), reinterpret_cast<const char*>(body.data()),
                            static_cast<DWORD>(body.size())) ||
      !record.MoveToLine(1)) {
    return false;
  }
  // Filled on the side, so a value refused halfway leaves the caller's parameters unchanged.
  CTcParameterSet read;
  std::vector<char> value(kValueRoom);
  for (int c = 0; c < record.GetFieldNum(); ++c) {
    const WORD wId = record.GetFieldIDAt(c);
    // The buffer serves every field; emptying it keeps the previous field's text from showing
    // through.
    value[0] = '\0';
    record.GetItemValue(c, value.data(), kValueRoom, false, -1);
    value.back() = '\0';
    if (!read.SetString(wId, value.data(), IsProtectedId(wId))) return false;
  }
  params.CopyFrom(&read);
  return true;
}

bool WriteAnswer(CIXCommon& answer, std::string& out, DWORD dwLargestRoom, DWORD* pdwRoom) {
  DWORD dwRoom = kFirstRoom;
  for (;;) {
    if (pdwRoom != nullptr) *pdwRoom = dwRoom;
    std::string text(dwRoom, '\0');
    // Goes in as the room and comes back as the text's length, so each attempt sets it again.
    DWORD dwSize = dwRoom;
    if (answer.SaveToMOBIX(false, text.data(), &dwSize)) {
      text.resize(dwSize);
      out = std::move(text);
      return true;
    }
    // Comparing with half the limit avoids overflow: with 131,070, a room of 65,535 still doubles
    // once, then 131,070 ends the loop.
    if (dwRoom > dwLargestRoom / 2) return false;
    dwRoom *= 2;
  }
}

}  // namespace qor::zediv::mobix
