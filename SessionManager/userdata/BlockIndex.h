#pragma once
// The group index "blockset.cfg": a plain run of 120-byte records {title[50], code[50],
// DataID[8], reserved[12]}, texts NUL-terminated GBK. A trailing partial record is ignored.
// Readers never look past the buffer; a text without its NUL ends at its field's end.
// Stateless.

#include <string>
#include <string_view>

namespace userdata {

constexpr size_t kBlockRecordSize = 120;
constexpr size_t kBlockTitleOffset = 0;
constexpr size_t kBlockCodeOffset = 50;
constexpr size_t kBlockDataIDOffset = 100;
constexpr size_t kBlockTextField = 50;
constexpr size_t kBlockDataIDField = 8;

size_t BlockRecordCount(std::string_view buffer);
// The text of a field of record i (bounded by the field); empty past the last record.
std::string BlockRecordText(std::string_view buffer, size_t index, size_t offset, size_t field);
inline std::string BlockRecordTitle(std::string_view buffer, size_t index) {
  return BlockRecordText(buffer, index, kBlockTitleOffset, kBlockTextField);
}
inline std::string BlockRecordCode(std::string_view buffer, size_t index) {
  return BlockRecordText(buffer, index, kBlockCodeOffset, kBlockTextField);
}
// Zeroes the field of record i and writes at most field - 1 bytes of the text into it.
void SetBlockRecordText(std::string& buffer, size_t index, size_t offset, size_t field, std::string_view text);
// A record with this title and code, every other byte zero.
std::string MakeBlockRecord(std::string_view title, std::string_view code);
// Drops the later of two records with equal codes (exact comparison); a buffer shorter than
// one record becomes empty. When a record was dropped the buffer becomes the kept records
// (a trailing partial record goes with the rest); otherwise it stays as it is, partial record
// included. True when the buffer changed.
bool DedupBlockRecords(std::string& buffer);

}  // namespace userdata
