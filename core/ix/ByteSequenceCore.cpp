/*
 * Raw bytes, strings and length-prefixed blocks are written and read at one moving position,
 * m_dwPos. Sums are checked in 64 bits before the buffer is touched, so a huge count cannot wrap
 * round and pass. Writers normally move through Advance, which also raises m_dwLength, while
 * readers change the position alone. A block is written in one call, or by Reserve, then its
 * content, then FillLength with the slot Reserve returned. ReadCopy and ReadPtr both find a block
 * through PeekBlock.
 */
#include "ix/ByteSequenceCore.h"

#include <cstring>

namespace {

// Low byte first: 0x34 0x12 gives 0x1234.
DWORD LengthAt(const BYTE* p, DWORD nWidth) { return nWidth == 1 ? p[0] : static_cast<DWORD>(p[0] | (p[1] << 8)); }

}  // namespace

// A null buffer gets capacity 0, so later writes and reads are refused by the ordinary bounds
// checks. A length above the capacity is cut down to it.
void ByteSequenceCore::Attach(BYTE* pBuffer, DWORD dwCapacity, DWORD dwLength) {
  m_pBuffer = pBuffer;
  m_dwCapacity = pBuffer ? dwCapacity : 0;
  m_dwLength = dwLength <= m_dwCapacity ? dwLength : m_dwCapacity;
  m_dwPos = 0;
  m_bOverflow = 0;
}

// The length only grows here; writing again at an earlier position does not shorten the message.
void ByteSequenceCore::Advance(DWORD dwPos) {
  m_dwPos = dwPos;
  if (m_dwLength < m_dwPos) m_dwLength = m_dwPos;
}

// With capacity 10 and position 6, three bytes fit and four are refused.
bool ByteSequenceCore::WriteBytes(const void* pData, DWORD n) {
  // One byte of room must remain after raw bytes.
  if (static_cast<UINT64>(m_dwPos) + n >= m_dwCapacity || (n > 0 && !pData)) {
    m_bOverflow = 1;
    return false;
  }
  if (n > 0) std::memcpy(m_pBuffer + m_dwPos, pData, n);
  Advance(m_dwPos + n);
  return true;
}

// Null is written as an empty string, which is one NUL. Unlike raw bytes, a string may end on the
// last byte: at position 6 of 10, "abc" and its NUL fit.
bool ByteSequenceCore::WriteString(LPCSTR lpszText) {
  if (!lpszText) lpszText = "";
  const size_t n = std::strlen(lpszText);
  if (static_cast<UINT64>(m_dwPos) + n + 1 > m_dwCapacity) {
    m_bOverflow = 1;
    return false;
  }
  std::memcpy(m_pBuffer + m_dwPos, lpszText, n + 1);
  Advance(m_dwPos + static_cast<DWORD>(n) + 1);
  return true;
}

// The field is zeroed, so a block that is never filled in reads as empty. The room rule is the one
// of WriteBytes.
DWORD ByteSequenceCore::Reserve(DWORD nWidth) {
  if (static_cast<UINT64>(m_dwPos) + nWidth >= m_dwCapacity) {
    m_bOverflow = 1;
    return SEQ_NO_SLOT;
  }
  const DWORD slot = m_dwPos;
  std::memset(m_pBuffer + slot, 0, nWidth);
  Advance(slot + nWidth);
  return slot;
}

bool ByteSequenceCore::FillLength(DWORD dwSlot, DWORD nWidth, bool bFlag) {
  // In 64 bits SEQ_NO_SLOT plus the width lies beyond any position, so a slot from a failed
  // Reserve is refused below. For slot 4, width 2 and position 16 the content starts at 6 and the
  // length is 10.
  const UINT64 contentStart = static_cast<UINT64>(dwSlot) + nWidth;
  const UINT64 limit = nWidth == 1 ? 256 : 65536;
  if (m_dwPos < contentStart || m_dwPos - contentStart >= limit) {
    // Without bFlag the caller learns of the failure from the result alone.
    if (bFlag) m_bOverflow = 1;
    return false;
  }
  const DWORD n = static_cast<DWORD>(m_dwPos - contentStart);
  m_pBuffer[dwSlot] = static_cast<BYTE>(n & 0xFF);
  if (nWidth == 2) m_pBuffer[dwSlot + 1] = static_cast<BYTE>(n >> 8);
  return true;
}

bool ByteSequenceCore::WriteLengthAndBytes(DWORD nWidth, const void* pData, DWORD n, bool bRaiseLength) {
  // A length that does not fit its field would make the reader take other bytes for the
  // block, so it is refused like a block that does not fit.
  const DWORD limit = nWidth == 1 ? 256 : 65536;
  // The block may end exactly at the capacity: at position 5 of 10, a 2-byte length and three
  // bytes fit.
  if (static_cast<UINT64>(m_dwPos) + n + nWidth > m_dwCapacity || n >= limit || (n > 0 && !pData)) {
    m_bOverflow = 1;
    return false;
  }
  m_pBuffer[m_dwPos] = static_cast<BYTE>(n & 0xFF);
  if (nWidth == 2) m_pBuffer[m_dwPos + 1] = static_cast<BYTE>(n >> 8);
  if (n > 0) std::memcpy(m_pBuffer + m_dwPos + nWidth, pData, n);
  if (bRaiseLength) {
    Advance(m_dwPos + nWidth + n);
  } else {
    // The position moves on but m_dwLength stays, even if the block ends beyond it.
    m_dwPos += nWidth + n;
  }
  return true;
}

// The skipped bytes keep their old content but count towards the length.
bool ByteSequenceCore::Skip(DWORD n) {
  if (static_cast<UINT64>(m_dwPos) + n >= m_dwCapacity) {
    m_bOverflow = 1;
    return false;
  }
  Advance(m_dwPos + n);
  return true;
}

bool ByteSequenceCore::ReadBytes(void* pDest, DWORD n) {
  if (static_cast<UINT64>(m_dwPos) + n > m_dwCapacity || (n > 0 && !pDest)) return false;
  if (n > 0) std::memcpy(pDest, m_pBuffer + m_dwPos, n);
  m_dwPos += n;
  return true;
}

bool ByteSequenceCore::ReadString(LPSTR lpszDest, DWORD dwDestSize) {
  if (dwDestSize == 0 || !lpszDest || m_dwPos >= m_dwCapacity) return false;
  const BYTE* start = m_pBuffer + m_dwPos;
  const void* nul = std::memchr(start, 0, m_dwCapacity - m_dwPos);
  if (!nul) return false;
  const DWORD whole = static_cast<DWORD>(static_cast<const BYTE*>(nul) - start) + 1;
  // Text that is too long is cut, yet the position passes all of it: "hello" into 4 bytes gives
  // "hel" and moves 6.
  const DWORD copied = whole < dwDestSize ? whole : dwDestSize;
  std::memcpy(lpszDest, start, copied);
  lpszDest[copied - 1] = '\0';
  m_dwPos += whole;
  return true;
}

// The result points into the buffer, so it lasts only as long as that memory. The search ends at
// the valid length, whereas ReadString searches up to the capacity.
bool ByteSequenceCore::ReadStringPtr(LPCSTR* ppText) {
  if (!ppText) return false;
  *ppText = "";
  if (m_dwPos >= m_dwLength) return false;
  const BYTE* start = m_pBuffer + m_dwPos;
  const void* nul = std::memchr(start, 0, m_dwLength - m_dwPos);
  if (!nul) return false;
  *ppText = reinterpret_cast<LPCSTR>(start);
  m_dwPos += static_cast<DWORD>(static_cast<const BYTE*>(nul) - start) + 1;
  return true;
}

// The position is not moved, so a caller can still refuse the block after seeing its length.
bool ByteSequenceCore::PeekBlock(DWORD nWidth, DWORD& n, DWORD& dwData) const {
  if (static_cast<UINT64>(m_dwPos) + nWidth > m_dwCapacity) return false;
  n = LengthAt(m_pBuffer + m_dwPos, nWidth);
  dwData = m_dwPos + nWidth;
  return static_cast<UINT64>(dwData) + n <= m_dwCapacity;
}

bool ByteSequenceCore::ReadCopy(DWORD nWidth, void* pDest, DWORD dwDestSize, DWORD* pdwLength) {
  if (!pDest || dwDestSize == 0) return false;
  // Clearing first leaves zeros behind the copied bytes, and an all-zero destination on failure.
  std::memset(pDest, 0, dwDestSize);
  DWORD n = 0;
  DWORD data = 0;
  // A block larger than the destination is refused whole, not cut, and can be read again with more
  // room.
  if (!PeekBlock(nWidth, n, data) || dwDestSize < n) return false;
  if (n > 0) std::memcpy(pDest, m_pBuffer + data, n);
  if (pdwLength) *pdwLength = n;
  m_dwPos = data + n;
  return true;
}

// No copy is made; both outputs are cleared first, so a failure leaves null and 0.
bool ByteSequenceCore::ReadPtr(DWORD nWidth, const BYTE** ppData, DWORD* pdwLength) {
  if (ppData) *ppData = nullptr;
  if (pdwLength) *pdwLength = 0;
  DWORD n = 0;
  DWORD data = 0;
  if (!PeekBlock(nWidth, n, data)) return false;
  // An empty 2-byte block gives no pointer; an empty 1-byte block points at its place.
  if (ppData) *ppData = (n > 0 || nWidth == 1) ? m_pBuffer + data : nullptr;
  if (pdwLength) *pdwLength = n;
  m_dwPos = data + n;
  return true;
}
