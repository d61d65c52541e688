#include "clib/CryptoKeySettings.h"

#include <mutex>

namespace {

// D1 D2 come from one 16-byte constant and D3 from an 8-byte one, joined at run time.
constexpr unsigned char kKeyMakingHead[16] = {0x3A, 0x91, 0x5C, 0x07, 0xE2, 0x48, 0xB6, 0x1D,
                                              0x74, 0xC3, 0x29, 0x8F, 0x05, 0xDA, 0x6E, 0xB1};
constexpr unsigned char kKeyMakingTail[8] = {0x52, 0x0F, 0xA8, 0x37, 0xCC, 0x63, 0x9E, 0x14};

struct Values {
  std::string desKeyText = CryptoKeySettings::kDefaultDesKeyText;
  std::string nullKeyText = CryptoKeySettings::kDefaultNullKeyText;
  CryptoKeySettings::KeyMakingKey keyMaking = CryptoKeySettings::DefaultKeyMakingKey();
};

std::mutex& Lock() {
  static std::mutex m;
  return m;
}

Values& Store() {
  static Values v;
  return v;
}

}  // namespace

CryptoKeySettings::KeyMakingKey CryptoKeySettings::DefaultKeyMakingKey() {
  KeyMakingKey key{};
  for (int i = 0; i < 16; ++i) key[i] = kKeyMakingHead[i];
  for (int i = 0; i < 8; ++i) key[16 + i] = kKeyMakingTail[i];
  return key;
}

std::string CryptoKeySettings::DesKeyText() {
  std::lock_guard<std::mutex> g(Lock());
  return Store().desKeyText;
}

void CryptoKeySettings::SetDesKeyText(const std::string& text) {
  std::lock_guard<std::mutex> g(Lock());
  Store().desKeyText = text;
}

std::string CryptoKeySettings::NullKeyText() {
  std::lock_guard<std::mutex> g(Lock());
  return Store().nullKeyText;
}

void CryptoKeySettings::SetNullKeyText(const std::string& text) {
  std::lock_guard<std::mutex> g(Lock());
  Store().nullKeyText = text;
}

CryptoKeySettings::KeyMakingKey CryptoKeySettings::KeyMaking() {
  std::lock_guard<std::mutex> g(Lock());
  return Store().keyMaking;
}

void CryptoKeySettings::SetKeyMaking(const KeyMakingKey& key) {
  std::lock_guard<std::mutex> g(Lock());
  Store().keyMaking = key;
}

void CryptoKeySettings::Reset() {
  std::lock_guard<std::mutex> g(Lock());
  Store() = Values{};
}
