#pragma once

#include "crypto/TPaddedCipher.h"
#include "foundation/Secret.h"

#include <vector>

// RC6 with 32-bit words and the given rounds; the four words of a block are read and
// written big-endian.
class TRC6 : public TPaddedCipher {
 public:
  TRC6(const unsigned char* key, int length, unsigned int rounds);

  void EncryptBlock(const unsigned char* in, unsigned char* out) override;
  void DecryptBlock(const unsigned char* in, unsigned char* out) override;
  unsigned int BlockSize() const override { return 16; }

 private:
  unsigned int m_rounds;
  unsigned int m_tableWords;
  platform::Secret<std::vector<uint32_t>> m_table;
};
