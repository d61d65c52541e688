#pragma once
// Whole-buffer RSA entries over the big-number engine: record sizes, key-pair records and
// the four block-by-block operations in the zero-fill block format. Results 0 success, 1
// failure. The out length holds the output capacity on entry and the length on return.
#include <cstdint>

int RsaKeyBufferSizes(int bits, int* privateSize, int* publicSize);
int RsaOutputSize(const uint8_t* record, int* size, int dataLen);
int RsaGenerateKeyRecords(int bits, int reserved, uint8_t* publicRecord, uint8_t* privateRecord);
int RsaEncryptBlocks(uint8_t* out, int* outLen, const uint8_t* data, int dataLen, const uint8_t* publicRecord,
                     int recordLen);
int RsaDecryptBlocks(uint8_t* out, int* outLen, const uint8_t* data, int dataLen, const uint8_t* privateRecord,
                     int recordLen);
int RsaSignBlocks(uint8_t* out, int* outLen, const uint8_t* data, int dataLen, const uint8_t* privateRecord,
                  int recordLen);
int RsaRecoverBlocks(uint8_t* out, int* outLen, const uint8_t* data, int dataLen, const uint8_t* publicRecord,
                     int recordLen);
int RsaCheckKeyRecords(const uint8_t* privateRecord, int privateLen, const uint8_t* publicRecord, int publicLen);
