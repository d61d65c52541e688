/*
 * Generates RSA keys into fixed-size records and applies them to single blocks without adding or
 * removing padding. Generate draws two primes, either by the quick search in RsaFindPrime or by
 * RsaStrongPrime, derives the private values and encodes them all into the two records. The block
 * operations decode a record again for each call, so no key state is kept between calls. Record
 * numbers are big-endian and right-aligned, while the bit count in front is little-endian.
 */
#include "crypto/RsaSmall.h"

#include <cstring>
#include <initializer_list>

#include "clib/ClibSecureRandom.h"
#include "crypto/BigNumMod.h"
#include "crypto/ByteOrder.h"
#include "crypto/PkRecords.h"
#include "foundation/Secret.h"

namespace {

void Decode(BigNum* r, const uint8_t* bytes, int len) { BigNumFromBytes(bytes, static_cast<size_t>(len), r); }

// Right-aligned big-endian in len bytes; digits that do not fit are dropped.
void Encode(uint8_t* out, int len, const BigNum* a) {
  uint8_t tmp[4 * kBigNumWords];
  int m = BigNumToBytes(a, tmp);
  std::memset(out, 0, static_cast<size_t>(len));
  // Takes the low end of the number when it is too long, and leaves zeros in front when it is
  // short.
  int take = m < len ? m : len;
  std::memcpy(out + (len - take), tmp + (m - take), static_cast<size_t>(take));
  platform::secureWipe(tmp, static_cast<size_t>(m));
}

void Wipe(BigNum* a) { platform::secureWipe(a->words, sizeof a->words); }

uint32_t RandomWord() {
  uint8_t b[4];
  RsaRandomBytes(b, 4, false);
  return ByteOrder::LoadLE32(b);
}

// An odd random number of exactly `bits` bits (top bit set).
void RandomOdd(BigNum* r, int bits) {
  // Whole bytes are drawn and the surplus shifted out: 13 bits take 2 bytes and a shift of 3, then
  // bits 12 and 0 are set.
  uint8_t buf[kRsaSmallMaxLen + 4];
  int len = (bits + 7) / 8;
  RsaRandomBytes(buf, len, false);
  Decode(r, buf, len);
  platform::secureWipe(buf, sizeof buf);
  BigNumShiftRight(r, r, len * 8 - bits);
  BigNumSetBit(r, bits - 1);
  BigNumSetBit(r, 0);
}

// Tests a - 1, not a: a prime is usable only if e has an inverse modulo the prime less one.
bool GcdIsOne(const BigNum* a, uint32_t e) {
  BigNum t, g, ev;
  BigNumCopy(&t, a);
  BigNumSubWord(&t, 1);
  BigNumSetWord(&ev, e);
  return BigNumGcd(&g, &t, &ev) && BigNumIsOne(&g);
}

int Generate(int bits, int exponentFlag, RsaPublicKeyRecord* pub, RsaPrivateKeyRecord* priv, bool strong) {
  if (bits < kRsaSmallMinBits || bits > kRsaSmallMaxBits || !pub || !priv) return kRsaErrSize;
  // Any non-zero flag selects 65537, zero selects 3.
  uint32_t e = exponentFlag ? 65537u : 3u;
  int pBits = (bits + 1) / 2, qBits = bits / 2;
  BigNum p, q, n;
  for (;;) {
    if (strong) {
      RsaStrongPrime(&p, pBits, e);
      RsaStrongPrime(&q, qBits, e);
    } else {
      // Four bytes more than the prime needs, so reducing the start value in RsaFindPrime spreads
      // it almost evenly over the range.
      int len = (pBits + 7) / 8 + 4;
      uint8_t buf[kRsaSmallPrimeLen + 8];
      BigNum s1, s2;
      RsaRandomBytes(buf, len, true);
      Decode(&s1, buf, len);
      RsaRandomBytes(buf, len, true);
      Decode(&s2, buf, len);
      platform::secureWipe(buf, sizeof buf);
      RsaFindPrime(&p, pBits, &s1, e);
      RsaFindPrime(&q, qBits, &s2, e);
      Wipe(&s1);
      Wipe(&s2);
    }
    BigNumMul(&n, &p, &q);
    // Equal primes would make a modulus anyone can factor; a short modulus would refuse
    // full blocks. Both only happen by chance, so draw again.
    if (BigNumCompare(&p, &q) != 0 && BigNumBits(&n) == bits) break;
  }
  // The larger prime is stored first, and the coefficient below is the inverse of the second
  // modulo the first. RsaPrivateBlock relies on that order.
  if (BigNumCompare(&p, &q) < 0) {
    BigNum t;
    BigNumCopy(&t, &p);
    BigNumCopy(&p, &q);
    BigNumCopy(&q, &t);
    Wipe(&t);
  }
  BigNum ev, p1, q1, phi, d, dP, dQ, qInv;
  BigNumSetWord(&ev, e);
  BigNumCopy(&p1, &p);
  BigNumSubWord(&p1, 1);
  BigNumCopy(&q1, &q);
  BigNumSubWord(&q1, 1);
  BigNumMul(&phi, &p1, &q1);
  BigNumModInverse(&d, &ev, &phi);
  BigNumNonNegMod(&dP, &d, &p1);
  BigNumNonNegMod(&dQ, &d, &q1);
  BigNumModInverse(&qInv, &q, &p);

  std::memset(pub, 0, sizeof *pub);
  std::memset(priv, 0, sizeof *priv);
  ByteOrder::StoreLE32(pub->bits, static_cast<uint32_t>(bits));
  Encode(pub->modulus, kRsaSmallMaxLen, &n);
  Encode(pub->exponent, kRsaSmallMaxLen, &ev);
  ByteOrder::StoreLE32(priv->bits, static_cast<uint32_t>(bits));
  Encode(priv->modulus, kRsaSmallMaxLen, &n);
  Encode(priv->publicExponent, kRsaSmallMaxLen, &ev);
  Encode(priv->exponent, kRsaSmallMaxLen, &d);
  Encode(priv->prime[0], kRsaSmallPrimeLen, &p);
  Encode(priv->prime[1], kRsaSmallPrimeLen, &q);
  Encode(priv->primeExponent[0], kRsaSmallPrimeLen, &dP);
  Encode(priv->primeExponent[1], kRsaSmallPrimeLen, &dQ);
  Encode(priv->coefficient, kRsaSmallPrimeLen, &qInv);
  for (BigNum* b : {&p, &q, &p1, &q1, &phi, &d, &dP, &dQ, &qInv}) Wipe(b);
  return 0;
}

// Uses the bit count the record states, not the modulus itself; 0 marks a count outside the range.
int ModulusLen(const uint8_t* record) {
  uint32_t bits = RsaRecordBits(record);
  if (bits == 0 || bits > kRsaSmallMaxBits) return 0;
  return static_cast<int>((bits + 7) / 8);
}

}  // namespace

// With nonZero, each zero byte is replaced by a fresh draw. The inner call passes false, so the
// recursion is one level deep.
void RsaRandomBytes(uint8_t* out, int len, bool nonZero) {
  if (len <= 0) return;
  clibSecureRandom(out, static_cast<size_t>(len));  // aborts rather than hand out a weak key
  if (nonZero)
    for (int i = 0; i < len; ++i)
      while (out[i] == 0) RsaRandomBytes(out + i, 1, false);
}

uint32_t RsaRecordBits(const uint8_t* record) { return ByteOrder::LoadLE32(record); }

// Searches the top quarter of the range, from 3 * 2^(bits-2) up, so two such primes multiply to a
// full-length modulus: 3/4 * 3/4 is above 1/2. The start value is folded into that quarter and
// made odd, then stepped by 2.
void RsaFindPrime(BigNum* prime, int bits, const BigNum* start, uint32_t exponent) {
  BigNum low, span, top, c, two, t;
  BigNumInit(&span);
  BigNumSetBit(&span, bits - 2);
  BigNumShiftLeft1(&low, &span);
  BigNumAdd(&low, &low, &span);
  BigNumInit(&top);
  BigNumSetBit(&top, bits);
  BigNumSubWord(&top, 2);
  BigNumSetWord(&two, 2);
  BigNumNonNegMod(&c, start, &span);
  BigNumAdd(&c, &c, &low);
  if (!BigNumIsOdd(&c)) BigNumAddWord(&c, 1);
  for (;;) {
    bool ok = BigNumModWord(&c, 3) && BigNumModWord(&c, 5) && BigNumModWord(&c, 7) && BigNumModWord(&c, 11);
    // Fermat test to base 2, run only after the cheap divisions by small primes have passed.
    if (ok) ok = BigNumModExp(&t, &two, &c, &c) && BigNumIsWord(&t, 2);
    if (ok) ok = GcdIsOne(&c, exponent);
    if (ok) break;
    // Wraps to the bottom of the range. For 8 bits span is 64 and top 254, so 255 goes to 191 and
    // the step below makes it 193.
    if (BigNumCompare(&c, &top) > 0) BigNumSub(&c, &c, &span);
    BigNumAddWord(&c, 2);
  }
  BigNumCopy(prime, &c);
  Wipe(&c);
  Wipe(&t);
}

// Returns 0 when n passes all 15 rounds, otherwise a non-zero round number, so callers loop while
// the result is non-zero. Even numbers and those below 4 give 15. For n 13, s is 2 and d is 3;
// base 5 gives 8, and squaring gives 12, which is n - 1, a pass.
int RsaMillerRabin(const BigNum* n) {
  if (BigNumBits(n) < 3 || !BigNumIsOdd(n)) return 15;
  BigNum n1, d, a, y;
  BigNumCopy(&n1, n);
  BigNumSubWord(&n1, 1);
  int s = 0;
  while (!BigNumTestBit(&n1, s)) ++s;
  BigNumShiftRight(&d, &n1, s);
  int nb = BigNumBits(n);
  for (int round = 15; round >= 1; --round) {
    int len;
    do {
      // The base has fewer bits than n and is therefore smaller. Lengths 0 and 1 are drawn again,
      // as a base of 1 would prove nothing.
      len = static_cast<int>(RandomWord() % static_cast<uint32_t>(nb));
    } while (len < 2);
    RandomOdd(&a, len);
    BigNumModExp(&y, &a, &d, n);
    bool pass = BigNumIsOne(&y) || BigNumCompare(&y, &n1) == 0;
    for (int i = 1; i < s && !pass; ++i) {
      BigNumModMul(&y, &y, &y, n);
      if (BigNumCompare(&y, &n1) == 0) pass = true;
    }
    if (!pass) return round;
  }
  return 0;
}

// Builds a prime p where p - 1 has the large prime factor r, p + 1 the large prime factor s, and r
// - 1 the large prime factor t. The sizes leave 2rs shorter than p by about w bits, so the final
// search has many candidates to step through.
void RsaStrongPrime(BigNum* prime, int bits, uint32_t exponent) {
  int w = BigNumWordBits(static_cast<uint32_t>(bits));
  int u = (bits - w - 2) / 2;
  int tBits = u - BigNumWordBits(static_cast<uint32_t>(u));
  BigNum t, r, twoT, s, rs, twoRs, p0, a, b, one, p, pm;
  BigNumSetWord(&one, 1);
  RandomOdd(&t, tBits);
  while (RsaMillerRabin(&t)) BigNumAddWord(&t, 2);
  BigNumShiftLeft1(&twoT, &t);
  BigNumCopy(&r, &twoT);
  BigNumAddWord(&r, 1);
  while (RsaMillerRabin(&r)) BigNumAdd(&r, &r, &twoT);
  int rBits = BigNumBits(&r);
  int sBits = bits - 2 - w - rBits;
  if (sBits < 8) sBits = 8;
  for (;;) {
    RandomOdd(&s, sBits);
    while (RsaMillerRabin(&s)) BigNumAddWord(&s, 2);
    // The congruences below need two different primes.
    if (BigNumCompare(&s, &r) == 0) continue;
    BigNumMul(&rs, &r, &s);
    BigNumShiftLeft1(&twoRs, &rs);
    // p0 = s^(r-1) - r^(s-1) mod rs: 1 mod r and -1 mod s.
    BigNum rm1, sm1;
    BigNumCopy(&rm1, &r);
    BigNumSubWord(&rm1, 1);
    BigNumCopy(&sm1, &s);
    BigNumSubWord(&sm1, 1);
    BigNumModExp(&a, &s, &rm1, &rs);
    BigNumModExp(&b, &r, &sm1, &rs);
    BigNumSub(&p0, &a, &b);
    BigNumNonNegMod(&p0, &p0, &rs);
    // rs is odd, so adding it changes the parity and keeps both remainders. With r 7 and s 5, p0
    // is 15 - 21 modulo 35, which is 29: 1 modulo 7 and -1 modulo 5.
    if (!BigNumIsOdd(&p0)) BigNumAdd(&p0, &p0, &rs);
    // Least p >= 3 * 2^(bits-2) with p = p0 mod 2rs. Starting at 2^(bits-1) would put both
    // primes just above it and their product a bit short of the modulus size.
    BigNumInit(&pm);
    BigNumSetBit(&pm, bits - 1);
    BigNumSetBit(&pm, bits - 2);
    BigNumSub(&a, &p0, &pm);
    // Distance from pm up to the next number of the right form. For 8 bits, r 7 and s 5: 29 - 192
    // modulo 70 is 47, so p starts at 239.
    BigNumNonNegMod(&a, &a, &twoRs);
    BigNumAdd(&p, &pm, &a);
    bool found = false;
    // If the candidates run out before a prime turns up, a new s is drawn while r and t are kept.
    while (BigNumBits(&p) <= bits) {
      if (GcdIsOne(&p, exponent) && RsaMillerRabin(&p) == 0) {
        found = true;
        break;
      }
      BigNumAdd(&p, &p, &twoRs);
    }
    if (found && BigNumBits(&p) == bits) break;
  }
  BigNumCopy(prime, &p);
  for (BigNum* x : {&t, &r, &s, &p, &a, &b, &p0}) Wipe(x);
}

int RsaGenerateKeys(int bits, int exponentFlag, RsaPublicKeyRecord* pub, RsaPrivateKeyRecord* priv) {
  return Generate(bits, exponentFlag, pub, priv, false);
}

int RsaGenerateStrongKeys(int bits, int exponentFlag, RsaPublicKeyRecord* pub, RsaPrivateKeyRecord* priv) {
  return Generate(bits, exponentFlag, pub, priv, true);
}

// The block must already be formatted and, as a number, be below the modulus. out needs room for
// the full modulus length, because *outLen is only set, not read as a capacity.
int RsaPublicBlock(uint8_t* out, int* outLen, const uint8_t* in, int inLen, const RsaPublicKeyRecord* key) {
  int m = ModulusLen(key->bits);
  // Input may be longer than the modulus as long as the extra bytes in front are zero; the
  // comparison with n decides.
  if (m == 0 || inLen < 0 || inLen > kRsaSmallMaxLen + 4) return kRsaErrValue;
  BigNum x, n, e, c;
  Decode(&x, in, inLen);
  Decode(&n, key->modulus, kRsaSmallMaxLen);
  Decode(&e, key->exponent, kRsaSmallMaxLen);
  if (BigNumIsZero(&n) || !BigNumIsOdd(&n) || BigNumCompare(&x, &n) >= 0 || !BigNumModExp(&c, &x, &e, &n)) {
    Wipe(&x);
    return kRsaErrValue;
  }
  Encode(out, m, &c);
  *outLen = m;
  Wipe(&x);
  Wipe(&c);
  return 0;
}

// Computes the result modulo each prime and joins the halves with the coefficient; the full
// private exponent in the record is not read. Nothing is written to out or *outLen unless every
// step succeeds.
int RsaPrivateBlock(uint8_t* out, int* outLen, const uint8_t* in, int inLen, const RsaPrivateKeyRecord* key) {
  int m = ModulusLen(key->bits);
  if (m == 0 || inLen < 0 || inLen > kRsaSmallMaxLen + 4) return kRsaErrValue;
  BigNum c, n, p, q, dP, dQ, qInv, cP, cQ, mP, mQ, t, r;
  Decode(&c, in, inLen);
  Decode(&n, key->modulus, kRsaSmallMaxLen);
  Decode(&p, key->prime[0], kRsaSmallPrimeLen);
  Decode(&q, key->prime[1], kRsaSmallPrimeLen);
  Decode(&dP, key->primeExponent[0], kRsaSmallPrimeLen);
  Decode(&dQ, key->primeExponent[1], kRsaSmallPrimeLen);
  Decode(&qInv, key->coefficient, kRsaSmallPrimeLen);
  int result = kRsaErrValue;
  // A record with zero or even primes is forged; refuse it rather than divide by it.
  if (BigNumCompare(&c, &n) < 0 && BigNumIsOdd(&p) && BigNumIsOdd(&q) && !BigNumIsOne(&p) && !BigNumIsOne(&q)) {
    dP.flags |= kBigNumFlagConstTime;
    dQ.flags |= kBigNumFlagConstTime;
    bool ok = BigNumNonNegMod(&cP, &c, &p) && BigNumNonNegMod(&cQ, &c, &q) && BigNumModExp(&mP, &cP, &dP, &p) &&
        BigNumModExp(&mQ, &cQ, &dQ, &q) && BigNumSub(&t, &mP, &mQ);
    // mP can be smaller than mQ, and the product with qInv is taken on a value from 0 to p - 1.
    if (ok && t.negative) ok = BigNumNonNegMod(&t, &t, &p);
    ok = ok && BigNumModMul(&t, &t, &qInv, &p) && BigNumMul(&r, &t, &q) && BigNumAdd(&r, &r, &mQ);
    if (ok) {
      Encode(out, m, &r);
      *outLen = m;
      result = 0;
    }
  }
  for (BigNum* b : {&c, &p, &q, &dP, &dQ, &qInv, &cP, &cQ, &mP, &mQ, &t, &r}) Wipe(b);
  return result;
}
