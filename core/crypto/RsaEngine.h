#pragma once
// RSA over the library's big numbers: the four primitives with their block formats, the
// private operation by the Chinese remainder theorem, key generation (e = 65537) and the
// key check. Primitives return the byte count written or -1.
#include <cstdint>

#include "crypto/PkRecords.h"
#include "crypto/RandPool.h"

constexpr int kRsaPadPkcs1 = 1;
constexpr int kRsaPadNone = 3;
constexpr int kRsaPadZeroFill = 25906;

constexpr int kRsaFlagCacheN = 0x02;
constexpr int kRsaFlagCachePQ = 0x04;
constexpr int kRsaFlagAlwaysCrt = 0x20;
constexpr int kRsaFlagNoConstTime = 0x100;

int RsaPublicEncrypt(int fromLen, const uint8_t* from, uint8_t* to, const RsaKey* key, int pad, RandPool* pool);
int RsaPrivateEncrypt(int fromLen, const uint8_t* from, uint8_t* to, const RsaKey* key, int pad);
// toCapacity bounds what the block format may place; the result never exceeds it.
int RsaPrivateDecrypt(int fromLen, const uint8_t* from, uint8_t* to, int toCapacity, const RsaKey* key, int pad);
int RsaPublicDecrypt(int fromLen, const uint8_t* from, uint8_t* to, int toCapacity, const RsaKey* key, int pad);
int RsaModExpCrt(BigNum* result, const BigNum* input, const RsaKey* key);
int RsaGenerateKeyPair(RsaKey* key, int bits, int reserved, RandPool* pool);
int RsaCheckKey(const RsaKey* key);

int RsaPadPkcs1Type1(uint8_t* to, int toLen, const uint8_t* from, int fromLen);
int RsaPadPkcs1Type2(uint8_t* to, int toLen, const uint8_t* from, int fromLen, RandPool* pool);
int RsaPadNone(uint8_t* to, int toLen, const uint8_t* from, int fromLen);
int RsaPadZeroFill(uint8_t* to, int toLen, const uint8_t* from, int fromLen);
int RsaUnpadPkcs1Type1(uint8_t* to, int toLen, const uint8_t* from, int fromLen, int modulusLen);
int RsaUnpadPkcs1Type2(uint8_t* to, int toLen, const uint8_t* from, int fromLen, int modulusLen);
int RsaUnpadNone(uint8_t* to, int toLen, const uint8_t* from, int fromLen, int modulusLen);
int RsaUnpadZeroFill(uint8_t* to, int toLen, const uint8_t* from, int fromLen, int modulusLen);
