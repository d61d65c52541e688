#pragma once
// SM2 of key type 3 (GB/T 32918): five curves, public-key encryption C1 || C2 || C3 with the
// SM3 key-derivation function, the SM2 signature cores, and the key-type entries (records of
// PkRecords.h; the entries' signature is the raw-block signature of EccScheme.h on the SM2
// curve). Entries answer 0 for success and 1 for failure; the out length holds the output
// capacity on entry and the length produced on return.
#include <cstdint>

#include "crypto/EcGroup.h"

constexpr int kSm2CurveCount = 5;
extern const int SM2_NIDS[kSm2CurveCount];  // 1044, 958, 10001, 10002, 10003
constexpr int HASH_BYTE_LENGTH = 32;

struct Sm2PublicKey {
  EcPoint point;
  BigNum X, Y;  // affine coordinates
};

struct Sm2Signature {
  BigNum r, s;
};

int Sm2CurveBits(int curveId);
int Sm2CurveBytes(int curveId);
int Sm2KeyBufferSizes(int curveIndex, int* privateSize, int* publicSize);
int Sm2OutputSize(const uint8_t* record, int* size, int dataLen);
int Sm2GenerateKeyRecords(int curveIndex, uint8_t* publicRecord, uint8_t* privateRecord);
int Sm2EncryptRecord(uint8_t* out, int* outLen, const uint8_t* data, int dataLen, const uint8_t* publicRecord,
                     int recordLen);
int Sm2DecryptRecord(uint8_t* out, int* outLen, const uint8_t* data, int dataLen, const uint8_t* privateRecord,
                     int recordLen);
int Sm2SignBlocks(uint8_t* out, int* outLen, const uint8_t* data, int dataLen, const uint8_t* privateRecord,
                  int recordLen);
int Sm2VerifyBlocks(uint8_t* out, int* outLen, const uint8_t* data, int dataLen, const uint8_t* publicRecord,
                    int recordLen);

int Sm2KeyFromHex(const EcGroup* group, const char* hex, BigNum* priv, Sm2PublicKey* pub);
bool Sm2SignCore(const EcGroup* group, const BigNum* d, const uint8_t* msg, int len, Sm2Signature* sig);
int Sm2VerifyCore(const EcGroup* group, const Sm2PublicKey* pub, const uint8_t* msg, int len, const Sm2Signature* sig);
// Whole 32-byte blocks of SM3(Z || counter); null when they do not fit the capacity.
uint8_t* Sm2Kdf(const uint8_t* z, int zLen, int keyBits, uint8_t* out, int capacity);
int Sm2EncryptCore(const EcGroup* group, const Sm2PublicKey* pub, const uint8_t* msg, int len, uint8_t* out,
                   int capacity);
// The same with a given k instead of a random one (reproduces worked examples).
int Sm2EncryptCoreWithK(const EcGroup* group, const Sm2PublicKey* pub, const uint8_t* msg, int len, uint8_t* out,
                        int capacity, const BigNum* k);
int Sm2DecryptCore(const EcGroup* group, const BigNum* d, const uint8_t* in, int len, uint8_t* out, int capacity);
int Sm2CiphertextLength(const EcGroup* group, int clearLen);
int Sm2PlaintextLength(const EcGroup* group, int cipherLen);
int HexToFixedBytes(const char* hex, uint8_t* out, int width);
int BigNumToFixedBytes(const BigNum* a, uint8_t* out, int width);

// A random scalar of exactly `bits` bits from this thread's pool of the given purpose.
enum class Sm2Pool { Sign, Encrypt, Exchange };
int Sm2RandomScalar(BigNum* r, int bits, Sm2Pool which);
