#pragma once

#include "clib/CDesContext.h"
#include "crypto/TPaddedCipher.h"

// The DES family as a block-cipher class: a CDesContext keyed from the key bytes (taken as
// a key text) in the given mode; the block size follows the mode.
class T3DES : public TPaddedCipher {
 public:
  T3DES(int mode, const unsigned char* key, int length);

  void EncryptBlock(const unsigned char* in, unsigned char* out) override;
  void DecryptBlock(const unsigned char* in, unsigned char* out) override;
  unsigned int BlockSize() const override { return static_cast<unsigned int>(m_context.BlockSize()); }

 private:
  CDesContext m_context;
};
