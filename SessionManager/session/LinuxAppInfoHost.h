#pragma once
// The host answers on Linux: the resources' home under the cache folder
// ($XDG_CACHE_HOME, else ~/.cache, then the application's folder when one is named),
// Documents from the XDG user folders, the program from /proc/self/exe, folders made with
// their parents. The bound phone and the terminal-text builder come from the bridge, which
// knows them; until set, the phone is empty and the text too.

#include "session/IAppInfoHost.h"

#include <functional>
#include <mutex>

class LinuxAppInfoHost : public IAppInfoHost {
 public:
  // strAppFolder: the folder below the cache folder that holds "home"; empty for none.
  explicit LinuxAppInfoHost(std::string strAppFolder = {});

  std::string GetHomePath() override;
  std::string GetDocumentsPath() override;
  std::string GetCachesPath() override;
  std::string GetExecutablePath() override;
  void CreatePath(const std::string& strPath) override;
  std::string GetBoundPhone() override;
  std::string BuildMachineInfo(const MachineInfoRequest& request) override;

  void SetBoundPhone(std::string strPhone);
  void SetMachineInfoBuilder(MachineInfoBuilder builder);

 private:
  std::string m_strAppFolder;
  std::mutex m_lock;
  std::string m_strPhone;
  MachineInfoBuilder m_builder;
};
