/*
 * Works on lists held as text lines: splits and joins them, finds what changed between two lists,
 * and merges missing lines into a block of bytes. The comparison walks the old list through the
 * new one and gives up on single additions once the order differs. The merge uses a set of known
 * lines instead, so order plays no part there. No state is kept between calls.
 */
#include "userdata/CloudSyncLines.h"

#include <unordered_map>
#include <unordered_set>

namespace userdata {

namespace {

constexpr size_t kMaxSyncLine = 4095;

// emplace keeps the first place of a line that occurs twice, so the walk in CompareSyncLines
// anchors at its first occurrence.
std::unordered_map<std::string, size_t> IndexLines(const std::vector<std::string>& lines) {
  std::unordered_map<std::string, size_t> index;
  for (size_t i = 0; i < lines.size(); ++i)
    if (!lines[i].empty()) index.emplace(lines[i], i);
  return index;
}

// The lines of a text whose lines end in "\r\n"; a last line without one counts too.
std::vector<std::string> BlockLines(const std::string& strText) {
  // Unlike SplitSyncLines, a closing "\r\n" gives no extra empty line, and nothing is trimmed or
  // cut.
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < strText.size()) {
    const size_t end = strText.find("\r\n", start);
    if (end == std::string::npos) {
      lines.push_back(strText.substr(start));
      break;
    }
    lines.push_back(strText.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

std::vector<std::string> NonEmpty(const std::vector<std::string>& lines) {
  std::vector<std::string> out;
  for (const std::string& line : lines)
    if (!line.empty()) out.push_back(line);
  return out;
}

}  // namespace

// The first old line still present anchors the walk; from there every surviving old line must
// follow without a gap. Old A,B and new X,A,B,Y: A anchors at 1, B matches at 2, so X and Y are
// added and bFrontAdded is set. New A,X,B: B meets X at 1, so the order counts as changed.
SyncLinesDiff CompareSyncLines(const std::vector<std::string>& lastLines,
                               const std::vector<std::string>& currentLines) {
  SyncLinesDiff diff;
  // Empty lines take no part, not even as places of the walk.
  const std::vector<std::string> last = NonEmpty(lastLines);
  const std::vector<std::string> current = NonEmpty(currentLines);
  const auto inCurrent = IndexLines(current);
  const auto inLast = IndexLines(last);
  bool bAnchored = false;
  size_t l = 0;
  for (size_t i = 0; i < last.size() && !diff.bOrderChanged; ++i) {
    if (last[i].empty()) continue;
    const auto found = inCurrent.find(last[i]);
    if (found == inCurrent.end()) continue;
    if (!bAnchored) {
      bAnchored = true;
      l = found->second;
      diff.bFrontAdded = i < l;
    }
    // The bound matters for repeats: old A,A against new A finds the second A with l already at 1,
    // past the end.
    if (l < current.size() && current[l] == last[i])
      ++l;
    else
      diff.bOrderChanged = true;
  }
  // Filled even when the order changed, whereas added then stays empty.
  for (const std::string& line : last)
    if (!line.empty() && inCurrent.count(line) == 0) diff.removed.push_back(line);
  if (!diff.bOrderChanged)
    for (const std::string& line : current)
      if (!line.empty() && inLast.count(line) == 0) diff.added.push_back(line);
  return diff;
}

std::vector<std::string> SplitSyncLines(const std::string& strText) {
  std::vector<std::string> pieces;
  if (strText.empty()) return pieces;
  size_t start = 0;
  // A text ending in "\r\n" gives a last empty piece: "A\r\n" becomes "A" and "".
  while (true) {
    const size_t end = strText.find("\r\n", start);
    std::string piece = strText.substr(start, end == std::string::npos ? std::string::npos : end - start);
    piece.erase(0, piece.find_first_not_of(" \t") == std::string::npos ? piece.size() : piece.find_first_not_of(" \t"));
    // The cut follows the trimming, so leading blanks do not use up the limit.
    if (piece.size() > kMaxSyncLine) piece.resize(kMaxSyncLine);
    pieces.push_back(std::move(piece));
    if (end == std::string::npos) break;
    start = end + 2;
  }
  return pieces;
}

std::string JoinSyncLines(const std::vector<std::string>& lines, const std::string& strSeparator) {
  std::string out;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i != 0) out += strSeparator;
    out += lines[i];
  }
  return out;
}

bool MergeBlockLines(const std::string& strText, std::string& strBytes) {
  std::string text = strText;
  while (!text.empty() && (text.back() == '\r' || text.back() == '\n')) text.pop_back();
  text += "\r\n";
  // This shortens the caller's bytes even when nothing is appended afterwards.
  const size_t nul = strBytes.find('\0');
  if (nul != std::string::npos) strBytes.resize(nul);
  if (strBytes.size() >= 2 && strBytes.back() != '\n') strBytes += "\r\n";
  // "\r\r" is folded in a copy used for comparison only; the caller's bytes keep theirs.
  std::string known = strBytes;
  // The search resumes at the same place, so a longer run of "\r" shrinks to one.
  for (size_t at = known.find("\r\r"); at != std::string::npos; at = known.find("\r\r", at)) known.erase(at, 1);
  std::unordered_set<std::string> lines;
  for (std::string& line : BlockLines(known)) lines.insert(std::move(line));
  bool bAppended = false;
  for (const std::string& line : BlockLines(text)) {
    // The set grows, so a line the text holds twice is appended once.
    if (line.empty() || !lines.insert(line).second) continue;
    // Bytes "A\r\nB" and text "B\r\nC" end as "A\r\nB\r\nC\r\n".
    strBytes += line + "\r\n";
    bAppended = true;
  }
  return bAppended;
}

}  // namespace userdata
