/*
 * Turns byte blocks into big numbers, raises them to a key exponent modulo n, and turns the result
 * back into bytes, with the block format kept apart from the arithmetic. Each primitive checks its
 * key first and then calls Encrypt or Decrypt, which size their stack buffers by the modulus limit
 * and do not repeat that check. Private operations go through PrivateExp, which prefers the path
 * over the two primes to the one over d. Key generation and the key check work directly on the
 * numbers an RsaKey points to.
 */
#include "crypto/RsaEngine.h"

#include <cstring>
#include <initializer_list>

#include "crypto/BigNumMod.h"
#include "crypto/BigNumRandom.h"
#include "foundation/Secret.h"

namespace {

// Products of two moduli must stay inside a number record.
constexpr int kMaxModulusBits = 4096;
// 512 bytes. The stack blocks below rely on it, so a key must pass the modulus limit before
// Encrypt or Decrypt runs.
constexpr int kMaxBlock = kMaxModulusBits / 8;
// Together with the leading zero, the type byte and the separator this makes the 11 bytes that the
// PKCS #1 padding routines reserve.
constexpr int kPkcs1MinFill = 8;

// Rounds up: 1024 bits give 128 bytes, 1025 bits give 129.
int ModulusBytes(const RsaKey* key) { return (BigNumBits(key->n) + 7) / 8; }

bool PublicLimitsOk(const RsaKey* key) {
  if (!key || !key->n || !key->e) return false;
  int bits = BigNumBits(key->n);
  if (bits == 0 || bits > kMaxModulusBits || key->n->negative) return false;
  if (BigNumCompare(key->n, key->e) <= 0) return false;
  // Above 3072 bits the exponent is held to 64 bits, which bounds the cost of one public
  // operation. Up to 3072 bits e only has to be smaller than n.
  if (bits > 3072 && BigNumBits(key->e) > 64) return false;
  return true;
}

bool HasCrt(const RsaKey* key) { return key->p && key->q && key->dP && key->dQ && key->qInv; }

// A key passes with the five prime-based values, with d, or with kRsaFlagAlwaysCrt alone. In the
// last case RsaModExpCrt still refuses if one of the values is missing.
bool PrivateKeyOk(const RsaKey* key) {
  if (!key || !key->n) return false;
  int bits = BigNumBits(key->n);
  if (bits == 0 || bits > kMaxModulusBits || key->n->negative) return false;
  return HasCrt(key) || (key->flags & kRsaFlagAlwaysCrt) || key->d;
}

// Makes a working copy, so the caller's const key is left as it was. The function that asks for
// the copy also wipes it.
void Secret(BigNum* dst, const BigNum* src, const RsaKey* key) {
  if (key->flags & kRsaFlagNoConstTime)
    BigNumCopy(dst, src);
  else
    BigNumCopyConstTime(dst, src);
}

// Writes a non-negative number big-endian, left-filled with zeros to len bytes.
bool ToFixed(const BigNum* a, uint8_t* out, int len) {
  uint8_t tmp[kMaxBlock + 8];
  int m = (BigNumBits(a) + 7) / 8;
  // Tested before converting, so a value that is too wide leaves out untouched.
  if (m > len) return false;
  BigNumToBytes(a, tmp);
  // The block length must not depend on the value: a 126-byte result in a 128-byte block gets two
  // zero bytes in front.
  std::memset(out, 0, static_cast<size_t>(len - m));
  std::memcpy(out + (len - m), tmp, static_cast<size_t>(m));
  platform::secureWipe(tmp, sizeof tmp);
  return true;
}

// The order of the tests matters. With kRsaFlagAlwaysCrt set, missing prime-based values make the
// call fail instead of falling back to d. The path over d refuses kRsaFlagCacheN, as the public
// operations do.
int PrivateExp(BigNum* r, const BigNum* f, const RsaKey* key) {
  if ((key->flags & kRsaFlagAlwaysCrt) || HasCrt(key)) return RsaModExpCrt(r, f, key);
  if (key->flags & kRsaFlagCacheN) return 0;
  if (!key->d) return 0;
  BigNum d;
  Secret(&d, key->d, key);
  int ok = BigNumModExp(r, f, &d, key->n);
  platform::secureWipe(d.words, sizeof d.words);
  return ok;
}

// Only PKCS #1 type 2 draws on pool, so the private direction can pass null. An unknown format
// gives 0, which Encrypt reports as -1.
int Pad(uint8_t* block, int k, const uint8_t* from, int fromLen, int pad, int type, RandPool* pool) {
  switch (pad) {
  case kRsaPadPkcs1:
    return type == 2 ? RsaPadPkcs1Type2(block, k, from, fromLen, pool) : RsaPadPkcs1Type1(block, k, from, fromLen);
  case kRsaPadNone: return RsaPadNone(block, k, from, fromLen);
  case kRsaPadZeroFill: return RsaPadZeroFill(block, k, from, fromLen);
  default: return 0;
  }
}

// value comes without its leading zero bytes, so the formats need k to know how long the block
// was.
int Unpad(uint8_t* to, int toCap, const uint8_t* value, int m, int k, int pad, int type) {
  switch (pad) {
  case kRsaPadPkcs1:
    return type == 2 ? RsaUnpadPkcs1Type2(to, toCap, value, m, k) : RsaUnpadPkcs1Type1(to, toCap, value, m, k);
  // Capped at k because the routine fills the whole length it is given: a larger buffer would
  // otherwise get the block at its far end, behind extra zeros.
  case kRsaPadNone: return RsaUnpadNone(to, toCap < k ? toCap : k, value, m, k);
  case kRsaPadZeroFill: return RsaUnpadZeroFill(to, toCap < k ? toCap : k, value, m, k);
  default: return -1;
  }
}

int Encrypt(int fromLen, const uint8_t* from, uint8_t* to, const RsaKey* key, int pad, int type, RandPool* pool,
            bool isPrivate) {
  if (!from || !to || fromLen < 0) return -1;
  int k = ModulusBytes(key);
  uint8_t block[kMaxBlock];
  if (!Pad(block, k, from, fromLen, pad, type, pool)) return -1;
  BigNum f, r;
  BigNumFromBytes(block, static_cast<size_t>(k), &f);
  platform::secureWipe(block, sizeof block);
  int result = -1;
  // A number not below n could not be recovered from its residue. PKCS #1 blocks pass because they
  // begin with a zero byte while n fills all k bytes; the other two formats can fail here.
  if (BigNumCompare(&f, key->n) < 0) {
    int ok;
    if (isPrivate) {
      ok = PrivateExp(&r, &f, key);
    } else {
      ok = !(key->flags & kRsaFlagCacheN) && BigNumModExp(&r, &f, key->e, key->n);
    }
    if (ok && ToFixed(&r, to, k)) result = k;
  }
  platform::secureWipe(f.words, sizeof f.words);
  platform::secureWipe(r.words, sizeof r.words);
  return result;
}

int Decrypt(int fromLen, const uint8_t* from, uint8_t* to, int toCap, const RsaKey* key, int pad, int type,
            bool isPrivate) {
  if (!from || !to || fromLen < 0 || toCap < 0) return -1;
  int k = ModulusBytes(key);
  // Shorter input is accepted and read as a number with its leading zeros left out.
  if (fromLen > k) return -1;
  BigNum f, r;
  BigNumFromBytes(from, static_cast<size_t>(fromLen), &f);
  int result = -1;
  if (BigNumCompare(&f, key->n) < 0) {
    int ok =
        isPrivate ? PrivateExp(&r, &f, key) : (!(key->flags & kRsaFlagCacheN) && BigNumModExp(&r, &f, key->e, key->n));
    if (ok) {
      uint8_t value[kMaxBlock + 8];
      // m does not count leading zeros: a 128-byte PKCS #1 block comes back as 127 bytes starting
      // with its type byte.
      int m = BigNumToBytes(&r, value);
      result = Unpad(to, toCap, value, m, k, pad, type);
      platform::secureWipe(value, sizeof value);
    }
  }
  platform::secureWipe(f.words, sizeof f.words);
  platform::secureWipe(r.words, sizeof r.words);
  return result;
}

}  // namespace

// Uses type 2 blocks, so PKCS #1 needs a pool here and gives -1 without one.
int RsaPublicEncrypt(int fromLen, const uint8_t* from, uint8_t* to, const RsaKey* key, int pad, RandPool* pool) {
  if (!PublicLimitsOk(key)) return -1;
  return Encrypt(fromLen, from, to, key, pad, 2, pool, false);
}

// Type 1 fill is constant, so the same input and key give the same block each time.
int RsaPrivateEncrypt(int fromLen, const uint8_t* from, uint8_t* to, const RsaKey* key, int pad) {
  if (!PrivateKeyOk(key)) return -1;
  return Encrypt(fromLen, from, to, key, pad, 1, nullptr, true);
}

int RsaPrivateDecrypt(int fromLen, const uint8_t* from, uint8_t* to, int toCapacity, const RsaKey* key, int pad) {
  if (!PrivateKeyOk(key)) return -1;
  return Decrypt(fromLen, from, to, toCapacity, key, pad, 2, true);
}

int RsaPublicDecrypt(int fromLen, const uint8_t* from, uint8_t* to, int toCapacity, const RsaKey* key, int pad) {
  if (!PublicLimitsOk(key)) return -1;
  return Decrypt(fromLen, from, to, toCapacity, key, pad, 1, false);
}

// Works modulo each prime and joins the halves as m1 + q * ((r0 - m1) * qInv mod p). With p 11, q
// 5, dP 7, dQ 3, qInv 9 and input 49: m1 is 4 and r0 is 3, the difference -1 becomes 10, 10 * 9
// mod 11 is 2, and 2 * 5 + 4 gives 14. Returns 1, or 0 with result unwritten.
int RsaModExpCrt(BigNum* result, const BigNum* input, const RsaKey* key) {
  if (!result || !input || !key || (key->flags & (kRsaFlagCacheN | kRsaFlagCachePQ))) return 0;
  if (!HasCrt(key) || !key->n) return 0;
  BigNum in, p, q, dP, dQ, t, m1, r0;
  Secret(&in, input, key);
  Secret(&p, key->p, key);
  Secret(&q, key->q, key);
  Secret(&dP, key->dP, key);
  Secret(&dQ, key->dQ, key);
  int ok = BigNumNonNegMod(&t, &in, &q) && BigNumModExp(&m1, &t, &dQ, &q) && BigNumNonNegMod(&t, &in, &p) &&
      BigNumModExp(&r0, &t, &dP, &p) && BigNumSub(&r0, &r0, &m1);
  if (ok && r0.negative) ok = BigNumAdd(&r0, &r0, &p);
  if (ok) ok = BigNumMul(&t, &r0, key->qInv) && BigNumNonNegMod(&r0, &t, &p);
  if (ok) ok = BigNumMul(&t, &r0, &q) && BigNumAdd(&r0, &t, &m1);
  if (ok && key->e) {
    // A fault in either half would leak a factor through the result: check it.
    BigNum v;
    // v is the result raised to e, less the input, modulo n; it is zero exactly when the result is
    // right. A key without e skips this test.
    ok = BigNumModExp(&v, &r0, key->e, key->n) && BigNumSub(&v, &v, input) && BigNumNonNegMod(&v, &v, key->n);
    if (ok && !BigNumIsZero(&v)) {
      // With d present the power is computed again directly modulo n, without the primes. Without
      // d the call fails and the wrong value is not handed out.
      if (!key->d) {
        ok = 0;
      } else {
        BigNum d;
        Secret(&d, key->d, key);
        ok = BigNumModExp(&r0, input, &d, key->n);
        platform::secureWipe(d.words, sizeof d.words);
      }
    }
  }
  // Written last, after the final use of input, so result and input may be the same number.
  if (ok) BigNumCopy(result, &r0);
  for (BigNum* b : {&in, &p, &q, &dP, &dQ, &t, &m1, &r0}) platform::secureWipe(b->words, sizeof b->words);
  return ok ? 1 : 0;
}

// The caller provides all eight numbers and they are filled in place, so a failure can leave some
// of them already overwritten.
int RsaGenerateKeyPair(RsaKey* key, int bits, int /*reserved*/, RandPool* pool) {
  if (!pool || !key || bits < 16 || bits > kMaxModulusBits) return 0;
  for (BigNum* b : {key->n, key->e, key->d, key->p, key->q, key->dP, key->dQ, key->qInv})
    if (!b) return 0;
  BigNumSetWord(key->e, 65537);
  // An odd size gives the extra bit to p: 1025 splits into 513 and 512.
  int pBits = (bits + 1) / 2;
  int qBits = bits - pBits;
  BigNum t, g;
  for (;;) {
    if (!BigNumGeneratePrime(key->p, pBits, 0, nullptr, nullptr, pool)) return 0;
    // e must share no factor with p - 1, or it has no inverse modulo phi and d does not exist. The
    // loop for q applies the same test.
    if (!BigNumCopy(&t, key->p) || !BigNumSubWord(&t, 1) || !BigNumGcd(&g, &t, key->e)) return 0;
    if (BigNumIsOne(&g)) break;
  }
  int same = 0;
  for (;;) {
    if (!BigNumGeneratePrime(key->q, qBits, 0, nullptr, nullptr, pool)) return 0;
    // Equal primes would make n a square. The third match in one call gives up, so a source that
    // repeats itself cannot keep the loop running.
    if (BigNumCompare(key->q, key->p) == 0) {
      if (++same >= 3) return 0;
      continue;
    }
    if (!BigNumCopy(&t, key->q) || !BigNumSubWord(&t, 1) || !BigNumGcd(&g, &t, key->e)) return 0;
    if (BigNumIsOne(&g)) break;
  }
  // Must come before the derived values: dP, dQ and qInv each belong to a fixed order of the
  // primes, with qInv the inverse of q modulo the larger p.
  if (BigNumCompare(key->p, key->q) < 0) {
    BigNum s;
    BigNumCopy(&s, key->p);
    BigNumCopy(key->p, key->q);
    BigNumCopy(key->q, &s);
    platform::secureWipe(s.words, sizeof s.words);
  }
  BigNum p1, q1, phi;
  int ok = BigNumMul(key->n, key->p, key->q) && BigNumCopy(&p1, key->p) && BigNumSubWord(&p1, 1) &&
      BigNumCopy(&q1, key->q) && BigNumSubWord(&q1, 1) && BigNumMul(&phi, &p1, &q1);
  if (ok) {
    BigNum phiCt;
    Secret(&phiCt, &phi, key);
    ok = BigNumModInverse(key->d, key->e, &phiCt) != nullptr;
    platform::secureWipe(phiCt.words, sizeof phiCt.words);
  }
  if (ok) ok = BigNumNonNegMod(key->dP, key->d, &p1) && BigNumNonNegMod(key->dQ, key->d, &q1);
  if (ok) ok = BigNumModInverse(key->qInv, key->q, key->p) != nullptr;
  for (BigNum* b : {&t, &g, &p1, &q1, &phi}) platform::secureWipe(b->words, sizeof b->words);
  // Assigned, not combined, so other flag bits on these four numbers are cleared.
  for (BigNum* b : {key->d, key->dP, key->dQ, key->qInv}) b->flags = kBigNumFlagStatic;
  return ok ? 1 : 0;
}

// Gives 1 for a consistent key, 0 for an inconsistent or incomplete one, and -1 when a calculation
// or prime test could not be carried out.
int RsaCheckKey(const RsaKey* key) {
  if (!key || !key->n || !key->e || !key->d || !key->p || !key->q) return 0;
  platform::Secret<RandPool> pool;  // zeroed, and wiped when it goes
  int r = BigNumIsPrime(key->p, 0, &pool.get());
  if (r < 0) return -1;
  if (r == 0) return 0;
  r = BigNumIsPrime(key->q, 0, &pool.get());
  if (r < 0) return -1;
  if (r == 0) return 0;
  BigNum t, p1, q1, g, lcm, rem;
  if (!BigNumMul(&t, key->p, key->q)) return -1;
  if (BigNumCompare(&t, key->n) != 0) return 0;
  // Testing against the least common multiple accepts each valid d, whether it was reduced by phi
  // or not. For primes 11 and 5 with e 3 the multiple is 20, and both 7 and 27 pass, since 21 and
  // 81 leave 1.
  if (!BigNumCopy(&p1, key->p) || !BigNumSubWord(&p1, 1) || !BigNumCopy(&q1, key->q) || !BigNumSubWord(&q1, 1) ||
      !BigNumGcd(&g, &p1, &q1) || !BigNumMul(&t, &p1, &q1) || !BigNumDivide(&lcm, &rem, &t, &g))
    return -1;
  if (!BigNumModMul(&t, key->d, key->e, &lcm)) return -1;
  if (!BigNumIsOne(&t)) return 0;
  // These values are optional: unless all three are present they are not compared.
  if (key->dP && key->dQ && key->qInv) {
    if (!BigNumNonNegMod(&t, key->d, &p1)) return -1;
    if (BigNumCompare(&t, key->dP) != 0) return 0;
    if (!BigNumNonNegMod(&t, key->d, &q1)) return -1;
    if (BigNumCompare(&t, key->dQ) != 0) return 0;
    if (!BigNumModInverse(&t, key->q, key->p)) return 0;
    if (BigNumCompare(&t, key->qInv) != 0) return 0;
  }
  return 1;
}

// Layout is 00 01, FF fill, 00, data. For 100 bytes in a 128-byte block the fill is 25; the
// longest data is 117, which leaves the minimum fill of 8.
int RsaPadPkcs1Type1(uint8_t* to, int toLen, const uint8_t* from, int fromLen) {
  if (fromLen < 0 || fromLen > toLen - 11) return 0;
  to[0] = 0x00;
  to[1] = 0x01;
  int fill = toLen - 3 - fromLen;
  std::memset(to + 2, 0xFF, static_cast<size_t>(fill));
  to[2 + fill] = 0x00;
  if (fromLen) std::memcpy(to + 3 + fill, from, static_cast<size_t>(fromLen));
  return 1;
}

int RsaPadPkcs1Type2(uint8_t* to, int toLen, const uint8_t* from, int fromLen, RandPool* pool) {
  if (!pool || fromLen < 0 || fromLen > toLen - 11) return 0;
  to[0] = 0x00;
  to[1] = 0x02;
  int fill = toLen - 3 - fromLen;
  uint8_t* f = to + 2;
  std::memset(f, 0, static_cast<size_t>(fill));
  if (RandPoolBytes(f, fill, pool) < 1) return 0;
  for (int i = 0; i < fill; ++i) {
    // Unpadding takes the first zero as the separator, so a zero in the fill would cut it short
    // and is drawn again until it differs.
    while (f[i] == 0)
      if (RandPoolBytes(f + i, 1, pool) < 1) return 0;
  }
  f[fill] = 0x00;
  if (fromLen) std::memcpy(f + fill + 1, from, static_cast<size_t>(fromLen));
  return 1;
}

int RsaPadNone(uint8_t* to, int toLen, const uint8_t* from, int fromLen) {
  if (fromLen != toLen) return 0;
  std::memcpy(to, from, static_cast<size_t>(fromLen));
  return 1;
}

// The data goes to the front of the block, so its first bytes are the high digits of the number.
// Empty input gives an all-zero block.
int RsaPadZeroFill(uint8_t* to, int toLen, const uint8_t* from, int fromLen) {
  if (fromLen < 0 || fromLen > toLen) return 0;
  if (fromLen) std::memcpy(to, from, static_cast<size_t>(fromLen));
  std::memset(to + fromLen, 0, static_cast<size_t>(toLen - fromLen));
  return 1;
}

namespace {

// Expects the block without its leading zero, hence the length of modulusLen - 1. Type 1 accepts
// only FF before the separator, type 2 any non-zero byte. With 127 bytes and a fill of 25, i stops
// at 26 and 100 bytes of data follow.
int UnpadPkcs1(uint8_t* to, int toLen, const uint8_t* from, int fromLen, int modulusLen, uint8_t type) {
  if (fromLen + 1 != modulusLen || fromLen < 1 || from[0] != type) return -1;
  int i = 1;
  if (type == 1) {
    while (i < fromLen && from[i] == 0xFF) ++i;
    if (i >= fromLen || from[i] != 0x00) return -1;
  } else {
    while (i < fromLen && from[i] != 0x00) ++i;
    if (i >= fromLen) return -1;
  }
  if (i - 1 < kPkcs1MinFill) return -1;
  ++i;  // separator
  int len = fromLen - i;
  if (len > toLen) return -1;
  if (len) std::memcpy(to, from + i, static_cast<size_t>(len));
  return len;
}

}  // namespace

int RsaUnpadPkcs1Type1(uint8_t* to, int toLen, const uint8_t* from, int fromLen, int modulusLen) {
  return UnpadPkcs1(to, toLen, from, fromLen, modulusLen, 0x01);
}

int RsaUnpadPkcs1Type2(uint8_t* to, int toLen, const uint8_t* from, int fromLen, int modulusLen) {
  return UnpadPkcs1(to, toLen, from, fromLen, modulusLen, 0x02);
}

// Restores the leading zeros the number lost and returns toLen, not the length of the value.
int RsaUnpadNone(uint8_t* to, int toLen, const uint8_t* from, int fromLen, int /*modulusLen*/) {
  if (fromLen > toLen || fromLen < 0) return -1;
  std::memset(to, 0, static_cast<size_t>(toLen - fromLen));
  if (fromLen) std::memcpy(to + (toLen - fromLen), from, static_cast<size_t>(fromLen));
  return toLen;
}

int RsaUnpadZeroFill(uint8_t* to, int toLen, const uint8_t* from, int fromLen, int /*modulusLen*/) {
  if (fromLen > toLen || fromLen < 0) return -1;
  // The clear block is the value left-filled to toLen bytes; its text ends at the first zero.
  // A block that began with zero bytes therefore holds no text.
  if (fromLen < toLen) {
    std::memset(to, 0, static_cast<size_t>(toLen));
    return 0;
  }
  // Three text bytes and 125 zeros give 3; a block with no zero gives its full length.
  int n = 0;
  while (n < fromLen && from[n] != 0) ++n;
  std::memcpy(to, from, static_cast<size_t>(n));
  if (n < toLen) std::memset(to + n, 0, static_cast<size_t>(toLen - n));
  return n == fromLen ? toLen : n;
}
