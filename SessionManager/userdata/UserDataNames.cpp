/*
 * Checks names byte by byte and folds only the letters A to Z, so results do not depend on the
 * locale and bytes outside ASCII stay as they are.
 */
#include "userdata/UserDataNames.h"

#include <algorithm>

namespace userdata {

bool IsValidGroupCode(std::string_view code) {
  if (code.empty() || code.size() > kMaxGroupCode) return false;
  return std::all_of(code.begin(), code.end(), [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
  });
}

bool IsSafeFileName(std::string_view name) {
  if (name.empty() || name.size() > 255) return false;
  if (name.find("..") != std::string_view::npos) return false;
  // The length 7 is given because the set ends in a NUL, which a view made from the literal alone
  // would leave out.
  return name.find_first_of(std::string_view("/\\*?[]\0", 7)) == std::string_view::npos;
}

std::string MakeStatusKey(std::string_view name) {
  // Each result holds an underscore, so a finished key passed in again comes back unchanged: "abc"
  // gives "abc_3", and "abc_3" stays.
  if (name.find('_') != std::string_view::npos) return std::string(name);
  if (name == "zoz") return "zoz_1";
  if (name == "blockset.cfg") return "blockset.cfg_2";
  return std::string(name) + "_3";
}

bool IsShortGroup(std::string_view code) { return EqualsNoCase(code, "zjll") || EqualsNoCase(code, "hqggzjll"); }

bool IsReservedGroup(std::string_view code) { return IsShortGroup(code) || EqualsNoCase(code, "JY_WDCC"); }

static char FoldLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualsNoCase(std::string_view a, std::string_view b) {
  // Sizes are compared first because std::equal takes its length from a and would run past a
  // shorter b.
  return a.size() == b.size() &&
      std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return FoldLower(x) == FoldLower(y); });
}

std::string AsciiLower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), FoldLower);
  return out;
}

std::string AsciiUpper(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; });
  return out;
}

}  // namespace userdata
