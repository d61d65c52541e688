#pragma once

#include "crypto/TPaddedCipher.h"

#include "foundation/Secret.h"

#include <array>

// RC2 with 16-bit words read little-endian, keyed with an effective key length in bits.
// Keys longer than 128 bytes are cut to 128 (the expansion buffer holds no more); an empty
// key is taken as one zero byte.
class TRC2 : public TPaddedCipher {
 public:
  TRC2(const unsigned char* key, int length, unsigned int effectiveBits);

  void EncryptBlock(const unsigned char* in, unsigned char* out) override;
  void DecryptBlock(const unsigned char* in, unsigned char* out) override;
  unsigned int BlockSize() const override { return 8; }

 private:
  platform::Secret<std::array<uint16_t, 64>> m_keyWords;
};
