#include "crypto/TBLOWFIS.h"

#include <cstring>

TBLOWFIS::TBLOWFIS(const unsigned char* key, int length) : m_context(key, length) {}

void TBLOWFIS::EncryptBlock(const unsigned char* in, unsigned char* out) {
  if (in != out) std::memmove(out, in, 8);
  m_context.EncryptBuffer(out, 8);
}

void TBLOWFIS::DecryptBlock(const unsigned char* in, unsigned char* out) {
  if (in != out) std::memmove(out, in, 8);
  m_context.DecryptBuffer(out, 8);
}
