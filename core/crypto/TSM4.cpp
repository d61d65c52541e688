#include "crypto/TSM4.h"

#include "crypto/Sm4Core.h"

#include <algorithm>
#include <cstring>

TSM4::TSM4(const unsigned char* key, int length) {
  unsigned char area[32] = {};
  if (key != nullptr && length > 0) std::memcpy(area, key, static_cast<size_t>(std::min(length, 32)));
  Sm4KeyScheduleBytes(area, m_keys->encrypt, m_keys->decrypt);
  platform::secureWipe(area, sizeof area);
}

void TSM4::EncryptBlock(const unsigned char* in, unsigned char* out) {
  if (in != out) std::memmove(out, in, 16);
  Sm4EncryptBlocks(out, 16, m_keys->encrypt);
}

void TSM4::DecryptBlock(const unsigned char* in, unsigned char* out) {
  if (in != out) std::memmove(out, in, 16);
  Sm4DecryptBlocks(out, 16, m_keys->decrypt);
}
