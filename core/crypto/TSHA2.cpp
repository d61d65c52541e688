#include "crypto/TSHA2.h"

// Started at construction so that a Final without Update yields the empty message's digest.
TSHA2::TSHA2(bool is224) : m_is224(is224 ? 1 : 0) { Sha256Starts(&m_context, m_is224); }

void TSHA2::Update(const unsigned char* data, unsigned int length) {
  Sha256Starts(&m_context, m_is224);
  Sha256Update(&m_context, data, length);
}

void TSHA2::Final(unsigned char* digest) {
  if (digest != nullptr) Sha256Finish(&m_context, digest);
}
