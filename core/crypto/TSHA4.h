#pragma once

#include "crypto/Sha512.h"
#include "crypto/TAlgoBase.h"

// SHA-384 (flag set) or SHA-512. Every Update starts a new message; Final completes the
// message of the last Update.
class TSHA4 : public THashModule {
 public:
  explicit TSHA4(bool is384);

  void Update(const unsigned char* data, unsigned int length) override;
  void Final(unsigned char* digest) override;
  unsigned int DigestSize() const override { return m_is384 ? 48 : 64; }

 private:
  unsigned char m_is384;
  Sha512Context m_context{};
};
