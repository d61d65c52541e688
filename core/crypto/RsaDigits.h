#pragma once
// Natural numbers as arrays of 32-bit digits, least significant first, with the digit count
// given to every routine, and the small support routines that go with them. The RSA engine
// itself works on BigNum; these serve callers that hold numbers as digit arrays.
#include <cstddef>
#include <cstdint>

// The largest digit count the routines take: a product of two 1056-bit numbers.
constexpr int kNatMaxDigits = 66;

// Fills `count` digits from 4 x count random bytes, each in 1 to 255; 0, or -1 for a count
// outside 0 to kNatMaxDigits (nothing written).
int RsaRandomDigits(uint32_t* digits, int count);
// a = 2^k over `count` digits; a is left as it is when k is not below count x 32.
void NatAssign2Exp(uint32_t* a, int k, int count);
// a = gcd(b, c) over `count` digits (a may be b or c); false for a count outside 1 to
// kNatMaxDigits (nothing written).
bool NatGcd(uint32_t* a, const uint32_t* b, const uint32_t* c, int count);
int NatDigits(const uint32_t* a, int count);  // significant digits
int NatBits(const uint32_t* a, int count);  // significant bits
bool NatIsZero(const uint32_t* a, int count);
// The 64-bit product of two digits, built from 16-bit halves: low digit, then high digit.
void NatDigitMult(uint32_t product[2], uint32_t b, uint32_t c);

// Equal bytes; true for a length of 0 (whatever the pointers).
bool SafeCompare(const void* a, const void* b, size_t length);

struct ElapsedTime {
  uint32_t hours;
  uint32_t minutes;
  uint32_t seconds;
};
// Adds seconds, carrying seconds and minutes above 59 into minutes and hours.
void ElapsedTimeAdd(ElapsedTime* time, uint32_t seconds);
