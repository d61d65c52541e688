#include "crypto/TPaddedCipher.h"

#include "crypto/PaddedBuffer.h"

int TPaddedCipher::EncryptData(const unsigned char* data, int length, unsigned char* out, int outSize) {
  return PaddedBuffer::Encrypt([this](const unsigned char* i, unsigned char* o) { EncryptBlock(i, o); },
                               static_cast<int>(BlockSize()), data, length, out, outSize);
}

int TPaddedCipher::DecryptData(const unsigned char* data, int length, unsigned char* out, int outSize) {
  return PaddedBuffer::Decrypt([this](const unsigned char* i, unsigned char* o) { DecryptBlock(i, o); },
                               static_cast<int>(BlockSize()), data, length, out, outSize);
}
