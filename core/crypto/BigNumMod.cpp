#include "crypto/BigNumMod.h"

#include <utility>

int BigNumMod(BigNum* r, const BigNum* a, const BigNum* m) { return BigNumDivide(nullptr, r, a, m); }

int BigNumNonNegMod(BigNum* r, const BigNum* a, const BigNum* m) {
  if (!BigNumMod(r, a, m)) return 0;
  if (!r->negative) return 1;
  return m->negative ? BigNumSub(r, r, m) : BigNumAdd(r, r, m);
}

int BigNumModAdd(BigNum* r, const BigNum* a, const BigNum* b, const BigNum* m) {
  BigNum t;
  return BigNumAdd(&t, a, b) && BigNumNonNegMod(r, &t, m);
}

int BigNumModAddQuick(BigNum* r, const BigNum* a, const BigNum* b, const BigNum* m) {
  if (!BigNumAddMagnitude(r, a, b)) return 0;
  if (BigNumCompareMagnitude(r, m) >= 0) return BigNumSubMagnitude(r, r, m);
  return 1;
}

int BigNumModSub(BigNum* r, const BigNum* a, const BigNum* b, const BigNum* m) {
  BigNum t;
  return BigNumSub(&t, a, b) && BigNumNonNegMod(r, &t, m);
}

int BigNumModSubQuick(BigNum* r, const BigNum* a, const BigNum* b, const BigNum* m) {
  if (!BigNumSub(r, a, b)) return 0;
  if (r->negative) return BigNumAdd(r, r, m);
  return 1;
}

int BigNumModMul(BigNum* r, const BigNum* a, const BigNum* b, const BigNum* m) {
  BigNum t;
  if (!(a == b ? BigNumSquare(&t, a) : BigNumMul(&t, a, b))) return 0;
  return BigNumNonNegMod(r, &t, m);
}

int BigNumModSquare(BigNum* r, const BigNum* a, const BigNum* m) {
  BigNum t;
  return BigNumSquare(&t, a) && BigNumMod(r, &t, m);
}

int BigNumModShiftLeft1(BigNum* r, const BigNum* a, const BigNum* m) {
  BigNum t;
  return BigNumShiftLeft1(&t, a) && BigNumNonNegMod(r, &t, m);
}

int BigNumModShiftLeft1Quick(BigNum* r, const BigNum* a, const BigNum* m) {
  if (!BigNumShiftLeft1(r, a)) return 0;
  if (BigNumCompare(r, m) >= 0) return BigNumSub(r, r, m);
  return 1;
}

int BigNumModShiftLeftQuick(BigNum* r, const BigNum* a, int n, const BigNum* m) {
  if (BigNumBits(a) > BigNumBits(m) || n < 0) return 0;
  if (r != a) BigNumCopy(r, a);
  while (n > 0) {
    // Shift by as many bits as keep the value below 2m.
    int maxShift = BigNumBits(m) - BigNumBits(r);
    if (maxShift < 0) return 0;
    if (maxShift == 0) maxShift = 1;
    if (maxShift > n) maxShift = n;
    if (!BigNumShiftLeft(r, r, maxShift)) return 0;
    n -= maxShift;
    if (BigNumCompareMagnitude(r, m) >= 0 && !BigNumSubMagnitude(r, r, m)) return 0;
  }
  return 1;
}

int BigNumGcd(BigNum* r, const BigNum* a, const BigNum* b) {
  BigNum x, y;
  BigNumCopy(&x, a);
  BigNumCopy(&y, b);
  x.negative = y.negative = 0;
  if (BigNumCompareMagnitude(&x, &y) < 0) std::swap(x, y);
  int shifts = 0;
  while (!BigNumIsZero(&y)) {
    bool xo = BigNumIsOdd(&x), yo = BigNumIsOdd(&y);
    if (xo && yo) {
      if (!BigNumSubMagnitude(&x, &x, &y)) return 0;
      BigNumShiftRight1(&x, &x);
    } else if (xo) {
      BigNumShiftRight1(&y, &y);
    } else if (yo) {
      BigNumShiftRight1(&x, &x);
    } else {
      BigNumShiftRight1(&x, &x);
      BigNumShiftRight1(&y, &y);
      ++shifts;
    }
    if (BigNumCompareMagnitude(&x, &y) < 0) std::swap(x, y);
  }
  return BigNumShiftLeft(r, &x, shifts);
}

namespace {

// Binary method for an odd modulus: halving with additions of n, subtraction of the smaller.
bool BinaryInverse(BigNum* r, const BigNum* x, const BigNum* n) {
  BigNum u, v, x1, x2;
  BigNumCopy(&u, x);
  BigNumCopy(&v, n);
  BigNumSetWord(&x1, 1);
  BigNumSetWord(&x2, 0);
  auto halve = [n](BigNum* w, BigNum* c) {
    while (!BigNumIsOdd(w)) {
      BigNumShiftRight1(w, w);
      if (BigNumIsOdd(c) && !BigNumAdd(c, c, n)) return false;
      BigNumShiftRight1(c, c);
    }
    return true;
  };
  while (!BigNumIsOne(&u) && !BigNumIsOne(&v)) {
    if (BigNumIsZero(&u) || BigNumIsZero(&v)) return false;  // gcd(x, n) != 1
    if (!halve(&u, &x1) || !halve(&v, &x2)) return false;
    if (BigNumIsOne(&u) || BigNumIsOne(&v)) break;
    if (BigNumCompare(&u, &v) >= 0) {
      if (!BigNumSub(&u, &u, &v) || !BigNumModSubQuick(&x1, &x1, &x2, n)) return false;
    } else {
      if (!BigNumSub(&v, &v, &u) || !BigNumModSubQuick(&x2, &x2, &x1, n)) return false;
    }
  }
  BigNumCopy(r, BigNumIsOne(&u) ? &x1 : &x2);
  return true;
}

// Extended Euclid with divisions: r0 = t0 * x, r1 = t1 * x (mod n).
bool EuclidInverse(BigNum* r, const BigNum* x, const BigNum* n, bool marked) {
  BigNum r0, r1, t0, t1, q, rem, tmp;
  if (marked) {
    BigNumCopyConstTime(&r0, n);
    BigNumCopyConstTime(&r1, x);
  } else {
    BigNumCopy(&r0, n);
    BigNumCopy(&r1, x);
  }
  BigNumSetWord(&t0, 0);
  BigNumSetWord(&t1, 1);
  while (!BigNumIsZero(&r1)) {
    if (!BigNumDivide(&q, &rem, &r0, &r1)) return false;
    BigNumCopy(&r0, &r1);
    BigNumCopy(&r1, &rem);
    if (!BigNumMul(&tmp, &q, &t1) || !BigNumSub(&tmp, &t0, &tmp)) return false;
    BigNumCopy(&t0, &t1);
    BigNumCopy(&t1, &tmp);
  }
  if (!BigNumIsOne(&r0)) return false;  // gcd(x, n) != 1
  return BigNumNonNegMod(r, &t0, n) != 0;
}

}  // namespace

BigNum* BigNumModInverse(BigNum* r, const BigNum* a, const BigNum* n) {
  if (!r || BigNumIsZero(n)) return nullptr;
  BigNum mod;
  BigNumCopy(&mod, n);
  mod.negative = 0;
  if (BigNumIsOne(&mod)) {  // everything is 0 modulo 1
    BigNumSetWord(r, 0);
    return r;
  }
  BigNum x;
  BigNumCopy(&x, a);
  if (x.negative || BigNumCompareMagnitude(&x, &mod) >= 0) {
    if (!BigNumNonNegMod(&x, a, &mod)) return nullptr;
  }
  bool marked = BigNumIsConstTime(a) || BigNumIsConstTime(n);
  BigNum out;
  bool ok = (!marked && BigNumIsOdd(&mod) && BigNumBits(&mod) <= 2048) ? BinaryInverse(&out, &x, &mod)
                                                                       : EuclidInverse(&out, &x, &mod, marked);
  if (!ok) return nullptr;
  BigNumCopy(r, &out);
  return r;
}

int BigNumKronecker(const BigNum* a, const BigNum* b) {
  static const int kTab[8] = {0, 1, 0, -1, 0, -1, 0, 1};
  BigNum A, B;
  BigNumCopy(&A, a);
  BigNumCopy(&B, b);
  if (BigNumIsZero(&B)) return (A.top == 1 && A.words[0] == 1) ? 1 : 0;
  if (!BigNumIsOdd(&A) && !BigNumIsOdd(&B)) return 0;
  int i = 0;
  while (!BigNumTestBit(&B, i)) ++i;
  if (!BigNumShiftRight(&B, &B, i)) return -2;
  int ret = (i & 1) ? kTab[A.top ? (A.words[0] & 7) : 0] : 1;
  if (B.negative) {
    B.negative = 0;
    if (A.negative) ret = -ret;
  }
  for (;;) {
    if (BigNumIsZero(&A)) return BigNumIsOne(&B) ? ret : 0;
    i = 0;
    while (!BigNumTestBit(&A, i)) ++i;
    if (!BigNumShiftRight(&A, &A, i)) return -2;
    if (i & 1) ret *= kTab[B.words[0] & 7];
    uint32_t aw = A.negative ? ~A.words[0] : A.words[0];
    if (aw & B.words[0] & 2) ret = -ret;
    // (A, B) <- (B mod |A|, |A|)
    BigNum absA;
    BigNumCopy(&absA, &A);
    absA.negative = 0;
    if (!BigNumNonNegMod(&B, &B, &absA)) return -2;
    std::swap(A, B);
    B.negative = 0;
  }
}
