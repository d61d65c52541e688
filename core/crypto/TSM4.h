#pragma once

#include "crypto/TPaddedCipher.h"
#include "foundation/Secret.h"

// SM4 as a block-cipher class. The key and every block are read as four little-endian
// words (both ends of a connection use this order). Round keys are made once, here.
class TSM4 : public TPaddedCipher {
 public:
  // The first min(length, 32) key bytes go into a zeroed 32-byte area; its first 16 bytes
  // are the key.
  TSM4(const unsigned char* key, int length);

  void EncryptBlock(const unsigned char* in, unsigned char* out) override;
  void DecryptBlock(const unsigned char* in, unsigned char* out) override;
  unsigned int BlockSize() const override { return 16; }

 private:
  struct RoundKeys {
    uint32_t encrypt[32];
    uint32_t decrypt[32];
  };
  platform::Secret<RoundKeys> m_keys;
};
