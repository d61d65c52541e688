#include "crypto/EccScheme.h"

#include <cstring>
#include <initializer_list>

#include "crypto/BigNumMod.h"
#include "crypto/BigNumRandom.h"
#include "crypto/ByteOrder.h"
#include "crypto/EcCurveHolder.h"
#include "crypto/EcKeyStore.h"
#include "crypto/PkRecords.h"
#include "foundation/Secret.h"

const int kEccCurveIds[5] = {711, 713, 415, 715, 716};

namespace {

constexpr uint8_t kChunkFill = 0x88;

struct Geometry {
  int bits, h, w, field;  // field: the largest BigNumField of a coordinate or scalar
};

Geometry GeometryOf(int bits) {
  Geometry g{bits, bits / 32, (bits + 31) / 32, 0};
  g.field = 4 * g.w + 2;
  return g;
}

bool RowOfRecord(const uint8_t* record, int recordLen, bool wantPublic, int* row) {
  if (!record || recordLen < 1) return false;
  if (wantPublic != ((record[0] & kEccPublicMark) != 0)) return false;
  int index = record[0] & 0x7F;
  if (index >= kEccSizeCount) return false;
  return EccCurveRowForBits(kEccSizeBits[index], row) == 0;
}

uint8_t ByteOf(const BigNum* a, int i) {
  int word = i / 4;
  if (word >= a->top) return 0;
  return static_cast<uint8_t>(a->words[word] >> (8 * (i % 4)));
}

bool ReducedElement(const EcGroup* g, const BigNum* v) { return !v->negative && BigNumCompare(v, &g->field) < 0; }

// The block as a number, truncated to the order's bit length as X9.62 does.
void BlockNumber(BigNum* e, const uint8_t* data, int len, const BigNum* order) {
  int nBits = BigNumBits(order);
  int take = len;
  if (8 * len > nBits) take = (nBits + 7) / 8;
  BigNumFromBytes(data, static_cast<size_t>(take), e);
  if (8 * take > nBits) BigNumShiftRight(e, e, 8 - (nBits % 8));
}

}  // namespace

int EccCurveRowForBits(int bits, int* row) {
  int found = -1;
  for (int i = 0; i < kEccSizeCount; ++i) {
    if (kEccSizeBits[i] == bits) {
      found = i;  // every size has one row, so no tie is left to break
      break;
    }
  }
  if (found < 0) return 1;
  if (row) *row = found;
  return 0;
}

int MessageToBigNum(BigNum* number, const uint8_t* bytes, int len) {
  if (!number || len < 0 || len >= 256 || (len && !bytes)) return 1;
  uint8_t buf[260];
  int total = (len + 1 + 3) / 4 * 4;
  buf[0] = static_cast<uint8_t>(len);
  if (len) std::memcpy(buf + 1, bytes, static_cast<size_t>(len));
  std::memset(buf + 1 + len, kChunkFill, static_cast<size_t>(total - 1 - len));
  BigNumInit(number);
  number->top = total / 4;
  for (int i = 0; i < total / 4; ++i) number->words[i] = ByteOrder::LoadLE32(buf + 4 * i);
  BigNumTrim(number);
  platform::secureWipe(buf, sizeof buf);
  return 0;
}

int BigNumToMessage(uint8_t* out, int* outLen, int capacity, const BigNum* number) {
  if (!out || !outLen || !number) return 1;
  int len = ByteOf(number, 0);
  if (len > capacity) return 1;
  for (int i = 0; i < len; ++i) out[i] = ByteOf(number, 1 + i);
  *outLen = len;
  return 0;
}

int EccCipherSize(const uint8_t* record, int* size, int dataLen) {
  if (!record || !size) return 1;
  int index = record[0] & 0x7F;
  if (index >= kEccSizeCount || dataLen < 0) return 1;
  int c = kEccSizeBits[index];
  int d = (c / 32) * 4;
  int W = ((c + 31) / 32) * 4 + 2;
  if (record[0] & kEccPublicMark)
    *size = W * ((dataLen + 2 * d - 3) / (2 * d - 2)) * 6;
  else
    *size = W * ((dataLen + d - 1) / d) * 2 + dataLen + 4;
  return 0;
}

int EccGenerateKeyPair(int bits, int /*reserved*/, uint8_t* publicRecord, uint8_t* privateRecord) {
  int row = 0;
  if (!publicRecord || !privateRecord || EccCurveRowForBits(bits, &row)) return 1;
  return EcWriteNewKeyPair(kEccCurveIds[row], row, bits, publicRecord, privateRecord);
}

int EccPublicEncrypt(uint8_t* out, int* outLen, const uint8_t* data, int dataLen, const uint8_t* publicRecord,
                     int recordLen) {
  int row = 0;
  if (!out || !outLen || dataLen < 0 || (dataLen && !data)) return 1;
  if (!RowOfRecord(publicRecord, recordLen, true, &row)) return 1;
  EcCurveHolder curve(kEccCurveIds[row]);
  if (!curve.ok) return 1;
  const EcGroup* g = &curve.group;
  EcKeyStore ks(&curve.group);
  if (ReadEccPublicKey(&ks.key, nullptr, publicRecord, recordLen)) return 1;
  if (EcPointIsOnCurve(g, &ks.pub) != 1 || EcPointIsInfinity(g, &ks.pub)) return 1;
  Geometry geo = GeometryOf(kEccSizeBits[row]);
  int piece = 4 * geo.h - 1;
  int capacity = *outLen;
  int pos = 0;
  platform::Secret<RandPool> pool;  // zeroed, and wiped when it goes
  BigNum k, x, y;
  EcPoint c1, kq, m, c2;
  EcPointInit(g, &c1);
  EcPointInit(g, &kq);
  EcPointInit(g, &m);
  EcPointInit(g, &c2);
  int result = 0;
  for (int off = 0; off < dataLen && result == 0;) {
    int len1 = dataLen - off < piece ? dataLen - off : piece;
    int len2 = dataLen - off - len1 < piece ? dataLen - off - len1 : piece;
    if (MessageToBigNum(&x, data + off, len1) || MessageToBigNum(&y, data + off + len1, len2)) {
      result = 1;
      break;
    }
    off += len1 + len2;
    // A chunk at or above the field prime would be reduced and come back as other bytes.
    if (!ReducedElement(g, &x) || !ReducedElement(g, &y)) {
      result = 1;
      break;
    }
    // A fresh k for every block: with one k, one known block would reveal k.Q and so
    // every other block.
    do {
      if (!BigNumPseudoRandomRange(&k, &g->order, &pool.get())) result = 1;
    } while (result == 0 && BigNumIsZero(&k));
    if (result || !EcPointSetAffine(g, &m, &x, &y) || !EcPointMul(g, &c1, &k, nullptr, nullptr) ||
        !EcPointMul(g, &kq, nullptr, &ks.pub, &k) || !EcPointAdd(g, &c2, &kq, &m)) {
      result = 1;
      break;
    }
    for (const BigNum* v : {&c1.X, &c1.Y, &c1.Z, &c2.X, &c2.Y, &c2.Z})
      if (PutBigNumField(out, &pos, capacity, v)) {
        result = 1;
        break;
      }
  }
  platform::secureWipe(k.words, sizeof k.words);
  platform::secureWipe(x.words, sizeof x.words);
  platform::secureWipe(y.words, sizeof y.words);
  if (result) return 1;
  *outLen = pos;
  return 0;
}

int EccPrivateDecrypt(uint8_t* out, int* outLen, const uint8_t* data, int dataLen, const uint8_t* privateRecord,
                      int recordLen) {
  int row = 0;
  if (!out || !outLen || dataLen < 0 || (dataLen && !data)) return 1;
  if (!RowOfRecord(privateRecord, recordLen, false, &row)) return 1;
  EcCurveHolder curve(kEccCurveIds[row]);
  if (!curve.ok) return 1;
  const EcGroup* g = &curve.group;
  EcKeyStore ks(&curve.group);
  if (ReadEccPrivateKey(&ks.key, nullptr, privateRecord, recordLen)) return 1;
  int piece = 4 * (kEccSizeBits[row] / 32) - 1;
  int capacity = *outLen;
  int total = 0, pos = 0;
  EcPoint c1, c2, p, s;
  EcPointInit(g, &c1);
  EcPointInit(g, &c2);
  EcPointInit(g, &p);
  EcPointInit(g, &s);
  BigNum x, y;
  int result = 0;
  while (pos < dataLen && total < dataLen) {
    BigNum* coords[6] = {&c1.X, &c1.Y, &c1.Z, &c2.X, &c2.Y, &c2.Z};
    for (BigNum* v : coords)
      if (GetBigNumField(v, &pos, data, dataLen) || !ReducedElement(g, v)) {
        result = 1;
        break;
      }
    if (result) break;
    c1.zIsOne = c2.zIsOne = 0;
    // A C1 off the curve would let a forged text probe the private scalar.
    if (EcPointIsOnCurve(g, &c1) != 1 || !EcPointMul(g, &p, nullptr, &c1, &ks.priv) || !EcPointInvert(g, &p) ||
        !EcPointAdd(g, &s, &c2, &p) || !EcPointGetAffine(g, &s, &x, &y)) {
      result = 1;
      break;
    }
    int n1 = 0, n2 = 0;
    // Pieces are at most 4h - 1 bytes; a larger length byte comes from a forged text.
    if (ByteOf(&x, 0) > piece || ByteOf(&y, 0) > piece || BigNumToMessage(out + total, &n1, capacity - total, &x) ||
        BigNumToMessage(out + total + n1, &n2, capacity - total - n1, &y)) {
      result = 1;
      break;
    }
    total += n1 + n2;
  }
  platform::secureWipe(x.words, sizeof x.words);
  platform::secureWipe(y.words, sizeof y.words);
  if (result) return 1;
  *outLen = total;
  return 0;
}

int EcdsaSignBlock(const uint8_t* data, int len, BigNum* s, BigNum* r, const EcKey* key) {
  if (!key || !key->group || !key->privateKey || !s || !r || len < 0) return 0;
  const EcGroup* g = key->group;
  BigNum n;
  if (!EcGroupOrder(g, &n) || BigNumIsZero(&n)) return 0;
  BigNum e, k, kinv, x, y, t;
  BlockNumber(&e, data, len, &n);
  platform::Secret<RandPool> pool;  // zeroed, and wiped when it goes
  EcPoint R;
  EcPointInit(g, &R);
  int ok = 1;
  do {
    do {
      if (!BigNumRandomRange(&k, &n, &pool.get())) ok = 0;
    } while (ok && BigNumIsZero(&k));
    if (!ok) break;
    // A scalar of fixed bit length keeps the multiplication's time independent of k.
    BigNum kk;
    BigNumAdd(&kk, &k, &n);
    if (BigNumBits(&kk) <= BigNumBits(&n)) BigNumAdd(&kk, &kk, &n);
    kk.flags |= kBigNumFlagConstTime;
    if (!EcPointMul(g, &R, &kk, nullptr, nullptr) || !EcPointGetAffine(g, &R, &x, &y) || !BigNumNonNegMod(r, &x, &n))
      ok = 0;
    platform::secureWipe(kk.words, sizeof kk.words);
  } while (ok && BigNumIsZero(r));
  if (ok) ok = BigNumModInverse(&kinv, &k, &n) != nullptr;
  if (ok)
    ok = BigNumModMul(&t, key->privateKey, r, &n) && BigNumModAdd(&t, &t, &e, &n) && BigNumModMul(s, &t, &kinv, &n);
  if (ok && BigNumIsZero(s)) ok = 0;
  platform::secureWipe(k.words, sizeof k.words);
  platform::secureWipe(kinv.words, sizeof kinv.words);
  platform::secureWipe(t.words, sizeof t.words);
  return ok;
}

int EcdsaVerifyBlock(const uint8_t* data, int len, const BigNum* r, const BigNum* s, const EcKey* key) {
  if (!key || !key->group || !key->publicKey || !r || !s || len < 0) return -1;
  const EcGroup* g = key->group;
  BigNum n;
  if (!EcGroupOrder(g, &n) || BigNumIsZero(&n)) return -1;
  if (BigNumIsZero(r) || r->negative || BigNumCompare(r, &n) >= 0) return 0;
  if (BigNumIsZero(s) || s->negative || BigNumCompare(s, &n) >= 0) return 0;
  BigNum w, e, u1, u2, x, y, v;
  if (!BigNumModInverse(&w, s, &n)) return -1;
  BlockNumber(&e, data, len, &n);
  if (!BigNumModMul(&u1, &e, &w, &n) || !BigNumModMul(&u2, r, &w, &n)) return -1;
  EcPoint X;
  EcPointInit(g, &X);
  if (!EcPointMul(g, &X, &u1, key->publicKey, &u2)) return -1;
  if (EcPointIsInfinity(g, &X)) return 0;
  if (!EcPointGetAffine(g, &X, &x, &y) || !BigNumNonNegMod(&v, &x, &n)) return -1;
  return BigNumCompare(&v, r) == 0 ? 1 : 0;
}

int EcdsaSignBlocks(uint8_t* out, int* outLen, const uint8_t* data, int dataLen, int block, const EcKey* key) {
  int capacity = *outLen;
  if (capacity < 4 || capacity - 4 < dataLen) return 1;
  ByteOrder::StoreLE32(out, static_cast<uint32_t>(dataLen));
  if (dataLen) std::memcpy(out + 4, data, static_cast<size_t>(dataLen));
  int pos = 4 + dataLen;
  BigNum s, r;
  for (int off = 0; off < dataLen; off += block) {
    int len = dataLen - off < block ? dataLen - off : block;
    if (EcdsaSignBlock(data + off, len, &s, &r, key) != 1) return 1;
    if (PutBigNumField(out, &pos, capacity, &s) || PutBigNumField(out, &pos, capacity, &r)) return 1;
  }
  *outLen = pos;
  return 0;
}

int EcdsaVerifyBlocks(uint8_t* out, int* outLen, const uint8_t* data, int dataLen, int block, const EcKey* key) {
  if (dataLen < 4) return 1;
  uint32_t n = ByteOrder::LoadLE32(data);
  if (n > static_cast<uint32_t>(dataLen - 4) || static_cast<int>(n) > *outLen) return 1;
  int len = static_cast<int>(n);
  int pos = 4 + len;
  int verified = 0;
  BigNum s, r;
  for (int off = 0; off < len; off += block) {
    int piece = len - off < block ? len - off : block;
    if (GetBigNumField(&s, &pos, data, dataLen) || GetBigNumField(&r, &pos, data, dataLen)) return 1;
    if (EcdsaVerifyBlock(data + 4 + off, piece, &r, &s, key) != 1) return 1;
    ++verified;
  }
  if (verified != (len + block - 1) / block) return 1;
  if (len) std::memcpy(out, data + 4, static_cast<size_t>(len));
  *outLen = len;
  return 0;
}

int EccSign(uint8_t* out, int* outLen, const uint8_t* data, int dataLen, const uint8_t* privateRecord, int recordLen) {
  int row = 0;
  if (!out || !outLen || dataLen < 0 || (dataLen && !data)) return 1;
  if (!RowOfRecord(privateRecord, recordLen, false, &row)) return 1;
  EcCurveHolder curve(kEccCurveIds[row]);
  if (!curve.ok) return 1;
  EcKeyStore ks(&curve.group);
  if (ReadEccPrivateKey(&ks.key, nullptr, privateRecord, recordLen)) return 1;
  return EcdsaSignBlocks(out, outLen, data, dataLen, 4 * (kEccSizeBits[row] / 32), &ks.key);
}

int EccVerify(uint8_t* out, int* outLen, const uint8_t* data, int dataLen, const uint8_t* publicRecord, int recordLen) {
  int row = 0;
  if (!out || !outLen || dataLen < 4 || !data) return 1;
  if (!RowOfRecord(publicRecord, recordLen, true, &row)) return 1;
  EcCurveHolder curve(kEccCurveIds[row]);
  if (!curve.ok) return 1;
  EcKeyStore ks(&curve.group);
  if (ReadEccPublicKey(&ks.key, nullptr, publicRecord, recordLen)) return 1;
  if (EcPointIsOnCurve(&curve.group, &ks.pub) != 1) return 1;
  return EcdsaVerifyBlocks(out, outLen, data, dataLen, 4 * (kEccSizeBits[row] / 32), &ks.key);
}

int EccCheckKeyPair(const uint8_t* privateRecord, int privateLen, const uint8_t* publicRecord, int publicLen) {
  int row = 0;
  if (!RowOfRecord(publicRecord, publicLen, true, &row)) return 1;
  if (!privateRecord || privateLen < 1 || privateRecord[0] != (publicRecord[0] & 0x7F)) return 1;
  EcCurveHolder curve(kEccCurveIds[row]);
  if (!curve.ok) return 1;
  EcKeyStore ks(&curve.group);
  if (ReadEccPublicKey(&ks.key, nullptr, publicRecord, publicLen)) return 1;
  if (ReadEccPrivateKey(&ks.key, nullptr, privateRecord, privateLen)) return 1;
  return EcKeyCheck(&ks.key) == 1 ? 0 : 1;
}
