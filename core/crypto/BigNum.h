#pragma once
// Fixed-capacity signed multi-precision integer. A number is a plain record with its digits
// inside: nothing is ever allocated, temporaries are local records. Operations return 1 for
// success and 0 for failure unless stated otherwise; results go into records the caller owns.
#include <cstddef>
#include <cstdint>

constexpr int kBigNumWords = 260;  // 8,320 bits in every record
constexpr int kBigNumFlagStatic = 2;  // storage lives inside the record
constexpr int kBigNumFlagConstTime = 4;  // secret operand: take the constant-time paths

struct BigNum {
  int32_t top;  // words in use, 0 for zero; words[top-1] != 0
  int32_t capacity;  // always kBigNumWords
  int32_t negative;
  int32_t flags;
  uint32_t words[kBigNumWords];  // least significant first; words >= top carry no meaning

  // Locals get a valid zero without clearing all words (words past top are never read).
  BigNum() : top(0), capacity(kBigNumWords), negative(0), flags(kBigNumFlagStatic) {}
};

// A number marked secret takes the constant-time paths of every operation on it.
inline bool BigNumIsConstTime(const BigNum* a) { return (a->flags & kBigNumFlagConstTime) != 0; }

void BigNumInit(BigNum* a);
void BigNumInitRecord(BigNum* a);  // second entry point, same effect
void BigNumClearWords(BigNum* a);
int BigNumSetWord(BigNum* a, uint32_t w);
BigNum* BigNumCopy(BigNum* dst, const BigNum* src);
const BigNum* BigNumOne();
// Copy marked as a secret operand (constant-time paths).
void BigNumCopyConstTime(BigNum* dst, const BigNum* src);

int BigNumRequireWords(const BigNum* a, int words);
int BigNumRequireBits(const BigNum* a, int bits);

int BigNumCompareMagnitude(const BigNum* a, const BigNum* b);
int BigNumCompare(const BigNum* a, const BigNum* b);
int BigNumWordBits(uint32_t w);
int BigNumBits(const BigNum* a);
int BigNumTestBit(const BigNum* a, int n);
int BigNumSetBit(BigNum* a, int n);
void BigNumSetNegative(BigNum* a, int flag);
inline bool BigNumIsZero(const BigNum* a) { return a->top == 0; }
inline bool BigNumIsOdd(const BigNum* a) { return a->top > 0 && (a->words[0] & 1); }
bool BigNumIsOne(const BigNum* a);  // exactly +1
bool BigNumIsWord(const BigNum* a, uint32_t w);  // exactly +w
void BigNumTrim(BigNum* a);

int BigNumAdd(BigNum* r, const BigNum* a, const BigNum* b);
int BigNumSub(BigNum* r, const BigNum* a, const BigNum* b);
int BigNumAddMagnitude(BigNum* r, const BigNum* a, const BigNum* b);
int BigNumSubMagnitude(BigNum* r, const BigNum* a, const BigNum* b);
int BigNumMul(BigNum* r, const BigNum* a, const BigNum* b);
int BigNumSquare(BigNum* r, const BigNum* a);
// Truncating division; q (may be null) must differ from both operands, rem may be null.
int BigNumDivide(BigNum* q, BigNum* rem, const BigNum* num, const BigNum* div);
int BigNumShiftLeft(BigNum* r, const BigNum* a, int n);
int BigNumShiftRight(BigNum* r, const BigNum* a, int n);
int BigNumShiftLeft1(BigNum* r, const BigNum* a);
int BigNumShiftRight1(BigNum* r, const BigNum* a);
int BigNumAddWord(BigNum* a, uint32_t w);
int BigNumSubWord(BigNum* a, uint32_t w);
int BigNumMulWord(BigNum* a, uint32_t w);
uint32_t BigNumModWord(const BigNum* a, uint32_t w);

BigNum* BigNumFromBytes(const uint8_t* bytes, size_t len, BigNum* r);
int BigNumToBytes(const BigNum* a, uint8_t* out);
void BigNumFromHex(BigNum* r, const char* text);
char* BigNumToHex(const BigNum* a, char* buf, size_t size);
void BigNumConditionalSwap(uint32_t condition, BigNum* a, BigNum* b, int words);
// a^p without modulus: 1, 0 on failure, -1 for a secret exponent.
int BigNumPower(BigNum* r, const BigNum* a, const BigNum* p);
