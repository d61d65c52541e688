#pragma once
// The difference between the list synchronised last and the current one, for incremental
// uploads: lines appended at the end or put in front are "added", missing lines "removed";
// a line inserted in the middle or moved changes the order, and the whole list is sent then.
// Lines are texts compared exactly; empty lines take no part. Stateless.

#include <string>
#include <vector>

namespace userdata {

struct SyncLinesDiff {
  std::vector<std::string> added;
  std::vector<std::string> removed;
  bool bFrontAdded = false;
  bool bOrderChanged = false;
};

SyncLinesDiff CompareSyncLines(const std::vector<std::string>& last, const std::vector<std::string>& current);

// Splits at "\r\n"; every piece loses its leading tabs and spaces and is cut at 4095 bytes.
// An empty text gives no piece.
std::vector<std::string> SplitSyncLines(const std::string& strText);
std::string JoinSyncLines(const std::vector<std::string>& lines, const std::string& strSeparator);

// Appends to the bytes every line of the text that they lack (lines end in "\r\n"; "\r\r" in
// the bytes reads as "\r"), whole lines compared. The bytes end at their first NUL. True when
// a line was appended.
bool MergeBlockLines(const std::string& strText, std::string& strBytes);

}  // namespace userdata
