/*
 * Creates the host's folder tree on disk and logs notifications under a lock, handing readers a
 * copy.
 */
#include "testdoubles/FakeAppInfo.h"

#include <filesystem>

namespace qor::mobile::test {

// home_ has to stay declared first, because members initialise in declaration order and the other
// paths are built from it.
FakeAppInfo::FakeAppInfo(const std::string& root)
    : home_((std::filesystem::path(root) / "home").string() + "/"), sysCfg_(home_ + "syscfg/"), log_(home_ + "log/"),
      tmp_(home_ + "tmp/"), users_(home_ + "users/") {
  for (const auto* folder : {&sysCfg_, &log_, &tmp_, &users_}) std::filesystem::create_directories(*folder);
}

int FakeAppInfo::NotifyMessage(int nCode, LPCSTR lpszText) {
  std::lock_guard<std::mutex> lock(mutex_);
  messages_.emplace_back(nCode, lpszText ? lpszText : "");
  return 0;
}

std::vector<std::pair<int, std::string>> FakeAppInfo::Messages() {
  std::lock_guard<std::mutex> lock(mutex_);
  return messages_;
}

}  // namespace qor::mobile::test
