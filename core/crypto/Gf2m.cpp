#include "crypto/Gf2m.h"

#include <cstring>
#include <memory>
#include <new>
#include <utility>

#include "crypto/BigNumRandom.h"
#include "foundation/Secret.h"

namespace {

const uint32_t kSpread[16] = {0, 1, 4, 5, 16, 17, 20, 21, 64, 65, 68, 69, 80, 81, 84, 85};

// Carry-less 32 x 32 -> 64 product: a table of a's low 30 bits times 0..7, b in 3-bit steps,
// then a's two top bits by conditional additions of shifted b.
uint64_t ClMul32(uint32_t a, uint32_t b) {
  uint64_t tab[8];
  uint64_t a1 = a & 0x3FFFFFFFu, a2 = a1 << 1, a4 = a2 << 1;
  tab[0] = 0;
  tab[1] = a1;
  tab[2] = a2;
  tab[3] = a1 ^ a2;
  tab[4] = a4;
  tab[5] = a1 ^ a4;
  tab[6] = a2 ^ a4;
  tab[7] = a1 ^ a2 ^ a4;
  uint64_t r = 0;
  for (int s = 30; s >= 0; s -= 3) r ^= tab[(b >> s) & 7] << s;
  if (a & 0x40000000u) r ^= static_cast<uint64_t>(b) << 30;
  if (a & 0x80000000u) r ^= static_cast<uint64_t>(b) << 31;
  return r;
}

// 2 x 2 word block by Karatsuba: three carry-less products.
void ClMul2x2(uint32_t* r, uint32_t a1, uint32_t a0, uint32_t b1, uint32_t b0) {
  uint64_t hi = ClMul32(a1, b1), lo = ClMul32(a0, b0);
  uint64_t mid = ClMul32(a0 ^ a1, b0 ^ b1) ^ hi ^ lo;
  r[0] = static_cast<uint32_t>(lo);
  r[1] = static_cast<uint32_t>(lo >> 32) ^ static_cast<uint32_t>(mid);
  r[2] = static_cast<uint32_t>(hi) ^ static_cast<uint32_t>(mid >> 32);
  r[3] = static_cast<uint32_t>(hi >> 32);
}

int ListLength(const BigNum* p) { return Gf2mPolyToArr(p, nullptr, 0); }

}  // namespace

int Gf2mAdd(BigNum* r, const BigNum* a, const BigNum* b) {
  if (a->top < b->top) std::swap(a, b);
  int i = 0;
  for (; i < b->top; ++i) r->words[i] = a->words[i] ^ b->words[i];
  for (; i < a->top; ++i) r->words[i] = a->words[i];
  r->top = a->top;
  r->negative = 0;
  BigNumTrim(r);
  return 1;
}

int Gf2mModArr(BigNum* r, const BigNum* a, const int* list) {
  if (list[0] == 0) return BigNumSetWord(r, 0);
  if (list[0] < 0) return 0;
  if (r != a) BigNumCopy(r, a);
  r->negative = 0;
  uint32_t* z = r->words;
  int m = list[0];
  int dN = m / 32;
  for (int j = r->top - 1; j > dN;) {
    uint32_t zz = z[j];
    if (zz == 0) {
      --j;
      continue;
    }
    z[j] = 0;
    for (int k = 1; list[k] != -1; ++k) {
      int n = m - list[k];
      int d0 = n % 32, d1 = 32 - d0;
      n /= 32;
      z[j - n] ^= zz >> d0;
      if (d0) z[j - n - 1] ^= zz << d1;
    }
  }
  // Final partial word: bits at or above m in word dN.
  while (r->top > dN) {
    int d0 = m % 32;
    uint32_t zz = z[dN] >> d0;
    if (zz == 0) break;
    int d1 = 32 - d0;
    if (d0)
      z[dN] = (z[dN] << d1) >> d1;
    else
      z[dN] = 0;
    z[0] ^= zz;
    for (int k = 1; list[k] != -1; ++k) {
      if (list[k] == 0) continue;
      int n = list[k] / 32;
      int s = list[k] % 32;
      z[n] ^= zz << s;
      uint32_t over = s ? zz >> (32 - s) : 0;
      if (over) z[n + 1] ^= over;
    }
  }
  if (r->top > dN + 1) r->top = dN + 1;
  BigNumTrim(r);
  return 1;
}

int Gf2mPolyToArr(const BigNum* a, int* list, int size) {
  int k = 0;
  if (a->top == 0) return 0;
  for (int i = a->top - 1; i >= 0; --i) {
    uint32_t w = a->words[i];
    if (!w) continue;
    for (int j = 31; j >= 0; --j) {
      if (w & (1u << j)) {
        if (k < size) list[k] = 32 * i + j;
        ++k;
      }
    }
  }
  if (k < size) list[k] = -1;
  return k + 1;
}

int Gf2mArrToPoly(const int* list, BigNum* r) {
  BigNumSetWord(r, 0);
  for (int i = 0; list[i] != -1; ++i)
    if (!BigNumSetBit(r, list[i])) return 0;
  return 1;
}

int Gf2mModMulArr(BigNum* r, const BigNum* a, const BigNum* b, const int* list) {
  if (a == b) return Gf2mModSqrArr(r, a, list);
  int n = a->top + b->top + 4;
  if (n > kBigNumWords) return 0;
  BigNum s;
  std::memset(s.words, 0, sizeof(uint32_t) * static_cast<size_t>(n));
  uint32_t blk[4];
  for (int j = 0; j < b->top; j += 2) {
    uint32_t y0 = b->words[j], y1 = j + 1 < b->top ? b->words[j + 1] : 0;
    for (int i = 0; i < a->top; i += 2) {
      uint32_t x0 = a->words[i], x1 = i + 1 < a->top ? a->words[i + 1] : 0;
      ClMul2x2(blk, x1, x0, y1, y0);
      for (int k = 0; k < 4; ++k) s.words[i + j + k] ^= blk[k];
    }
  }
  s.top = n;
  BigNumTrim(&s);
  return Gf2mModArr(r, &s, list);
}

int Gf2mModSqrArr(BigNum* r, const BigNum* a, const int* list) {
  if (2 * a->top > kBigNumWords) return 0;
  BigNum s;
  for (int i = a->top - 1; i >= 0; --i) {
    uint32_t w = a->words[i];
    uint32_t hi = 0, lo = 0;
    for (int k = 0; k < 4; ++k) {
      hi |= kSpread[(w >> (16 + 4 * k)) & 15] << (8 * k);
      lo |= kSpread[(w >> (4 * k)) & 15] << (8 * k);
    }
    s.words[2 * i + 1] = hi;
    s.words[2 * i] = lo;
  }
  s.top = 2 * a->top;
  BigNumTrim(&s);
  return Gf2mModArr(r, &s, list);
}

namespace {

// Exponent list of p in a buffer of bits(p) + 1 entries; null when p is zero or memory fails.
std::unique_ptr<int[]> ListFor(const BigNum* p) {
  int n = ListLength(p);
  if (n == 0) return nullptr;
  std::unique_ptr<int[]> list(new (std::nothrow) int[static_cast<size_t>(BigNumBits(p)) + 1]);
  if (!list) return nullptr;
  Gf2mPolyToArr(p, list.get(), n);
  return list;
}

}  // namespace

int Gf2mMod(BigNum* r, const BigNum* a, const BigNum* p) {
  int list[kGf2mMaxTerms];
  int n = Gf2mPolyToArr(p, list, kGf2mMaxTerms);
  if (n == 0 || n > kGf2mMaxTerms) return 0;
  return Gf2mModArr(r, a, list);
}

int Gf2mModMul(BigNum* r, const BigNum* a, const BigNum* b, const BigNum* p) {
  auto list = ListFor(p);
  return list ? Gf2mModMulArr(r, a, b, list.get()) : 0;
}

int Gf2mModSqr(BigNum* r, const BigNum* a, const BigNum* p) {
  auto list = ListFor(p);
  return list ? Gf2mModSqrArr(r, a, list.get()) : 0;
}

int Gf2mModInv(BigNum* r, const BigNum* a, const BigNum* p) {
  if (BigNumIsZero(p)) return 0;
  BigNum b, c, u, v;
  BigNumSetWord(&b, 1);
  BigNumSetWord(&c, 0);
  if (!Gf2mMod(&u, a, p)) {
    // Polynomials with many terms still have an inverse: reduce through the long form.
    auto list = ListFor(p);
    if (!list || !Gf2mModArr(&u, a, list.get())) return 0;
  }
  if (BigNumIsZero(&u)) return 0;
  BigNumCopy(&v, p);
  v.negative = 0;
  for (;;) {
    // u is never zero here unless p was reducible.
    if (BigNumIsZero(&u)) return 0;
    while (!BigNumIsOdd(&u)) {
      BigNumShiftRight1(&u, &u);
      if (BigNumIsOdd(&b)) Gf2mAdd(&b, &b, p);
      BigNumShiftRight1(&b, &b);
    }
    if (BigNumIsOne(&u)) break;
    if (BigNumBits(&u) < BigNumBits(&v)) {
      std::swap(u, v);
      std::swap(b, c);
    }
    Gf2mAdd(&u, &u, &v);
    Gf2mAdd(&b, &b, &c);
  }
  BigNumCopy(r, &b);
  return 1;
}

int Gf2mModInvArr(BigNum* r, const BigNum* a, const int* list) {
  BigNum p;
  return Gf2mArrToPoly(list, &p) && Gf2mModInv(r, a, &p);
}

int Gf2mModDiv(BigNum* r, const BigNum* y, const BigNum* x, const BigNum* p) {
  BigNum inv;
  return Gf2mModInv(&inv, x, p) && Gf2mModMul(r, y, &inv, p);
}

int Gf2mModDivArr(BigNum* r, const BigNum* y, const BigNum* x, const int* list) {
  BigNum p;
  return Gf2mArrToPoly(list, &p) && Gf2mModDiv(r, y, x, &p);
}

int Gf2mModExpArr(BigNum* r, const BigNum* a, const BigNum* e, const int* list) {
  if (BigNumIsZero(e)) return BigNumSetWord(r, 1);
  if (BigNumIsOne(e)) {
    BigNumCopy(r, a);
    return 1;
  }
  BigNum u, acc;
  if (!Gf2mModArr(&u, a, list)) return 0;
  BigNumCopy(&acc, &u);
  for (int i = BigNumBits(e) - 2; i >= 0; --i) {
    if (!Gf2mModSqrArr(&acc, &acc, list)) return 0;
    if (BigNumTestBit(e, i) && !Gf2mModMulArr(&acc, &acc, &u, list)) return 0;
  }
  BigNumCopy(r, &acc);
  return 1;
}

int Gf2mModExp(BigNum* r, const BigNum* a, const BigNum* e, const BigNum* p) {
  auto list = ListFor(p);
  return list ? Gf2mModExpArr(r, a, e, list.get()) : 0;
}

int Gf2mModSqrtArr(BigNum* r, const BigNum* a, const int* list) {
  if (list[0] == 0) return BigNumSetWord(r, 0);
  BigNum e;
  if (!BigNumSetBit(&e, list[0] - 1)) return 0;
  return Gf2mModExpArr(r, a, &e, list);
}

int Gf2mModSqrt(BigNum* r, const BigNum* a, const BigNum* p) {
  auto list = ListFor(p);
  return list ? Gf2mModSqrtArr(r, a, list.get()) : 0;
}

int Gf2mModSolveQuadArr(BigNum* r, const BigNum* a, const int* list) {
  BigNum a0;
  if (!Gf2mModArr(&a0, a, list)) return 0;
  if (BigNumIsZero(&a0)) return BigNumSetWord(r, 0);
  int m = list[0];
  BigNum z, w, tmp;
  if (m & 1) {
    // Half-trace.
    BigNumCopy(&z, &a0);
    for (int j = 1; j <= (m - 1) / 2; ++j) {
      if (!Gf2mModSqrArr(&z, &z, list) || !Gf2mModSqrArr(&z, &z, list)) return 0;
      Gf2mAdd(&z, &z, &a0);
    }
  } else {
    platform::Secret<RandPool> pool;  // zeroed, and wiped when it goes
    int attempts = 0;
    do {
      BigNum rho;
      if (!BigNumRandom(&rho, m, -1, 0, &pool.get()) || !Gf2mModArr(&rho, &rho, list)) return 0;
      BigNumSetWord(&z, 0);
      BigNumCopy(&w, &rho);
      for (int j = 1; j <= m - 1; ++j) {
        if (!Gf2mModSqrArr(&z, &z, list) || !Gf2mModSqrArr(&tmp, &w, list) || !Gf2mModMulArr(&tmp, &tmp, &a0, list))
          return 0;
        Gf2mAdd(&z, &z, &tmp);
        if (!Gf2mModSqrArr(&w, &w, list)) return 0;
        Gf2mAdd(&w, &w, &rho);
      }
      ++attempts;
    } while (BigNumIsZero(&w) && attempts < 50);
    if (BigNumIsZero(&w)) return 0;
  }
  if (!Gf2mModSqrArr(&w, &z, list)) return 0;
  Gf2mAdd(&w, &w, &z);
  if (BigNumCompare(&w, &a0) != 0) return 0;
  BigNumCopy(r, &z);
  return 1;
}

int Gf2mModSolveQuad(BigNum* r, const BigNum* a, const BigNum* p) {
  auto list = ListFor(p);
  return list ? Gf2mModSolveQuadArr(r, a, list.get()) : 0;
}
