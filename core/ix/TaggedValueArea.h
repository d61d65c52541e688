#pragma once
// Up to 255 values under one-byte keys in one caller-supplied buffer, which is itself the
// stored and transmitted form (the TC client keeps packet extension data in it and writes
// it whole as a cache file). Layout, all numbers little-endian:
//
//   offset 0          1 byte   n, the number of items
//   offset 1          5 x m    directory: 1-byte key, 4-byte value length; m = 4 for n <= 4,
//                              else n rounded up to a multiple of 4
//   offset 1 + 5 x m           the values, concatenated in directory order
//
// An empty container is 21 bytes. The buffer is never grown: a value that does not fit is
// refused and the container stays as it was; the caller grows the buffer and attaches it
// again with the current used length. Nothing works before a successful Create.
// CPolymer and CVariantData are the two names the system knows this format by.

#include "clib/ClibTypes.h"

// What SetItem tells about an appended value, for callers that fill it in later.
struct TAGGEDRESERVATION {
  DWORD* pdwUsed;  // the container's used length
  BYTE* pData;  // the new value inside the buffer
  DWORD dwLength;
  DWORD dwRoomBefore;  // capacity - used before the append
};

class TaggedValueArea {
 public:
  static constexpr DWORD kEmptySize = 21;

  TaggedValueArea() = default;
  virtual ~TaggedValueArea() = default;

  // Attaches a buffer. With dwUsed 0 the whole buffer is zeroed and formatted as an empty
  // container; otherwise it must already hold a container of exactly dwUsed bytes.
  bool Create(BYTE* pBuffer, DWORD dwCapacity, DWORD dwUsed);
  DWORD GetDataLen() const { return m_dwUsed; }

  bool SetItem(BYTE cKey, const void* pData, DWORD dwLength, TAGGEDRESERVATION* pReservation = nullptr);
  // Stores a text and a NUL. nTextLength < 0: up to the text's NUL; nMaxLength > 0 cuts
  // the text to nMaxLength - 1 bytes.
  bool SetString(BYTE cKey, int nMaxLength, LPCSTR lpszText, int nTextLength);
  bool RemoveItem(BYTE cKey);
  bool HasItem(BYTE cKey) const { return FindItem(cKey, nullptr) >= 0; }
  // The value's offset in the value area (and its directory index); -1 when absent.
  long FindItem(BYTE cKey, int* pnIndex) const;
  BYTE* GetItemPtr(BYTE cKey) const;
  long GetItemLen(BYTE cKey) const;
  // Zeroes dest, then copies the value: its length, or -1 when absent or when it does not
  // fit (nothing copied).
  long GetItem(BYTE cKey, void* pDest, DWORD dwDestSize) const;

 protected:
  static DWORD DirectoryCapacity(DWORD n) { return n <= 4 ? 4 : (n + 3) / 4 * 4; }
  DWORD Count() const { return m_pBuffer[0]; }
  DWORD ValueStart() const { return 1 + 5 * DirectoryCapacity(Count()); }
  BYTE* Entry(DWORD i) const { return m_pBuffer + 1 + 5 * i; }
  DWORD EntryLength(DWORD i) const;
  void SetEntryLength(DWORD i, DWORD dwLength);
  bool Replace(DWORD index, DWORD dwOffset, const BYTE* pData, DWORD dwLength);
  bool Append(BYTE cKey, const BYTE* pData, DWORD dwLength, TAGGEDRESERVATION* pReservation);

  BYTE m_bValid = 0;
  BYTE* m_pBuffer = nullptr;
  DWORD m_dwCapacity = 0;
  DWORD m_dwUsed = 0;
};
