#pragma once
// Where a resumable download stopped: the remote file's MD5 text, its size, the bytes and
// blocks received so far and the block size. Kept between runs in the resume file beside the
// local file (its path with ".cfg" appended), exactly 72 little-endian bytes.
//
// The file is outside input: a record that is short, or whose counts contradict each other,
// reads as the zero record, which starts the download from the beginning.

#include "clib/ClibTypes.h"
#include "foundation/Bytes.h"

#include <span>
#include <string>

namespace qor::zediv {

struct ResumeRecord {
  static constexpr size_t kSize = 72;
  static constexpr LPCSTR kSuffix = ".cfg";

  // 32 hexadecimal characters and a terminator.
  char szMD5[33] = {};
  // Kept as read so that a rewrite changes nothing the record did not change.
  BYTE unused1[7] = {};
  INT64 nFileSize = 0;
  INT64 nReceived = 0;
  DWORD nBlocks = 0;
  DWORD nNextBlock = 0;
  DWORD nBlockSize = 0;
  DWORD nUnused2 = 0;

  // The record of a resume file's content; the zero record for anything but a sound one.
  static ResumeRecord Read(std::span<const uint8_t> bytes);
  platform::Bytes Write() const;

  bool IsZero() const { return nReceived == 0; }
  // The MD5 text (at most 32 characters, whatever the stored terminator).
  std::string MD5Text() const;
  void SetMD5Text(const std::string& text);
  // Counts that agree with each other: none negative, no more received than the file has,
  // no block beyond the last.
  bool IsSound() const;
};

}  // namespace qor::zediv
