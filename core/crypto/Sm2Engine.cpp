#include "crypto/Sm2Engine.h"

#include <array>
#include <cstring>
#include <vector>

#include "clib/ClibVerify.h"
#include "crypto/BigNumMod.h"
#include "crypto/BigNumRandom.h"
#include "crypto/ByteOrder.h"
#include "crypto/EcCurveHolder.h"
#include "crypto/EcKeyStore.h"
#include "crypto/EccScheme.h"
#include "crypto/PkRecords.h"
#include "crypto/Sm3Core.h"
#include "foundation/Secret.h"

const int SM2_NIDS[kSm2CurveCount] = {1044, 958, 10001, 10002, 10003};

namespace {

const int kSm2Bits[kSm2CurveCount] = {192, 256, 256, 193, 257};
const int kSm2Bytes[kSm2CurveCount] = {24, 32, 32, 25, 33};
constexpr int kMaxCoord = 64;

int RowOf(int curveId) {
  for (int i = 0; i < kSm2CurveCount; ++i)
    if (SM2_NIDS[i] == curveId) return i;
  return -1;
}

int Overhead(int row) { return 2 * kSm2Bytes[row] + 1 + HASH_BYTE_LENGTH; }

void Sm3Of(const uint8_t* a, int aLen, const uint8_t* b, int bLen, const uint8_t* c, int cLen, uint8_t digest[32]) {
  Sm3Context ctx;
  Sm3Init(&ctx);
  if (aLen) Sm3Update(&ctx, a, static_cast<uint32_t>(aLen));
  if (bLen) Sm3Update(&ctx, b, static_cast<uint32_t>(bLen));
  if (cLen) Sm3Update(&ctx, c, static_cast<uint32_t>(cLen));
  Sm3Final(&ctx, digest);
}

int SignBlockBytes(int row) { return kSm2Bits[row] / 32 * 4; }

// Reads the record's curve index (public records carry bit 7) and checks it names a curve.
int IndexOfRecord(const uint8_t* record, int recordLen, bool wantPublic) {
  if (!record || recordLen < 1) return -1;
  if (wantPublic != ((record[0] & kEccPublicMark) != 0)) return -1;
  int index = record[0] & 0x7F;
  return index < kSm2CurveCount ? index : -1;
}

// Reads the record's key; false when it is unreadable or names another curve than `index`.
bool ReadRecordKey(EcKeyStore* ks, const uint8_t* record, int recordLen, int index, bool isPublic) {
  int readIndex = -1;
  int rc = isPublic ? ReadEccPublicKey(&ks->key, &readIndex, record, recordLen)
                    : ReadEccPrivateKey(&ks->key, &readIndex, record, recordLen);
  return rc == 0 && readIndex == index;
}

}  // namespace

int Sm2RandomScalar(BigNum* r, int bits, Sm2Pool which) {
  // One pool per purpose and per thread: pools are not safe to share between threads. They
  // are wiped when the thread ends.
  thread_local platform::Secret<std::array<RandPool, 3>> pools;
  RandPool* pool = &pools.get()[static_cast<size_t>(which)];
  if (bits <= 0) return 0;
  return BigNumPseudoRandom(r, bits, 0, 0, pool);
}

int Sm2CurveBits(int curveId) {
  int row = RowOf(curveId);
  return row < 0 ? -1 : kSm2Bits[row];
}

int Sm2CurveBytes(int curveId) {
  int row = RowOf(curveId);
  return row < 0 ? -1 : kSm2Bytes[row];
}

int Sm2KeyBufferSizes(int curveIndex, int* privateSize, int* publicSize) {
  if ((!privateSize && !publicSize) || curveIndex < 0 || curveIndex >= kSm2CurveCount) return 1;
  return EccKeyBufferSizes(kSm2Bits[curveIndex], privateSize, publicSize);
}

int Sm2OutputSize(const uint8_t* record, int* size, int dataLen) {
  if (!record || !size || dataLen < 0) return 1;
  int index = record[0] & 0x7F;
  if (index >= kSm2CurveCount) return 1;
  EcCurveHolder curve(SM2_NIDS[index]);
  if (!curve.ok) return 1;
  int c = kSm2Bits[index];
  if (record[0] & kEccPublicMark) {
    *size = dataLen + Overhead(index);
  } else {
    int block = SignBlockBytes(index);
    *size = ((c + 31) / 32 * 4 + 2) * ((dataLen + block - 1) / block) * 2 + dataLen + 4;
  }
  return 0;
}

int Sm2GenerateKeyRecords(int curveIndex, uint8_t* publicRecord, uint8_t* privateRecord) {
  if (curveIndex < 0 || curveIndex >= kSm2CurveCount) {
    clibVerifyFailed("", 0, "nIndex>=0&&nIndex<ARRAYSIZE(SM2_NIDS)");
    return 1;
  }
  if (!publicRecord || !privateRecord) return 1;
  return EcWriteNewKeyPair(SM2_NIDS[curveIndex], curveIndex, kSm2Bits[curveIndex], publicRecord, privateRecord);
}

int Sm2EncryptRecord(uint8_t* out, int* outLen, const uint8_t* data, int dataLen, const uint8_t* publicRecord,
                     int recordLen) {
  int index = IndexOfRecord(publicRecord, recordLen, true);
  if (index < 0 || !outLen) return 1;
  EcCurveHolder curve(SM2_NIDS[index]);
  if (!curve.ok) return 1;
  const EcGroup* g = &curve.group;
  EcKeyStore ks(&curve.group);
  if (!ReadRecordKey(&ks, publicRecord, recordLen, index, true)) return 1;
  if (EcPointIsInfinity(g, &ks.pub) || EcPointIsOnCurve(g, &ks.pub) != 1) return 1;
  Sm2PublicKey pk;
  EcPointInit(g, &pk.point);
  if (!EcPointCopy(&pk.point, &ks.pub) || !EcPointGetAffine(g, &ks.pub, &pk.X, &pk.Y)) return 1;
  int n = Sm2EncryptCore(g, &pk, data, dataLen, out, *outLen);
  if (n < 0) return 1;
  *outLen = n;
  return 0;
}

int Sm2DecryptRecord(uint8_t* out, int* outLen, const uint8_t* data, int dataLen, const uint8_t* privateRecord,
                     int recordLen) {
  int index = IndexOfRecord(privateRecord, recordLen, false);
  if (index < 0 || !outLen) return 1;
  EcCurveHolder curve(SM2_NIDS[index]);
  if (!curve.ok) return 1;
  EcKeyStore ks(&curve.group);
  if (!ReadRecordKey(&ks, privateRecord, recordLen, index, false)) return 1;
  int n = Sm2DecryptCore(&curve.group, &ks.priv, data, dataLen, out, *outLen);
  if (n < 0) return 1;
  *outLen = n;
  return 0;
}

int Sm2SignBlocks(uint8_t* out, int* outLen, const uint8_t* data, int dataLen, const uint8_t* privateRecord,
                  int recordLen) {
  int index = IndexOfRecord(privateRecord, recordLen, false);
  if (index < 0 || !out || !outLen || dataLen < 0 || (dataLen && !data)) return 1;
  EcCurveHolder curve(SM2_NIDS[index]);
  if (!curve.ok) return 1;
  EcKeyStore ks(&curve.group);
  if (!ReadRecordKey(&ks, privateRecord, recordLen, index, false)) return 1;
  return EcdsaSignBlocks(out, outLen, data, dataLen, SignBlockBytes(index), &ks.key);
}

int Sm2VerifyBlocks(uint8_t* out, int* outLen, const uint8_t* data, int dataLen, const uint8_t* publicRecord,
                    int recordLen) {
  int index = IndexOfRecord(publicRecord, recordLen, true);
  if (index < 0 || !out || !outLen || !data || dataLen < 4) return 1;
  EcCurveHolder curve(SM2_NIDS[index]);
  if (!curve.ok) return 1;
  EcKeyStore ks(&curve.group);
  if (!ReadRecordKey(&ks, publicRecord, recordLen, index, true)) return 1;
  if (EcPointIsOnCurve(&curve.group, &ks.pub) != 1) return 1;
  return EcdsaVerifyBlocks(out, outLen, data, dataLen, SignBlockBytes(index), &ks.key);
}

int HexToFixedBytes(const char* hex, uint8_t* out, int width) {
  if (!hex || !out || width > kMaxCoord || width < 0) return -1;
  BigNum a;
  BigNumFromHex(&a, hex);
  return BigNumToFixedBytes(&a, out, width);
}

int BigNumToFixedBytes(const BigNum* a, uint8_t* out, int width) {
  if (!a || !out || width > kMaxCoord || width < 0) return -1;
  uint8_t tmp[4 * kBigNumWords];
  int m = BigNumToBytes(a, tmp);
  if (m > width) return -1;
  std::memset(out, 0, static_cast<size_t>(width - m));
  std::memcpy(out + (width - m), tmp, static_cast<size_t>(m));
  platform::secureWipe(tmp, static_cast<size_t>(m));
  return m;
}

int Sm2KeyFromHex(const EcGroup* group, const char* hex, BigNum* priv, Sm2PublicKey* pub) {
  if (!group || !hex || !priv || !pub) return 0;
  int row = RowOf(EcGroupCurveId(group));
  if (row < 0) return 0;
  char text[2 * kMaxCoord + 1];
  size_t digits = 2 * static_cast<size_t>(kSm2Bytes[row]);
  size_t len = std::strlen(hex);
  if (len > digits) len = digits;
  std::memcpy(text, hex, len);
  text[len] = '\0';
  BigNumFromHex(priv, text);
  platform::secureWipe(text, sizeof text);
  if (!EcPointInit(group, &pub->point) || !EcPointMul(group, &pub->point, priv, nullptr, nullptr)) return 0;
  return EcPointGetAffine(group, &pub->point, &pub->X, &pub->Y) ? 1 : 0;
}

bool Sm2SignCore(const EcGroup* group, const BigNum* d, const uint8_t* msg, int len, Sm2Signature* sig) {
  if (!group || !d || !sig || len < 0 || (len && !msg)) return false;
  uint8_t digest[32];
  Sm3Of(msg, len, nullptr, 0, nullptr, 0, digest);
  BigNum e, k, n, x, y, t, u, one;
  BigNumFromBytes(digest, sizeof digest, &e);
  if (!EcGroupOrder(group, &n)) return false;
  if (!Sm2RandomScalar(&k, BigNumBits(d), Sm2Pool::Sign)) return false;
  EcPoint p;
  EcPointInit(group, &p);
  bool ok = EcPointMul(group, &p, &k, nullptr, nullptr) && EcPointGetAffine(group, &p, &x, &y) &&
      BigNumModAdd(&sig->r, &e, &x, &n);
  // s = (1 + d)^-1 (k - r d) mod n
  BigNumSetWord(&one, 1);
  ok = ok && BigNumModAdd(&t, &one, d, &n) && BigNumModInverse(&t, &t, &n) && BigNumModMul(&u, &sig->r, d, &n) &&
      BigNumModSub(&u, &k, &u, &n) && BigNumModMul(&sig->s, &t, &u, &n);
  platform::secureWipe(k.words, sizeof k.words);
  return ok;
}

int Sm2VerifyCore(const EcGroup* group, const Sm2PublicKey* pub, const uint8_t* msg, int len, const Sm2Signature* sig) {
  if (!group || !pub || !sig || len < 0 || (len && !msg)) return 0;
  uint8_t digest[32];
  Sm3Of(msg, len, nullptr, 0, nullptr, 0, digest);
  BigNum e, n, t, x, y, v;
  BigNumFromBytes(digest, sizeof digest, &e);
  if (!EcGroupOrder(group, &n) || !BigNumModAdd(&t, &sig->r, &sig->s, &n)) return 0;
  EcPoint pa, q;
  EcPointInit(group, &pa);
  EcPointInit(group, &q);
  if (!EcPointSetAffine(group, &pa, &pub->X, &pub->Y)) return 0;
  if (!EcPointMul(group, &q, &sig->s, &pa, &t) || !EcPointGetAffine(group, &q, &x, &y)) return 0;
  if (!BigNumModAdd(&v, &e, &x, &n)) return 0;
  return BigNumCompare(&v, &sig->r) == 0 ? 1 : 0;
}

uint8_t* Sm2Kdf(const uint8_t* z, int zLen, int keyBits, uint8_t* out, int capacity) {
  if (keyBits <= 0) return out;
  size_t group_number = (static_cast<size_t>(keyBits) + 255) / 256;
  size_t kdftmplen = capacity < 0 ? 0 : static_cast<size_t>(capacity);
  if (!out || !(group_number * HASH_BYTE_LENGTH <= kdftmplen)) {
    clibVerifyFailed("", 0, "(size_t)(group_number * HASH_BYTE_LENGTH) <= kdftmplen");
    return nullptr;
  }
  for (size_t i = 1; i <= group_number; ++i) {
    uint8_t counter[4];
    ByteOrder::StoreBE32(counter, static_cast<uint32_t>(i));
    Sm3Of(z, zLen, counter, 4, nullptr, 0, out + (i - 1) * HASH_BYTE_LENGTH);
  }
  return out;
}

int Sm2CiphertextLength(const EcGroup* group, int clearLen) {
  int row = group ? RowOf(EcGroupCurveId(group)) : -1;
  return row < 0 ? -1 : clearLen + Overhead(row);
}

int Sm2PlaintextLength(const EcGroup* group, int cipherLen) {
  int row = group ? RowOf(EcGroupCurveId(group)) : -1;
  if (row < 0 || cipherLen < Overhead(row)) return -1;
  return cipherLen - Overhead(row);
}

int Sm2EncryptCore(const EcGroup* group, const Sm2PublicKey* pub, const uint8_t* msg, int len, uint8_t* out,
                   int capacity) {
  if (!group || !pub) return -1;
  BigNum k;
  if (!Sm2RandomScalar(&k, BigNumBits(&pub->X), Sm2Pool::Encrypt)) return -1;
  int r = Sm2EncryptCoreWithK(group, pub, msg, len, out, capacity, &k);
  platform::secureWipe(k.words, sizeof k.words);
  return r;
}

int Sm2EncryptCoreWithK(const EcGroup* group, const Sm2PublicKey* pub, const uint8_t* msg, int len, uint8_t* out,
                        int capacity, const BigNum* k) {
  if (!group || !pub || !out || !k || len < 0 || (!msg && len)) return -1;
  int row = RowOf(EcGroupCurveId(group));
  if (row < 0) return -1;
  int d = kSm2Bytes[row];
  int total = len + 2 * d + 1 + HASH_BYTE_LENGTH;
  if (capacity < total) return -1;
  std::memset(out, 0, static_cast<size_t>(total));
  EcPoint c1, s;
  EcPointInit(group, &c1);
  EcPointInit(group, &s);
  BigNum x, y;
  uint8_t xy[2 * kMaxCoord];
  if (!EcPointMul(group, &c1, k, nullptr, nullptr) || !EcPointGetAffine(group, &c1, &x, &y)) return -1;
  out[0] = 0x04;
  if (BigNumToFixedBytes(&x, out + 1, d) < 0 || BigNumToFixedBytes(&y, out + 1 + d, d) < 0) return -1;
  if (!EcPointMul(group, &s, nullptr, &pub->point, k) || !EcPointGetAffine(group, &s, &x, &y)) return -1;
  if (BigNumToFixedBytes(&x, xy, d) < 0 || BigNumToFixedBytes(&y, xy + d, d) < 0) return -1;
  std::vector<uint8_t> t(static_cast<size_t>((8 * len + 255) / 256 * 32) + 1);
  if (!Sm2Kdf(xy, 2 * d, 8 * len, t.data(), static_cast<int>(t.size()))) return -1;
  uint8_t* c2 = out + 1 + 2 * d;
  for (int i = 0; i < len; ++i) c2[i] = msg[i] ^ t[static_cast<size_t>(i)];
  Sm3Of(xy, d, msg, len, xy + d, d, c2 + len);
  platform::secureWipe(xy, sizeof xy);
  platform::secureWipe(t.data(), t.size());
  return total;
}

int Sm2DecryptCore(const EcGroup* group, const BigNum* dB, const uint8_t* in, int len, uint8_t* out, int capacity) {
  if (!group || !dB || !in || !out) return -1;
  int row = RowOf(EcGroupCurveId(group));
  if (row < 0 || len < Overhead(row)) return -1;
  int d = kSm2Bytes[row];
  int m = len - Overhead(row);
  if (capacity < m || in[0] != 0x04) return -1;
  BigNum x, y, h;
  BigNumFromBytes(in + 1, static_cast<size_t>(d), &x);
  BigNumFromBytes(in + 1 + d, static_cast<size_t>(d), &y);
  EcPoint c1, s, hc;
  EcPointInit(group, &c1);
  EcPointInit(group, &s);
  EcPointInit(group, &hc);
  // C1 must be a point of the curve and h.C1 must not vanish, or a forged text could probe
  // the private key through a point of small order or of another curve.
  if (!EcPointSetAffine(group, &c1, &x, &y) || EcPointIsOnCurve(group, &c1) != 1 || !EcGroupCofactor(group, &h) ||
      !EcPointMul(group, &hc, nullptr, &c1, &h) || EcPointIsInfinity(group, &hc))
    return -1;
  uint8_t xy[2 * kMaxCoord];
  if (!EcPointMul(group, &s, nullptr, &c1, dB) || !EcPointGetAffine(group, &s, &x, &y) ||
      BigNumToFixedBytes(&x, xy, d) < 0 || BigNumToFixedBytes(&y, xy + d, d) < 0)
    return -1;
  std::vector<uint8_t> t(static_cast<size_t>((8 * m + 255) / 256 * 32) + 1);
  if (!Sm2Kdf(xy, 2 * d, 8 * m, t.data(), static_cast<int>(t.size()))) return -1;
  const uint8_t* c2 = in + 1 + 2 * d;
  for (int i = 0; i < m; ++i) out[i] = c2[i] ^ t[static_cast<size_t>(i)];
  uint8_t u[32];
  Sm3Of(xy, d, out, m, xy + d, d, u);
  platform::secureWipe(xy, sizeof xy);
  platform::secureWipe(t.data(), t.size());
  uint8_t diff = 0;
  for (int i = 0; i < 32; ++i) diff |= static_cast<uint8_t>(u[i] ^ c2[m + i]);
  if (diff) {
    // Never leave unauthenticated clear text behind.
    platform::secureWipe(out, static_cast<size_t>(m));
    return -1;
  }
  return m;
}
