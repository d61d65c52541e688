#pragma once

#include "crypto/Sha256.h"
#include "crypto/TAlgoBase.h"

// SHA-224 (flag set) or SHA-256. Every Update starts a new message; Final completes the
// message of the last Update.
class TSHA2 : public THashModule {
 public:
  explicit TSHA2(bool is224);

  void Update(const unsigned char* data, unsigned int length) override;
  void Final(unsigned char* digest) override;
  unsigned int DigestSize() const override { return m_is224 ? 28 : 32; }

 private:
  unsigned char m_is224;
  Sha256Context m_context{};
};
