/*
 * Scans a folder, keeps the regular files whose names match without regard to ASCII case, and
 * sorts them, so that the single-name lookup does not depend on the order in which the file system
 * lists entries.
 */
#include "userdata/FileNoCase.h"

#include "userdata/UserDataNames.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace userdata {

std::vector<std::string> ListFilesNoCase(const std::string& dir, const std::string& name) {
  std::vector<std::string> found;
  std::error_code error;
  std::filesystem::directory_iterator it(dir.empty() ? std::string(".") : dir, error);
  for (; !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
    std::error_code typeError;
    // An entry whose type cannot be read is passed over without ending the scan.
    if (!it->is_regular_file(typeError)) continue;
    std::string entry = it->path().filename().string();
    if (EqualsNoCase(entry, name)) found.push_back(std::move(entry));
  }
  std::sort(found.begin(), found.end());
  return found;
}

std::string FindFileNoCase(const std::string& dir, const std::string& name) {
  const std::vector<std::string> found = ListFilesNoCase(dir, name);
  if (found.empty()) return {};
  return std::find(found.begin(), found.end(), name) != found.end() ? name : found.front();
}

}  // namespace userdata
