#pragma once
// The terminal-information text the host's application-information provider answers with
// (IAppInfo::GetMachineInfo): the session bridge's machine-information builder, entered as
// a function, called with the bound phone number, the broker short name ("QSJC" of the home's
// "user/customsetting.plist"), the bundle version and build date from the build, and the
// core's machine-information flags; the placeholder "***wwipreplaceflag****" is then replaced
// by the internet address of session type 0. Stateless.

#include <functional>
#include <string>

struct MachineInfoRequest {
  std::string phone;
  std::string deviceID;
  std::string token;
  std::string brokerShortName;
  std::string version;
  std::string buildDate;
  int nFlags = 0;
  int nSession = 0;
};

using MachineInfoBuilder = std::function<std::string(const MachineInfoRequest&)>;

// The build's bundle version and build date (from CMake).
std::string BundleShortVersion();
std::string BundleBuildDate();

std::string BuildHostMachineInfo(const std::string& homePath, const std::string& phone, int nFlags,
                                 const std::string& internetIp, const MachineInfoBuilder& builder);
