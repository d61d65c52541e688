#pragma once
// The cursor shared by CSequence and CByteStream: a position over a caller's buffer for
// building and parsing packed binary messages (raw bytes, NUL-terminated strings, blocks
// with a 2-byte or 1-byte length in front, little-endian). Nothing reads or writes outside
// the buffer's capacity; a failed operation leaves the position where it was. A write that
// does not fit also sets the overflow flag, which stays set until the next attach, so that
// a writer may check once at the end. The buffer is never owned.

#include "clib/ClibTypes.h"

constexpr DWORD SEQ_NO_SLOT = 0xFFFFFFFFu;

class ByteSequenceCore {
 public:
  BYTE* GetBuffer() const { return m_pBuffer; }
  DWORD GetCapacity() const { return m_dwCapacity; }
  // The highest position written, or the number of valid bytes of received data.
  DWORD GetLength() const { return m_dwLength; }
  DWORD GetPosition() const { return m_dwPos; }
  bool IsOverflow() const { return m_bOverflow != 0; }

 protected:
  ByteSequenceCore() = default;
  ByteSequenceCore(BYTE* pBuffer, DWORD dwCapacity, DWORD dwLength) { Attach(pBuffer, dwCapacity, dwLength); }
  virtual ~ByteSequenceCore() = default;

  void Attach(BYTE* pBuffer, DWORD dwCapacity, DWORD dwLength);

  bool WriteBytes(const void* pData, DWORD n);
  bool WriteString(LPCSTR lpszText);
  DWORD BeginBlock() { return Reserve(2); }
  bool EndBlock(DWORD dwSlot) { return FillLength(dwSlot, 2, true); }
  DWORD BeginByteBlock() { return Reserve(1); }
  bool EndByteBlock(DWORD dwSlot) { return FillLength(dwSlot, 1, true); }
  bool WriteBlock(const void* pData, DWORD n) { return WriteLengthAndBytes(2, pData, n, true); }
  bool WriteByteBlock(const void* pData, DWORD n) { return WriteLengthAndBytes(1, pData, n, true); }
  bool Skip(DWORD n);

  bool ReadBytes(void* pDest, DWORD n);
  bool ReadString(LPSTR lpszDest, DWORD dwDestSize);
  bool ReadStringPtr(LPCSTR* ppText);
  bool ReadBlockCopy(void* pDest, DWORD dwDestSize, DWORD* pdwLength) {
    return ReadCopy(2, pDest, dwDestSize, pdwLength);
  }
  bool ReadByteBlockCopy(void* pDest, DWORD dwDestSize, DWORD* pdwLength) {
    return ReadCopy(1, pDest, dwDestSize, pdwLength);
  }
  bool ReadBlockPtr(const BYTE** ppData, DWORD* pdwLength) { return ReadPtr(2, ppData, pdwLength); }
  bool ReadByteBlockPtr(const BYTE** ppData, DWORD* pdwLength) { return ReadPtr(1, ppData, pdwLength); }

  // The pieces the two classes combine differently.
  DWORD Reserve(DWORD nWidth);
  bool FillLength(DWORD dwSlot, DWORD nWidth, bool bFlag);
  bool WriteLengthAndBytes(DWORD nWidth, const void* pData, DWORD n, bool bRaiseLength);
  // The block's length and start at the position; false when it would pass the capacity.
  bool PeekBlock(DWORD nWidth, DWORD& n, DWORD& dwData) const;
  bool ReadCopy(DWORD nWidth, void* pDest, DWORD dwDestSize, DWORD* pdwLength);
  bool ReadPtr(DWORD nWidth, const BYTE** ppData, DWORD* pdwLength);
  void Advance(DWORD dwPos);

  BYTE* m_pBuffer = nullptr;
  DWORD m_dwCapacity = 0;
  DWORD m_dwLength = 0;
  DWORD m_dwPos = 0;
  BYTE m_bOverflow = 0;
};
