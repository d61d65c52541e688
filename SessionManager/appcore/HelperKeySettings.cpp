/*
 * Keeps the two text keys for the whole process, starting from the build configuration's values
 * and replaceable at run time. Getters and setters share one lock.
 */
#include "appcore/HelperKeySettings.h"

#include <mutex>

#if !defined(ETRADE_DES3_TEXT_KEY) || !defined(ETRADE_BLOWFISH_END_KEY)
#error "ETRADE_DES3_TEXT_KEY and ETRADE_BLOWFISH_END_KEY come from the build configuration"
#endif

namespace {

struct Keys {
  std::mutex lock;
  platform::Secret<std::string> des3{ETRADE_DES3_TEXT_KEY};
  platform::Secret<std::string> blowfish{ETRADE_BLOWFISH_END_KEY};
};

// Built on first use, which C++ makes thread-safe, so even code running during static
// initialisation finds the keys ready.
Keys& TheKeys() {
  static Keys keys;
  return keys;
}

}  // namespace

platform::Secret<std::string> HelperKeySettings::Des3Key() {
  std::lock_guard<std::mutex> lock(TheKeys().lock);
  // The copy is made under the lock, so the caller can use it while another thread replaces the
  // key.
  return TheKeys().des3.copy();
}

void HelperKeySettings::SetDes3Key(std::string_view key) {
  std::lock_guard<std::mutex> lock(TheKeys().lock);
  TheKeys().des3 = key;
}

platform::Secret<std::string> HelperKeySettings::BlowfishEndKey() {
  std::lock_guard<std::mutex> lock(TheKeys().lock);
  return TheKeys().blowfish.copy();
}

void HelperKeySettings::SetBlowfishEndKey(std::string_view key) {
  std::lock_guard<std::mutex> lock(TheKeys().lock);
  TheKeys().blowfish = key;
}

// Takes no lock itself: the setters do, and the mutex is not recursive.
void HelperKeySettings::Reset() {
  SetDes3Key(ETRADE_DES3_TEXT_KEY);
  SetBlowfishEndKey(ETRADE_BLOWFISH_END_KEY);
}
