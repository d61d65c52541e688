#include "crypto/RsaDigits.h"

#include "crypto/BigNum.h"
#include "crypto/BigNumMod.h"
#include "crypto/RsaSmall.h"
#include "foundation/Secret.h"

#include <cstring>

namespace {

void DigitsToBigNum(const uint32_t* digits, int count, BigNum* r) {
  BigNumInit(r);
  for (int i = 0; i < count; ++i) r->words[i] = digits[i];
  r->top = count;
  BigNumTrim(r);
}

void BigNumToDigits(const BigNum* a, uint32_t* digits, int count) {
  for (int i = 0; i < count; ++i) digits[i] = i < a->top ? a->words[i] : 0;
}

}  // namespace

int RsaRandomDigits(uint32_t* digits, int count) {
  if (digits == nullptr || count < 0 || count > kNatMaxDigits) return -1;
  uint8_t bytes[4 * kNatMaxDigits];
  RsaRandomBytes(bytes, 4 * count, true);
  for (int i = 0; i < count; ++i) {
    const uint8_t* p = bytes + 4 * i;
    digits[i] = static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
        static_cast<uint32_t>(p[3]) << 24;
  }
  platform::secureWipe(bytes, sizeof bytes);
  return 0;
}

void NatAssign2Exp(uint32_t* a, int k, int count) {
  if (k < 0 || count <= 0 || k >= count * 32) return;
  std::memset(a, 0, sizeof(uint32_t) * static_cast<size_t>(count));
  a[k / 32] = uint32_t{1} << (k % 32);
}

bool NatGcd(uint32_t* a, const uint32_t* b, const uint32_t* c, int count) {
  if (count < 1 || count > kNatMaxDigits) return false;
  BigNum x, y, r;
  DigitsToBigNum(b, count, &x);
  DigitsToBigNum(c, count, &y);
  if (BigNumGcd(&r, &x, &y) == 0) return false;
  BigNumToDigits(&r, a, count);
  return true;
}

int NatDigits(const uint32_t* a, int count) {
  int n = count;
  while (n > 0 && a[n - 1] == 0) --n;
  return n;
}

int NatBits(const uint32_t* a, int count) {
  const int n = NatDigits(a, count);
  if (n == 0) return 0;
  return (n - 1) * 32 + BigNumWordBits(a[n - 1]);
}

bool NatIsZero(const uint32_t* a, int count) { return NatDigits(a, count) == 0; }

void NatDigitMult(uint32_t product[2], uint32_t b, uint32_t c) {
  const uint32_t bHigh = b >> 16, bLow = b & 0xFFFF, cHigh = c >> 16, cLow = c & 0xFFFF;
  uint32_t low = bLow * cLow;
  uint32_t high = bHigh * cHigh;
  const uint32_t middle1 = bHigh * cLow;
  const uint32_t middle2 = bLow * cHigh;
  // The two middle products straddle the halves: their sum may carry into bit 32.
  uint32_t middle = middle1 + middle2;
  if (middle < middle1) high += uint32_t{1} << 16;
  const uint32_t middleLow = middle << 16;
  low += middleLow;
  if (low < middleLow) ++high;
  high += middle >> 16;
  product[0] = low;
  product[1] = high;
}

bool SafeCompare(const void* a, const void* b, size_t length) { return length == 0 || std::memcmp(a, b, length) == 0; }

void ElapsedTimeAdd(ElapsedTime* time, uint32_t seconds) {
  const uint64_t total = uint64_t{time->seconds} + seconds;
  time->seconds = static_cast<uint32_t>(total % 60);
  const uint64_t minutes = uint64_t{time->minutes} + total / 60;
  time->minutes = static_cast<uint32_t>(minutes % 60);
  time->hours += static_cast<uint32_t>(minutes / 60);
}
