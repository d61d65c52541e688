#pragma once
// A temporary home for the core in one test: the resources' folder "home/" with "tmp/",
// "log/", "syscfg/" and "user/", under a fresh temporary folder removed afterwards. Files
// are written relative to the home.

#include "testsupport/TempDir.h"

#include <string>

namespace qor::mobile::test {

class TempCoreHome {
 public:
  TempCoreHome();

  // "<root>/home/", ending in "/".
  const std::string& Home() const { return m_strHome; }
  std::string Tmp() const { return m_strHome + "tmp/"; }
  std::string Root() const { return m_dir.path().string(); }
  // Writes a file below the home (folders made); false when it could not be written.
  bool WriteFile(const std::string& strRelative, const std::string& strContent) const;
  // The file's content, or empty.
  std::string ReadFile(const std::string& strRelative) const;

 private:
  platform::test::TempDir m_dir{"corehome"};
  std::string m_strHome;
};

}  // namespace qor::mobile::test
