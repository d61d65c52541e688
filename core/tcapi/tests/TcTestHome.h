#pragma once
// A temporary home with the XDG folders inside it and the runtime library's global folders
// rebuilt from it (see clib/tests/ClibTempHome.h), plus a fake host tree (sysfs and procfs)
// and program folder, so a model built in a test reads and writes nothing outside.

#include "clib/tests/ClibTempHome.h"
#include "tcapi/CTcCliModel.h"
#include "testsupport/TempDir.h"

#include <filesystem>
#include <fstream>
#include <string>

class TcTestHome {
 public:
  TcTestHome() {
    std::filesystem::create_directories(m_host / "program");
    Write("proc/meminfo", "MemTotal:       2097152 kB\n");
  }

  void Write(const std::string& relative, const std::string& text) {
    const auto path = m_host / relative;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path) << text;
  }
  void Interface(const std::string& name, const std::string& type) {
    Write("sys/class/net/" + name + "/type", type + "\n");
  }

  // Host facts from the fake tree with the given interface list (none by default).
  TcModelHost Host(std::vector<qor::zediv::HostInterfaceEntry> entries = {}) const {
    TcModelHost host;
    host.strRoot = m_host.path().string();
    host.interfaces = std::move(entries);
    host.strModuleDir = ModuleDir();
    return host;
  }
  std::string ModuleDir() const { return (m_host / "program").string() + "/"; }
  std::string HomeDir() const { return clibGetHomeDir(); }
  const std::filesystem::path& Root() const { return m_home.dir(); }

 private:
  ClibTempHome m_home;
  platform::test::TempDir m_host{"tchost"};
};
