/*
 * Splits a buffer into modulus-sized blocks and runs each through the RSA engine with a key read
 * from a byte record. The four buffer operations follow one path: check the arguments, read the
 * record into local key storage, compare the modulus with the size the record names, then loop
 * over the blocks. Encrypt and recover use the public record, sign and decrypt the private one.
 * The remaining entries compute sizes, create a pair of records, and check that two records belong
 * together.
 */
#include "crypto/RsaKeyType.h"

#include <cstring>

#include "crypto/PkRecords.h"
#include "crypto/RsaEngine.h"
#include "foundation/Secret.h"

namespace {

// Rounds down to whole 32-bit words; 1024 bits give 128 bytes.
int BlockBytes(int bits) { return bits / 32 * 4; }

// Gives the table position that is stored in a record, or -1 for a size the table does not hold.
int SizeIndexOfBits(int bits) {
  for (int i = kRsaSizeCount - 1; i >= 0; --i)
    if (kRsaSizeBits[i] == bits) return i;
  return -1;
}

// The record's modulus must be the size its index names: the blocks are cut by the index.
bool ModulusMatches(const RsaKey* key, int bits) {
  // Compared in bytes, so a modulus of 1017 to 1024 bits matches 1024.
  int k = (BigNumBits(key->n) + 7) / 8;
  return k == BlockBytes(bits);
}

// Each piece of up to b bytes becomes exactly b bytes. With b 128, 300 bytes make three blocks,
// the last from 44 bytes. On failure *outLen keeps its old value, though earlier blocks may
// already be in out.
int EncryptLoop(uint8_t* out, int* outLen, const uint8_t* data, int dataLen, RsaKey* key, int bits, bool isPrivate) {
  int b = BlockBytes(bits);
  int count = (dataLen + b - 1) / b;
  if (count <= 0) {
    *outLen = 0;
    return 0;
  }
  // Dividing the capacity avoids multiplying count, which could overflow.
  if (count > *outLen / b) return 1;
  platform::Secret<RandPool> pool;  // zeroed, and wiped when it goes
  for (int i = 0; i < count; ++i) {
    int piece = dataLen - i * b < b ? dataLen - i * b : b;
    int r = isPrivate ? RsaPrivateEncrypt(piece, data + i * b, out + i * b, key, kRsaPadZeroFill)
                      : RsaPublicEncrypt(piece, data + i * b, out + i * b, key, kRsaPadZeroFill, &pool.get());
    // A full piece whose number is not below the modulus is refused by the engine and ends the run
    // here.
    if (r != b) return 1;
  }
  *outLen = count * b;
  return 0;
}

// The input must be whole blocks; empty input succeeds with length 0. Blocks can yield different
// lengths, so the output is packed by total, not by block position.
int DecryptLoop(uint8_t* out, int* outLen, const uint8_t* data, int dataLen, RsaKey* key, int bits, bool isPrivate) {
  int b = BlockBytes(bits);
  if (dataLen % b != 0) return 1;
  int cap = *outLen;
  int total = 0;
  uint8_t clear[512];
  for (int off = 0; off < dataLen; off += b) {
    int r = isPrivate ? RsaPrivateDecrypt(b, data + off, clear, b, key, kRsaPadZeroFill)
                      : RsaPublicDecrypt(b, data + off, clear, b, key, kRsaPadZeroFill);
    // A block without text counts as a failure. Going through clear lets the length be compared
    // with the remaining room before anything reaches out.
    if (r < 1 || r > cap - total) {
      platform::secureWipe(clear, sizeof clear);
      return 1;
    }
    std::memcpy(out + total, clear, static_cast<size_t>(r));
    total += r;
  }
  platform::secureWipe(clear, sizeof clear);
  *outLen = total;
  return 0;
}

}  // namespace

// Either pointer may be null, but not both. For 1024 bits the public record takes 137 bytes and
// the private one 256 + 256 + 64 + 21 = 597.
int RsaKeyBufferSizes(int bits, int* privateSize, int* publicSize) {
  if (publicSize) *publicSize = bits / 32 * 4 + 9;
  if (privateSize) *privateSize = (bits - (bits + 1) / 2) / 32 * 16 + bits / 32 * 8 + (bits + 1) / 64 * 4 + 21;
  return (privateSize || publicSize) ? 0 : 1;
}

// The first record byte is the size index. With 128-byte blocks, 129 bytes of data need 256.
int RsaOutputSize(const uint8_t* record, int* size, int dataLen) {
  if (!record || !size || dataLen <= 0 || record[0] >= kRsaSizeCount) return 1;
  int b = BlockBytes(kRsaSizeBits[record[0]]);
  *size = (dataLen + b - 1) / b * b;
  return 0;
}

// Both buffers must have the sizes RsaKeyBufferSizes gives for these bits, since those are the
// lengths passed to the writers.
int RsaGenerateKeyRecords(int bits, int /*reserved*/, uint8_t* publicRecord, uint8_t* privateRecord) {
  int index = SizeIndexOfBits(bits);
  if (index < 0 || !publicRecord || !privateRecord) return 1;
  RsaKeyStorage s;
  platform::Secret<RandPool> pool;  // zeroed, and wiped when it goes
  if (RsaGenerateKeyPair(&s.key, bits, 0, &pool.get()) <= 0) return 1;
  int pubSize = 0, privSize = 0;
  RsaKeyBufferSizes(bits, &privSize, &pubSize);
  if (WriteRsaPublicKey(&s.key, index, publicRecord, pubSize, nullptr)) return 1;
  if (WriteRsaPrivateKey(&s.key, index, privateRecord, privSize, nullptr)) return 1;
  return 0;
}

int RsaEncryptBlocks(uint8_t* out, int* outLen, const uint8_t* data, int dataLen, const uint8_t* publicRecord,
                     int recordLen) {
  if (!out || !outLen || !data || dataLen <= 0) return 1;
  RsaKeyStorage s;
  int bits = 0;
  // Leaves only n and e attached, so the engine cannot take the unfilled private numbers for key
  // values.
  s.key.d = s.key.p = s.key.q = s.key.dP = s.key.dQ = s.key.qInv = nullptr;
  if (ReadRsaPublicKey(&s.key, &bits, publicRecord, recordLen) || !ModulusMatches(&s.key, bits)) return 1;
  return EncryptLoop(out, outLen, data, dataLen, &s.key, bits, false);
}

// Applies the private exponent to the data itself; no digest is computed here. RsaRecoverBlocks is
// the inverse.
int RsaSignBlocks(uint8_t* out, int* outLen, const uint8_t* data, int dataLen, const uint8_t* privateRecord,
                  int recordLen) {
  if (!out || !outLen || !data || dataLen <= 0) return 1;
  RsaKeyStorage s;
  int bits = 0;
  if (ReadRsaPrivateKey(&s.key, &bits, privateRecord, recordLen) || !ModulusMatches(&s.key, bits)) return 1;
  return EncryptLoop(out, outLen, data, dataLen, &s.key, bits, true);
}

int RsaDecryptBlocks(uint8_t* out, int* outLen, const uint8_t* data, int dataLen, const uint8_t* privateRecord,
                     int recordLen) {
  if (!out || !outLen || (!data && dataLen) || dataLen < 0) return 1;
  RsaKeyStorage s;
  int bits = 0;
  if (ReadRsaPrivateKey(&s.key, &bits, privateRecord, recordLen) || !ModulusMatches(&s.key, bits)) return 1;
  return DecryptLoop(out, outLen, data, dataLen, &s.key, bits, true);
}

int RsaRecoverBlocks(uint8_t* out, int* outLen, const uint8_t* data, int dataLen, const uint8_t* publicRecord,
                     int recordLen) {
  if (!out || !outLen || (!data && dataLen) || dataLen < 0) return 1;
  RsaKeyStorage s;
  int bits = 0;
  s.key.d = s.key.p = s.key.q = s.key.dP = s.key.dQ = s.key.qInv = nullptr;
  if (ReadRsaPublicKey(&s.key, &bits, publicRecord, recordLen) || !ModulusMatches(&s.key, bits)) return 1;
  return DecryptLoop(out, outLen, data, dataLen, &s.key, bits, false);
}

int RsaCheckKeyRecords(const uint8_t* privateRecord, int privateLen, const uint8_t* publicRecord, int publicLen) {
  RsaKeyStorage pub, priv;
  int bits = 0;
  pub.key.d = pub.key.p = pub.key.q = pub.key.dP = pub.key.dQ = pub.key.qInv = nullptr;
  if (ReadRsaPublicKey(&pub.key, &bits, publicRecord, publicLen)) return 1;
  if (ReadRsaPrivateKey(&priv.key, &bits, privateRecord, privateLen)) return 1;
  // The prime and exponent checks below cover only the private record, so the public one is tied
  // to it by equal n and e.
  if (BigNumCompare(&pub.n, &priv.n) != 0 || BigNumCompare(&pub.e, &priv.e) != 0) return 1;
  // An inconsistent key and a check that could not run both give 1.
  return RsaCheckKey(&priv.key) == 1 ? 0 : 1;
}
