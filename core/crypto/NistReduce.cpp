#include <cstring>

#include "crypto/BigNumMod.h"

namespace {

BigNum MakePrime(const char* hex) {
  BigNum p;
  BigNumFromHex(&p, hex);
  return p;
}

const BigNum kP192 = MakePrime("FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFEFFFFFFFFFFFFFFFF");
const BigNum kP224 = MakePrime("FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF000000000000000000000001");
const BigNum kP256 = MakePrime("FFFFFFFF00000001000000000000000000000000FFFFFFFFFFFFFFFFFFFFFFFF");
const BigNum kP384 =
    MakePrime("FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFEFFFFFFFF0000000000000000"
              "FFFFFFFF");
const BigNum kP521 = MakePrime("01FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF"
                               "FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF");

BigNum Square(const BigNum& p) {
  BigNum sq;
  BigNumSquare(&sq, &p);
  return sq;
}

const BigNum kSq192 = Square(kP192);
const BigNum kSq224 = Square(kP224);
const BigNum kSq256 = Square(kP256);
const BigNum kSq384 = Square(kP384);
const BigNum kSq521 = Square(kP521);

// One fold term: out word `dst` gets coef * input word `src`.
struct ReductionTerm {
  int8_t dst;
  int8_t src;
  int8_t coef;
};

// Cases handled before the fast fold: negative, not below p^2, equal to p, below p.
// Returns 1 when r holds the answer, 0 on failure, 2 when the fold must run.
int Prepare(BigNum* r, const BigNum* a, const BigNum* p, const BigNum* sq) {
  if (a->negative || BigNumCompare(a, sq) >= 0) return BigNumNonNegMod(r, a, p);
  int c = BigNumCompare(a, p);
  if (c == 0) return BigNumSetWord(r, 0);
  if (c < 0) {
    BigNumCopy(r, a);
    return 1;
  }
  return 2;
}

// Folds the upper words into the lower ones with the prime's pattern of additions and
// subtractions; the signed carry out of the top word is then taken off as a small multiple
// of p, and a final correction brings the result into [0, p). r may be a.
int Fold(BigNum* r, const BigNum* a, const BigNum* p, int n, const ReductionTerm* terms, int count) {
  uint32_t in[24] = {0};
  for (int i = 0; i < a->top && i < 2 * n; ++i) in[i] = a->words[i];
  int64_t acc[12] = {0};
  for (int i = 0; i < n; ++i) acc[i] = in[i];
  for (int i = 0; i < count; ++i) acc[terms[i].dst] += terms[i].coef * static_cast<int64_t>(in[terms[i].src]);
  // Carry propagation leaves n words w and a signed carry c: value = w + c * 2^(32n).
  // Since 2^(32n) = (2^(32n) - p) (mod p), each round replaces it by w - c * p + c * 2^(32n);
  // p is close to 2^(32n), so c reaches 0 within a round or two.
  uint32_t w[12];
  int64_t c = 0;
  for (int i = 0; i < n; ++i) {
    int64_t s = acc[i] + c;
    w[i] = static_cast<uint32_t>(s);
    c = (s - static_cast<int64_t>(w[i])) / 4294967296LL;
  }
  const uint32_t* pw = p->words;
  for (int round = 0; c != 0; ++round) {
    if (round >= 8) return BigNumNonNegMod(r, a, p);  // never expected; stay correct
    int64_t cc = 0;
    for (int i = 0; i < n; ++i) {
      int64_t s = static_cast<int64_t>(w[i]) - c * static_cast<int64_t>(i < p->top ? pw[i] : 0) + cc;
      w[i] = static_cast<uint32_t>(s);
      cc = (s - static_cast<int64_t>(w[i])) / 4294967296LL;
    }
    c += cc;
  }
  // Now 0 <= w < 2^(32n): subtract p while not below it.
  for (int guard = 0;; ++guard) {
    int cmp = 0;
    for (int i = n - 1; i >= 0 && cmp == 0; --i) {
      uint32_t pi = i < p->top ? pw[i] : 0;
      if (w[i] != pi) cmp = w[i] > pi ? 1 : -1;
    }
    if (cmp < 0) break;
    if (guard >= 8) return BigNumNonNegMod(r, a, p);
    uint32_t borrow = 0;
    for (int i = 0; i < n; ++i) {
      uint64_t d = static_cast<uint64_t>(w[i]) - (i < p->top ? pw[i] : 0) - borrow;
      w[i] = static_cast<uint32_t>(d);
      borrow = static_cast<uint32_t>(d >> 63);
    }
  }
  for (int i = 0; i < n; ++i) r->words[i] = w[i];
  r->top = n;
  r->negative = 0;
  BigNumTrim(r);
  return 1;
}

#define T(d, s, c)                                                                                                     \
  { d, s, c }

// p192 = 2^192 - 2^64 - 1
// clang-format off
const ReductionTerm kTerms192[] = {
    T(0, 6, 1), T(0, 10, 1), T(1, 7, 1), T(1, 11, 1), T(2, 6, 1), T(2, 8, 1),
    T(2, 10, 1), T(3, 7, 1), T(3, 9, 1), T(3, 11, 1), T(4, 8, 1), T(4, 10, 1),
    T(5, 9, 1), T(5, 11, 1)};
// clang-format on

// p224 = 2^224 - 2^96 + 1
// clang-format off
const ReductionTerm kTerms224[] = {
    T(3, 7, 1),   T(4, 8, 1),   T(5, 9, 1),   T(6, 10, 1),  T(3, 11, 1),  T(4, 12, 1),
    T(5, 13, 1),  T(0, 7, -1),  T(1, 8, -1),  T(2, 9, -1),  T(3, 10, -1), T(4, 11, -1),
    T(5, 12, -1), T(6, 13, -1), T(0, 11, -1), T(1, 12, -1), T(2, 13, -1)};
// clang-format on

// p256 = 2^256 - 2^224 + 2^192 + 2^96 - 1
// clang-format off
const ReductionTerm kTerms256[] = {
    // 2 * S1, 2 * S2
    T(3, 11, 2), T(4, 12, 2), T(5, 13, 2), T(6, 14, 2), T(7, 15, 2),
    T(3, 12, 2), T(4, 13, 2), T(5, 14, 2), T(6, 15, 2),
    // S3, S4
    T(0, 8, 1), T(1, 9, 1), T(2, 10, 1), T(6, 14, 1), T(7, 15, 1),
    T(0, 9, 1), T(1, 10, 1), T(2, 11, 1), T(3, 13, 1), T(4, 14, 1), T(5, 15, 1), T(6, 13, 1),
    T(7, 8, 1),
    // D1 .. D4
    T(0, 11, -1), T(1, 12, -1), T(2, 13, -1), T(6, 8, -1), T(7, 10, -1),
    T(0, 12, -1), T(1, 13, -1), T(2, 14, -1), T(3, 15, -1), T(6, 9, -1), T(7, 11, -1),
    T(0, 13, -1), T(1, 14, -1), T(2, 15, -1), T(3, 8, -1), T(4, 9, -1), T(5, 10, -1),
    T(7, 12, -1),
    T(0, 14, -1), T(1, 15, -1), T(3, 9, -1), T(4, 10, -1), T(5, 11, -1), T(7, 13, -1)};
// clang-format on

// p384 = 2^384 - 2^128 - 2^96 + 2^32 - 1
// clang-format off
const ReductionTerm kTerms384[] = {
    // 2 * S1
    T(4, 21, 2), T(5, 22, 2), T(6, 23, 2),
    // S2
    T(0, 12, 1), T(1, 13, 1), T(2, 14, 1), T(3, 15, 1), T(4, 16, 1), T(5, 17, 1),
    T(6, 18, 1), T(7, 19, 1), T(8, 20, 1), T(9, 21, 1), T(10, 22, 1), T(11, 23, 1),
    // S3
    T(0, 21, 1), T(1, 22, 1), T(2, 23, 1), T(3, 12, 1), T(4, 13, 1), T(5, 14, 1),
    T(6, 15, 1), T(7, 16, 1), T(8, 17, 1), T(9, 18, 1), T(10, 19, 1), T(11, 20, 1),
    // S4
    T(1, 23, 1), T(3, 20, 1), T(4, 12, 1), T(5, 13, 1), T(6, 14, 1), T(7, 15, 1),
    T(8, 16, 1), T(9, 17, 1), T(10, 18, 1), T(11, 19, 1),
    // S5
    T(4, 20, 1), T(5, 21, 1), T(6, 22, 1), T(7, 23, 1),
    // S6
    T(0, 20, 1), T(3, 21, 1), T(4, 22, 1), T(5, 23, 1),
    // D1
    T(0, 23, -1), T(1, 12, -1), T(2, 13, -1), T(3, 14, -1), T(4, 15, -1), T(5, 16, -1),
    T(6, 17, -1), T(7, 18, -1), T(8, 19, -1), T(9, 20, -1), T(10, 21, -1), T(11, 22, -1),
    // D2, D3
    T(1, 20, -1), T(2, 21, -1), T(3, 22, -1), T(4, 23, -1), T(3, 23, -1), T(4, 23, -1)};
// clang-format on

#undef T

template <size_t N>
int Reduce(BigNum* r, const BigNum* a, const BigNum* p, const BigNum* sq, int words, const ReductionTerm (&terms)[N]) {
  int s = Prepare(r, a, p, sq);
  if (s != 2) return s;
  return Fold(r, a, p, words, terms, static_cast<int>(N));
}

}  // namespace

const BigNum* NistPrime192() { return &kP192; }
const BigNum* NistPrime224() { return &kP224; }
const BigNum* NistPrime256() { return &kP256; }
const BigNum* NistPrime384() { return &kP384; }
const BigNum* NistPrime521() { return &kP521; }

// The fast paths are for their own prime; any other modulus is reduced the ordinary way.
int NistReduce192(BigNum* r, const BigNum* a, const BigNum* p) {
  if (BigNumCompare(p, &kP192) != 0) return BigNumNonNegMod(r, a, p);
  return Reduce(r, a, &kP192, &kSq192, 6, kTerms192);
}
int NistReduce224(BigNum* r, const BigNum* a, const BigNum* p) {
  if (BigNumCompare(p, &kP224) != 0) return BigNumNonNegMod(r, a, p);
  return Reduce(r, a, &kP224, &kSq224, 7, kTerms224);
}
int NistReduce256(BigNum* r, const BigNum* a, const BigNum* p) {
  if (BigNumCompare(p, &kP256) != 0) return BigNumNonNegMod(r, a, p);
  return Reduce(r, a, &kP256, &kSq256, 8, kTerms256);
}
int NistReduce384(BigNum* r, const BigNum* a, const BigNum* p) {
  if (BigNumCompare(p, &kP384) != 0) return BigNumNonNegMod(r, a, p);
  return Reduce(r, a, &kP384, &kSq384, 12, kTerms384);
}

int NistReduce521(BigNum* r, const BigNum* a, const BigNum* p) {
  if (BigNumCompare(p, &kP521) != 0) return BigNumNonNegMod(r, a, p);
  int s = Prepare(r, a, &kP521, &kSq521);
  if (s != 2) return s;
  // 2^521 = 1 (mod p): add the part above bit 521 to the part below.
  BigNum hi, lo;
  if (!BigNumShiftRight(&hi, a, 521)) return 0;
  BigNumCopy(&lo, a);
  if (lo.top > 17) lo.top = 17;
  lo.words[16] &= 0x1FF;
  BigNumTrim(&lo);
  if (!BigNumAdd(&lo, &lo, &hi)) return 0;
  if (BigNumCompare(&lo, &kP521) >= 0 && !BigNumSub(&lo, &lo, &kP521)) return 0;
  BigNumCopy(r, &lo);
  return 1;
}

NistReduceFn NistReduceFor(const BigNum* p) {
  if (BigNumCompare(p, &kP192) == 0) return NistReduce192;
  if (BigNumCompare(p, &kP224) == 0) return NistReduce224;
  if (BigNumCompare(p, &kP256) == 0) return NistReduce256;
  if (BigNumCompare(p, &kP384) == 0) return NistReduce384;
  if (BigNumCompare(p, &kP521) == 0) return NistReduce521;
  return nullptr;
}
