/*
 * Keeps one process-wide key text behind a mutex, starting from the build's default.
 */
#include "appcore/LocalCfgKeySettings.h"

#include <mutex>

#ifndef ETRADE_LOCAL_CFG_KEY
#error "ETRADE_LOCAL_CFG_KEY comes from the build configuration"
#endif

namespace {

std::mutex& KeyMutex() {
  static std::mutex m;
  return m;
}

std::string& KeyText() {
  static std::string key = ETRADE_LOCAL_CFG_KEY;
  return key;
}

}  // namespace

std::string LocalCfgKeySettings::DefaultKey() { return ETRADE_LOCAL_CFG_KEY; }

std::string LocalCfgKeySettings::Key() {
  std::lock_guard<std::mutex> lock(KeyMutex());
  // The returned copy is made before the lock is released.
  return KeyText();
}

void LocalCfgKeySettings::SetKey(const std::string& key) {
  std::lock_guard<std::mutex> lock(KeyMutex());
  KeyText() = key;
}

// SetKey takes the mutex, which is not recursive, so Reset must not hold it.
void LocalCfgKeySettings::Reset() { SetKey(DefaultKey()); }
