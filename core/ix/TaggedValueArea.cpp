/*
 * Keeps values under one-byte keys in a buffer the caller supplies. The layout is a count byte, a
 * directory of five-byte entries (key, then 4-byte length) and the values packed in entry order.
 * Create must accept a buffer before lookups find anything. No offsets are stored: FindItem adds
 * up the earlier lengths, so directory and values must keep the same order. Setting and removing
 * items shift bytes within the buffer, which makes pointers from GetItemPtr stale.
 */
#include "ix/TaggedValueArea.h"

#include <cstring>
#include <vector>

bool TaggedValueArea::Create(BYTE* pBuffer, DWORD dwCapacity, DWORD dwUsed) {
  // Cleared first, so that after a failed Create lookups find nothing and SetItem refuses.
  m_bValid = 0;
  if (!pBuffer || dwCapacity < dwUsed) return false;
  if (dwUsed == 0) {
    if (dwCapacity < kEmptySize) return false;
    std::memset(pBuffer, 0, dwCapacity);
    dwUsed = kEmptySize;
  } else {
    const DWORD n = pBuffer[0];
    // The total is 64-bit so that lengths read from the buffer cannot wrap it. Count byte,
    // directory and values must add up to exactly dwUsed.
    UINT64 total = 1 + 5 * static_cast<UINT64>(DirectoryCapacity(n));
    if (total > dwUsed) return false;
    for (DWORD i = 0; i < n; ++i) {
      DWORD length = 0;
      std::memcpy(&length, pBuffer + 1 + 5 * i + 1, 4);
      if (length > dwUsed) return false;
      total += length;
      if (total > dwUsed) return false;
    }
    if (total != dwUsed) return false;
  }
  m_pBuffer = pBuffer;
  m_dwCapacity = dwCapacity;
  m_dwUsed = dwUsed;
  m_bValid = 1;
  return true;
}

DWORD TaggedValueArea::EntryLength(DWORD i) const {
  DWORD length = 0;
  // The length sits one byte into a five-byte entry and may be unaligned, so it is copied rather
  // than read through a DWORD pointer.
  std::memcpy(&length, Entry(i) + 1, 4);
  return length;
}

void TaggedValueArea::SetEntryLength(DWORD i, DWORD dwLength) { std::memcpy(Entry(i) + 1, &dwLength, 4); }

// The offset counts from the start of the values, not of the buffer. Entries of lengths 3 and 4
// put the third value at 7.
long TaggedValueArea::FindItem(BYTE cKey, int* pnIndex) const {
  if (!m_bValid) return -1;
  DWORD offset = 0;
  for (DWORD i = 0; i < Count(); ++i) {
    if (Entry(i)[0] == cKey) {
      if (pnIndex) *pnIndex = static_cast<int>(i);
      return static_cast<long>(offset);
    }
    offset += EntryLength(i);
  }
  return -1;
}

BYTE* TaggedValueArea::GetItemPtr(BYTE cKey) const {
  const long offset = FindItem(cKey, nullptr);
  return offset < 0 ? nullptr : m_pBuffer + ValueStart() + offset;
}

long TaggedValueArea::GetItemLen(BYTE cKey) const {
  int index = 0;
  if (FindItem(cKey, &index) < 0) return -1;
  return static_cast<long>(EntryLength(static_cast<DWORD>(index)));
}

long TaggedValueArea::GetItem(BYTE cKey, void* pDest, DWORD dwDestSize) const {
  // The destination is zeroed before the lookup, so it holds no old bytes when the key is absent
  // or the value does not fit.
  if (pDest && dwDestSize > 0) std::memset(pDest, 0, dwDestSize);
  int index = 0;
  const long offset = FindItem(cKey, &index);
  if (offset < 0) return -1;
  const DWORD length = EntryLength(static_cast<DWORD>(index));
  if (dwDestSize < length || (length > 0 && !pDest)) return -1;
  if (length > 0) std::memcpy(pDest, m_pBuffer + ValueStart() + offset, length);
  return static_cast<long>(length);
}

bool TaggedValueArea::SetItem(BYTE cKey, const void* pData, DWORD dwLength, TAGGEDRESERVATION* pReservation) {
  if (!m_bValid || (dwLength > 0 && !pData)) return false;
  // A value taken from this very buffer would move under the copy.
  std::vector<BYTE> copy;
  const BYTE* data = static_cast<const BYTE*>(pData);
  if (data && data < m_pBuffer + m_dwCapacity && data + dwLength > m_pBuffer) {
    copy.assign(data, data + dwLength);
    data = copy.data();
  }
  int index = 0;
  const long offset = FindItem(cKey, &index);
  // An existing key keeps its place in the order, and pReservation is left unfilled.
  if (offset >= 0) return Replace(static_cast<DWORD>(index), static_cast<DWORD>(offset), data, dwLength);
  return Append(cKey, data, dwLength, pReservation);
}

bool TaggedValueArea::Replace(DWORD index, DWORD dwOffset, const BYTE* pData, DWORD dwLength) {
  const DWORD oldLength = EntryLength(index);
  const UINT64 newUsed = static_cast<UINT64>(m_dwUsed) + dwLength - oldLength;
  if (newUsed > m_dwCapacity) return false;
  BYTE* value = m_pBuffer + ValueStart() + dwOffset;
  const DWORD tail = m_dwUsed - (ValueStart() + dwOffset + oldLength);
  // The values behind move first; otherwise a longer new value would overwrite them.
  std::memmove(value + dwLength, value + oldLength, tail);
  if (dwLength > 0) std::memcpy(value, pData, dwLength);
  SetEntryLength(index, dwLength);
  m_dwUsed = static_cast<DWORD>(newUsed);
  return true;
}

bool TaggedValueArea::Append(BYTE cKey, const BYTE* pData, DWORD dwLength, TAGGEDRESERVATION* pReservation) {
  const DWORD n = Count();
  if (n >= 255) return false;
  // Taken before the directory may grow, so the reported room includes those 20 bytes.
  const DWORD roomBefore = m_dwCapacity - m_dwUsed;
  // A full directory grows by four entries, 20 bytes. The room check covers this and the value
  // together, so a refusal changes nothing.
  if (n == DirectoryCapacity(n)) {
    if (static_cast<UINT64>(m_dwUsed) + dwLength + 20 > m_dwCapacity) return false;
    const DWORD start = ValueStart();
    std::memmove(m_pBuffer + start + 20, m_pBuffer + start, m_dwUsed - start);
    std::memset(m_pBuffer + start, 0, 20);
    m_dwUsed += 20;
  } else if (static_cast<UINT64>(m_dwUsed) + dwLength > m_dwCapacity) {
    return false;
  }
  Entry(n)[0] = cKey;
  SetEntryLength(n, dwLength);
  m_pBuffer[0] = static_cast<BYTE>(n + 1);
  BYTE* value = m_pBuffer + m_dwUsed;
  if (dwLength > 0) std::memcpy(value, pData, dwLength);
  m_dwUsed += dwLength;
  // The reservation points at the used count and the value themselves, so it depends on this
  // object and on the value not moving.
  if (pReservation) *pReservation = TAGGEDRESERVATION{&m_dwUsed, value, dwLength, roomBefore};
  return true;
}

bool TaggedValueArea::SetString(BYTE cKey, int nMaxLength, LPCSTR lpszText, int nTextLength) {
  if (!m_bValid) return false;
  if (!lpszText) lpszText = "";
  size_t length = nTextLength < 0 ? std::strlen(lpszText) : static_cast<size_t>(nTextLength);
  // nMaxLength includes the NUL: 5 cuts "abcdef" to "abcd" plus NUL. Zero or less sets no limit.
  if (nMaxLength > 0 && length > static_cast<size_t>(nMaxLength - 1)) length = static_cast<size_t>(nMaxLength - 1);
  std::vector<BYTE> value(lpszText, lpszText + length);
  value.push_back(0);
  return SetItem(cKey, value.data(), static_cast<DWORD>(value.size()));
}

bool TaggedValueArea::RemoveItem(BYTE cKey) {
  int found = 0;
  const long offset = FindItem(cKey, &found);
  if (offset < 0) return false;
  const DWORD index = static_cast<DWORD>(found);
  const DWORD n = Count();
  const DWORD m = DirectoryCapacity(n);
  const DWORD length = EntryLength(index);
  const DWORD start = ValueStart();
  // Directory first: the later entries move down one slot, the last slot is cleared.
  std::memmove(Entry(index), Entry(index + 1), 5 * (m - 1 - index));
  std::memset(Entry(m - 1), 0, 5);
  BYTE* value = m_pBuffer + start + offset;
  std::memmove(value, value + length, m_dwUsed - (start + static_cast<DWORD>(offset) + length));
  m_dwUsed -= length;
  // When one entry fewer needs a smaller directory, the values slide down over the freed slots.
  // They are already closed up, so one move carries them all.
  if (DirectoryCapacity(n - 1) < m) {
    const DWORD newStart = 1 + 5 * DirectoryCapacity(n - 1);
    std::memmove(m_pBuffer + newStart, m_pBuffer + start, m_dwUsed - start);
    m_dwUsed -= start - newStart;
  }
  // The count is lowered last; the moves above work from the old layout.
  m_pBuffer[0] = static_cast<BYTE>(n - 1);
  return true;
}
