#pragma once

#include <cstdint>

// Root of every algorithm object: digests derive from THashModule, block ciphers from
// TBlockTransformation. Callers hold them through these bases (see THashRender and
// TSessionRender) and pick the concrete class by numeric id.
class TAlgoBase {
 public:
  TAlgoBase() = default;
  TAlgoBase(const TAlgoBase&) = delete;
  TAlgoBase& operator=(const TAlgoBase&) = delete;
  virtual ~TAlgoBase() = default;
};

class THashModule : public TAlgoBase {
 public:
  virtual void Update(const unsigned char* data, unsigned int length) = 0;
  virtual void Final(unsigned char* digest) = 0;
  virtual unsigned int DigestSize() const = 0;
  // Update followed by Final, for every hash class alike.
  virtual void CalculateDigest(unsigned char* digest, const unsigned char* data, unsigned int length);
};

class TBlockTransformation : public TAlgoBase {
 public:
  // One block of BlockSize() bytes; in and out may be the same buffer.
  virtual void EncryptBlock(const unsigned char* in, unsigned char* out) = 0;
  virtual void DecryptBlock(const unsigned char* in, unsigned char* out) = 0;
  virtual unsigned int BlockSize() const = 0;
};
