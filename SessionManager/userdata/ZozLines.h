#pragma once
// The lines of a group file: one stock per CR LF-ended line, "%d%s" for markets below 2 and
// "%d#%s" from 2 up. Lines are matched whole, so "2#00700" never touches "12#00700".
// Stateless.

#include <string>
#include <string_view>
#include <vector>

namespace userdata {

// The line with its CR LF.
std::string BuildZozLine(int market, std::string_view code);
// The market text (before "#", else the first byte) and the code (the rest).
void SplitZozLine(std::string_view line, std::string& market, std::string& code);
// The CR LF-ended lines of the text, without their CR LF; an unended tail is not a line.
std::vector<std::string_view> CrLfLines(std::string_view text);
// True when the text holds `line` (with its CR LF) as a whole line.
bool ContainsLine(std::string_view text, std::string_view line);
// Cuts the first whole-line occurrence of `line` (with its CR LF); false when there is none.
bool RemoveLine(std::string& text, std::string_view line);
// Appends CR LF when the text has at least two bytes and does not end in "\n".
bool EnsureLineEnd(std::string& text);
// Appends the lines of `newText` missing from `existing`; whether the list changed (with
// bCompareAll, also when the texts differ beyond line ends). Lines are keyed whole; both
// texts end at their first NUL.
bool MergeLines(std::string_view newText, std::string& existing, bool bCompareAll);

}  // namespace userdata
