/*
 * Stores typed values under numeric ids in one flat buffer and reads them back as numbers, texts
 * or raw bytes. Each item is a six-byte header (type and flags, id, value length) followed by its
 * value, and six zero bytes close the list. The setters all go through SetItem, which inserts,
 * replaces or removes an item by shifting what follows it. Readers step from header to header with
 * ItemAt, so pointers they return lead into the buffer and hold only until the next change. An
 * overflow is remembered and blocks further changes.
 */
#include "tcapi/CTcParameterSet.h"

#include "clib/ClibNumberText.h"
#include "clib/ClibVerify.h"
#include "ix/CIXCommon.h"
#include "tcapi/TextNumber.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Low byte first, whatever the machine's own order: the bytes 34 12 read as 0x1234.
WORD ReadWord(const BYTE* p) { return static_cast<WORD>(p[0] | (p[1] << 8)); }

void WriteWord(BYTE* p, WORD w) {
  p[0] = static_cast<BYTE>(w);
  p[1] = static_cast<BYTE>(w >> 8);
}

// Copies a text into a caller's buffer, cut to its size; the buffer when there is one.
LPSTR CopyText(LPSTR lpszBuffer, DWORD dwSize, const char* pText, size_t nLength) {
  // A size of 0 must leave here, as the subtraction below would wrap around.
  if (!lpszBuffer || dwSize == 0) return nullptr;
  // One byte is kept for the zero: "abcdef" in a buffer of 4 becomes "abc".
  const size_t n = std::min<size_t>(nLength, dwSize - 1);
  std::memcpy(lpszBuffer, pText, n);
  lpszBuffer[n] = 0;
  return lpszBuffer;
}

// A text item's value up to its terminating zero (or its end when it has none).
std::string TextOf(const BYTE* pValue, WORD wLength) {
  const char* p = reinterpret_cast<const char*>(pValue);
  return std::string(p, strnlen(p, wLength));
}

}  // namespace

CTcParameterSet::CTcParameterSet() = default;
CTcParameterSet::~CTcParameterSet() = default;

void CTcParameterSet::Reset() {
  std::memset(m_abBuffer, 0, sizeof(m_abBuffer));
  // An empty set still counts its six terminating bytes. The overflow flag is left as it is, which
  // is why CopyFrom clears it separately.
  m_dwUsedLength = kItemHeaderSize;
}

void CTcParameterSet::CopyFrom(const CTcParameterSet* pOther) {
  if (pOther == this) return;
  if (!pOther) {
    Reset();
    m_bOverflow = 0;
    return;
  }
  *this = *pOther;
}

// Decodes the item at an offset, or returns false at the end of the list or when the item does not
// fit the used length. All walks over the buffer stop on this result.
bool CTcParameterSet::ItemAt(DWORD dwOffset, Item* pItem) const {
  // An item is whole only when its value ends before the six terminating bytes.
  if (static_cast<UINT64>(dwOffset) + 2 * kItemHeaderSize > m_dwUsedLength) return false;
  const BYTE* p = m_abBuffer + dwOffset;
  const WORD wHeader = ReadWord(p);
  const WORD wLength = ReadWord(p + 4);
  if ((wHeader & 0xFF) == 0) return false;
  // An item with a one-byte value at offset 0 needs 6 + 6 + 1 = 13 used bytes, exactly what
  // SetByte leaves in an empty set. The 64-bit sum cannot wrap.
  if (static_cast<UINT64>(dwOffset) + 2 * kItemHeaderSize + wLength > m_dwUsedLength) return false;
  pItem->dwOffset = dwOffset;
  pItem->cType = static_cast<BYTE>(wHeader & 0xFF);
  pItem->bSecure = (wHeader & 0x100) != 0;
  // The header word holds the type in its low 8 bits, the secure flag in bit 8 and this value in
  // the upper 7 bits.
  pItem->cValue7 = static_cast<BYTE>(wHeader >> 9);
  pItem->wID = ReadWord(p + 2);
  pItem->pValue = p + kItemHeaderSize;
  pItem->wLength = wLength;
  return true;
}

// Returns the offset of the first item with the id, or the offset of the terminating bytes, which
// is where a new item belongs. The found item is written only on a match.
DWORD CTcParameterSet::Walk(WORD wID, bool bStopAtId, Item* pFound) const {
  DWORD dwOffset = 0;
  Item item{};
  while (ItemAt(dwOffset, &item)) {
    if (bStopAtId && item.wID == wID) {
      if (pFound) *pFound = item;
      return dwOffset;
    }
    dwOffset += kItemHeaderSize + item.wLength;
  }
  return dwOffset;
}

bool CTcParameterSet::FindById(WORD wID, Item* pItem) const {
  Item item{};
  // Type 0 serves as the "not found" mark, since ItemAt never accepts an item of that type.
  item.cType = 0;
  Walk(wID, true, &item);
  if (item.cType == 0) return false;
  *pItem = item;
  return true;
}

// Type 0 removes the item; another type replaces the first item with this id in place or appends a
// new one. The size is checked before anything moves, so a change that does not fit leaves the
// items as they were and only sets the overflow flag.
bool CTcParameterSet::SetItem(BYTE cType, bool bSecure, BYTE cValue7, WORD wID, const void* pData, DWORD dwLength) {
  if (m_bOverflow) return false;
  if (cType != 0 && dwLength > 0 && !pData) return false;
  Item found{};
  found.cType = 0;
  const DWORD dwPos = Walk(wID, true, &found);
  const bool bFound = found.cType != 0;
  if (cType == 0 && !bFound) return true;
  const INT64 nOldSize = bFound ? kItemHeaderSize + found.wLength : 0;
  const INT64 nNewSize = cType == 0 ? 0 : static_cast<INT64>(dwLength) + kItemHeaderSize;
  // Replacing a four-byte value by a one-byte value takes 10 bytes down to 7, a change of -3; a
  // new item counts its full size.
  const INT64 nChange = nNewSize - nOldSize;
  if (static_cast<INT64>(m_dwUsedLength) + nChange > kMaxUsedLength) {
    m_bOverflow = 1;
    return false;
  }
  // The value may come from this very buffer (an item copied onto another id), and the
  // move below would shift it: take it aside first.
  BYTE abCopy[kBufferSize];
  const BYTE* pSource = static_cast<const BYTE*>(pData);
  if (pSource && pSource >= m_abBuffer && pSource < m_abBuffer + kBufferSize) {
    std::memcpy(abCopy, pSource, dwLength);
    pSource = abCopy;
  }
  const DWORD dwTail = dwPos + static_cast<DWORD>(nOldSize);
  const DWORD dwNewUsed = static_cast<DWORD>(m_dwUsedLength + nChange);
  // The tail includes the six terminating bytes, so the list stays closed even when the item is
  // appended. Source and target can overlap, hence memmove.
  std::memmove(m_abBuffer + dwPos + nNewSize, m_abBuffer + dwTail, m_dwUsedLength - dwTail);
  // After shrinking, the bytes past the new end are cleared so that no old value stays behind
  // them.
  if (dwNewUsed < m_dwUsedLength) std::memset(m_abBuffer + dwNewUsed, 0, m_dwUsedLength - dwNewUsed);
  if (nNewSize > 0) {
    BYTE* p = m_abBuffer + dwPos;
    WriteWord(p, static_cast<WORD>(cType | (bSecure ? 0x100 : 0) | ((cValue7 & 0x7F) << 9)));
    WriteWord(p + 2, wID);
    WriteWord(p + 4, static_cast<WORD>(dwLength));
    if (dwLength) std::memcpy(p + kItemHeaderSize, pSource, dwLength);
  }
  m_dwUsedLength = dwNewUsed;
  return true;
}

bool CTcParameterSet::SetByte(WORD wID, BYTE cValue) { return SetItem(kByte, false, 0, wID, &cValue, 1); }

bool CTcParameterSet::SetDword(WORD wID, DWORD dwValue) {
  // Written byte by byte, low byte first, to match ItemLong: 0x01020304 is stored as 04 03 02 01.
  const BYTE ab[4] = {static_cast<BYTE>(dwValue), static_cast<BYTE>(dwValue >> 8), static_cast<BYTE>(dwValue >> 16),
                      static_cast<BYTE>(dwValue >> 24)};
  return SetItem(kDword, false, 0, wID, ab, 4);
}

bool CTcParameterSet::SetLong(WORD wID, LONG nValue) {
  const DWORD dw = static_cast<DWORD>(nValue);
  const BYTE ab[4] = {static_cast<BYTE>(dw), static_cast<BYTE>(dw >> 8), static_cast<BYTE>(dw >> 16),
                      static_cast<BYTE>(dw >> 24)};
  return SetItem(kLong, false, 0, wID, ab, 4);
}

bool CTcParameterSet::SetString(WORD wID, LPCSTR lpszText, bool bSecure) {
  const char* pText = lpszText ? lpszText : "";
  // The terminating zero is stored as part of the value, so an empty or null text still takes one
  // byte.
  return SetItem(kString, bSecure, 0, wID, pText, static_cast<DWORD>(std::strlen(pText)) + 1);
}

bool CTcParameterSet::SetFloat(WORD wID, int nDecimals, float fValue) {
  char szText[32];
  // A precision outside 0-30 would make no sensible format; the text holds 31 characters.
  clibFloatToStr(std::clamp(nDecimals, 0, 30), fValue, FALSE, szText, sizeof(szText));
  // Decimals are kept as text, so GetDouble parses them back and the number of decimals survives.
  return SetItem(kString, false, 0, wID, szText, static_cast<DWORD>(std::strlen(szText)) + 1);
}

bool CTcParameterSet::SetBytes(WORD wID, const void* pData, DWORD dwLength, bool bSecure, BYTE cValue7) {
  return SetItem(kBytes, bSecure, cValue7, wID, pData, dwLength);
}

bool CTcParameterSet::SetAttach(const void* pData, DWORD dwLength) {
  // Attachment and raw data share id 0, so setting one replaces the other.
  return SetItem(kAttach, false, 0, 0, pData, dwLength);
}

bool CTcParameterSet::SetRawData(const void* pData, DWORD dwLength) {
  return SetItem(kRawData, false, 0, 0, pData, dwLength);
}

void CTcParameterSet::Remove(WORD wID) { SetItem(0, false, 0, wID, nullptr, 0); }

const BYTE* CTcParameterSet::GetFirstItem() const {
  Item item{};
  return ItemAt(0, &item) ? m_abBuffer : nullptr;
}

// Reports the item at the position, then moves the position to the next one, or to null after the
// last; the call after that returns false. Start from GetFirstItem and do not change the set in
// between, since SetItem shifts the items.
bool CTcParameterSet::GetNextItem(WORD* pwID, const BYTE*& pPosition) const {
  if (!pPosition || pPosition < m_abBuffer || pPosition >= m_abBuffer + kBufferSize) return false;
  Item item{};
  if (!ItemAt(static_cast<DWORD>(pPosition - m_abBuffer), &item)) return false;
  if (pwID) *pwID = item.wID;
  Item next{};
  const DWORD dwNext = item.dwOffset + kItemHeaderSize + item.wLength;
  pPosition = ItemAt(dwNext, &next) ? m_abBuffer + dwNext : nullptr;
  return true;
}

// Returns the address of the item's header; the value's address comes through ppValue, which is
// set to null when the id is absent.
const BYTE* CTcParameterSet::FindItem(WORD wID, const BYTE** ppValue) const {
  Item item{};
  if (!FindById(wID, &item)) {
    if (ppValue) *ppValue = nullptr;
    return nullptr;
  }
  if (ppValue) *ppValue = item.pValue;
  return m_abBuffer + item.dwOffset;
}

LONG CTcParameterSet::ItemLong(const Item& item) {
  switch (item.cType) {
  case kByte: return item.wLength ? item.pValue[0] : 0;
  case kInt:
  case kDword:
  case kLong: {
    DWORD dw = 0;
    // A value shorter than four bytes is filled up with zeros, not with its sign: FF FF gives
    // 65535.
    for (int i = 0; i < 4 && i < item.wLength; ++i) dw |= static_cast<DWORD>(item.pValue[i]) << (8 * i);
    return static_cast<LONG>(dw);
  }
  case kString: return clibAtol(TextOf(item.pValue, item.wLength).c_str());
  default: return 0;
  }
}

BYTE CTcParameterSet::GetByte(WORD wID, BYTE cDefault) const {
  Item item{};
  if (!FindById(wID, &item)) return cDefault;
  // Numbers give their lowest byte, so 0x1FF reads as 255. A text is parsed first and then cut, so
  // "300" gives 44.
  if (item.cType >= kByte && item.cType <= kLong) return item.wLength ? item.pValue[0] : 0;
  return static_cast<BYTE>(ItemLong(item));
}

LONG CTcParameterSet::GetLong(WORD wID, LONG nDefault) const {
  Item item{};
  // The default stands in only for an absent id; a present item that is neither number nor text
  // gives 0.
  return FindById(wID, &item) ? ItemLong(item) : nDefault;
}

double CTcParameterSet::GetDouble(WORD wID, double dDefault) const {
  Item item{};
  if (!FindById(wID, &item)) return dDefault;
  switch (item.cType) {
  // The cast back to unsigned keeps large values positive: 0xFFFFFFFF gives 4294967295, where a
  // kLong item gives -1.
  case kDword: return static_cast<DWORD>(ItemLong(item));
  case kString: return tcapi::textToDouble(TextOf(item.pValue, item.wLength).c_str());
  default: return ItemLong(item);
  }
}

// Unlike GetByte, tells an absent item from a stored 0: true means that the id exists, even when
// its type has no byte value.
bool CTcParameterSet::ReadByte(WORD wID, BYTE* pcValue) const {
  Item item{};
  if (!FindById(wID, &item)) return false;
  BYTE c = 0;
  if (item.cType >= kByte && item.cType <= kLong) {
    c = item.wLength ? item.pValue[0] : 0;
  } else if (item.cType == kString) {
    c = static_cast<BYTE>(ItemLong(item));
  }
  if (pcValue) *pcValue = c;
  return true;
}

LPCSTR CTcParameterSet::ItemText(const Item& item, LPSTR lpszBuffer, DWORD dwSize) const {
  char szNumber[16];
  switch (item.cType) {
  case kByte:
  case kInt:
  case kDword:
  case kLong: {
    const int n = std::snprintf(szNumber, sizeof(szNumber), "%d", static_cast<int>(ItemLong(item)));
    return CopyText(lpszBuffer, dwSize, szNumber, static_cast<size_t>(n));
  }
  case kString: {
    const std::string text = TextOf(item.pValue, item.wLength);
    return CopyText(lpszBuffer, dwSize, text.data(), text.size());
  }
  default: return CopyText(lpszBuffer, dwSize, "", 0);
  }
}

// A found item returns the buffer, or null without one. An absent id copies the default into the
// buffer but returns the caller's default pointer, so a null default reveals that the item is
// missing.
LPCSTR CTcParameterSet::GetString(WORD wID, LPSTR lpszBuffer, DWORD dwSize, LPCSTR lpszDefault) const {
  Item item{};
  if (FindById(wID, &item)) return ItemText(item, lpszBuffer, dwSize);
  const char* pDefault = lpszDefault ? lpszDefault : "";
  CopyText(lpszBuffer, dwSize, pDefault, std::strlen(pDefault));
  return lpszDefault;
}

LPCSTR CTcParameterSet::GetStringAt(int nIndex, LPSTR lpszBuffer, DWORD dwSize, LPCSTR lpszDefault) const {
  Item item{};
  DWORD dwOffset = 0;
  // Positions count from 0 in buffer order. A negative index skips the loop and ends at the
  // default, like one past the last item.
  for (int i = 0; nIndex >= 0 && ItemAt(dwOffset, &item); ++i) {
    if (i == nIndex) return ItemText(item, lpszBuffer, dwSize);
    dwOffset += kItemHeaderSize + item.wLength;
  }
  const char* pDefault = lpszDefault ? lpszDefault : "";
  CopyText(lpszBuffer, dwSize, pDefault, std::strlen(pDefault));
  return lpszDefault;
}

const BYTE* CTcParameterSet::GetAttachPtr() const {
  CLIBVERIFY(!IsOverflow());
  Item item{};
  // The type is checked as well because id 0 may hold raw data instead.
  return FindById(0, &item) && item.cType == kAttach ? item.pValue : nullptr;
}

DWORD CTcParameterSet::GetAttachLen() const {
  CLIBVERIFY(!IsOverflow());
  Item item{};
  return FindById(0, &item) && item.cType == kAttach ? item.wLength : 0;
}

// True with length 0 means there is no raw data; false means that the buffer is missing or too
// small, with the length also 0 and nothing copied.
bool CTcParameterSet::GetRawData(void* pBuffer, DWORD dwSize, DWORD* pdwLength) const {
  DWORD dwIgnored = 0;
  DWORD& dwLength = pdwLength ? *pdwLength : dwIgnored;
  dwLength = 0;
  if (!pBuffer || dwSize == 0) return false;
  Item item{};
  if (!FindById(0, &item) || item.cType != kRawData) return true;
  if (dwSize < item.wLength) return false;
  std::memcpy(pBuffer, item.pValue, item.wLength);
  dwLength = item.wLength;
  return true;
}

// Writes each item into the matching kind of row. A row that fails does not stop the others; it
// only makes the final result false.
bool CTcParameterSet::ExportToIX(CIXCommon* pIX) const {
  if (!pIX) return false;
  CLIBVERIFY(!IsOverflow());
  bool bAll = true;
  Item item{};
  for (DWORD dwOffset = 0; ItemAt(dwOffset, &item); dwOffset += kItemHeaderSize + item.wLength) {
    bool bOk = true;
    switch (item.cType) {
    case kByte: bOk = pIX->SetItemFlagValue(item.wID, item.wLength ? item.pValue[0] : 0); break;
    case kInt:
    case kDword:
    case kLong: bOk = pIX->SetItemLongValue(item.wID, ItemLong(item)); break;
    case kString: bOk = pIX->SetItemValue(item.wID, TextOf(item.pValue, item.wLength).c_str(), item.bSecure); break;
    case kBytes:
      bOk = pIX->SetItemBinaryValue(item.wID, item.pValue, item.wLength, item.bSecure, (item.cValue7 & 1) != 0);
      break;
    default: break;  // the attachment and the raw body travel outside the rows
    }
    bAll = bAll && bOk;
  }
  return bAll;
}
