#pragma once
// A temporary home (see testsupport/TempHome.h) with the XDG folders inside it, for one
// test; the runtime library's global folders and log file are rebuilt from it.

#include "clib/CGlobalDirInitilizer.h"
#include "clib/ClibFileLog.h"
#include "testsupport/TempHome.h"

#include <filesystem>
#include <string>

class ClibTempHome {
 public:
  ClibTempHome() {
    m_home.useXdgFolders();
    clibSetGlobalDirName(nullptr);
    ClibResetGlobalDirs();
    clibResetLogFilePath();
  }
  const std::filesystem::path& dir() const { return m_home.path(); }
  std::string path(const std::string& name) const { return (m_home / name).string(); }

 private:
  platform::test::TempHome m_home;
};
