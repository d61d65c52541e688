/*
 * Holds a server table as one block of equal records with its digest, and searches it by text
 * prefix. Both assign methods end in Assign, which sets records and digest together;
 * FindPrefixEntry and FindPrefixValues share the search in FindPrefix and differ in what they copy
 * out of the winning record.
 */
#include "tcapi/TcServerTable.h"

#include "clib/ClibCodePage.h"
#include "clib/ClibMD5.h"
#include "foundation/Bytes.h"

#include <cstring>

namespace {

constexpr size_t kPatternAt = 18;
constexpr size_t kPatternSize = 8;

}  // namespace

void TcServerTable::Assign(std::span<const uint8_t> bytes) {
  // Integer division drops the remainder: 100 bytes with 48-byte records keep 96.
  const size_t nWhole = bytes.size() / m_dwRecordSize * m_dwRecordSize;
  m_records.assign(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(nWhole));
  m_digest.fill(0);
  clibMD5Digest(m_records.data(), static_cast<int>(m_records.size()), m_digest.data());
}

bool TcServerTable::AssignExact(std::span<const uint8_t> bytes) {
  if (bytes.size() % m_dwRecordSize != 0) {
    Clear();
    return false;
  }
  Assign(bytes);
  return true;
}

void TcServerTable::Clear() {
  m_records.clear();
  m_digest.fill(0);
}

// The digest is not computed again, so it still describes the bytes as received, not the converted
// texts.
void TcServerTable::ConvertTexts(DWORD dwOffset, DWORD dwSize, UINT nFrom, UINT nTo) {
  if (nFrom == nTo || dwOffset + dwSize > m_dwRecordSize || dwSize == 0) return;
  for (DWORD i = 0; i < Count(); ++i) {
    char* pText = reinterpret_cast<char*>(Record(i) + dwOffset);
    // Terminated before the conversion so the text ends inside its field, and again afterwards in
    // case the converted text fills it.
    pText[dwSize - 1] = '\0';
    clibConvertGbkBig5(pText, static_cast<int>(dwSize), nFrom, nTo, FALSE);
    pText[dwSize - 1] = '\0';
  }
}

int TcServerTable::FindPrefix(LPCSTR lpszText) const {
  if (lpszText == nullptr || m_dwRecordSize < kPatternAt + kPatternSize) return -1;
  const size_t nText = std::strlen(lpszText);
  int nBest = -1;
  size_t nBestLength = 0;
  for (DWORD i = 0; i < Count(); ++i) {
    const BYTE* pPattern = Record(i) + kPatternAt;
    // The pattern is NUL-terminated within its eight bytes, or fills them.
    const size_t nLength = strnlen(reinterpret_cast<const char*>(pPattern), kPatternSize);
    // The length test comes first, so memcmp never reads past the end of the text.
    if (nLength > nText || std::memcmp(pPattern, lpszText, nLength) != 0) continue;
    // The test for no match yet lets an empty pattern win at first. For "600", the patterns "",
    // "6" and "60" give the third; a later "60" does not replace it.
    if (nBest < 0 || nLength > nBestLength) {
      nBest = static_cast<int>(i);
      nBestLength = nLength;
    }
  }
  return nBest;
}

bool TcServerTable::FindPrefixEntry(LPCSTR lpszText, BYTE abRecord[48]) const {
  std::memset(abRecord, 0, 48);
  const int nIndex = FindPrefix(lpszText);
  if (nIndex < 0) return false;
  // A 43-byte record leaves the last five bytes zero.
  std::memcpy(abRecord, Record(static_cast<DWORD>(nIndex)), std::min<size_t>(48, m_dwRecordSize));
  return true;
}

bool TcServerTable::FindPrefixValues(LPCSTR lpszText, TC_PREFIX_VALUES* pValues) const {
  *pValues = TC_PREFIX_VALUES();
  const int nIndex = FindPrefix(lpszText);
  if (nIndex < 0) return false;
  const BYTE* pRecord = Record(static_cast<DWORD>(nIndex));
  const platform::ByteReader r(std::span<const uint8_t>(pRecord, m_dwRecordSize));
  pValues->bKind = pRecord[0];
  pValues->wValue = r.at<uint16_t>(26);
  pValues->bByte38 = pRecord[38];
  pValues->bByte39 = pRecord[39];
  return true;
}
