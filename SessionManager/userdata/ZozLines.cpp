/*
 * Edits group lists as plain text. Searching and removing work on byte positions and accept a
 * match only at a line start, while merging splits both lists into lines and looks them up in a
 * set. The views handed out by the splitter point into the text it was given, so that text must
 * outlive them unchanged.
 */
#include "userdata/ZozLines.h"

#include <set>

namespace userdata {

std::string BuildZozLine(int market, std::string_view code) {
  std::string line = std::to_string(market);
  // Compared as unsigned, a negative market gets the '#' too: -1 with "600000" gives "-1#600000".
  if (static_cast<unsigned>(market) >= 2) line += '#';
  line.append(code);
  line += "\r\n";
  return line;
}

void SplitZozLine(std::string_view line, std::string& market, std::string& code) {
  const size_t hash = line.find('#');
  // Without '#' the market is one byte: "1600000" splits into "1" and "600000", while "2#00700"
  // splits at the mark. An empty line gives two empty texts.
  const size_t cut = hash != std::string_view::npos ? hash : std::min<size_t>(1, line.size());
  market.assign(line.substr(0, cut));
  code.assign(line.substr(hash != std::string_view::npos ? cut + 1 : cut));
}

std::vector<std::string_view> CrLfLines(std::string_view text) {
  std::vector<std::string_view> lines;
  size_t start = 0;
  for (size_t end = text.find("\r\n"); end != std::string_view::npos; end = text.find("\r\n", start)) {
    lines.push_back(text.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

static size_t FindWholeLine(std::string_view text, std::string_view line) {
  if (line.empty()) return std::string_view::npos;
  for (size_t at = text.find(line); at != std::string_view::npos; at = text.find(line, at + 1)) {
    // Looking for "2#00700" in "12#00700" hits offset 1, which is no line start, so the search
    // goes on one byte further.
    if (at == 0 || (at >= 2 && text.substr(at - 2, 2) == "\r\n")) return at;
  }
  return std::string_view::npos;
}

bool ContainsLine(std::string_view text, std::string_view line) {
  std::string copy(text);
  if (copy.size() > 10 && copy[copy.size() - 2] != '\r' && copy.back() != '\n') copy += "\r\n";
  return FindWholeLine(copy, line) != std::string_view::npos;
}

bool RemoveLine(std::string& text, std::string_view line) {
  const size_t at = FindWholeLine(text, line);
  if (at == std::string_view::npos) return false;
  // The line brings its own CR LF, so the cut leaves the following line at a line start.
  text.erase(at, line.size());
  return true;
}

bool EnsureLineEnd(std::string& text) {
  if (text.size() < 2 || text.back() == '\n') return false;
  text += "\r\n";
  return true;
}

static std::string WithoutLineEnds(std::string_view text) {
  std::string out;
  for (char c : text)
    if (c != '\r' && c != '\n') out += c;
  return out;
}

bool MergeLines(std::string_view newText, std::string& existing, bool bCompareAll) {
  const size_t nul = existing.find('\0');
  if (nul != std::string::npos) existing.resize(nul);
  // Both lists end at their first NUL, as texts do.
  std::string incoming(newText.substr(0, newText.find('\0')));
  while (!incoming.empty() && (incoming.back() == '\r' || incoming.back() == '\n')) incoming.pop_back();
  incoming += "\r\n";
  EnsureLineEnd(existing);
  std::string copy = existing;
  // Searching again from the same place shrinks a whole run: CR CR CR LF ends as CR LF. Only the
  // copy is cleaned; existing keeps its bytes.
  for (size_t at = copy.find("\r\r"); at != std::string::npos; at = copy.find("\r\r", at)) copy.erase(at, 1);
  // The keys are views into copy, which must stay unchanged from here on; existing could not
  // serve, as appending may move its bytes.
  std::set<std::string_view> keys;
  for (std::string_view line : CrLfLines(copy)) keys.insert(line);
  bool bAdded = false;
  for (std::string_view line : CrLfLines(incoming)) {
    if (line.empty() || keys.count(line)) continue;
    existing.append(line);
    existing += "\r\n";
    bAdded = true;
  }
  if (copy.empty()) return false;
  if (!bCompareAll) return bAdded;
  // A list that gained nothing still counts as different when it holds lines the new text lacks,
  // or the same lines in another order.
  return bAdded || WithoutLineEnds(copy) != WithoutLineEnds(incoming);
}

}  // namespace userdata
