#include "crypto/TSessionRender.h"

#include "crypto/T3DES.h"
#include "crypto/TBLOWFIS.h"
#include "crypto/TIDEA.h"
#include "crypto/TRC2.h"
#include "crypto/TRC5.h"
#include "crypto/TRC6.h"
#include "crypto/TSM4.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr const char* kSessionNames[] = {"RC2加密算法",  "RC4加密算法",     "RC5加密算法",   "RC6加密算法",
                                         "IDEA加密算法", "D3DES加密算法",   "D2DES加密算法", "DDES加密算法",
                                         "DES加密算法",  "BLOWFIS加密算法", "SM4算法"};
constexpr const char* kOtherSessionName = "其它加密算法";
constexpr int kLastSessionId = 10;
constexpr int kIdea = 4;
constexpr unsigned int kRc2Bits = 1024;

bool ValidId(int id) { return id >= 0 && id <= kLastSessionId; }

// The DES modes of ids 5 to 8.
int DesMode(int id) { return 8 - id; }

std::unique_ptr<TBlockTransformation> MakeCipher(int id, const unsigned char* key, int length) {
  // RC2, RC5, RC6, IDEA and Blowfish need key bytes; an empty key would leave them with a
  // key nobody chose, so it is refused. The DES modes take an empty key text and SM4
  // zero-fills its key, as peers expect.
  const bool noKey = key == nullptr || length <= 0;
  switch (id) {
  case 0:
  case 1: {
    // Id 0 cuts the length to 128; id 1 passes it on, and TRC2 cuts it to its buffer.
    const int len = id == 0 ? std::clamp(length, 0, 128) : length;
    if (noKey || len <= 0) return nullptr;
    return std::make_unique<TRC2>(key, len, kRc2Bits);
  }
  case 2: return noKey ? nullptr : std::make_unique<TRC5>(key, length, 12);
  case 3: return noKey ? nullptr : std::make_unique<TRC6>(key, length, 20);
  case kIdea: return noKey ? nullptr : std::make_unique<TIDEA>(key, length);
  case 5:
  case 6:
  case 7:
  case 8: return std::make_unique<T3DES>(DesMode(id), key, length);
  case 9: {
    if (noKey) return nullptr;
    auto cipher = std::make_unique<TBLOWFIS>(key, length);
    if (!cipher->IsKeyed()) return nullptr;
    return cipher;
  }
  case 10: return std::make_unique<TSM4>(key, length);
  default: return nullptr;
  }
}

}  // namespace

bool TSessionRender::SetAlgorithm(int id) {
  m_cipher.reset();
  m_id = id;
  return true;
}

bool TSessionRender::SetKey(const char* key, int length) {
  m_cipher.reset();
  m_key.wipe();
  if (key != nullptr && key[0] != '\0') std::memcpy(m_key.get().data(), key, strnlen(key, m_key.get().size() - 1));
  m_cipher = MakeCipher(m_id, reinterpret_cast<const unsigned char*>(key), length);
  return m_cipher != nullptr;
}

int TSessionRender::BlockSize() const {
  return ValidId(m_id) && m_cipher ? static_cast<int>(m_cipher->BlockSize()) : 0;
}

bool TSessionRender::EncryptBlock(const unsigned char* in, unsigned char* out) {
  if (!ValidId(m_id) || m_id == kIdea || !m_cipher || in == nullptr || out == nullptr) return false;
  m_cipher->EncryptBlock(in, out);
  return true;
}

bool TSessionRender::DecryptBlock(const unsigned char* in, unsigned char* out) {
  if (!ValidId(m_id) || m_id == kIdea || !m_cipher || in == nullptr || out == nullptr) return false;
  m_cipher->DecryptBlock(in, out);
  return true;
}

// Calls fn with the concrete class of the id, whose own data pair implements the format.
template <class Fn>
int TSessionRender::WithCipher(Fn&& fn) {
  if (!ValidId(m_id) || !m_cipher) return 0;
  TBlockTransformation* c = m_cipher.get();
  switch (m_id) {
  case 0:
  case 1: return fn(*static_cast<TRC2*>(c));
  case 2: return fn(*static_cast<TRC5*>(c));
  case 3: return fn(*static_cast<TRC6*>(c));
  case 4: return fn(*static_cast<TIDEA*>(c));
  case 5:
  case 6:
  case 7:
  case 8: return fn(*static_cast<T3DES*>(c));
  case 9: return fn(*static_cast<TBLOWFIS*>(c));
  default: return fn(*static_cast<TSM4*>(c));
  }
}

int TSessionRender::EncryptData(unsigned char* data, int length, unsigned char* out, int outSize) {
  unsigned char* target = out != nullptr ? out : data;
  return WithCipher([&](auto& cipher) { return cipher.EncryptData(data, length, target, outSize); });
}

int TSessionRender::DecryptData(unsigned char* data, int length, unsigned char* out, int outSize) {
  unsigned char* target = out != nullptr ? out : data;
  return WithCipher([&](auto& cipher) { return cipher.DecryptData(data, length, target, outSize); });
}

const char* TSessionRender::NameOf(int id) { return ValidId(id) ? kSessionNames[id] : kOtherSessionName; }

const char* TSessionRender::GetName() const { return NameOf(m_id); }

int TSessionRender::KeyBytesFor(int id, unsigned char level) {
  static constexpr int kBytes[5] = {8, 16, 32, 64, 128};
  if (id < 0 || id > 3) return 16;
  return kBytes[std::min<int>(level, 4)];
}
