/*
 * Builds a throwaway folder tree for a test and reads and writes files below it by relative path.
 */
#include "testdoubles/TempCoreHome.h"

#include <filesystem>
#include <fstream>
#include <sstream>

namespace qor::mobile::test {

// m_dir is declared before m_strHome and so exists when its path is used here.
TempCoreHome::TempCoreHome() : m_strHome((m_dir.path() / "home").string() + "/") {
  for (const char* lpszFolder : {"tmp", "log", "syscfg", "user"})
    std::filesystem::create_directories(m_strHome + lpszFolder);
}

bool TempCoreHome::WriteFile(const std::string& strRelative, const std::string& strContent) const {
  const std::filesystem::path path = m_strHome + strRelative;
  std::error_code ec;
  // A failure here isn't thrown; the open below then fails and the result is false.
  std::filesystem::create_directories(path.parent_path(), ec);
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file << strContent;
  return static_cast<bool>(file);
}

std::string TempCoreHome::ReadFile(const std::string& strRelative) const {
  std::ifstream file(m_strHome + strRelative, std::ios::binary);
  std::ostringstream content;
  content << file.rdbuf();
  return content.str();
}

}  // namespace qor::mobile::test
