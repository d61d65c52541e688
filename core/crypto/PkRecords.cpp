#include "crypto/PkRecords.h"

#include <cstring>
#include <initializer_list>

#include "crypto/ByteOrder.h"
#include "crypto/EcCurveTable.h"
#include "foundation/Secret.h"

const int kRsaSizeBits[kRsaSizeCount] = {128, 256, 512, 768, 1024, 2048, 4096};
const int kEccSizeBits[kEccSizeCount] = {192, 224, 256, 384, 521};

RsaKeyStorage::RsaKeyStorage() : key{&n, &e, &d, &p, &q, &dP, &dQ, &qInv, 1, 0} {}

RsaKeyStorage::~RsaKeyStorage() {
  for (BigNum* b : {&d, &p, &q, &dP, &dQ, &qInv}) platform::secureWipe(b->words, sizeof b->words);
}

int BigNumFieldSize(const BigNum* a) {
  if (!a || a->top >= 256 || a->negative >= 256 || a->flags >= 256) return 0;
  if (BigNumBits(a) == 0) return 0;
  return 2 + 4 * a->top;
}

namespace {

// The value 1 in the group's representation of field elements.
void FieldOne(const EcGroup* g, BigNum* one) {
  if (g->method->fieldSetToOne && g->method->fieldSetToOne(g, one)) return;
  BigNumSetWord(one, 1);
}

// A coordinate must be a reduced field element, whatever a forged record says.
bool FieldElementOk(const EcGroup* g, const BigNum* v) {
  if (v->negative) return false;
  if (g->method->fieldType == kEcFieldPrime) return BigNumCompare(v, &g->field) < 0;
  return BigNumBits(v) <= EcGroupDegree(g);
}

}  // namespace

int WriteBigNumField(uint8_t* buf, int* written, int capacity, const BigNum* a) {
  if (!buf || capacity <= 1) return 1;
  int pos = 0;
  if (PutBigNumField(buf, &pos, capacity, a)) return 1;
  if (written) *written = pos;
  return 0;
}

int ReadBigNumField(BigNum* a, int* consumed, const uint8_t* bytes, int available) {
  if (!a || !bytes || available < 2) return 1;
  int count = bytes[0];
  int sign = bytes[1];
  if (count == 0 || sign > 1) return 1;
  int size = 2 + 4 * count;
  if (available < size) return 1;
  // The writers never emit a zero top word; such a field is forged and would leave a
  // number whose top word is zero.
  const uint8_t* last = bytes + 2 + 4 * (count - 1);
  if ((last[0] | last[1] | last[2] | last[3]) == 0) return 1;
  BigNumInit(a);
  for (int i = 0; i < count; ++i) a->words[i] = ByteOrder::LoadLE32(bytes + 2 + 4 * i);
  a->top = count;
  a->negative = sign;
  if (consumed) *consumed = size;
  return 0;
}

int PutBigNumField(uint8_t* buf, int* pos, int capacity, const BigNum* a) {
  int size = BigNumFieldSize(a);
  if (!buf || size == 0 || capacity - *pos < size) return 1;
  uint8_t* o = buf + *pos;
  o[0] = static_cast<uint8_t>(a->top);
  o[1] = static_cast<uint8_t>(a->negative);
  for (int i = 0; i < a->top; ++i) ByteOrder::StoreLE32(o + 2 + 4 * i, a->words[i]);
  *pos += size;
  return 0;
}

int GetBigNumField(BigNum* a, int* pos, const uint8_t* bytes, int length) {
  int consumed = 0;
  if (!bytes || ReadBigNumField(a, &consumed, bytes + *pos, length - *pos)) return 1;
  *pos += consumed;
  return 0;
}

int WriteRsaPublicKey(const RsaKey* key, int sizeIndex, uint8_t* buf, int capacity, int* written) {
  if (!key || !buf || sizeIndex < 0 || sizeIndex >= kRsaSizeCount || capacity < 1) return 1;
  buf[0] = static_cast<uint8_t>(sizeIndex);
  int pos = 1;
  if (PutBigNumField(buf, &pos, capacity, key->n) || PutBigNumField(buf, &pos, capacity, key->e)) return 1;
  if (written) *written = pos;
  return 0;
}

int WriteRsaPrivateKey(const RsaKey* key, int sizeIndex, uint8_t* buf, int capacity, int* written) {
  if (!key || !buf || sizeIndex < 0 || sizeIndex >= kRsaSizeCount || capacity < 1) return 1;
  buf[0] = static_cast<uint8_t>(sizeIndex);
  int pos = 1;
  for (const BigNum* v : {key->n, key->d, key->e, key->p, key->q, key->dP, key->dQ, key->qInv})
    if (PutBigNumField(buf, &pos, capacity, v)) return 1;
  if (written) *written = pos;
  return 0;
}

int ReadRsaPublicKey(RsaKey* key, int* bits, const uint8_t* bytes, int length) {
  if (!key || !bytes || length < 1 || bytes[0] >= kRsaSizeCount || !key->n || !key->e) return 1;
  int pos = 1;
  if (GetBigNumField(key->n, &pos, bytes, length) || GetBigNumField(key->e, &pos, bytes, length)) return 1;
  if (bits) *bits = kRsaSizeBits[bytes[0]];
  return 0;
}

int ReadRsaPrivateKey(RsaKey* key, int* bits, const uint8_t* bytes, int length) {
  if (!key || !bytes || length < 1 || bytes[0] >= kRsaSizeCount) return 1;
  int pos = 1;
  for (BigNum* v : {key->n, key->d, key->e, key->p, key->q, key->dP, key->dQ, key->qInv})
    if (!v || GetBigNumField(v, &pos, bytes, length)) return 1;
  if (bits) *bits = kRsaSizeBits[bytes[0]];
  return 0;
}

int WriteEccPublicKey(const EcKey* key, int curveIndex, uint8_t* buf, int capacity, int* written) {
  if (!key || !key->publicKey || !buf || capacity < 1 || curveIndex < 0 || curveIndex > 0x7F) return 1;
  buf[0] = static_cast<uint8_t>(kEccPublicMark | curveIndex);
  int pos = 1;
  const EcPoint* pt = key->publicKey;
  if (PutBigNumField(buf, &pos, capacity, &pt->X) || PutBigNumField(buf, &pos, capacity, &pt->Y) ||
      PutBigNumField(buf, &pos, capacity, &pt->Z))
    return 1;
  if (written) *written = pos;
  return 0;
}

int ReadEccPublicKey(EcKey* key, int* curveIndex, const uint8_t* bytes, int length) {
  if (!key || !key->group || !key->publicKey || !bytes || length < 1) return 1;
  if (!(bytes[0] & kEccPublicMark)) return 1;
  const EcGroup* g = key->group;
  EcPoint* pt = key->publicKey;
  if (!EcPointInit(g, pt)) return 1;
  int pos = 1;
  if (GetBigNumField(&pt->X, &pos, bytes, length) || GetBigNumField(&pt->Y, &pos, bytes, length) ||
      GetBigNumField(&pt->Z, &pos, bytes, length))
    return 1;
  if (!FieldElementOk(g, &pt->X) || !FieldElementOk(g, &pt->Y) || !FieldElementOk(g, &pt->Z)) return 1;
  // Z counts as one only when it equals one as this group holds it (R mod p under
  // Montgomery arithmetic); anything else is a general projective point.
  BigNum one;
  FieldOne(g, &one);
  pt->zIsOne = BigNumCompare(&pt->Z, &one) == 0;
  if (curveIndex) *curveIndex = bytes[0] & 0x7F;
  return 0;
}

int ReadEccPublicKeyBits(EcKey* key, int* bits, const uint8_t* bytes, int length) {
  int index = 0;
  if (ReadEccPublicKey(key, &index, bytes, length) || index >= kEccSizeCount) return 1;
  if (bits) *bits = kEccSizeBits[index];
  return 0;
}

int WriteEccPrivateKey(const EcKey* key, int curveIndex, uint8_t* buf, int capacity, int* written) {
  if (!key || !key->privateKey || !buf || capacity < 1 || curveIndex < 0 || curveIndex > 0x7F) return 1;
  buf[0] = static_cast<uint8_t>(curveIndex);
  int pos = 1;
  if (PutBigNumField(buf, &pos, capacity, key->privateKey)) return 1;
  if (written) *written = pos;
  return 0;
}

int ReadEccPrivateKey(EcKey* key, int* curveIndex, const uint8_t* bytes, int length) {
  if (!key || !key->privateKey || !bytes || length < 1) return 1;
  int pos = 1;
  if (GetBigNumField(key->privateKey, &pos, bytes, length)) return 1;
  if (curveIndex) *curveIndex = bytes[0];
  return 0;
}

int ReadEccPrivateKeyBits(EcKey* key, int* bits, const uint8_t* bytes, int length) {
  int index = 0;
  if (ReadEccPrivateKey(key, &index, bytes, length) || index >= kEccSizeCount) return 1;
  if (bits) *bits = kEccSizeBits[index];
  return 0;
}

int EccKeyBufferSizes(int bits, int* privateSize, int* publicSize) {
  int w = (bits + 31) / 32;
  if (privateSize) *privateSize = 4 * w + 3;
  if (publicSize) *publicSize = 12 * w + 7;
  return (privateSize || publicSize) ? 0 : 1;
}
