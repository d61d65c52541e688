#pragma once

#include "crypto/TAlgoBase.h"
#include "foundation/Secret.h"

#include <array>
#include <memory>

// Picks a block cipher by numeric id (0 RC2, 1 RC2 under the name RC4, 2 RC5, 3 RC6,
// 4 IDEA, 5 D3DES, 6 D2DES, 7 DDES, 8 DES, 9 Blowfish, 10 SM4) and enciphers packets in the
// padded buffer format. The key schedule is made once per SetKey. One thread at a time.
class TSessionRender {
 public:
  TSessionRender() = default;
  virtual ~TSessionRender() = default;
  TSessionRender(const TSessionRender&) = delete;
  TSessionRender& operator=(const TSessionRender&) = delete;

  // Drops the cipher object; SetKey must follow. Always TRUE.
  bool SetAlgorithm(int id);
  // Keys a new object of the stored id from (key, length). FALSE, and no object, for an id
  // outside 0..10 and for a key the cipher cannot take (see the .cpp).
  bool SetKey(const char* key, int length);
  const char* GetKey() const { return m_key.get().data(); }

  int BlockSize() const;
  // FALSE for IDEA (reached only through the data calls) and without an object.
  bool EncryptBlock(const unsigned char* in, unsigned char* out);
  bool DecryptBlock(const unsigned char* in, unsigned char* out);
  // With a null out the data is transformed in place (outSize is then data's room).
  // Results as the class pair: bytes written / plain length, -1 on error, 0 without object.
  int EncryptData(unsigned char* data, int length, unsigned char* out, int outSize);
  int DecryptData(unsigned char* data, int length, unsigned char* out, int outSize);

  int GetAlgorithm() const { return m_id; }
  const char* GetName() const;
  static const char* NameOf(int id);
  // Key bytes for ids 0 to 3 by level (8, 16, 32, 64, then 128); 16 for every other id.
  static int KeyBytesFor(int id, unsigned char level);

 private:
  template <class Fn>
  int WithCipher(Fn&& fn);

  int m_id = 0;
  platform::Secret<std::array<char, 129>> m_key;  // the key text, NUL-terminated
  std::unique_ptr<TBlockTransformation> m_cipher;
};
