#pragma once
// The byte sequence the engine, the market-data services and the bridge build and parse
// packed messages with (rules: ByteSequenceCore). Writers pass length 0, readers of
// received data pass length = capacity. Blocks nest: BeginBlock, the content, then
// EndBlock with the slot stores the content's length in the slot.

#include "ix/ByteSequenceCore.h"

class CSequence : public ByteSequenceCore {
 public:
  CSequence() = default;
  CSequence(BYTE* pBuffer, DWORD dwCapacity, DWORD dwLength) : ByteSequenceCore(pBuffer, dwCapacity, dwLength) {}
  ~CSequence() override = default;

  using ByteSequenceCore::Attach;

  using ByteSequenceCore::BeginBlock;
  using ByteSequenceCore::BeginByteBlock;
  using ByteSequenceCore::EndBlock;
  using ByteSequenceCore::EndByteBlock;
  using ByteSequenceCore::Skip;
  using ByteSequenceCore::WriteBlock;
  using ByteSequenceCore::WriteByteBlock;
  using ByteSequenceCore::WriteBytes;
  using ByteSequenceCore::WriteString;

  using ByteSequenceCore::ReadBlockCopy;
  using ByteSequenceCore::ReadBlockPtr;
  using ByteSequenceCore::ReadByteBlockCopy;
  using ByteSequenceCore::ReadByteBlockPtr;
  using ByteSequenceCore::ReadBytes;
  using ByteSequenceCore::ReadString;
  using ByteSequenceCore::ReadStringPtr;
  // Points sub at the next 2-byte-length block (capacity = length = its size, position 0);
  // false when the block would pass the capacity.
  bool ReadBlock(CSequence& sub);
};
