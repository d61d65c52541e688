#pragma once

#include "crypto/Sm3Core.h"
#include "crypto/TAlgoBase.h"

// SM3. Every Update starts a new message; Final completes the message of the last Update.
class TSM3 : public THashModule {
 public:
  TSM3();

  void Update(const unsigned char* data, unsigned int length) override;
  void Final(unsigned char* digest) override;
  unsigned int DigestSize() const override { return 32; }

 private:
  Sm3Context m_context;
};
