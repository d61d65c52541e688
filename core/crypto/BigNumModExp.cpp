#include <cstring>

#include "crypto/BigNumMod.h"

namespace {

int SlidingWindowBits(int bits) {
  if (bits >= 672) return 6;
  if (bits >= 240) return 5;
  if (bits >= 80) return 4;
  if (bits >= 24) return 3;
  return 1;
}

// a^0 mod m: 1, or 0 when |m| is 1.
int SetOneMod(BigNum* r, const BigNum* m) {
  if (m->top == 1 && m->words[0] == 1) return BigNumSetWord(r, 0);
  return BigNumSetWord(r, 1);
}

// Sliding-window exponentiation over an abstract product. `one` is 1 in the variant's
// representation; `base` is a reduced base in that representation.
template <typename MulFn>
int SlidingWindow(BigNum* r, const BigNum* base, const BigNum* p, const BigNum* one, MulFn mul) {
  int bits = BigNumBits(p);
  int w = SlidingWindowBits(bits);
  BigNum table[32];
  BigNumCopy(&table[0], base);
  if (w > 1) {
    BigNum sq;
    if (!mul(&sq, base, base)) return 0;
    for (int i = 1; i < (1 << (w - 1)); ++i)
      if (!mul(&table[i], &table[i - 1], &sq)) return 0;
  }
  BigNum acc;
  BigNumCopy(&acc, one);
  bool started = false;
  int i = bits - 1;
  while (i >= 0) {
    if (!BigNumTestBit(p, i)) {
      if (started && !mul(&acc, &acc, &acc)) return 0;
      --i;
      continue;
    }
    // Longest window of at most w bits starting at i that ends in a one bit.
    int value = 1, len = 1;
    for (int j = 1; j < w && i - j >= 0; ++j) {
      if (BigNumTestBit(p, i - j)) {
        value = (value << (j - len + 1)) | 1;
        len = j + 1;
      }
    }
    if (started)
      for (int j = 0; j < len; ++j)
        if (!mul(&acc, &acc, &acc)) return 0;
    if (!mul(&acc, &acc, &table[value >> 1])) return 0;
    started = true;
    i -= len;
  }
  BigNumCopy(r, &acc);
  return 1;
}

// The caller's context, or `local` set up for m when the caller gave none; null when m
// cannot have one.
const MontContext* ContextFor(const BigNum* m, const MontContext* ctx, MontContext* local) {
  if (ctx) return ctx;
  MontContextInit(local);
  return MontContextSet(local, m) ? local : nullptr;
}

}  // namespace

int BigNumModExpMont(BigNum* r, const BigNum* a, const BigNum* p, const BigNum* m, const MontContext* ctx) {
  if (BigNumIsConstTime(p)) return BigNumModExpMontConstTime(r, a, p, m, ctx);
  if (!BigNumIsOdd(m)) return 0;
  if (BigNumIsZero(p)) return SetOneMod(r, m);
  MontContext local;
  ctx = ContextFor(m, ctx, &local);
  if (!ctx) return 0;
  BigNum base;
  if (!BigNumNonNegMod(&base, a, &ctx->modulus)) return 0;
  if (BigNumIsZero(&base)) return BigNumSetWord(r, 0);
  BigNum baseMont, one;
  if (!BigNumToMont(&baseMont, &base, ctx) || !BigNumToMont(&one, BigNumOne(), ctx)) return 0;
  auto mul = [ctx](BigNum* out, const BigNum* x, const BigNum* y) { return BigNumMontMul(out, x, y, ctx); };
  BigNum acc;
  if (!SlidingWindow(&acc, &baseMont, p, &one, mul)) return 0;
  return BigNumFromMont(r, &acc, ctx);
}

int BigNumModExpRecip(BigNum* r, const BigNum* a, const BigNum* p, const BigNum* m) {
  if (BigNumIsConstTime(p)) return -1;
  if (BigNumIsZero(m)) return 0;
  BigNum mod;
  BigNumCopy(&mod, m);
  mod.negative = 0;
  if (BigNumIsZero(p)) return SetOneMod(r, &mod);
  BigNum base;
  if (!BigNumNonNegMod(&base, a, &mod)) return 0;
  if (BigNumIsZero(&base)) return BigNumSetWord(r, 0);
  RecipContext rc;
  RecipContextInit(&rc);
  RecipContextSet(&rc, &mod);
  auto mul = [&rc](BigNum* out, const BigNum* x, const BigNum* y) { return BigNumModMulRecip(out, x, y, &rc); };
  BigNum one;
  SetOneMod(&one, &mod);
  return SlidingWindow(r, &base, p, &one, mul);
}

int BigNumModExpSimple(BigNum* r, const BigNum* a, const BigNum* p, const BigNum* m) {
  if (BigNumIsConstTime(p)) return -1;
  if (BigNumIsZero(m)) return 0;
  if (BigNumIsZero(p)) return SetOneMod(r, m);
  BigNum base;
  if (!BigNumNonNegMod(&base, a, m)) return 0;
  if (BigNumIsZero(&base)) return BigNumSetWord(r, 0);
  auto mul = [m](BigNum* out, const BigNum* x, const BigNum* y) { return BigNumModMul(out, x, y, m); };
  BigNum one;
  SetOneMod(&one, m);
  return SlidingWindow(r, &base, p, &one, mul);
}

int BigNumModExpMontConstTime(BigNum* r, const BigNum* a, const BigNum* p, const BigNum* m, const MontContext* ctx) {
  if (!BigNumIsOdd(m)) return 0;
  if (BigNumIsZero(p)) return SetOneMod(r, m);
  MontContext local;
  ctx = ContextFor(m, ctx, &local);
  if (!ctx) return 0;
  int bits = BigNumBits(p);
  int w = bits > 937 ? 6 : bits > 306 ? 5 : bits > 89 ? 4 : bits >= 23 ? 3 : 1;
  int nl = ctx->modulus.top;
  int entries = 1 << w;
  // Powers stored interleaved (word j of power k at j * 2^w + k) so that every gather
  // touches the same cache lines whatever the window value.
  alignas(64) uint32_t area[16384];
  if (static_cast<size_t>(nl) * entries > sizeof area / sizeof area[0]) return 0;
  BigNum base, cur, acc;
  if (!BigNumNonNegMod(&base, a, &ctx->modulus)) return 0;
  if (!BigNumToMont(&base, &base, ctx) || !BigNumToMont(&cur, BigNumOne(), ctx)) return 0;
  auto scatter = [&](const BigNum* v, int k) {
    for (int j = 0; j < nl; ++j) area[j * entries + k] = j < v->top ? v->words[j] : 0;
  };
  auto gather = [&](BigNum* v, int k) {
    for (int j = 0; j < nl; ++j) v->words[j] = area[j * entries + k];
    v->top = nl;
    v->negative = 0;
    BigNumTrim(v);
  };
  scatter(&cur, 0);
  for (int k = 1; k < entries; ++k) {
    if (!BigNumMontMul(&cur, &cur, &base, ctx)) return 0;
    scatter(&cur, k);
  }
  int top = (bits - 1) / w * w;  // start of the top window (takes the leftover bits)
  int value = 0;
  for (int b = bits - 1; b >= top; --b) value = (value << 1) | BigNumTestBit(p, b);
  gather(&acc, value);
  BigNum entry;
  for (int pos = top - w; pos >= 0; pos -= w) {
    for (int j = 0; j < w; ++j)
      if (!BigNumMontMul(&acc, &acc, &acc, ctx)) return 0;
    value = 0;
    for (int b = pos + w - 1; b >= pos; --b) value = (value << 1) | BigNumTestBit(p, b);
    gather(&entry, value);
    if (!BigNumMontMul(&acc, &acc, &entry, ctx)) return 0;
  }
  return BigNumFromMont(r, &acc, ctx);
}

int BigNumModExpMontWord(BigNum* r, uint32_t a, const BigNum* p, const BigNum* m, const MontContext* ctx) {
  if (BigNumIsConstTime(p)) return -1;
  if (!BigNumIsOdd(m)) return 0;
  if (m->top == 1) a %= m->words[0];
  if (BigNumIsZero(p)) return SetOneMod(r, m);
  if (a == 0) return BigNumSetWord(r, 0);
  MontContext local;
  ctx = ContextFor(m, ctx, &local);
  if (!ctx) return 0;
  const BigNum* mod = &ctx->modulus;
  BigNum acc, t;
  if (!BigNumToMont(&acc, BigNumOne(), ctx)) return 0;
  bool accIsOne = true;
  // value = acc * w; the word collects base powers while the product fits in 32 bits.
  auto fold = [&](uint32_t w) {
    if (!BigNumMulWord(&acc, w) || !BigNumMod(&t, &acc, mod)) return false;
    BigNumCopy(&acc, &t);
    accIsOne = false;
    return true;
  };
  uint32_t w = a;
  int bits = BigNumBits(p);
  for (int b = bits - 2; b >= 0; --b) {
    uint64_t sq = static_cast<uint64_t>(w) * w;
    if (sq >> 32) {
      if (!fold(w)) return 0;
      w = 1;
      sq = 1;
    }
    if (!accIsOne && !BigNumMontMul(&acc, &acc, &acc, ctx)) return 0;
    w = static_cast<uint32_t>(sq);
    if (BigNumTestBit(p, b)) {
      uint64_t pr = static_cast<uint64_t>(w) * a;
      if (pr >> 32) {
        if (!fold(w)) return 0;
        w = a;
      } else {
        w = static_cast<uint32_t>(pr);
      }
    }
  }
  if (w != 1 && !fold(w)) return 0;
  return BigNumFromMont(r, &acc, ctx);
}

int BigNumModExp(BigNum* r, const BigNum* a, const BigNum* p, const BigNum* m) {
  if (BigNumIsOdd(m)) {
    if (a->top <= 1 && !a->negative && !BigNumIsConstTime(p))
      return BigNumModExpMontWord(r, a->top ? a->words[0] : 0, p, m, nullptr);
    return BigNumModExpMont(r, a, p, m, nullptr);
  }
  return BigNumModExpRecip(r, a, p, m);
}
