#pragma once

#include "crypto/TAlgoBase.h"

// A block cipher that also takes whole messages in the padded buffer form (see
// PaddedBuffer.h), block by block through its own EncryptBlock / DecryptBlock.
class TPaddedCipher : public TBlockTransformation {
 public:
  int EncryptData(const unsigned char* data, int length, unsigned char* out, int outSize);
  int DecryptData(const unsigned char* data, int length, unsigned char* out, int outSize);
};
