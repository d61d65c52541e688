#pragma once
// What the application information asks of the host side (the session bridge): the folder
// of the unpacked resources, folder creation, the phone number the user bound and the
// terminal-information text. LinuxAppInfoHost answers from the standard folders; tests and
// the bridge hand in their own.

#include "appcore/HostMachineInfo.h"

#include <string>

class IAppInfoHost {
 public:
  virtual ~IAppInfoHost() = default;
  // The folder "home" of the unpacked resources, ending in "/".
  virtual std::string GetHomePath() = 0;
  // The user's Documents folder, without a trailing "/".
  virtual std::string GetDocumentsPath() = 0;
  // The user's cache folder, without a trailing "/".
  virtual std::string GetCachesPath() = 0;
  // The running program's file.
  virtual std::string GetExecutablePath() = 0;
  // Creates the folder with its parents; nothing when it exists. Failures are ignored.
  virtual void CreatePath(const std::string& strPath) = 0;
  virtual std::string GetBoundPhone() = 0;
  // The terminal-information text (";"-separated fields) for the request; the caller puts
  // in the internet address.
  virtual std::string BuildMachineInfo(const MachineInfoRequest& request) = 0;
};
