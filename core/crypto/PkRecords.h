#pragma once
// Byte records of the public-key engines: the serialised big number (count byte, sign byte,
// 32-bit words little-endian), the RSA key records and the elliptic-curve key records.
// Writers and readers answer 0 for success and 1 for failure. Every reader is told how many
// bytes it may read and refuses a record that runs past them; every writer is told its room.
#include <cstddef>
#include <cstdint>

#include "crypto/BigNum.h"
#include "crypto/EcGroup.h"

constexpr int kRsaSizeCount = 7;
extern const int kRsaSizeBits[kRsaSizeCount];  // 128 .. 4096
constexpr int kEccSizeCount = 5;
extern const int kEccSizeBits[kEccSizeCount];  // 192, 224, 256, 384, 521
constexpr uint8_t kEccPublicMark = 0x80;

// RSA key in memory; a null number is absent. Numbers belong to the creator.
struct RsaKey {
  BigNum* n;
  BigNum* e;
  BigNum* d;
  BigNum* p;
  BigNum* q;
  BigNum* dP;
  BigNum* dQ;
  BigNum* qInv;
  int32_t references;
  int32_t flags;
};

// Storage for the eight numbers of an RsaKey on the caller's stack.
struct RsaKeyStorage {
  BigNum n, e, d, p, q, dP, dQ, qInv;
  RsaKey key;
  RsaKeyStorage();
  ~RsaKeyStorage();  // wipes the secrets
  RsaKeyStorage(const RsaKeyStorage&) = delete;
  RsaKeyStorage& operator=(const RsaKeyStorage&) = delete;
};

// Field bytes a number takes: 2 + 4 x words; 0 when it cannot be written.
int BigNumFieldSize(const BigNum* a);
int WriteBigNumField(uint8_t* buf, int* written, int capacity, const BigNum* a);
int ReadBigNumField(BigNum* a, int* consumed, const uint8_t* bytes, int available);
// The same at *pos of a record that holds several fields, moving *pos past the field; 1
// with *pos unchanged when the field does not fit or is not one.
int PutBigNumField(uint8_t* buf, int* pos, int capacity, const BigNum* a);
int GetBigNumField(BigNum* a, int* pos, const uint8_t* bytes, int length);

int WriteRsaPublicKey(const RsaKey* key, int sizeIndex, uint8_t* buf, int capacity, int* written);
int WriteRsaPrivateKey(const RsaKey* key, int sizeIndex, uint8_t* buf, int capacity, int* written);
int ReadRsaPublicKey(RsaKey* key, int* bits, const uint8_t* bytes, int length);
int ReadRsaPrivateKey(RsaKey* key, int* bits, const uint8_t* bytes, int length);

// The public point's coordinates as the group's arithmetic holds them.
int WriteEccPublicKey(const EcKey* key, int curveIndex, uint8_t* buf, int capacity, int* written);
int ReadEccPublicKey(EcKey* key, int* curveIndex, const uint8_t* bytes, int length);
int ReadEccPublicKeyBits(EcKey* key, int* bits, const uint8_t* bytes, int length);
int WriteEccPrivateKey(const EcKey* key, int curveIndex, uint8_t* buf, int capacity, int* written);
int ReadEccPrivateKey(EcKey* key, int* curveIndex, const uint8_t* bytes, int length);
int ReadEccPrivateKeyBits(EcKey* key, int* bits, const uint8_t* bytes, int length);

// 0 when at least one size was delivered, 1 when neither was asked for.
int EccKeyBufferSizes(int bits, int* privateSize, int* publicSize);
