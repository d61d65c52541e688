#pragma once

#include "crypto/TIteratedHash.h"

// SHA-1's compression on message words read little-endian, with the bit count's high half
// before its low half and the digest words written little-endian: not the standard SHA-1
// digest (peers checking it compute the same variant). Accumulates until Final.
class TSHA : public TIteratedHash<unsigned int> {
 public:
  TSHA();

  void Final(unsigned char* digest) override;
  unsigned int DigestSize() const override { return 20; }
  void Init() override;
  void HashBlock(const unsigned int* block) override;
};

// Standard SHA-1, but every Update computes the digest of its own data alone.
class TSHA1 : public THashModule {
 public:
  void Update(const unsigned char* data, unsigned int length) override;
  // A null output is reported and nothing is written.
  void Final(unsigned char* digest) override;
  unsigned int DigestSize() const override { return 20; }

 private:
  unsigned char m_digest[20] = {};
};
