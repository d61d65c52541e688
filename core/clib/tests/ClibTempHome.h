#pragma once
// A temporary home (see testsupport/TempHome.h) with the XDG folders inside it, for one
// test; the runtime library's global folders and log file are rebuilt from it. Every test
// whose code under test reaches the runtime library's folders (settings, id files, logs)
// takes one of these rather than a bare TempHome: the folders are kept process-wide, so
// without it they would still name the first test's home after that home was removed, and
// the next write there would make the removed folder again.

#include "clib/CAutoLock.h"
#include "clib/CGlobalDirInitilizer.h"
#include "clib/CProfileAccess.h"
#include "clib/ClibFileLog.h"
#include "testsupport/TempHome.h"

#include <filesystem>
#include <string>
#include <string_view>

class ClibTempHome {
 public:
  ClibTempHome() {
    m_home.useXdgFolders();
    clibSetGlobalDirName(nullptr);
    ClibResetGlobalDirs();
    clibResetLogFilePath();
  }
  // Settings files cached from this home are written back and dropped while it still
  // exists; the folders are put back afterwards (by the members, in reverse order).
  ~ClibTempHome() { ForgetProfilesUnder(m_home.path().string() + "/"); }
  ClibTempHome(const ClibTempHome&) = delete;
  ClibTempHome& operator=(const ClibTempHome&) = delete;

  const std::filesystem::path& dir() const { return m_home.path(); }
  std::string path(const std::string& name) const { return (m_home / name).string(); }

 private:
  // The folders as they were before the home was made, put back when it has gone.
  class SavedDirs {
   public:
    SavedDirs()
        : m_name(clibGetGlobalDirName()), m_temp(clibGetTempDir()), m_home(clibGetHomeDir()),
          m_shared(clibGetSharedDir()), m_users(clibGetUsersDir()) {}
    ~SavedDirs() {
      clibSetGlobalDirName(m_name.c_str());
      clibSetTempDir(m_temp.c_str());
      clibSetHomeDir(m_home.c_str());
      clibSetSharedDir(m_shared.c_str());
      clibSetUsersDir(m_users.c_str());
      clibResetLogFilePath();
    }
    SavedDirs(const SavedDirs&) = delete;
    SavedDirs& operator=(const SavedDirs&) = delete;

   private:
    std::string m_name, m_temp, m_home, m_shared, m_users;
  };

  static void ForgetProfilesUnder(const std::string& prefix) {
    CProfileAccess& profiles = CProfileAccess::Instance();
    CAutoLock lock(&profiles.m_lock);
    for (auto& slot : profiles.MRUProfile) {
      if (!slot || std::string_view(slot->path).substr(0, prefix.size()) != prefix) continue;
      profiles.Forget(std::string(slot->path));
    }
  }

  SavedDirs m_saved;  // first, so that it is made before the home and put back after it
  platform::test::TempHome m_home;
};
