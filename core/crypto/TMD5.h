#pragma once

#include "crypto/TIteratedHash.h"

// MD5's compression, constants and padding, but with message and digest words in BIG-endian
// byte order: it differs from the usual MD5 digest for every input. Peers that check these
// digests compute the same variant. Accumulates until Final, then starts over.
class TMD5 : public TIteratedHash<unsigned int> {
 public:
  TMD5();

  void Final(unsigned char* digest) override;
  unsigned int DigestSize() const override { return 16; }
  void Init() override;
  void HashBlock(const unsigned int* block) override;

 private:
  void Compress(const uint32_t words[16]);
};
