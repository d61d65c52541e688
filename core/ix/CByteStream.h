#pragma once
// The smaller byte cursor of the same layout as CSequence, with a subset of its operations
// and two differences kept for its callers: EndBlock leaves the overflow flag alone, and
// WriteBlock and WriteByteBlock move the position without raising the length.

#include "ix/ByteSequenceCore.h"

class CByteStream : private ByteSequenceCore {
 public:
  CByteStream(BYTE* pBuffer, DWORD dwCapacity, DWORD dwLength) : ByteSequenceCore(pBuffer, dwCapacity, dwLength) {}
  ~CByteStream() override = default;

  using ByteSequenceCore::GetBuffer;
  using ByteSequenceCore::GetCapacity;
  using ByteSequenceCore::GetLength;
  using ByteSequenceCore::GetPosition;
  using ByteSequenceCore::IsOverflow;

  using ByteSequenceCore::BeginBlock;
  using ByteSequenceCore::WriteBytes;
  using ByteSequenceCore::WriteString;
  bool EndBlock(DWORD dwSlot) { return FillLength(dwSlot, 2, false); }
  bool WriteBlock(const void* pData, DWORD n) { return WriteLengthAndBytes(2, pData, n, false); }
  bool WriteByteBlock(const void* pData, DWORD n) { return WriteLengthAndBytes(1, pData, n, false); }

  using ByteSequenceCore::ReadBlockCopy;
  using ByteSequenceCore::ReadByteBlockCopy;
  using ByteSequenceCore::ReadBytes;
  using ByteSequenceCore::ReadString;
};
