#pragma once
// The public-key facade: key-size lookups, key-pair generation, in-place encipherment and
// decipherment with either key of a pair, a pair check and digest signatures, dispatched by
// key type (0 RSA on 32-bit digits, 1 RSA over big numbers, 2 and 4 elliptic-curve keys,
// 3 SM2). Keys are flat records owned by the caller; nothing keeps a key except the cache of
// SealOwnPublicKey.
#include <cstdint>

class TPKI {
 public:
  static constexpr int kPublicBufferSize = 1024;
  static constexpr int kPrivateBufferSize = 3072;

  virtual ~TPKI() = default;

  static int KeyBitsFor(unsigned type, int sizeIndex);
  static int NormalizeKeyBits(unsigned type, int bits, int* sizeIndex);
  static int SizeIndexOf(unsigned type, int value);
  static int KeyBufferSize(unsigned type, int sizeIndex, uint8_t isPublic);
  static int RsaModulusBytes(const uint8_t* record);
  static int CipherBufferSize(unsigned type, const uint8_t* record, int direction, int length);

  static int GenerateKeyPair(uint8_t* publicRecord, uint8_t* privateRecord, unsigned type, int sizeIndex,
                             int generatorFlag, int exponentFlag);
  static int GenerateKeyPairForBits(uint8_t* publicRecord, uint8_t* privateRecord, unsigned type, int bits,
                                    int exponentFlag);
  static int GenerateStrongKeyPairForBits(uint8_t* publicRecord, uint8_t* privateRecord, unsigned type, int bits,
                                          int exponentFlag);

  // In place: the buffer holds length input bytes on entry and the result on return.
  static int PublicEncrypt(unsigned type, uint8_t* buffer, int length, int capacity, const uint8_t* publicRecord);
  static int PrivateDecrypt(unsigned type, uint8_t* buffer, int length, int capacity, const uint8_t* privateRecord);
  static int PrivateEncrypt(unsigned type, uint8_t* buffer, int length, int capacity, const uint8_t* privateRecord);
  static int PublicDecrypt(unsigned type, uint8_t* buffer, int length, int capacity, const uint8_t* publicRecord);

  static bool CheckKeyPair(unsigned type, const uint8_t* publicRecord, const uint8_t* privateRecord);

  static int PrivateSign(const uint8_t* data, int length, uint8_t* out, int capacity, unsigned type,
                         const uint8_t* privateRecord, int hashId, bool hex);
  static bool PublicVerify(const uint8_t* data, int length, const uint8_t* signature, int signatureLength,
                           unsigned type, const uint8_t* publicRecord, int hashId, bool hex);
  static int PublicSeal(const uint8_t* data, int length, uint8_t* out, int capacity, unsigned type,
                        const uint8_t* publicRecord, int hashId, bool hex);
  static bool PrivateVerify(const uint8_t* data, int length, const uint8_t* sealed, int sealedLength, unsigned type,
                            const uint8_t* privateRecord, int hashId, bool hex);
  static bool SealOwnPublicKey(unsigned type, int sizeIndex, const uint8_t* peerPublicRecord, uint8_t* out,
                               int capacity, int hashId, uint8_t* ownPublic, uint8_t* ownPrivate, int* outLength);

 private:
  TPKI() = default;
};
