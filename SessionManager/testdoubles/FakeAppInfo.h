/*
 * Answers every host query from fixed text or from strings the object owns, so a test steers the
 * code under test by picking the root and filling the public texts. The pointers lead into those
 * strings and last only as long as the object and the string's present value.
 */
#pragma once
// A host double: every folder below one root ("<root>/home/" and its "log/", "tmp/",
// "syscfg/" and "users/"), created on construction; NotifyMessage calls are recorded.

#include "appcore/IAppInfo.h"

#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace qor::mobile::test {

class FakeAppInfo : public IAppInfo {
 public:
  explicit FakeAppInfo(const std::string& root);

  LPCSTR GetAppHomePath() override { return home_.c_str(); }
  LPCSTR GetDocHomePath() override { return home_.c_str(); }
  LPCSTR GetSysCfgPath() override { return sysCfg_.c_str(); }
  LPCSTR GetLogPath() override { return log_.c_str(); }
  LPCSTR GetAppPath() override { return home_.c_str(); }
  LPCSTR GetTmpPath() override { return tmp_.c_str(); }
  LPCSTR GetUserRootPath() override { return users_.c_str(); }
  // Shares the folder of GetTmpPath, so files written to either appear in both.
  LPCSTR GetCachePath() override { return tmp_.c_str(); }
  LPCSTR GetZedivCfgText() override { return zedivCfgText.c_str(); }
  LPCSTR GetExeName() override { return "etrade"; }
  LPCSTR GetReserved1() override { return nullptr; }
  LPCSTR GetReserved2() override { return nullptr; }
  LPCSTR GetMachineInfo() override { return machineInfo.c_str(); }
  int NotifyMessage(int nCode, LPCSTR lpszText) override;

  std::vector<std::pair<int, std::string>> Messages();

  // Set this before the code under test calls the getter, since a later assignment may invalidate
  // a pointer already handed out.
  std::string zedivCfgText;
  std::string machineInfo = "MAC;1.0;***wwipreplaceflag****";

 private:
  std::string home_, sysCfg_, log_, tmp_, users_;
  std::mutex mutex_;
  std::vector<std::pair<int, std::string>> messages_;
};

}  // namespace qor::mobile::test
