#pragma once

#include "crypto/TAlgoBase.h"
#include "foundation/Secret.h"

#include <array>

// IDEA with 16-bit words read and written little-endian. Reached only through EncryptData
// and DecryptData: the block virtuals do nothing (callers asking for single IDEA blocks are
// refused by TSessionRender). Keeps only its key; subkeys are derived per data call.
class TIDEA : public TBlockTransformation {
 public:
  // Takes the first 16 key bytes; a shorter key is completed with zero bytes.
  TIDEA(const unsigned char* key, int length);

  void EncryptBlock(const unsigned char*, unsigned char*) override {}
  void DecryptBlock(const unsigned char*, unsigned char*) override {}
  unsigned int BlockSize() const override { return 8; }

  int EncryptData(const unsigned char* data, int length, unsigned char* out, int outSize);
  int DecryptData(const unsigned char* data, int length, unsigned char* out, int outSize);

 private:
  platform::Secret<std::array<unsigned char, 16>> m_key;
};
