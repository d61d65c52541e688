/*
 * Reads and edits a buffer of fixed-size records in place, with positions computed from the record
 * index. The accessors check that index first, so a trailing partial record is never addressed.
 */
#include "userdata/BlockIndex.h"

#include <algorithm>
#include <set>

namespace userdata {

// Whole records only: 250 bytes hold 2 records, and the last 10 bytes don't count.
size_t BlockRecordCount(std::string_view buffer) { return buffer.size() / kBlockRecordSize; }

std::string BlockRecordText(std::string_view buffer, size_t index, size_t offset, size_t field) {
  if (index >= BlockRecordCount(buffer)) return {};
  // The code of record 1 starts at 1 * 120 + 50 = 170 and ends before 220.
  const std::string_view raw = buffer.substr(index * kBlockRecordSize + offset, field);
  return std::string(raw.substr(0, raw.find('\0')));
}

void SetBlockRecordText(std::string& buffer, size_t index, size_t offset, size_t field, std::string_view text) {
  if (index >= BlockRecordCount(buffer) || field == 0) return;
  char* p = buffer.data() + index * kBlockRecordSize + offset;
  std::fill(p, p + field, '\0');
  // One byte is kept back for the NUL, so a 50-byte field takes at most 49 bytes of text.
  const std::string_view kept = text.substr(0, std::min(text.size(), field - 1));
  std::copy(kept.begin(), kept.end(), p);
}

std::string MakeBlockRecord(std::string_view title, std::string_view code) {
  std::string record(kBlockRecordSize, '\0');
  SetBlockRecordText(record, 0, kBlockTitleOffset, kBlockTextField, title);
  SetBlockRecordText(record, 0, kBlockCodeOffset, kBlockTextField, code);
  return record;
}

bool DedupBlockRecords(std::string& buffer) {
  if (buffer.size() < kBlockRecordSize) {
    const bool bChanged = !buffer.empty();
    buffer.clear();
    return bChanged;
  }
  const size_t count = BlockRecordCount(buffer);
  std::string kept;
  std::set<std::string> seen;
  bool bDropped = false;
  for (size_t i = 0; i < count; ++i) {
    // insert reports false for a code already seen, so the first record wins. Two records with
    // empty codes count as equal too.
    if (!seen.insert(BlockRecordCode(buffer, i)).second) {
      bDropped = true;
      continue;
    }
    kept.append(buffer, i * kBlockRecordSize, kBlockRecordSize);
  }
  // Bytes after the last whole record are left alone unless a record had to go.
  if (!bDropped) return false;
  buffer.swap(kept);
  return true;
}

}  // namespace userdata
