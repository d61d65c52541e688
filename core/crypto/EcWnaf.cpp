// Windowed signed-digit (wNAF) scalar multiplication for up to two terms, and the generator
// precomputation attached to a group.
#include <cstring>
#include <new>

#include "crypto/EcGroup.h"

namespace {

constexpr int kMaxTerms = 2;
constexpr int kMaxScalarBits = 524;
constexpr int kMaxDigits = kMaxScalarBits + 1;
constexpr int kMaxTablePoints = 16;

int WindowBits(int bits) {
  if (bits >= 2000) return 6;
  if (bits >= 800) return 5;
  if (bits >= 300) return 4;
  if (bits >= 70) return 3;
  if (bits >= 20) return 2;
  return 1;
}

// Odd digits |d| < 2^w, each nonzero digit followed by at least w zeros; least significant
// first. A zero scalar gives the single digit 0.
int Recode(const BigNum* k, int w, int8_t* digits) {
  BigNum t;
  BigNumCopy(&t, k);
  t.negative = 0;
  int sign = k->negative ? -1 : 1;
  if (BigNumIsZero(&t)) {
    digits[0] = 0;
    return 1;
  }
  int len = 0;
  const int mod = 1 << (w + 1);
  while (!BigNumIsZero(&t)) {
    if (len >= kMaxDigits + 1) return -1;
    int d = 0;
    if (BigNumIsOdd(&t)) {
      d = static_cast<int>(t.words[0] & static_cast<uint32_t>(mod - 1));
      if (d >= (mod >> 1)) d -= mod;
      if (d > 0)
        BigNumSubWord(&t, static_cast<uint32_t>(d));
      else
        BigNumAddWord(&t, static_cast<uint32_t>(-d));
    }
    digits[len++] = static_cast<int8_t>(sign * d);
    BigNumShiftRight1(&t, &t);
  }
  return len;
}

struct WnafTerm {
  const EcPoint* point;
  const BigNum* scalar;
  int w;
  int len;
  int8_t digits[kMaxDigits + 2];
  int tableStart;
};

}  // namespace

int EcWnafMul(const EcGroup* g, EcPoint* r, const BigNum* scalar, size_t count, const EcPoint* points[],
              const BigNum* scalars[]) {
  if (!r || r->method != g->method) return 0;
  size_t total = count + (scalar ? 1 : 0);
  if (total == 0) return EcPointSetInfinity(g, r);
  // Fixed working storage: more terms, longer scalars or bigger tables are refused.
  if (total > static_cast<size_t>(kMaxTerms)) return 0;
  if (scalar && !g->generator) return 0;
  WnafTerm terms[kMaxTerms];
  int n = 0;
  int tablePoints = 0;
  auto addTerm = [&](const EcPoint* p, const BigNum* k) {
    if (!p || !k || p->method != g->method) return false;
    int bits = BigNumBits(k);
    if (bits > kMaxScalarBits) return false;
    WnafTerm& t = terms[n++];
    t.point = p;
    t.scalar = k;
    t.w = WindowBits(bits);
    t.len = Recode(k, t.w, t.digits);
    t.tableStart = tablePoints;
    tablePoints += 1 << (t.w - 1);
    return t.len > 0 && tablePoints <= kMaxTablePoints;
  };
  if (scalar && !addTerm(g->generator, scalar)) return 0;
  for (size_t i = 0; i < count; ++i)
    if (!addTerm(points[i], scalars[i])) return 0;

  // Odd multiples P, 3P, ..., (2^w - 1)P of every term, made affine in one batch.
  EcPoint table[kMaxTablePoints];
  EcPoint* tablePtr[kMaxTablePoints];
  EcPoint twice;
  if (!EcPointInit(g, &twice)) return 0;
  for (int t = 0; t < n; ++t) {
    EcPoint* tab = table + terms[t].tableStart;
    int num = 1 << (terms[t].w - 1);
    if (!EcPointInit(g, &tab[0]) || !EcPointCopy(&tab[0], terms[t].point)) return 0;
    if (num > 1 && !EcPointDouble(g, &twice, &tab[0])) return 0;
    for (int i = 1; i < num; ++i)
      if (!EcPointInit(g, &tab[i]) || !EcPointAdd(g, &tab[i], &tab[i - 1], &twice)) return 0;
  }
  for (int i = 0; i < tablePoints; ++i) tablePtr[i] = &table[i];
  if (!EcPointsMakeAffine(g, static_cast<size_t>(tablePoints), tablePtr)) return 0;

  EcPoint acc, neg;
  if (!EcPointInit(g, &acc) || !EcPointInit(g, &neg) || !EcPointSetInfinity(g, &acc)) return 0;
  int maxLen = 0;
  for (int t = 0; t < n; ++t)
    if (terms[t].len > maxLen) maxLen = terms[t].len;
  bool started = false;
  for (int i = maxLen - 1; i >= 0; --i) {
    if (started && !EcPointDouble(g, &acc, &acc)) return 0;
    for (int t = 0; t < n; ++t) {
      if (i >= terms[t].len) continue;
      int d = terms[t].digits[i];  // NOLINT(bugprone-signed-char-misuse): the digits are signed
      if (d == 0) continue;
      const EcPoint* p = &table[terms[t].tableStart + ((d < 0 ? -d : d) - 1) / 2];
      if (d < 0) {
        if (!EcPointCopy(&neg, p) || !EcPointInvert(g, &neg)) return 0;
        p = &neg;
      }
      if (!EcPointAdd(g, &acc, &acc, p)) return 0;
      started = true;
    }
  }
  return EcPointCopy(r, &acc);
}

namespace {

struct WnafPrecomp {
  const EcGroup* group;
  size_t blockSize;
  size_t numBlocks;
  size_t w;
  EcPoint* points;
  size_t num;
  int references;
};

void* PreDup(void* data) { return data; }

void PreFree(void* data) {
  auto* pre = static_cast<WnafPrecomp*>(data);
  if (!pre) return;
  delete[] pre->points;
  delete pre;
}

void PreClearFree(void* data) {
  auto* pre = static_cast<WnafPrecomp*>(data);
  if (!pre) return;
  for (size_t i = 0; i < pre->num; ++i) {
    BigNumClearWords(&pre->points[i].X);
    BigNumClearWords(&pre->points[i].Y);
    BigNumClearWords(&pre->points[i].Z);
  }
  PreFree(data);
}

}  // namespace

int EcWnafPrecompute(EcGroup* g) {
  EcExtraDataFree(&g->extraData, PreDup, PreFree, PreClearFree);
  if (!g->generator || BigNumIsZero(&g->order)) return 0;
  int bits = BigNumBits(&g->order);
  size_t w = bits < 800 ? 4 : bits < 2000 ? 5 : 6;
  size_t blockSize = 8;
  size_t numBlocks = (static_cast<size_t>(bits) + 7) / 8;
  size_t per = size_t{1} << (w - 1);
  size_t num = numBlocks * per;
  auto* pre = new (std::nothrow) WnafPrecomp{g, blockSize, numBlocks, w, nullptr, num, 1};
  if (!pre) return 0;
  pre->points = new (std::nothrow) EcPoint[num];
  if (!pre->points) {
    delete pre;
    return 0;
  }
  EcPoint base, twice;
  bool ok = EcPointInit(g, &base) && EcPointInit(g, &twice) && EcPointCopy(&base, g->generator);
  for (size_t blk = 0; ok && blk < numBlocks; ++blk) {
    EcPoint* row = pre->points + blk * per;
    ok = EcPointInit(g, &row[0]) && EcPointCopy(&row[0], &base) && EcPointDouble(g, &twice, &base);
    for (size_t i = 1; ok && i < per; ++i) ok = EcPointInit(g, &row[i]) && EcPointAdd(g, &row[i], &row[i - 1], &twice);
    for (size_t s = 0; ok && s < blockSize; ++s) ok = EcPointDouble(g, &base, &base) != 0;
  }
  for (size_t i = 0; ok && i < num; i += kMaxTablePoints) {
    EcPoint* chunk[kMaxTablePoints];
    size_t m = num - i < kMaxTablePoints ? num - i : kMaxTablePoints;
    for (size_t j = 0; j < m; ++j) chunk[j] = &pre->points[i + j];
    ok = EcPointsMakeAffine(g, m, chunk) != 0;
  }
  if (!ok || !EcExtraDataSet(&g->extraData, pre, PreDup, PreFree, PreClearFree)) {
    PreFree(pre);
    return 0;
  }
  return 1;
}

int EcWnafHasPrecompute(const EcGroup* g) {
  return EcExtraDataGet(&g->extraData, PreDup, PreFree, PreClearFree) != nullptr;
}
