/*
 * Turns the body of a server-information answer into a TC_SERVER_INFO and serves lookups on it.
 * ParseTcServerInfo checks the lengths, fills the fixed fields, then lets ReadExtension copy the
 * numbered items into the map. Item32 and ItemText both go through Item, so they treat an absent
 * item like an empty one. The request codes and the key-type suffix are worked out from plain
 * values.
 */
#include "tcapi/TcServerInfo.h"

#include "foundation/Bytes.h"
#include "ix/CPolymer.h"

#include <cstdio>
#include <cstring>

// The span views the vector in the map, so it lasts only until that item is changed or removed.
// Absent and empty items look the same here; HasItem tells them apart.
std::span<const BYTE> TC_SERVER_INFO::Item(BYTE cItem) const {
  const auto it = items.find(cItem);
  if (it == items.end()) return {};
  return it->second;
}

DWORD TC_SERVER_INFO::Item32(BYTE cItem, DWORD dwDefault) const {
  const std::span<const BYTE> item = Item(cItem);
  if (item.size() < 4) return dwDefault;
  return platform::ByteReader(item).at<uint32_t>(0);
}

std::string TC_SERVER_INFO::ItemText(BYTE cItem, size_t nMax) const {
  const std::span<const BYTE> item = Item(cItem);
  std::string text;
  for (size_t i = 0; i < item.size() && i < nMax && item[i] != 0; ++i) text.push_back(static_cast<char>(item[i]));
  return text;
}

namespace {

void ReadExtension(std::span<const uint8_t> ext, TC_SERVER_INFO* pInfo) {
  if (ext.empty()) return;
  std::vector<BYTE> copy(ext.begin(), ext.end());
  CPolymer polymer;
  if (!polymer.Create(copy.data(), static_cast<DWORD>(copy.size()), static_cast<DWORD>(copy.size()))) {
    pInfo->bExtensionMalformed = true;
    return;
  }
  // An int counter is needed: a BYTE would wrap from 255 to 0 and never end the loop. Zero-length
  // items are kept, as only negative lengths are skipped.
  for (int key = 0; key < 256; ++key) {
    const long nLength = polymer.GetItemLen(static_cast<BYTE>(key));
    if (nLength < 0) continue;
    const BYTE* pItem = polymer.GetItemPtr(static_cast<BYTE>(key));
    pInfo->items[static_cast<BYTE>(key)].assign(pItem, pItem + nLength);
  }
}

}  // namespace

bool ParseTcServerInfo(std::span<const uint8_t> body, TC_SERVER_INFO* pInfo, int* pnCode) {
  *pInfo = TC_SERVER_INFO();
  const platform::ByteReader r(body);
  const auto nExt = r.at<uint32_t>(40);
  if (body.size() < TC_SERVER_INFO::kFixedSize || !r.fits(TC_SERVER_INFO::kFixedSize, nExt)) {
    if (pnCode != nullptr) *pnCode = TC_SERVER_INFO::kMalformed;
    return false;
  }
  std::memcpy(pInfo->abClientIp.data(), body.data(), 4);
  pInfo->wSecondTableTag = r.at<uint16_t>(4);
  // Bytes 6-16: up to 10 characters and their NUL.
  for (size_t i = 0; i < 10 && body[6 + i] != 0; ++i) pInfo->szOemTag[i] = static_cast<char>(body[6 + i]);
  pInfo->bServerKind = body[17];
  pInfo->bSecurityLevel = body[18];
  for (size_t i = 0; i < 5; ++i) pInfo->abSecurityModes[i] = body[19 + i];
  // Byte 24 fills three slots out of bit order: a value of 5 (bits 0 and 2) gives 0, 1, 1 in slots
  // 5, 6 and 7.
  pInfo->abSecurityModes[5] = (body[24] >> 1) & 1;
  pInfo->abSecurityModes[6] = (body[24] >> 2) & 1;
  pInfo->abSecurityModes[7] = body[24] & 1;
  pInfo->bKeySizeCode = body[25];
  pInfo->bSessionCipher = body[26];
  pInfo->bSecurityExtra = body[27];
  pInfo->bFlags = body[28];
  pInfo->bHashId = body[29];
  pInfo->wOptions = r.at<uint16_t>(30);
  pInfo->dwHostValue2 = r.at<uint32_t>(32);
  pInfo->dwHostValue1 = r.at<uint32_t>(36);
  // A refused extension only sets bExtensionMalformed; the fixed fields stay usable and the answer
  // still counts as read.
  ReadExtension(r.sub(TC_SERVER_INFO::kFixedSize, nExt), pInfo);
  return true;
}

TC_REQUEST_CODES TcRequestCodesFor(DWORD dwItem43) {
  TC_REQUEST_CODES codes;
  // Bit 2 overrides the lower bits. Without it, 3 gives 3013, 3017 and 3018, while 2 alone leaves
  // the defaults.
  if ((dwItem43 & 0x4) != 0) {
    codes.wSimpleCall = 3019;
    codes.wClientCheck = 3020;
    codes.wFunctionCall = 3021;
    return codes;
  }
  if ((dwItem43 & 0x1) != 0) codes.wClientCheck = 3017;
  if ((dwItem43 & 0x3) == 0x3) codes.wFunctionCall = 3018;
  return codes;
}

std::string TcKeyTypeSuffix(DWORD dwKeyType, BYTE bKeySizeCode) {
  static const char* const kNames[] = {"RSA", "RSA2", "ECC1", "SM2", "ECC2"};
  if (dwKeyType >= sizeof(kNames) / sizeof(kNames[0])) return {};
  char szText[32];
  std::snprintf(szText, sizeof(szText), "(%s-%d)", kNames[dwKeyType], bKeySizeCode);
  return szText;
}
