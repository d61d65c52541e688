#include "crypto/BigNumRandom.h"

#include <array>
#include <cstring>
#include <ctime>

#include "crypto/BigNumMod.h"
#include "foundation/Secret.h"

namespace {

constexpr int kSmallPrimes = 2048;

constexpr int kSieveLimit = 17864;

// Sieve of Eratosthenes, cheap enough for every compiler's constant-evaluation budget.
constexpr std::array<uint16_t, kSmallPrimes> MakePrimes() {
  std::array<bool, kSieveLimit> composite{};
  std::array<uint16_t, kSmallPrimes> out{};
  int n = 0;
  for (int c = 2; c < kSieveLimit && n < kSmallPrimes; ++c) {
    if (composite[static_cast<size_t>(c)]) continue;
    out[static_cast<size_t>(n++)] = static_cast<uint16_t>(c);
    for (int m = c * c; m < kSieveLimit; m += c) composite[static_cast<size_t>(m)] = true;
  }
  return out;
}

constexpr std::array<uint16_t, kSmallPrimes> kPrimes = MakePrimes();
static_assert(kPrimes[kSmallPrimes - 1] == 17863);

int RandomBits(BigNum* r, int bits, int top, int bottom, RandPool* pool, bool pseudo) {
  if (bits == 0) return BigNumSetWord(r, 0);
  // A draw past the byte buffer is refused instead of overrunning it.
  if (bits < 0 || bits > kBigNumRandomMaxBits) return 0;
  time_t now = time(nullptr);
  RandPoolAdd(&now, sizeof now, pool, 0.0);
  // The pool mixes the output buffer's current bytes in, so they must be defined.
  uint8_t buf[kBigNumRandomMaxBits / 8] = {};
  int n = (bits + 7) / 8;
  int got = pseudo ? RandPoolPseudoBytes(buf, n, pool) : RandPoolBytes(buf, n, pool);
  if (pseudo ? got == -1 : got < 1) {
    platform::secureWipe(buf, static_cast<size_t>(n));
    return 0;
  }
  int k = (bits - 1) % 8;
  if (top != -1) {
    if (top) {
      if (k == 0) {
        buf[0] = 1;
        if (n > 1) buf[1] |= 0x80;
      } else {
        buf[0] |= static_cast<uint8_t>(3u << (k - 1));
      }
    } else {
      buf[0] |= static_cast<uint8_t>(1u << k);
    }
  }
  buf[0] &= static_cast<uint8_t>(0xFFu >> (7 - k));
  if (bottom) buf[n - 1] |= 1;
  BigNum* ok = BigNumFromBytes(buf, static_cast<size_t>(n), r);
  platform::secureWipe(buf, static_cast<size_t>(n));
  return ok ? 1 : 0;
}

int RandomRange(BigNum* r, const BigNum* range, RandPool* pool, bool pseudo) {
  if (range->negative || BigNumIsZero(range)) return 0;
  int n = BigNumBits(range);
  if (n == 1) return BigNumSetWord(r, 0);
  bool wide = !BigNumTestBit(range, n - 2) && !BigNumTestBit(range, n - 3);
  for (int count = 1;; ++count) {
    if (count >= 100) return 0;
    if (!RandomBits(r, wide ? n + 1 : n, -1, 0, pool, pseudo)) return 0;
    if (wide) {
      if (BigNumCompare(r, range) >= 0 && !BigNumSub(r, r, range)) return 0;
      if (BigNumCompare(r, range) >= 0 && !BigNumSub(r, r, range)) return 0;
    }
    if (BigNumCompare(r, range) < 0) return 1;
  }
}

}  // namespace

uint16_t BigNumSmallPrime(int index) {
  return index >= 0 && index < kSmallPrimes ? kPrimes[static_cast<size_t>(index)] : 0;
}

int BigNumPrimeRounds(int b) {
  return b >= 1300 ? 2
      : b >= 850   ? 3
      : b >= 650   ? 4
      : b >= 550   ? 5
      : b >= 450   ? 6
      : b >= 400   ? 7
      : b >= 350   ? 8
      : b >= 300   ? 9
      : b >= 250   ? 12
      : b >= 200   ? 15
      : b >= 150   ? 18
                   : 27;
}

int BigNumRandom(BigNum* r, int bits, int top, int bottom, RandPool* pool) {
  return RandomBits(r, bits, top, bottom, pool, false);
}

int BigNumPseudoRandom(BigNum* r, int bits, int top, int bottom, RandPool* pool) {
  return RandomBits(r, bits, top, bottom, pool, true);
}

int BigNumRandomRange(BigNum* r, const BigNum* range, RandPool* pool) { return RandomRange(r, range, pool, false); }

int BigNumPseudoRandomRange(BigNum* r, const BigNum* range, RandPool* pool) {
  return RandomRange(r, range, pool, true);
}

int BigNumIsPrimeFastTest(const BigNum* a, int rounds, int trialDivision, RandPool* pool) {
  BigNum A;
  BigNumCopy(&A, a);
  A.negative = 0;
  if (a->negative && BigNumIsZero(&A)) return 0;
  if (!a->negative && BigNumCompare(a, BigNumOne()) <= 0) return 0;
  if (BigNumIsOne(&A)) return 0;
  if (rounds == 0) rounds = BigNumPrimeRounds(BigNumBits(&A));
  if (!BigNumIsOdd(&A)) return BigNumIsWord(&A, 2) ? 1 : 0;
  if (trialDivision) {
    for (int i = 1; i < kSmallPrimes; ++i) {
      if (BigNumModWord(&A, kPrimes[static_cast<size_t>(i)]) == 0)
        return BigNumIsWord(&A, kPrimes[static_cast<size_t>(i)]) ? 1 : 0;
    }
  }
  if (BigNumIsWord(&A, 3)) return 1;
  BigNum a1, a1odd, w;
  BigNumCopy(&a1, &A);
  if (!BigNumSubWord(&a1, 1)) return -1;
  int k = 1;
  while (!BigNumTestBit(&a1, k)) ++k;
  if (!BigNumShiftRight(&a1odd, &a1, k)) return -1;
  MontContext mont;
  MontContextInit(&mont);
  if (!MontContextSet(&mont, &A)) return -1;
  for (int round = 0; round < rounds; ++round) {
    if (!BigNumPseudoRandomRange(&w, &a1, pool) || !BigNumAddWord(&w, 1)) return -1;
    if (!BigNumModExpMont(&w, &w, &a1odd, &A, &mont)) return -1;
    if (BigNumIsOne(&w)) continue;
    bool passed = false;
    for (int i = 0; i < k; ++i) {
      if (BigNumCompare(&w, &a1) == 0) {
        passed = true;
        break;
      }
      if (i == k - 1) break;
      if (!BigNumModMul(&w, &w, &w, &A)) return -1;
      if (BigNumIsOne(&w)) return 0;
    }
    if (!passed) return 0;
  }
  return 1;
}

int BigNumIsPrime(const BigNum* a, int rounds, RandPool* pool) { return BigNumIsPrimeFastTest(a, rounds, 0, pool); }

int BigNumGeneratePrime(BigNum* r, int bits, int safe, const BigNum* add, const BigNum*, RandPool* pool) {
  if (add) return 0;
  if (bits < 2) return 0;
  int rounds = BigNumPrimeRounds(bits);
  uint32_t mods[kSmallPrimes];
  for (;;) {
    if (!BigNumRandom(r, bits, 1, 1, pool)) return 0;
    for (int i = 1; i < kSmallPrimes; ++i) mods[i] = BigNumModWord(r, kPrimes[static_cast<size_t>(i)]);
    uint32_t delta = 0;
    bool retry = false;
    // Numbers this small are sieved out by their own factor; test them directly.
    for (int i = bits > 15 ? 1 : kSmallPrimes; i < kSmallPrimes; ++i) {
      uint32_t q = kPrimes[static_cast<size_t>(i)];
      if ((mods[i] + delta) % q <= 1) {
        delta += 2;
        if (delta > 0xFFFFFFFFu - 17863) {
          retry = true;
          break;
        }
        i = 0;  // restart the scan with the new delta
      }
    }
    if (retry) continue;
    if (safe) return 0;
    if (!BigNumAddWord(r, delta)) return 0;
    if (BigNumBits(r) != bits) continue;
    int t = BigNumIsPrimeFastTest(r, rounds, 0, pool);
    if (t == 1) return 1;
    if (t == -1) return 0;
  }
}
