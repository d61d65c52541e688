#include "crypto/BigNum.h"

#include <cstring>
#include <utility>

#include "crypto/BigNumWords.h"

namespace {

const BigNum kOne = [] {
  BigNum one;
  BigNumInit(&one);
  one.top = 1;
  one.words[0] = 1;
  return one;
}();

const uint8_t kBitLength[256] = {
    0, 1, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 4, 4, 4, 4, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 6, 6, 6, 6, 6,
    6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7,
    7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7,
    7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8,
    8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8,
    8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8,
    8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8};

}  // namespace

void BigNumInit(BigNum* a) {
  std::memset(static_cast<void*>(a), 0, sizeof *a);
  a->capacity = kBigNumWords;
  a->flags = kBigNumFlagStatic;
}

void BigNumInitRecord(BigNum* a) { BigNumInit(a); }

void BigNumClearWords(BigNum* a) {
  std::memset(a->words, 0, sizeof a->words);
  a->top = 0;
  a->negative = 0;
}

int BigNumSetWord(BigNum* a, uint32_t w) {
  a->words[0] = w;
  a->top = w ? 1 : 0;
  a->negative = 0;
  return 1;
}

BigNum* BigNumCopy(BigNum* dst, const BigNum* src) {
  if (dst == src) return dst;
  std::memcpy(dst->words, src->words, sizeof(uint32_t) * static_cast<size_t>(src->top));
  dst->top = src->top;
  dst->negative = src->negative;
  return dst;
}

void BigNumCopyConstTime(BigNum* dst, const BigNum* src) {
  int own = dst->flags & 2;
  BigNumCopy(dst, src);
  dst->flags = (src->flags & ~7) | 6 | own;
}

const BigNum* BigNumOne() { return &kOne; }

// A result that would not fit is refused; peer key records can carry numbers of up to 255
// words, so running out of words is an input error, not a reason to end the process.
int BigNumRequireWords(const BigNum* a, int words) {
  return words >= 0 && words <= a->capacity && words <= kBigNumWords;
}

int BigNumRequireBits(const BigNum* a, int bits) { return bits >= 0 && BigNumRequireWords(a, (bits + 31) / 32); }

void BigNumTrim(BigNum* a) {
  while (a->top > 0 && a->words[a->top - 1] == 0) --a->top;
  if (a->top == 0) a->negative = 0;
}

bool BigNumIsOne(const BigNum* a) { return BigNumIsWord(a, 1); }

bool BigNumIsWord(const BigNum* a, uint32_t w) {
  if (a->negative) return false;
  if (w == 0) return a->top == 0;
  return a->top == 1 && a->words[0] == w;
}

int BigNumCompareMagnitude(const BigNum* a, const BigNum* b) {
  if (a->top != b->top) return a->top - b->top;
  for (int i = a->top - 1; i >= 0; --i) {
    if (a->words[i] != b->words[i]) return a->words[i] > b->words[i] ? 1 : -1;
  }
  return 0;
}

int BigNumCompare(const BigNum* a, const BigNum* b) {
  if (!a) return b ? 1 : 0;  // an absent number orders after a present one
  if (!b) return -1;
  if (a->negative != b->negative) return a->negative ? -1 : 1;
  int gt = a->negative ? -1 : 1;
  if (a->top != b->top) return a->top > b->top ? gt : -gt;
  for (int i = a->top - 1; i >= 0; --i) {
    if (a->words[i] != b->words[i]) return a->words[i] > b->words[i] ? gt : -gt;
  }
  return 0;
}

int BigNumWordBits(uint32_t w) {
  if (w >> 24) return 24 + kBitLength[w >> 24];
  if (w >> 16) return 16 + kBitLength[w >> 16];
  if (w >> 8) return 8 + kBitLength[w >> 8];
  return kBitLength[w];
}

int BigNumBits(const BigNum* a) {
  if (a->top == 0) return 0;
  return 32 * (a->top - 1) + BigNumWordBits(a->words[a->top - 1]);
}

int BigNumTestBit(const BigNum* a, int n) {
  if (n < 0 || n / 32 >= a->top) return 0;
  return (a->words[n / 32] >> (n % 32)) & 1;
}

int BigNumSetBit(BigNum* a, int n) {
  if (n < 0) return 0;
  int w = n / 32;
  if (w >= a->top) {
    if (!BigNumRequireWords(a, w + 1)) return 0;
    for (int i = a->top; i <= w; ++i) a->words[i] = 0;
    a->top = w + 1;
  }
  a->words[w] |= 1u << (n % 32);
  return 1;
}

void BigNumSetNegative(BigNum* a, int flag) { a->negative = (flag && a->top > 0) ? 1 : 0; }

int BigNumAddMagnitude(BigNum* r, const BigNum* a, const BigNum* b) {
  if (a->top < b->top) std::swap(a, b);
  if (!BigNumRequireWords(r, a->top + 1)) return 0;
  uint32_t carry = bnw::AddWords(r->words, a->words, b->words, b->top);
  for (int i = b->top; i < a->top; ++i) {
    uint32_t t = a->words[i] + carry;
    carry = (carry && t == 0) ? 1 : 0;
    r->words[i] = t;
  }
  r->top = a->top;
  if (carry) r->words[r->top++] = 1;
  r->negative = 0;
  return 1;
}

int BigNumSubMagnitude(BigNum* r, const BigNum* a, const BigNum* b) {
  if (BigNumCompareMagnitude(a, b) < 0) return 0;
  uint32_t borrow = bnw::SubWords(r->words, a->words, b->words, b->top);
  for (int i = b->top; i < a->top; ++i) {
    uint32_t t = a->words[i];
    r->words[i] = t - borrow;
    borrow = (borrow && t == 0) ? 1 : 0;
  }
  r->top = a->top;
  r->negative = 0;
  BigNumTrim(r);
  return 1;
}

int BigNumAdd(BigNum* r, const BigNum* a, const BigNum* b) {
  if (a->negative == b->negative) {
    int neg = a->negative;
    if (!BigNumAddMagnitude(r, a, b)) return 0;
    BigNumSetNegative(r, neg);
    return 1;
  }
  // Differing signs: the larger magnitude gives the sign.
  if (BigNumCompareMagnitude(a, b) < 0) std::swap(a, b);
  int neg = a->negative;
  if (!BigNumSubMagnitude(r, a, b)) return 0;
  BigNumSetNegative(r, neg);
  return 1;
}

int BigNumSub(BigNum* r, const BigNum* a, const BigNum* b) {
  if (a->negative != b->negative) {
    int neg = a->negative;
    if (!BigNumAddMagnitude(r, a, b)) return 0;
    BigNumSetNegative(r, neg);
    return 1;
  }
  int neg = a->negative;
  if (BigNumCompareMagnitude(a, b) < 0) {
    if (!BigNumSubMagnitude(r, b, a)) return 0;
    BigNumSetNegative(r, !neg);
  } else {
    if (!BigNumSubMagnitude(r, a, b)) return 0;
    BigNumSetNegative(r, neg);
  }
  return 1;
}

namespace {

// r must not alias a or b.
void MulWordsInto(uint32_t* r, const uint32_t* a, int na, const uint32_t* b, int nb) {
  if (na < nb) {
    std::swap(a, b);
    std::swap(na, nb);
  }
  if (na == 8 && nb == 8) {
    bnw::Comba8(r, a, b);
    return;
  }
  r[na] = bnw::Mul(r, a, na, b[0]);
  for (int i = 1; i < nb; ++i) r[na + i] = bnw::MulAdd(r + i, a, na, b[i]);
}

void SquareWordsInto(uint32_t* r, const uint32_t* a, int n) {
  // Cross products once, doubled, then the diagonal squares.
  uint32_t diag[2 * kBigNumWords];
  std::memset(r, 0, sizeof(uint32_t) * 2 * static_cast<size_t>(n));
  for (int i = 0; i + 1 < n; ++i) r[i + n] = bnw::MulAdd(r + 2 * i + 1, a + i + 1, n - i - 1, a[i]);
  bnw::AddWords(r, r, r, 2 * n);
  bnw::SquareWords(diag, a, n);
  bnw::AddWords(r, r, diag, 2 * n);
}

}  // namespace

int BigNumMul(BigNum* r, const BigNum* a, const BigNum* b) {
  if (a->top == 0 || b->top == 0) {
    r->top = 0;
    r->negative = 0;
    return 1;
  }
  int n = a->top + b->top;
  if (!BigNumRequireWords(r, n)) return 0;
  int neg = a->negative ^ b->negative;
  if (r == a || r == b) {
    BigNum t;
    MulWordsInto(t.words, a->words, a->top, b->words, b->top);
    std::memcpy(r->words, t.words, sizeof(uint32_t) * static_cast<size_t>(n));
  } else {
    MulWordsInto(r->words, a->words, a->top, b->words, b->top);
  }
  r->top = n;
  r->negative = neg;
  BigNumTrim(r);
  return 1;
}

int BigNumSquare(BigNum* r, const BigNum* a) {
  if (a->top == 0) {
    r->top = 0;
    r->negative = 0;
    return 1;
  }
  int n = 2 * a->top;
  if (!BigNumRequireWords(r, n)) return 0;
  if (r == a) {
    BigNum t;
    SquareWordsInto(t.words, a->words, a->top);
    std::memcpy(r->words, t.words, sizeof(uint32_t) * static_cast<size_t>(n));
  } else {
    SquareWordsInto(r->words, a->words, a->top);
  }
  r->top = n;
  r->negative = 0;
  BigNumTrim(r);
  return 1;
}

int BigNumShiftLeft(BigNum* r, const BigNum* a, int n) {
  if (n < 0) return 0;
  int nw = n / 32, lb = n % 32;
  if (a->top == 0) {
    r->top = 0;
    r->negative = 0;
    return 1;
  }
  if (!BigNumRequireWords(r, a->top + nw + 1)) return 0;
  int top = a->top;
  int neg = a->negative;
  if (lb == 0) {
    for (int i = top - 1; i >= 0; --i) r->words[i + nw] = a->words[i];
    r->words[top + nw] = 0;
  } else {
    r->words[top + nw] = 0;
    for (int i = top - 1; i >= 0; --i) {
      uint32_t w = a->words[i];
      r->words[i + nw + 1] |= w >> (32 - lb);
      r->words[i + nw] = w << lb;
    }
  }
  for (int i = 0; i < nw; ++i) r->words[i] = 0;
  r->top = top + nw + 1;
  r->negative = neg;
  BigNumTrim(r);
  return 1;
}

int BigNumShiftRight(BigNum* r, const BigNum* a, int n) {
  if (n < 0) return 0;
  int nw = n / 32, rb = n % 32;
  if (nw >= a->top) {
    r->top = 0;
    r->negative = 0;
    return 1;
  }
  int neg = a->negative;
  int top = a->top - nw;
  for (int i = 0; i < top; ++i) {
    uint32_t w = a->words[i + nw] >> rb;
    if (rb && i + nw + 1 < a->top) w |= a->words[i + nw + 1] << (32 - rb);
    r->words[i] = w;
  }
  r->top = top;
  r->negative = neg;
  BigNumTrim(r);
  return 1;
}

int BigNumShiftLeft1(BigNum* r, const BigNum* a) { return BigNumShiftLeft(r, a, 1); }
int BigNumShiftRight1(BigNum* r, const BigNum* a) { return BigNumShiftRight(r, a, 1); }

int BigNumDivide(BigNum* dv, BigNum* rm, const BigNum* num, const BigNum* div) {
  if (div->top == 0) return 0;
  if (num->top > 0 && num->words[num->top - 1] == 0) return 0;
  if (dv && (dv == num || dv == div)) return 0;
  bool marked = BigNumIsConstTime(num) || BigNumIsConstTime(div);
  if (!marked && BigNumCompareMagnitude(num, div) < 0) {
    if (rm && !BigNumCopy(rm, num)) return 0;
    if (dv) BigNumSetWord(dv, 0);
    return 1;
  }
  int n = div->top;
  int shift = 32 - BigNumWordBits(div->words[n - 1]);
  BigNum sdiv;
  uint32_t u[kBigNumWords + 2];  // the shifted dividend may need two words beyond a record
  uint32_t* d = sdiv.words;
  // Normalised divisor, and the dividend with one word of headroom (at least n + 1 words).
  for (int i = n - 1; i >= 0; --i) {
    d[i] = div->words[i] << shift;
    if (shift && i > 0) d[i] |= div->words[i - 1] >> (32 - shift);
  }
  int len = num->top + 1;
  if (len < n + 1) len = n + 1;
  if (marked && len < n + 2) len = n + 2;
  if (len > kBigNumWords + 2) return 0;
  for (int i = 0; i < len; ++i) u[i] = 0;
  for (int i = 0; i < num->top; ++i) {
    u[i] |= num->words[i] << shift;
    if (shift) u[i + 1] = num->words[i] >> (32 - shift);
  }
  int qlen = len - n;
  if (dv && !BigNumRequireWords(dv, qlen)) return 0;
  BigNum q;
  uint32_t d0 = d[n - 1];
  uint32_t d1 = n >= 2 ? d[n - 2] : 0;
  uint32_t tmp[kBigNumWords + 1];
  for (int j = qlen - 1; j >= 0; --j) {
    uint32_t uh = u[j + n], ul = u[j + n - 1];
    uint32_t u2 = (j + n - 2 >= 0) ? u[j + n - 2] : 0;
    uint64_t top2 = (static_cast<uint64_t>(uh) << 32) | ul;
    uint32_t qhat;
    uint64_t rhat;
    if (uh == d0) {
      qhat = 0xFFFFFFFFu;
      rhat = static_cast<uint64_t>(ul) + d0;
    } else {
      qhat = bnw::DivWords(uh, ul, d0);
      rhat = top2 - static_cast<uint64_t>(qhat) * d0;
    }
    while (rhat < (1ull << 32) && static_cast<uint64_t>(qhat) * d1 > ((rhat << 32) | u2)) {
      --qhat;
      rhat += d0;
    }
    tmp[n] = bnw::Mul(tmp, d, n, qhat);
    uint32_t borrow = bnw::SubWords(u + j, u + j, tmp, n + 1);
    if (borrow) {
      --qhat;
      uint32_t c = bnw::AddWords(u + j, u + j, d, n);
      u[j + n] += c;
    }
    q.words[j] = qhat;
  }
  if (rm) {
    int neg = num->negative;
    for (int i = 0; i < n; ++i) {
      uint32_t w = u[i] >> shift;
      if (shift && i + 1 < len) w |= u[i + 1] << (32 - shift);
      rm->words[i] = w;
    }
    rm->top = n;
    rm->negative = neg;
    BigNumTrim(rm);
  }
  if (dv) {
    int neg = num->negative ^ div->negative;
    std::memcpy(dv->words, q.words, sizeof(uint32_t) * static_cast<size_t>(qlen));
    dv->top = qlen;
    dv->negative = neg;
    BigNumTrim(dv);
  }
  return 1;
}

uint32_t BigNumModWord(const BigNum* a, uint32_t w) {
  if (w == 0) return 0xFFFFFFFFu;
  uint64_t rem = 0;
  for (int i = a->top - 1; i >= 0; --i) rem = ((rem << 32) | a->words[i]) % w;
  return static_cast<uint32_t>(rem);
}

namespace {

int AddWordMagnitude(BigNum* a, uint32_t w) {
  for (int i = 0; i < a->top && w; ++i) {
    uint32_t t = a->words[i] + w;
    w = t < w ? 1 : 0;
    a->words[i] = t;
  }
  if (w) {
    if (!BigNumRequireWords(a, a->top + 1)) return 0;
    a->words[a->top++] = w;
  }
  return 1;
}

// |a| -= w where |a| >= w.
void SubWordMagnitude(BigNum* a, uint32_t w) {
  for (int i = 0; i < a->top && w; ++i) {
    uint32_t t = a->words[i];
    a->words[i] = t - w;
    w = t < w ? 1 : 0;
  }
  int neg = a->negative;
  BigNumTrim(a);
  BigNumSetNegative(a, neg);
}

}  // namespace

int BigNumAddWord(BigNum* a, uint32_t w) {
  if (w == 0) return 1;
  if (a->top == 0) return BigNumSetWord(a, w);
  if (!a->negative) return AddWordMagnitude(a, w);
  if (a->top == 1 && a->words[0] < w) {  // -x + w with x < w
    a->words[0] = w - a->words[0];
    a->negative = 0;
    return 1;
  }
  SubWordMagnitude(a, w);
  return 1;
}

int BigNumSubWord(BigNum* a, uint32_t w) {
  if (w == 0) return 1;
  if (a->top == 0) {
    BigNumSetWord(a, w);
    a->negative = 1;
    return 1;
  }
  if (a->negative) return AddWordMagnitude(a, w);
  if (a->top == 1 && a->words[0] < w) {
    a->words[0] = w - a->words[0];
    a->negative = 1;
    return 1;
  }
  SubWordMagnitude(a, w);
  return 1;
}

int BigNumMulWord(BigNum* a, uint32_t w) {
  if (a->top == 0) return 1;
  if (w == 0) return BigNumSetWord(a, 0);
  uint32_t c = bnw::Mul(a->words, a->words, a->top, w);
  if (c) {
    if (!BigNumRequireWords(a, a->top + 1)) return 0;
    a->words[a->top++] = c;
  }
  return 1;
}

BigNum* BigNumFromBytes(const uint8_t* bytes, size_t len, BigNum* r) {
  if (!r) return nullptr;
  if (len > static_cast<size_t>(kBigNumWords) * 4 || !BigNumRequireWords(r, static_cast<int>((len + 3) / 4)))
    return nullptr;
  int n = static_cast<int>((len + 3) / 4);
  for (int i = 0; i < n; ++i) r->words[i] = 0;
  for (size_t i = 0; i < len; ++i) {
    size_t pos = len - 1 - i;  // byte significance
    r->words[pos / 4] |= static_cast<uint32_t>(bytes[i]) << (8 * (pos % 4));
  }
  r->top = n;
  r->negative = 0;
  BigNumTrim(r);
  return r;
}

int BigNumToBytes(const BigNum* a, uint8_t* out) {
  int n = (BigNumBits(a) + 7) / 8;
  for (int i = 0; i < n; ++i) {
    int pos = n - 1 - i;
    out[i] = static_cast<uint8_t>(a->words[pos / 4] >> (8 * (pos % 4)));
  }
  return n;
}

namespace {

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

void BigNumFromHex(BigNum* r, const char* text) {
  if (!r) return;
  BigNumInit(r);
  if (!text || !*text) return;
  bool neg = false;
  if (*text == '-') {
    neg = true;
    ++text;
  }
  size_t digits = 0;
  while (HexValue(text[digits]) >= 0) ++digits;
  // A longer run does not fit the record; the number is left at zero (with its sign mark).
  if (digits <= static_cast<size_t>(kBigNumWords) * 8) {
    int n = static_cast<int>((digits + 7) / 8);
    for (int i = 0; i < n; ++i) r->words[i] = 0;
    for (size_t i = 0; i < digits; ++i) {
      size_t pos = digits - 1 - i;
      r->words[pos / 8] |= static_cast<uint32_t>(HexValue(text[i])) << (4 * (pos % 8));
    }
    r->top = n;
    BigNumTrim(r);
  }
  r->negative = neg ? 1 : 0;
}

char* BigNumToHex(const BigNum* a, char* buf, size_t size) {
  if (!a || !buf) return nullptr;
  if (size < 8 * static_cast<size_t>(a->top) + 2) return nullptr;
  static const char kDigits[] = "0123456789ABCDEF";
  char* p = buf;
  if (a->negative) *p++ = '-';
  if (a->top == 0) {
    *p++ = '0';
  } else {
    bool started = false;
    for (int i = a->top - 1; i >= 0; --i) {
      for (int s = 24; s >= 0; s -= 8) {
        uint32_t v = (a->words[i] >> s) & 0xFF;
        if (!started && v == 0) continue;
        started = true;
        *p++ = kDigits[v >> 4];
        *p++ = kDigits[v & 15];
      }
    }
  }
  *p = 0;
  return buf;
}

void BigNumConditionalSwap(uint32_t condition, BigNum* a, BigNum* b, int words) {
  uint32_t mask = 0u - static_cast<uint32_t>(condition != 0);
  if (words > kBigNumWords) words = kBigNumWords;
  uint32_t t = static_cast<uint32_t>(a->top ^ b->top) & mask;
  a->top ^= static_cast<int32_t>(t);
  b->top ^= static_cast<int32_t>(t);
  for (int i = 0; i < words; ++i) {
    t = (a->words[i] ^ b->words[i]) & mask;
    a->words[i] ^= t;
    b->words[i] ^= t;
  }
}

int BigNumPower(BigNum* r, const BigNum* a, const BigNum* p) {
  if (BigNumIsConstTime(p)) return -1;
  BigNum v, acc;
  BigNumCopy(&v, a);
  if (BigNumIsOdd(p))
    BigNumCopy(&acc, a);
  else
    BigNumSetWord(&acc, 1);
  int bits = BigNumBits(p);
  for (int i = 1; i < bits; ++i) {
    if (!BigNumSquare(&v, &v)) return 0;
    if (BigNumTestBit(p, i) && !BigNumMul(&acc, &acc, &v)) return 0;
  }
  BigNumCopy(r, &acc);
  return 1;
}
