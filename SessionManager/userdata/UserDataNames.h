#pragma once
// Names of the user-data files: which group codes and file names from callers and servers
// may become paths, the status keys of synchronised items, and ASCII case folding for the
// lookups that treat "ZOZ" and "zoz" as one. Stateless.

#include <string>
#include <string_view>

namespace userdata {

constexpr size_t kMaxGroupCode = 49;

// [A-Za-z0-9_]{1,49}: the only codes that name a group file.
bool IsValidGroupCode(std::string_view code);
// A plain file name to be put below a folder: not empty, at most 255 bytes, no "/", "\",
// "..", NUL or wildcard ("*", "?", "[", "]").
bool IsSafeFileName(std::string_view name);
// "zoz_1", "blockset.cfg_2", a name holding "_" as it is, else the name with "_3".
std::string MakeStatusKey(std::string_view name);
// "zjll", "hqggzjll" and "JY_WDCC" in any case: groups other features fill.
bool IsReservedGroup(std::string_view code);
// "zjll" and "hqggzjll" in any case: the groups kept short.
bool IsShortGroup(std::string_view code);
bool EqualsNoCase(std::string_view a, std::string_view b);
std::string AsciiLower(std::string_view text);
std::string AsciiUpper(std::string_view text);

}  // namespace userdata
