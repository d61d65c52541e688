/*
 * Converts between the fixed 72-byte resume record and its struct, and judges whether a record can
 * be used. Read parses the fields and then asks IsSound, so a caller gets either counts that agree
 * or the zero record. Write puts out the same fields in the same order and does not check them.
 */
#include "zediv/ResumeRecord.h"

#include <cstring>

namespace qor::zediv {

ResumeRecord ResumeRecord::Read(std::span<const uint8_t> bytes) {
  ResumeRecord record;
  if (bytes.size() < kSize) return record;
  platform::ByteReader reader(bytes);
  std::memcpy(record.szMD5, reader.take(sizeof record.szMD5).data(), sizeof record.szMD5);
  // Outside input need not hold a terminator here, so the last of the 33 bytes is forced to zero.
  record.szMD5[sizeof record.szMD5 - 1] = '\0';
  std::memcpy(record.unused1, reader.take(sizeof record.unused1).data(), sizeof record.unused1);
  record.nFileSize = reader.i64le();
  record.nReceived = reader.i64le();
  record.nBlocks = reader.u32le();
  record.nNextBlock = reader.u32le();
  record.nBlockSize = reader.u32le();
  record.nUnused2 = reader.u32le();
  if (!reader.ok() || !record.IsSound()) return ResumeRecord{};
  return record;
}

platform::Bytes ResumeRecord::Write() const {
  platform::Bytes out;
  // One allocation for the fixed-size record; gcc 12 at -O3 also stops seeing the second field's
  // insert write past the first allocation (-Wstringop-overflow).
  out.reserve(kSize);
  platform::ByteWriter writer(out);
  writer.bytes(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(szMD5), sizeof szMD5));
  writer.bytes(unused1);
  writer.u64le(static_cast<UINT64>(nFileSize));
  writer.u64le(static_cast<UINT64>(nReceived));
  writer.u32le(nBlocks);
  writer.u32le(nNextBlock);
  writer.u32le(nBlockSize);
  writer.u32le(nUnused2);
  return out;
}

std::string ResumeRecord::MD5Text() const { return std::string(szMD5, strnlen(szMD5, sizeof szMD5 - 1)); }

void ResumeRecord::SetMD5Text(const std::string& text) {
  std::memset(szMD5, 0, sizeof szMD5);
  std::memcpy(szMD5, text.data(), std::min(text.size(), sizeof szMD5 - 1));
}

// With nNextBlock 2 and nBlockSize 1000, nReceived may be at most 2000. The product is formed in
// 64 bits, so two large 32-bit counts cannot wrap round.
bool ResumeRecord::IsSound() const {
  if (nFileSize < 0 || nReceived < 0 || nReceived > nFileSize) return false;
  if (nNextBlock > nBlocks) return false;
  // Blocks received so far can hold no more than their size.
  return static_cast<UINT64>(nReceived) <= static_cast<UINT64>(nNextBlock) * nBlockSize;
}

}  // namespace qor::zediv
