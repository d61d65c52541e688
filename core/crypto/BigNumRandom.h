#pragma once
// Random big numbers, primality testing and prime generation, drawing from a caller's pool.
#include "crypto/BigNum.h"
#include "crypto/RandPool.h"

constexpr int kBigNumRandomMaxBits = 4096;  // one draw fills at most a 512-byte buffer

// top: -1 free, 0 top bit set, 1 two top bits set; bottom nonzero makes the number odd.
int BigNumRandom(BigNum* r, int bits, int top, int bottom, RandPool* pool);
int BigNumPseudoRandom(BigNum* r, int bits, int top, int bottom, RandPool* pool);
int BigNumRandomRange(BigNum* r, const BigNum* range, RandPool* pool);
int BigNumPseudoRandomRange(BigNum* r, const BigNum* range, RandPool* pool);
// 1 probable prime, 0 composite, -1 failure; rounds 0 picks the count from the size.
int BigNumIsPrimeFastTest(const BigNum* a, int rounds, int trialDivision, RandPool* pool);
int BigNumIsPrime(const BigNum* a, int rounds, RandPool* pool);
int BigNumGeneratePrime(BigNum* r, int bits, int safe, const BigNum* add, const BigNum* rem, RandPool* pool);
int BigNumPrimeRounds(int bits);
uint16_t BigNumSmallPrime(int index);  // the first 2,048 primes, 2 to 17,863
