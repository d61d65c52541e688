#pragma once
// The body of the server-information answer that opens a TC session, read with every length
// bounded by the body: the 44-byte fixed part (the client's address as the server sees it,
// the second table's tag, the OEM tag, server kind, security bytes, flags, options, host
// values) and the extension of numbered items. A body shorter than the fixed part, or an
// extension length that runs past the body, is a malformed answer (10014); an extension the
// tagged value area does not accept reads as one without items.

#include "clib/ClibTypes.h"

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

// The error text of a malformed answer (10014): 处理错误,应答长度越界。
inline constexpr char kTcMalformedText[] =
    "\xb4\xa6\xc0\xed\xb4\xed\xce\xf3,\xd3\xa6\xb4\xf0\xb3\xa4\xb6\xc8\xd4\xbd\xbd\xe7\xa1\xa3";

struct TC_SERVER_INFO {
  static constexpr int kFixedSize = 44;
  static constexpr int kMalformed = 10014;

  std::array<BYTE, 4> abClientIp{};  // network order
  WORD wSecondTableTag = 0;
  char szOemTag[11] = {};
  BYTE bServerKind = 0;
  BYTE bSecurityLevel = 0;
  std::array<BYTE, 8> abSecurityModes{};  // T0-T7
  BYTE bKeySizeCode = 0;
  BYTE bSessionCipher = 0;
  BYTE bSecurityExtra = 0;
  BYTE bFlags = 0;  // byte 28
  BYTE bHashId = 0;
  WORD wOptions = 0;
  DWORD dwHostValue2 = 0;
  DWORD dwHostValue1 = 0;
  bool bExtensionMalformed = false;
  std::map<BYTE, std::vector<BYTE>> items;

  bool HasItem(BYTE cItem) const { return items.count(cItem) != 0; }
  std::span<const BYTE> Item(BYTE cItem) const;
  // The item's first four bytes as a number; the default when absent or shorter.
  DWORD Item32(BYTE cItem, DWORD dwDefault) const;
  // The item as a text: up to its first NUL, at most nMax bytes.
  std::string ItemText(BYTE cItem, size_t nMax) const;

  bool AppendHash() const { return (bFlags & 0x01) != 0; }
  bool CheckHash() const { return (bFlags & 0x02) != 0; }
  bool ScntrSupported() const { return (bFlags & 0x04) != 0; }
  bool NotifyFlag() const { return (bFlags & 0x08) != 0; }
  bool ScntrErrCtlOn() const { return (bFlags & 0x10) != 0; }
  bool ScInfo2Supported() const { return (bFlags & 0x20) != 0; }
  bool Option(int nBit) const { return ((wOptions >> nBit) & 1) != 0; }
};

// Reads the body; false with *pnCode = 10014 when it is malformed.
bool ParseTcServerInfo(std::span<const uint8_t> body, TC_SERVER_INFO* pInfo, int* pnCode);

// The request codes the server asks for with item 43 (0 when absent).
struct TC_REQUEST_CODES {
  WORD wSimpleCall = 3013;
  WORD wClientCheck = 3006;
  WORD wFunctionCall = 4000;
};
TC_REQUEST_CODES TcRequestCodesFor(DWORD dwItem43);

// The key-type suffix of the server description, "(SM2-%d)" and the like; empty for a key
// type without one.
std::string TcKeyTypeSuffix(DWORD dwKeyType, BYTE bKeySizeCode);
