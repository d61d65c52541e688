#include "crypto/TSHA4.h"

// Started at construction so that a Final without Update yields the empty message's digest.
TSHA4::TSHA4(bool is384) : m_is384(is384 ? 1 : 0) { Sha512Starts(&m_context, m_is384); }

void TSHA4::Update(const unsigned char* data, unsigned int length) {
  Sha512Starts(&m_context, m_is384);
  Sha512Update(&m_context, data, length);
}

void TSHA4::Final(unsigned char* digest) {
  if (digest != nullptr) Sha512Finish(&m_context, digest);
}
