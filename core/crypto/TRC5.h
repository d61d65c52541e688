#pragma once

#include "crypto/TPaddedCipher.h"

#include "foundation/Secret.h"

#include <cstddef>
#include <vector>

// The RC5/RC6 key schedule with 32-bit words: fills the `words` of `table`.
// An empty key is taken as one zero word, as the published schedule does.
void RcKeySchedule(const unsigned char* key, int length, uint32_t* table, std::size_t words);

// RC5 with 32-bit words and the given rounds. The two words of a block are read and written
// big-endian (servers using these classes expect that order).
class TRC5 : public TPaddedCipher {
 public:
  TRC5(const unsigned char* key, int length, unsigned int rounds);

  void EncryptBlock(const unsigned char* in, unsigned char* out) override;
  void DecryptBlock(const unsigned char* in, unsigned char* out) override;
  unsigned int BlockSize() const override { return 8; }

 private:
  unsigned int m_rounds;
  unsigned int m_tableWords;
  platform::Secret<std::vector<uint32_t>> m_table;
};
