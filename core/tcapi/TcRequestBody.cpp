/*
 * Builds TC request bodies at fixed offsets in a buffer that leaves room for the header.
 * TcRequestHead picks the header values for a request kind, and the matching TcWrite function
 * fills the body from offset 12 and answers a length, or 0 when it could not be built. Writes go
 * through bounds checks that refuse a field whole, and numbers are stored low byte first. The
 * server-information and key-exchange bodies end in a CPolymer of keyed items built in place, its
 * length in the word before it.
 */
#include "tcapi/TcRequestBody.h"

#include "ix/CPolymer.h"

#include <cstdio>
#include <cstring>

namespace {

// The item's length includes the closing zero, so an empty text still takes one byte.
bool PutText(CPolymer& poly, BYTE cKey, const std::string& text) {
  return poly.SetItem(cKey, text.c_str(), static_cast<DWORD>(text.size() + 1));
}

}  // namespace

// The caller's code is used only by the client check and the three call kinds, and dwTransKind
// only by the function call; the other requests have fixed numbers. A value outside the enum gives
// an all-default head.
TC_REQUEST_HEAD TcRequestHead(TcRequest eRequest, WORD wCode, BYTE bClientFlag, DWORD dwTransKind) {
  switch (eRequest) {
  case TcRequest::kServerInfo: return {1, 3002, 0, 0, 0, 0};
  case TcRequest::kKeyExchange: return {2, 3005, 3, 2, 0, 0};
  case TcRequest::kClientCheck: return {7, wCode, 3, 32, bClientFlag, 0};
  case TcRequest::kDictInfo: return {9, 3007, 3, 4, bClientFlag, 0};
  case TcRequest::kDictPiece: return {10, 3014, 0, 0, bClientFlag, 0};
  case TcRequest::kRawCall: return {16, wCode, 3, 0, bClientFlag, 32};
  case TcRequest::kSimpleCall: return {17, wCode, 3, 28, bClientFlag, 32};
  case TcRequest::kFunctionCall: return {dwTransKind, wCode, 3, 27, bClientFlag, 32};
  case TcRequest::kHeartBeat: return {29, 3001, 0, 0, 0, 16};
  case TcRequest::kLoadProbe: return {23, 3000, 0, 0, 0, 0};
  case TcRequest::kBranchLoadProbe: return {24, 3010, 0, 0, 0, 0};
  case TcRequest::kVersionCheck: return {25, 3003, 0, 0, 0, 0};
  case TcRequest::kLocation: return {26, 3004, 0, 0, 0, 0};
  case TcRequest::kSystemNotice: return {27, 3008, 0, 0, 0, 0};
  case TcRequest::kBranchNotice: return {28, 3009, 0, 0, 0, 0};
  }
  return {};
}

std::span<const BYTE> TcRequestBuffer::Body(DWORD dwLength) const {
  // A length that does not fit gives an empty span, not a shortened body.
  if (!Fits(kHeaderSize, dwLength)) return {};
  return std::span<const BYTE>(m_abBytes).subspan(kHeaderSize, dwLength);
}

bool TcRequestBuffer::Fits(DWORD dwOffset, DWORD dwLength) const {
  // Comparing with the room left avoids adding two DWORDs, which could wrap: offset 16 plus length
  // 0xFFFFFFF8 would come to 8 and seem to fit.
  return dwOffset <= m_abBytes.size() && dwLength <= m_abBytes.size() - dwOffset;
}

bool TcRequestBuffer::Put8(DWORD dwOffset, BYTE bValue) { return PutBytes(dwOffset, &bValue, 1); }

bool TcRequestBuffer::Put16(DWORD dwOffset, WORD wValue) {
  const BYTE ab[2] = {static_cast<BYTE>(wValue), static_cast<BYTE>(wValue >> 8)};
  return PutBytes(dwOffset, ab, 2);
}

bool TcRequestBuffer::Put32(DWORD dwOffset, DWORD dwValue) {
  const BYTE ab[4] = {static_cast<BYTE>(dwValue), static_cast<BYTE>(dwValue >> 8), static_cast<BYTE>(dwValue >> 16),
                      static_cast<BYTE>(dwValue >> 24)};
  return PutBytes(dwOffset, ab, 4);
}

bool TcRequestBuffer::PutBytes(DWORD dwOffset, const void* pData, DWORD dwLength) {
  if (!Fits(dwOffset, dwLength)) return false;
  // An empty block may come with a null pointer, so memcpy is skipped for it.
  if (dwLength != 0) std::memcpy(m_abBytes.data() + dwOffset, pData, dwLength);
  return true;
}

bool TcRequestBuffer::Zero(DWORD dwOffset, DWORD dwLength) {
  if (!Fits(dwOffset, dwLength)) return false;
  std::memset(m_abBytes.data() + dwOffset, 0, dwLength);
  return true;
}

DWORD TcServerInfoOptionWord(const TC_OPTION_WORD_INPUT& in) {
  // 27 fills the low five bits and the 16-bit client type takes bits 5 to 20, so neither touches
  // the flags from bit 21 up. Client type 1 with all other inputs zero gives 0x0D20003B: 27, 1 <<
  // 5, and bits 21, 24, 26 and 27.
  DWORD dw = 27u;
  dw |= static_cast<DWORD>(in.wClientType & 0xFFFF) << 5;
  // This bit is inverted: it is set while client option bit 0 is clear.
  if ((in.dwClientOptions & 0x01) == 0) dw |= 1u << 21;
  if (in.bExtOptionBit != 0 && in.bLoginJob && (in.dwClientOptions & 0x02) != 0) dw |= 1u << 23;
  dw |= 1u << 24;
  if ((in.dwClientOptions & 0x04) != 0) dw |= 1u << 25;
  dw |= (1u << 26) | (1u << 27);
  dw |= (in.dwReqFlagBits & 0x03) << 28;
  if (in.bGlobalOption != 0) dw |= 1u << 30;
  if (in.bOptionBit31 != 0) dw |= 1u << 31;
  return dw;
}

DWORD TcWriteServerInfo(TcRequestBuffer& buf, const TC_SERVER_INFO_REQUEST& req) {
  constexpr DWORD kPolyAt = 104;
  // Guards the size subtraction below and covers every fixed field, as the last one ends at 104;
  // the puts therefore need no check of their own.
  if (buf.Size() <= kPolyAt + 1) return 0;
  buf.Put32(12, TcServerInfoOptionWord(req.option));
  buf.PutBytes(16, req.abTableDigests[0], 16);
  buf.PutBytes(32, req.abTableDigests[1], 16);
  buf.PutBytes(48, req.abKeyDigest, 16);
  buf.Zero(64, 16);
  buf.Put32(80, req.dwTableValue);
  buf.PutBytes(84, req.abTableDigests[2], 16);

  CPolymer poly;
  if (!poly.Create(buf.Data() + kPolyAt, buf.Size() - kPolyAt - 1, 0)) return 0;
  const BYTE bMode = (req.nPeerKind >= 2 && (req.option.dwClientOptions & 0x10) == 0) ? 3 : 0;
  const DWORD dwMagic = 505;
  const WORD wType = req.option.wClientType;
  // SetItem takes an address and a byte count, so each count must match the width of its variable.
  // The chain stops at the first item refused, and the whole request is then given up.
  bool ok = poly.SetItem(4, &req.dwTextCodePage, 4) && poly.SetItem(5, &req.dwDictCodePage, 4) &&
      poly.SetItem(6, &bMode, 1) && poly.SetItem(7, &dwMagic, 4) && PutText(poly, 8, req.strExtText) &&
      PutText(poly, 14, ",,") && poly.SetItem(15, &req.dwReqExtValue, 4) && poly.SetItem(9, &wType, 2) &&
      poly.SetItem(10, &req.dwClientVersionValue, 4) && PutText(poly, 11, req.strProduct) &&
      PutText(poly, 12, req.strUser) && PutText(poly, 13, req.strToken) &&
      PutText(poly, 18, req.strTag1 + "," + req.strTag2);
  if (!ok) return 0;
  // The length is known only once all items are in.
  buf.Put32(100, poly.GetDataLen());
  // Peer kind 1 gets the fixed part up to the table value, offsets 12 to 83, without the third
  // digest and the items. Other kinds get 92 fixed bytes, which end where the items start at 104.
  return req.nPeerKind == 1 ? 72 : 92 + poly.GetDataLen();
}

DWORD TcWriteKeyExchange(TcRequestBuffer& buf, const TC_REQUEST_VALUES& v, const TC_KEY_EXCHANGE_REQUEST& req,
                         const TC_SERVER_CAPS& caps) {
  constexpr DWORD kPolyAt = 604;
  if (buf.Size() <= kPolyAt + 1) return 0;
  buf.Put16(12, v.wEntry);
  buf.PutBytes(14, v.abIpv4, 4);
  buf.PutBytes(18, v.abMac, 6);
  buf.Put16(24, v.wClientType);
  buf.Put16(26, v.wClientVersion);
  buf.Put16(28, v.wClientBuild);
  // The flag, the length and the block must agree: without a key all three are zero, and the 516
  // bytes keep their place so that later offsets do not move.
  buf.Put32(30, req.bWithKey ? 1 : 0);
  buf.Put16(34, req.bWithKey ? 516 : 0);
  if (req.bWithKey) {
    buf.PutBytes(36, req.abKeyBlock, 516);
  } else {
    buf.Zero(36, 516);
  }
  buf.Zero(552, 16);
  buf.PutBytes(568, req.abDictDigests[0], 16);
  buf.PutBytes(584, req.abDictDigests[1], 16);

  CPolymer poly;
  if (!poly.Create(buf.Data() + kPolyAt, buf.Size() - kPolyAt - 1, 0)) return 0;
  BYTE abAddr[18];
  std::memcpy(abAddr, req.abInetIp, 16);
  // The port follows the 16 address bytes, low byte first: 443 (0x01BB) is stored as BB 01.
  abAddr[16] = static_cast<BYTE>(req.wInetPort);
  abAddr[17] = static_cast<BYTE>(req.wInetPort >> 8);
  // 259 characters and the closing zero make at most 260 bytes.
  bool ok = PutText(poly, 0, req.strQsid.substr(0, 259)) && PutText(poly, 1, req.strPid.substr(0, 259));
  // An empty reply leaves item 3 out rather than sending it empty.
  if (ok && !req.reply.empty()) ok = poly.SetItem(3, req.reply.data(), static_cast<DWORD>(req.reply.size()));
  ok = ok && poly.SetItem(17, abAddr, sizeof(abAddr));
  if (!ok) return 0;
  buf.Put32(600, poly.GetDataLen());
  if (!caps.bSecondDigest) return 570;
  if (!caps.bKeyExtension) return 586;
  return 590 + poly.GetDataLen();
}

DWORD TcWriteDictInfo(TcRequestBuffer& buf, const TC_REQUEST_VALUES& v, const TC_DICT_INFO_REQUEST& req,
                      const TC_SERVER_CAPS& caps) {
  // One check covers all fields below, since the last length word ends at 148; the puts after it
  // cannot fail.
  if (!buf.Zero(12, 148 - 12)) return 0;
  buf.Put32(12, v.dwLoginBranch);
  buf.Put32(16, 5);
  buf.Put32(20, v.dwBranchValue1);
  buf.PutBytes(24, req.abConfigsDigest, 16);
  // The sixth digest ends at 135, just before the length words at 136.
  for (DWORD i = 0; i < 6; ++i) buf.PutBytes(40 + i * 16, req.abDigests[i], 16);
  if (!caps.bDictLengths) return 120;
  for (DWORD i = 0; i < 3; ++i) buf.Put32(136 + i * 4, req.adwLengths[i]);
  return 132;
}

DWORD TcWriteDictPiece(TcRequestBuffer& buf, const TC_REQUEST_VALUES& v, BYTE bFuncType, const BYTE abDigest[16],
                       DWORD dwLength, DWORD dwReceived) {
  // 29 bytes are the branch word, the type byte, the 16-byte digest and two length words.
  if (!buf.Zero(12, 29)) return 0;
  buf.Put32(12, v.dwLoginBranch);
  buf.Put8(16, bFuncType);
  buf.PutBytes(17, abDigest, 16);
  buf.Put32(33, dwLength);
  buf.Put32(37, dwReceived);
  return 29;
}

DWORD TcWriteHeartBeat(TcRequestBuffer& buf, const TC_REQUEST_VALUES& v) {
  // Three words are filled; the five bytes from offset 24 stay zero.
  if (!buf.Zero(12, 17)) return 0;
  buf.Put32(12, v.dwLoginBranch);
  buf.Put32(16, v.dwTableValue);
  buf.Put32(20, v.dwBranchValue1);
  return 17;
}

DWORD TcWriteLoadProbe(TcRequestBuffer& buf, const TC_REQUEST_VALUES& v) {
  // Zeroing first matters: apart from the mode word at 52, the body is sent as zeros.
  if (!buf.Zero(12, 48)) return 0;
  buf.Put32(52, static_cast<DWORD>(v.nConnectMode));
  return 48;
}

DWORD TcWriteBranchLoadProbe(TcRequestBuffer& buf, const TC_REQUEST_VALUES& v) {
  if (!buf.Zero(12, 48)) return 0;
  buf.Put16(12, v.wEntry);
  buf.Put32(52, static_cast<DWORD>(v.nConnectMode));
  return 48;
}

DWORD TcWriteVersionCheck(TcRequestBuffer& buf, const TC_REQUEST_VALUES& v) {
  if (!buf.Zero(12, 10)) return 0;
  buf.Put16(12, v.wClientType);
  buf.Put16(14, v.wClientVersion);
  buf.Put16(16, v.wClientBuild);
  buf.Put32(18, 7);
  return 10;
}

DWORD TcWriteLocation(TcRequestBuffer& buf) { return buf.Zero(12, 2) ? 2 : 0; }

DWORD TcWriteSystemNotice(TcRequestBuffer& buf) { return buf.Zero(12, 1) ? 1 : 0; }

DWORD TcWriteBranchNotice(TcRequestBuffer& buf, const TC_REQUEST_VALUES& v) {
  // The word is the whole body, so nothing needs zeroing first.
  return buf.Put32(12, v.dwLoginBranch) ? 4 : 0;
}

DWORD TcWriteRawCall(TcRequestBuffer& buf, std::span<const BYTE> block) {
  constexpr DWORD kMaxBlock = 4079;
  const DWORD dwLength = static_cast<DWORD>(block.size());
  // The zeroed range reaches one byte into the block's place, so an empty block still sends a zero
  // byte there instead of old buffer content.
  if (block.size() > kMaxBlock || !buf.Zero(12, 5) || !buf.PutBytes(16, block.data(), dwLength)) return 0;
  buf.Put32(12, dwLength);
  // The body is at least 5 bytes: blocks of 0 and 1 bytes both give 5, one of 2 gives 6.
  return dwLength < 2 ? 5 : dwLength + 4;
}
