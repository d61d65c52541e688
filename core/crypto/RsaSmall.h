#pragma once
// RSA of key type 0: moduli of up to 1024 bits, no block format, the private operation by
// the Chinese remainder theorem. Keys are the fixed records below, byte-exact on the wire.
// Randomness comes from the operating system's random source.
#include <cstdint>

#include "crypto/BigNum.h"

constexpr int kRsaSmallMaxBits = 1024;
constexpr int kRsaSmallMaxLen = 128;  // (1024 + 7) / 8
constexpr int kRsaSmallPrimeLen = 64;
constexpr int kRsaErrValue = 1025;  // block value not below the modulus
constexpr int kRsaErrSize = 1031;  // modulus size outside the supported range
constexpr int kRsaSmallMinBits = 16;  // smaller moduli leave the prime ranges degenerate

#pragma pack(push, 1)
struct RsaPublicKeyRecord {
  uint8_t bits[4];  // modulus bits, little-endian
  uint8_t modulus[kRsaSmallMaxLen];
  uint8_t exponent[kRsaSmallMaxLen];
};

struct RsaPrivateKeyRecord {
  uint8_t bits[4];
  uint8_t modulus[kRsaSmallMaxLen];
  uint8_t publicExponent[kRsaSmallMaxLen];
  uint8_t exponent[kRsaSmallMaxLen];
  uint8_t prime[2][kRsaSmallPrimeLen];  // p > q
  uint8_t primeExponent[2][kRsaSmallPrimeLen];
  uint8_t coefficient[kRsaSmallPrimeLen];  // q^-1 mod p
};
#pragma pack(pop)
static_assert(sizeof(RsaPublicKeyRecord) == 260);
static_assert(sizeof(RsaPrivateKeyRecord) == 708);

uint32_t RsaRecordBits(const uint8_t* record);  // the little-endian bits field

int RsaGenerateKeys(int bits, int exponentFlag, RsaPublicKeyRecord* pub, RsaPrivateKeyRecord* priv);
int RsaGenerateStrongKeys(int bits, int exponentFlag, RsaPublicKeyRecord* pub, RsaPrivateKeyRecord* priv);
// Output of (bits + 7) / 8 bytes; 1025 when the input is not below the modulus.
int RsaPublicBlock(uint8_t* out, int* outLen, const uint8_t* in, int inLen, const RsaPublicKeyRecord* key);
int RsaPrivateBlock(uint8_t* out, int* outLen, const uint8_t* in, int inLen, const RsaPrivateKeyRecord* key);

// Prime search from a random start in [3 * 2^(j-2), 2^j), with gcd(prime - 1, e) = 1.
void RsaFindPrime(BigNum* prime, int bits, const BigNum* start, uint32_t exponent);
void RsaStrongPrime(BigNum* prime, int bits, uint32_t exponent);
// 0 when the candidate passes 15 rounds, else the round (15 .. 1) that proved it composite.
int RsaMillerRabin(const BigNum* candidate);
// Fills len bytes from the operating system's random source; nonZero redraws zero bytes.
void RsaRandomBytes(uint8_t* out, int len, bool nonZero);
