/*
 * Applies DES to buffers one 8-byte block at a time and builds a MAC and a hexadecimal text form
 * on top. The encrypt, decrypt and MAC functions each derive a key schedule through MakeKey for
 * their direction and then run DesCore::Block over the data. DesHexCrypt joins the buffer
 * functions with the two hexadecimal helpers, and returns an empty string where they report an
 * error code.
 */
#include "appcore/DesHelpers.h"

#include "clib/DesCore.h"
#include "foundation/Secret.h"

#include <cstring>
#include <vector>

namespace {

constexpr int kBlock = 8;

// Key bytes and schedule sit in one structure so that a single Secret holds both.
struct DesKey {
  unsigned char key[kBlock];
  DesSchedule schedule;
};

// The schedule of the first eight bytes of the key text, zero-padded.
void MakeKey(LPCSTR lpszKey, int nKeyLen, int nDirection, DesKey& out) {
  std::memset(out.key, 0, sizeof(out.key));
  std::memcpy(out.key, lpszKey, static_cast<size_t>(nKeyLen < kBlock ? nKeyLen : kBlock));
  DesCore::KeySchedule(out.key, nDirection, out.schedule);
}

}  // namespace

// A data length of 0 means the text's length, so pData must then be zero-terminated. The input
// block is copied before the output is written, so pOut may be the same buffer as pData if it has
// room for the padding.
int DesEncryptData(LPCSTR lpszKey, int nKeyLen, const BYTE* pData, int nDataLen, BYTE* pOut, int* pnOutLen) {
  if (nKeyLen < 0 || nDataLen < 0) return kDesBadLength;
  if (!lpszKey || !pData || !pOut) return kDesMissingInput;
  if (nKeyLen == 0) nKeyLen = static_cast<int>(std::strlen(lpszKey));
  if (nDataLen == 0) nDataLen = static_cast<int>(std::strlen(reinterpret_cast<const char*>(pData)));
  if (nKeyLen == 0 || nDataLen == 0) return kDesMissingInput;
  // Rounds up to whole blocks: 13 bytes become 16, and 16 stay 16 without an extra block.
  const int nOutLen = (nDataLen + kBlock - 1) / kBlock * kBlock;
  if (pnOutLen) {
    // On this error *pnOutLen keeps the caller's value rather than the needed size.
    if (*pnOutLen != 0 && *pnOutLen < nOutLen) return kDesOutputTooSmall;
    *pnOutLen = nOutLen;
  }
  platform::Secret<DesKey> key;
  MakeKey(lpszKey, nKeyLen, DesCore::kEncrypt, key.get());
  for (int nPos = 0; nPos < nDataLen; nPos += kBlock) {
    // Starting from zeros supplies the padding and avoids reading past the data: with 13 bytes the
    // second round copies 5 and leaves 3 zeros.
    unsigned char block[kBlock] = {};
    std::memcpy(block, pData + nPos, static_cast<size_t>(nDataLen - nPos < kBlock ? nDataLen - nPos : kBlock));
    DesCore::Block(key.get().schedule, block, pOut + nPos);
    platform::secureWipe(block, sizeof(block));
  }
  return 0;
}

int DesDecryptData(LPCSTR lpszKey, int nKeyLen, const BYTE* pData, int nDataLen, BYTE* pOut, int nOutSize) {
  if (nKeyLen < 0 || nDataLen < 0 || nOutSize < 0) return kDesBadLength;
  if (!lpszKey || !pData || !pOut) return kDesMissingInput;
  if (nKeyLen == 0) nKeyLen = static_cast<int>(std::strlen(lpszKey));
  if (nKeyLen == 0) return kDesMissingInput;
  // A length of 0 is refused rather than measured, because enciphered data may contain zero bytes
  // anywhere.
  if (nDataLen == 0 || nDataLen % kBlock != 0) return kDesNotBlocks;
  if (nOutSize != 0 && nOutSize < nDataLen) return kDesOutputTooSmall;
  platform::Secret<DesKey> key;
  MakeKey(lpszKey, nKeyLen, DesCore::kDecrypt, key.get());
  for (int nPos = 0; nPos < nDataLen; nPos += kBlock) DesCore::Block(key.get().schedule, pData + nPos, pOut + nPos);
  return 0;
}

// Each block is XORed into the running value, which is then enciphered in place. No data at all
// gives eight zero bytes, since the cipher never runs on the chain.
int DesChainMac(const BYTE* pData, int nDataLen, const BYTE key[8], BYTE out[8]) {
  platform::Secret<DesKey> schedule;
  MakeKey(reinterpret_cast<LPCSTR>(key), kBlock, DesCore::kEncrypt, schedule.get());
  unsigned char value[kBlock] = {};
  for (int nPos = 0; nPos < nDataLen; nPos += kBlock) {
    // For 10 bytes the second round changes only the first two bytes of the value, the same as
    // padding the data with zeros.
    for (int i = 0; i < kBlock && nPos + i < nDataLen; ++i) value[i] ^= pData[nPos + i];
    DesCore::Block(schedule.get().schedule, value, value);
  }
  std::memcpy(out, value, kBlock);
  return 0;
}

std::string DesHexCrypt(LPCSTR lpszText, LPCSTR lpszKey, BOOL bEncrypt) {
  if (!lpszText || !lpszKey || lpszKey[0] == '\0') return std::string();
  const int nLength = static_cast<int>(std::strlen(lpszText));
  if (bEncrypt) {
    if (nLength == 0) return std::string();
    int nOut = 0;
    // Eight spare bytes cover the rounding up, which adds at most seven.
    std::vector<BYTE> out(static_cast<size_t>(nLength + kBlock));
    if (DesEncryptData(lpszKey, 0, reinterpret_cast<const BYTE*>(lpszText), nLength, out.data(), &nOut) != 0)
      return std::string();
    std::string hex(static_cast<size_t>(2 * nOut), '\0');
    BytesToHexPairs(out.data(), hex.data(), nOut);
    return hex;
  }
  // Eight digits pass here but make only four bytes, which DesDecryptData then refuses; sixteen
  // digits make one block.
  if (nLength % 8 != 0) return std::string();
  std::vector<BYTE> bytes(static_cast<size_t>(nLength / 2));
  for (size_t i = 0; i < bytes.size(); ++i) {
    // HexPairToInt reads up to a terminator, so each pair needs its own.
    const char pair[3] = {lpszText[2 * i], lpszText[2 * i + 1], '\0'};
    bytes[i] = static_cast<BYTE>(HexPairToInt(pair));
  }
  platform::Secret<std::vector<char>> plain(static_cast<size_t>(nLength) + 1);
  if (DesDecryptData(lpszKey, 0, bytes.data(), static_cast<int>(bytes.size()), reinterpret_cast<BYTE*>(plain.data()),
                     nLength) != 0)
    return std::string();
  // Stops at the first zero byte, which drops the padding: a 13-character text comes back from 16
  // bytes as 13 characters.
  return std::string(plain.data());
}

// Takes any number of digits, not just two: "1f" gives 1 * 16 + 15 = 31. An empty text gives 0 and
// null gives -1.
int HexPairToInt(LPCSTR lpszHex) {
  if (!lpszHex) return -1;
  int nValue = 0;
  for (const char* p = lpszHex; *p; ++p) {
    int nDigit;
    if (*p >= '0' && *p <= '9') {
      nDigit = *p - '0';
    } else if (*p >= 'a' && *p <= 'f') {
      nDigit = *p - 'a' + 10;
    } else if (*p >= 'A' && *p <= 'F') {
      nDigit = *p - 'A' + 10;
    } else {
      return -1;
    }
    // Shifting as unsigned keeps long texts free of signed overflow; beyond eight digits only the
    // last eight count.
    nValue = static_cast<int>((static_cast<unsigned>(nValue) << 4) | static_cast<unsigned>(nDigit));
  }
  return nValue;
}

// Byte 0xA7 becomes "a7". The output needs room for 2 * nCount characters.
void BytesToHexPairs(const BYTE* pBytes, LPSTR lpszOut, int nCount) {
  static const char kDigits[] = "0123456789abcdef";
  for (int i = 0; i < nCount; ++i) {
    lpszOut[2 * i] = kDigits[pBytes[i] >> 4];
    lpszOut[2 * i + 1] = kDigits[pBytes[i] & 15];
  }
}
