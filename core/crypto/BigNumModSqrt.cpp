#include <cstring>

#include "crypto/BigNumMod.h"
#include "crypto/BigNumRandom.h"
#include "foundation/Secret.h"

namespace {

bool MulMod(BigNum* r, const BigNum* a, const BigNum* b, const BigNum* p) { return BigNumModMul(r, a, b, p) != 0; }

}  // namespace

BigNum* BigNumModSqrt(BigNum* out, const BigNum* a, const BigNum* p) {
  if (!out) return nullptr;
  if (BigNumIsWord(p, 2)) {
    BigNumSetWord(out, BigNumIsOdd(a) ? 1 : 0);
    return out;
  }
  if (!BigNumIsOdd(p) || BigNumIsOne(p) || p->negative) return nullptr;
  BigNum A;
  if (!BigNumNonNegMod(&A, a, p)) return nullptr;
  if (BigNumIsZero(&A) || BigNumIsOne(&A)) {
    BigNumCopy(out, &A);
    return out;
  }
  int e = 1;
  while (!BigNumTestBit(p, e)) ++e;
  BigNum y, t, q, x, b, z;
  if (e == 1) {
    // p = 3 (mod 4): y = a^((p+1)/4)
    BigNumCopy(&q, p);
    if (!BigNumAddWord(&q, 1) || !BigNumShiftRight(&q, &q, 2) || !BigNumModExp(&y, &A, &q, p)) return nullptr;
  } else if (e == 2) {
    // p = 5 (mod 8): t = (2a)^((p-5)/8), i = 2a t^2, y = a t (i - 1)
    BigNum twoA, i;
    if (!BigNumModShiftLeft1(&twoA, &A, p)) return nullptr;
    BigNumCopy(&q, p);
    if (!BigNumShiftRight(&q, &q, 3) || !BigNumModExp(&t, &twoA, &q, p)) return nullptr;
    if (!MulMod(&i, &t, &t, p) || !MulMod(&i, &i, &twoA, p)) return nullptr;
    if (!BigNumSubWord(&i, 1) || !BigNumNonNegMod(&i, &i, p)) return nullptr;
    if (!MulMod(&y, &A, &t, p) || !MulMod(&y, &y, &i, p)) return nullptr;
  } else {
    // Tonelli-Shanks: find a non-residue, first among small numbers, then at random.
    platform::Secret<RandPool> pool;  // zeroed, and wiped when it goes
    int found = 0;
    for (int tries = 0; tries < 82 && !found; ++tries) {
      if (tries < 20) {
        BigNumSetWord(&z, static_cast<uint32_t>(tries + 2));
      } else {
        BigNum range;
        BigNumCopy(&range, p);
        if (!BigNumPseudoRandomRange(&z, &range, &pool.get())) return nullptr;
      }
      int k = BigNumKronecker(&z, p);
      if (k == -2) return nullptr;
      if (k == 0 && !BigNumIsZero(&z)) return nullptr;  // p is not prime
      if (k == -1) found = 1;
    }
    if (!found) return nullptr;
    BigNumShiftRight(&q, p, e);  // p - 1 = 2^e q, q odd
    if (!BigNumModExp(&z, &z, &q, p)) return nullptr;  // generator of the 2-Sylow group
    BigNum q1;
    BigNumCopy(&q1, &q);
    BigNumShiftRight1(&q1, &q1);  // (q - 1) / 2
    if (!BigNumModExp(&x, &A, &q1, p)) return nullptr;
    if (!MulMod(&b, &A, &x, p) || !MulMod(&b, &b, &x, p)) return nullptr;  // a^q
    if (!MulMod(&x, &A, &x, p)) return nullptr;  // a^((q+1)/2)
    int r = e;
    while (!BigNumIsOne(&b)) {
      int m = 0;
      BigNumCopy(&t, &b);
      while (!BigNumIsOne(&t)) {
        if (++m >= r) return nullptr;  // not a square
        if (!MulMod(&t, &t, &t, p)) return nullptr;
      }
      BigNumCopy(&t, &z);
      for (int j = 0; j < r - m - 1; ++j)
        if (!MulMod(&t, &t, &t, p)) return nullptr;
      if (!MulMod(&z, &t, &t, p) || !MulMod(&x, &x, &t, p) || !MulMod(&b, &b, &z, p)) return nullptr;
      r = m;
    }
    BigNumCopy(&y, &x);
  }
  if (!MulMod(&t, &y, &y, p) || BigNumCompare(&t, &A) != 0) return nullptr;
  BigNumCopy(out, &y);
  return out;
}
