#include "crypto/T3DES.h"

#include <cstring>

T3DES::T3DES(int mode, const unsigned char* key, int length) : m_context(key, length, mode) {}

void T3DES::EncryptBlock(const unsigned char* in, unsigned char* out) {
  const int block = m_context.BlockSize();
  if (in != out) std::memmove(out, in, static_cast<size_t>(block));
  m_context.Encrypt(out, block);
}

void T3DES::DecryptBlock(const unsigned char* in, unsigned char* out) {
  const int block = m_context.BlockSize();
  if (in != out) std::memmove(out, in, static_cast<size_t>(block));
  m_context.Decrypt(out, block);
}
