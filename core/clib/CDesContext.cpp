#include "clib/CDesContext.h"

#include "clib/CryptoKeySettings.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace {

int WidthOf(int mode) {
  switch (mode) {
  case 0:
  case 1: return 8;
  case 2: return 16;
  default: return 24;
  }
}

int EffectiveMode(int mode) { return mode >= 0 && mode <= 2 ? mode : 3; }

void Swap4(unsigned char* a, unsigned char* b) {
  for (int i = 0; i < 4; ++i) std::swap(a[i], b[i]);
}

// The block transform of a mode with three given schedules, in place.
void TransformWith(int mode, const DesSchedule& s1, const DesSchedule& s2, const DesSchedule& s3,
                   unsigned char* block) {
  switch (EffectiveMode(mode)) {
  case 0: DesCore::Block(s1, block, block); break;
  case 1:
    DesCore::Block(s1, block, block);
    DesCore::Block(s2, block, block);
    DesCore::Block(s3, block, block);
    break;
  case 2: {
    const DesSchedule* passes[3] = {&s1, &s2, &s3};
    for (int pass = 0; pass < 3; ++pass) {
      DesCore::Block(*passes[pass], block, block);
      DesCore::Block(*passes[pass], block + 8, block + 8);
      if (pass < 2) Swap4(block + 4, block + 8);
    }
    break;
  }
  default: {
    const DesSchedule* passes[3] = {&s1, &s2, &s3};
    for (int pass = 0; pass < 3; ++pass) {
      DesCore::Block(*passes[pass], block, block);
      DesCore::Block(*passes[pass], block + 8, block + 8);
      DesCore::Block(*passes[pass], block + 16, block + 16);
      if (pass < 2) {
        Swap4(block + 4, block + 8);
        Swap4(block + 12, block + 16);
      }
    }
    break;
  }
  }
}

int Opposite(int direction) { return direction == DesCore::kEncrypt ? DesCore::kDecrypt : DesCore::kEncrypt; }

}  // namespace

CDesContext::CDesContext(int mode) {
  Clear();
  const std::string text = CryptoKeySettings::DesKeyText();
  SetKey(text.c_str(), mode);
}

CDesContext::CDesContext(const unsigned char* key, int length, int mode) {
  Clear();
  char text[kKeyTextRoom] = {};
  if (key != nullptr && length > 0) std::memcpy(text, key, static_cast<size_t>(std::min(length, kKeyTextRoom - 1)));
  SetKey(text, mode);
  platform::secureWipe(text, sizeof text);
}

CDesContext::CDesContext(const char* keyText, int mode) {
  Clear();
  SetKey(keyText, mode);
}

void CDesContext::Clear() {
  m_direction = 0;
  m_keys.wipe();
}

int CDesContext::BlockSize() const { return WidthOf(m_mode); }

void CDesContext::SetKey(const char* keyText, int mode) {
  m_mode = mode;
  char text[kKeyTextRoom] = {};
  if (keyText == nullptr) {
    const std::string fallback = CryptoKeySettings::NullKeyText();
    std::strncpy(text, fallback.c_str(), kKeyTextRoom - 1);
  } else {
    std::strncpy(text, keyText, kKeyTextRoom - 1);
  }
  m_direction = DesCore::kEncrypt;
  MakeKey(text, WidthOf(mode));
  platform::secureWipe(text, sizeof text);
  KeySchedules(DesCore::kEncrypt);
}

// Folds the text, w characters at a time and 7 bits each, into a w-byte key, transforming
// the key with the fixed key-making key after every piece.
void CDesContext::MakeKey(const char* text, int width) {
  const CryptoKeySettings::KeyMakingKey fixed = CryptoKeySettings::KeyMaking();
  DesSchedule s1{}, s2{}, s3{};
  DesCore::KeySchedule(fixed.data(), DesCore::kEncrypt, s1);
  DesCore::KeySchedule(fixed.data() + 8, DesCore::kDecrypt, s2);
  DesCore::KeySchedule(width == 24 ? fixed.data() + 16 : fixed.data(), DesCore::kEncrypt, s3);
  const int transformMode = width == 8 ? 1 : width == 16 ? 2 : 3;

  unsigned char key[24];
  std::memcpy(key, fixed.data(), static_cast<size_t>(width));
  size_t remaining = std::strlen(text);
  const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
  do {
    const size_t piece = std::min(remaining, static_cast<size_t>(width));
    for (size_t i = 0; i < piece; ++i) key[i] ^= static_cast<unsigned char>(p[i] & 0x7F);
    p += piece;
    remaining -= piece;
    TransformWith(transformMode, s1, s2, s3, key);
  } while (remaining > 0);
  std::memcpy(m_keys->key, key, static_cast<size_t>(width));
  platform::secureWipe(key, sizeof key);
}

void CDesContext::KeySchedules(int d) {
  Keys& keys = m_keys.get();
  const unsigned char* k1 = keys.key;
  const unsigned char* k2 = keys.key + 8;
  const unsigned char* k3 = keys.key + 16;
  switch (EffectiveMode(m_mode)) {
  case 0:
  case 1: DesCore::KeySchedule(k1, d, keys.schedule1); break;
  case 2:
    DesCore::KeySchedule(k1, d, keys.schedule1);
    DesCore::KeySchedule(k2, Opposite(d), keys.schedule2);
    DesCore::KeySchedule(k1, d, keys.schedule3);
    break;
  default:
    if (d == DesCore::kEncrypt) {
      DesCore::KeySchedule(k1, DesCore::kEncrypt, keys.schedule1);
      DesCore::KeySchedule(k2, DesCore::kDecrypt, keys.schedule2);
      DesCore::KeySchedule(k3, DesCore::kEncrypt, keys.schedule3);
    } else {
      DesCore::KeySchedule(k3, DesCore::kDecrypt, keys.schedule1);
      DesCore::KeySchedule(k2, DesCore::kEncrypt, keys.schedule2);
      DesCore::KeySchedule(k1, DesCore::kDecrypt, keys.schedule3);
    }
    break;
  }
}

void CDesContext::Transform(unsigned char* block) const {
  TransformWith(m_mode, m_keys->schedule1, m_keys->schedule2, m_keys->schedule3, block);
}

bool CDesContext::Run(unsigned char* buffer, int length, int direction) {
  if (m_direction != direction) {
    m_direction = static_cast<unsigned short>(direction);
    KeySchedules(direction);
  }
  const int block = BlockSize();
  if (length < 0 || length % block != 0) return false;
  if (length > 0 && buffer == nullptr) return false;
  for (int at = 0; at < length; at += block) Transform(buffer + at);
  return true;
}

bool CDesContext::Encrypt(unsigned char* buffer, int length) { return Run(buffer, length, DesCore::kEncrypt); }

bool CDesContext::Decrypt(unsigned char* buffer, int length) { return Run(buffer, length, DesCore::kDecrypt); }
