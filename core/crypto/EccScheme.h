#pragma once
// Elliptic-curve encryption and block signatures of key types 2 and 4 on five curves
// (192, 224, 256, 384 and 521 bits). Keys are the records of PkRecords.h. Entries answer 0
// for success and 1 for failure; the out length holds the output capacity on entry and the
// length produced on return.
#include <cstdint>

#include "crypto/EcGroup.h"

extern const int kEccCurveIds[5];

int EccCurveRowForBits(int bits, int* row);
int EccCipherSize(const uint8_t* record, int* size, int dataLen);
int EccGenerateKeyPair(int bits, int reserved, uint8_t* publicRecord, uint8_t* privateRecord);
int EccPublicEncrypt(uint8_t* out, int* outLen, const uint8_t* data, int dataLen, const uint8_t* publicRecord,
                     int recordLen);
int EccPrivateDecrypt(uint8_t* out, int* outLen, const uint8_t* data, int dataLen, const uint8_t* privateRecord,
                      int recordLen);
int EccSign(uint8_t* out, int* outLen, const uint8_t* data, int dataLen, const uint8_t* privateRecord, int recordLen);
int EccVerify(uint8_t* out, int* outLen, const uint8_t* data, int dataLen, const uint8_t* publicRecord, int recordLen);
int EccCheckKeyPair(const uint8_t* privateRecord, int privateLen, const uint8_t* publicRecord, int publicLen);

// Signature of one raw block (no digest), X9.62 truncation of the block to the order's size.
int EcdsaSignBlock(const uint8_t* data, int len, BigNum* s, BigNum* r, const EcKey* key);
// 1 valid, 0 invalid, -1 when the key, group or arithmetic fails.
int EcdsaVerifyBlock(const uint8_t* data, int len, const BigNum* r, const BigNum* s, const EcKey* key);

// Block signatures shared by the ECC and SM2 key types: the data's length (4 bytes,
// little-endian), the data, then the fields s and r of each `block`-byte piece. 0 on success
// with *outLen set; 1 on failure. *outLen holds the room in `out` on entry.
int EcdsaSignBlocks(uint8_t* out, int* outLen, const uint8_t* data, int dataLen, int block, const EcKey* key);
int EcdsaVerifyBlocks(uint8_t* out, int* outLen, const uint8_t* data, int dataLen, int block, const EcKey* key);

// Chunk numbers: length byte, the piece, then 0x88 up to whole words (least significant first).
int MessageToBigNum(BigNum* number, const uint8_t* bytes, int len);
int BigNumToMessage(uint8_t* out, int* outLen, int capacity, const BigNum* number);
