/*
 * Holds independent helpers for text, files and quote requests that share no state. The request
 * readers go through a bounds-aware byte reader: GetHQReqStockKey picks the layout by function
 * number, and GetHQReqStockKeyStr wraps it to give a std::string. The string helpers work on
 * bytes, so only StrUtf8ToGbk deals with an encoding.
 */
#include "appcore/TextHelpers.h"

#include "clib/ClibCodePage.h"
#include "foundation/Bytes.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

BOOL IsFileExist(LPCSTR lpszPath) {
  // The test is an attempt to open for reading, so a file that exists but may not be read counts
  // as missing.
  if (!lpszPath) return FALSE;
  FILE* file = std::fopen(lpszPath, "r");
  if (!file) return FALSE;
  std::fclose(file);
  return TRUE;
}

BOOL IsPrintableAscii(LPCSTR lpszText) {
  if (!lpszText) return TRUE;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(lpszText); *p; ++p)
    if (*p < 32 || *p > 126) return FALSE;
  return TRUE;
}

BOOL HasNoUpperCase(LPCSTR lpszText) {
  if (!lpszText) return TRUE;
  for (const char* p = lpszText; *p; ++p)
    if (*p >= 'A' && *p <= 'Z') return FALSE;
  return TRUE;
}

BOOL GetHQReqStockKey(int nFuncID, const void* pReq, int nReqLen, LPSTR lpszCode, int nSize, short* pnMarket) {
  if (!pReq || nReqLen <= 0 || !lpszCode || !pnMarket) return FALSE;
  const platform::ByteReader req(
      std::span<const uint8_t>(static_cast<const uint8_t*>(pReq), static_cast<size_t>(nReqLen)));
  switch (nFuncID) {
  case 4650:
  case 4653:
  case 4654:
  case 4655:
  case 4668:
  case 4669:
  case 4670:
  case 4671:
  case 4674:
  case 4679: {
    if (!req.fits(4, 0) || nSize <= 0) return FALSE;
    const std::span<const uint8_t> rest = req.sub(4, req.size() - 4);
    // The search ends at a zero byte or at the end of the structure, so an unterminated code is
    // taken whole. A long one is then cut to nSize - 1 to leave room for the terminator.
    const size_t nText = std::find(rest.begin(), rest.end(), 0) - rest.begin();
    const size_t nCopy = std::min(nText, static_cast<size_t>(nSize - 1));
    *pnMarket = static_cast<short>(req.at<uint16_t>(2));
    std::memcpy(lpszCode, rest.data(), nCopy);
    lpszCode[nCopy] = '\0';
    return TRUE;
  }
  case 4651: {
    if (!req.fits(26, 22) || nSize < 22 || req.at<uint16_t>(22) != 1) return FALSE;
    *pnMarket = static_cast<short>(req.at<uint16_t>(24));
    // Copies 22 raw bytes and adds no terminator; a caller that wants a C string must have a zero
    // after them already.
    std::memcpy(lpszCode, req.sub(26, 22).data(), 22);
    return TRUE;
  }
  default: return FALSE;
  }
}

// Offers 23 of 24 zeroed bytes, so the 22 raw bytes of request 4651 still end in a zero. An empty
// code gives FALSE too, but by then both outputs have been written.
BOOL GetHQReqStockKeyStr(int nFuncID, const void* pReq, int nReqLen, std::string& strCode, short* pnMarket) {
  char szCode[24] = {};
  if (!GetHQReqStockKey(nFuncID, pReq, nReqLen, szCode, 23, pnMarket)) return FALSE;
  strCode = szCode;
  return strCode.empty() ? FALSE : TRUE;
}

// Each round of the inner loop clears the lowest set bit, so it runs once per bit: masks 0x5 and
// 0x1 give 3 bits and 12 bytes.
int GetFieldMaskSize(DWORD dwMask1, DWORD dwMask2) {
  int nBits = 0;
  for (DWORD dwMask : {dwMask1, dwMask2})
    for (; dwMask; dwMask &= dwMask - 1) ++nBits;
  return 4 * nBits;
}

// With "," as separator, " a,,b," gives "a", "", "b" and "": a separator at the end still yields a
// last empty piece. A null or empty text yields no piece at all.
void SplitStrToArray(LPCSTR lpszText, LPCSTR lpszSep, std::vector<std::string>& pieces) {
  pieces.clear();
  if (!lpszText || lpszText[0] == '\0') return;
  const std::string_view text(lpszText);
  const std::string_view sep(lpszSep ? lpszSep : "");
  size_t nPos = 0;
  while (true) {
    const size_t nFound = sep.empty() ? std::string_view::npos : text.find(sep, nPos);
    std::string_view piece =
        text.substr(nPos, nFound == std::string_view::npos ? std::string_view::npos : nFound - nPos);
    // The cut comes before the trimming, so leading blanks count towards the 4095 characters.
    piece = piece.substr(0, 4095);
    const size_t nLead = piece.find_first_not_of(" \t");
    pieces.emplace_back(nLead == std::string_view::npos ? std::string_view() : piece.substr(nLead));
    if (nFound == std::string_view::npos) return;
    nPos = nFound + sep.size();
  }
}

// Changes the caller's string as well as returning it. Each search starts again from the front, so
// matches that a replacement creates are found too: removing "ab" from "aabb" leaves "ab", then
// nothing.
std::string StrReplaceAll(std::string& strText, const std::string& strOld, const std::string& strNew) {
  if (strOld.empty() || strNew.find(strOld) != std::string::npos) return strText;
  for (size_t nPos = strText.find(strOld); nPos != std::string::npos; nPos = strText.find(strOld))
    strText.replace(nPos, strOld.size(), strNew);
  return strText;
}

std::string StrUtf8ToGbk(const std::string& strUtf8) {
  const std::string text = strUtf8.substr(0, strUtf8.find('\0'));  // up to the first zero byte
  if (text.empty()) return std::string();
  // GBK never takes more bytes than UTF-8 for a character, nor for a replaced byte.
  std::string out(text.size() + 1, '\0');
  const int n = clibUtf8ToGbk(text.data(), static_cast<int>(text.size()), out.data(), static_cast<int>(out.size()));
  out.resize(n > 0 ? static_cast<size_t>(n) : 0);
  return out;
}
