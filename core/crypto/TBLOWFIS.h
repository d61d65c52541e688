#pragma once

#include "crypto/CBlowfishContext.h"
#include "crypto/TPaddedCipher.h"

// Blowfish as a block-cipher class over a CBlowfishContext.
class TBLOWFIS : public TPaddedCipher {
 public:
  TBLOWFIS(const unsigned char* key, int length);

  void EncryptBlock(const unsigned char* in, unsigned char* out) override;
  void DecryptBlock(const unsigned char* in, unsigned char* out) override;
  unsigned int BlockSize() const override { return 8; }

  bool IsKeyed() const { return m_context.IsKeyed(); }

 private:
  CBlowfishContext m_context;
};
