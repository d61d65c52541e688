#pragma once

#include "crypto/TAlgoBase.h"

// MD2 (RFC 1319). Accumulates until Final, then starts over.
class TMD2 : public THashModule {
 public:
  TMD2();

  void Update(const unsigned char* data, unsigned int length) override;
  void Final(unsigned char* digest) override;
  unsigned int DigestSize() const override { return 16; }

 private:
  void ProcessBlock();

  // state (16), current block (16), mixing area (16), checksum (16)
  unsigned char m_work[64] = {};
  unsigned int m_count = 0;
};
