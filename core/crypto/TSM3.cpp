#include "crypto/TSM3.h"

// Initialised at construction so that a Final without Update yields the empty message's
// digest rather than one of uninitialised state.
TSM3::TSM3() { Sm3Init(&m_context); }

void TSM3::Update(const unsigned char* data, unsigned int length) {
  Sm3Init(&m_context);
  Sm3Update(&m_context, data, length);
}

void TSM3::Final(unsigned char* digest) {
  if (digest != nullptr) Sm3Final(&m_context, digest);
}
