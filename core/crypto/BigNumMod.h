#pragma once
// Modular layer over BigNum: reductions, Montgomery and reciprocal contexts, exponentiation,
// gcd, inverse, Kronecker symbol, square roots and the fast NIST-prime reductions.
// Contexts are fixed records owned by the caller; nothing allocates.
#include "crypto/BigNum.h"

struct MontContext {
  int32_t rBits;  // bits(N) rounded up to whole words
  BigNum rSquared;  // R^2 mod N
  BigNum modulus;  // N, non-negative
  BigNum modulusInverse;  // cleared, unused
  uint32_t negInverse[2];  // -N^-1 mod 2^64, low word first
  int32_t flags;
};

struct RecipContext {
  BigNum modulus;
  BigNum reciprocal;  // floor(2^shift / N)
  int32_t modulusBits;
  int32_t shift;  // 0 while no reciprocal is held
  int32_t flags;
};

int BigNumMod(BigNum* r, const BigNum* a, const BigNum* m);
int BigNumNonNegMod(BigNum* r, const BigNum* a, const BigNum* m);
int BigNumModAdd(BigNum* r, const BigNum* a, const BigNum* b, const BigNum* m);
int BigNumModAddQuick(BigNum* r, const BigNum* a, const BigNum* b, const BigNum* m);
int BigNumModSub(BigNum* r, const BigNum* a, const BigNum* b, const BigNum* m);
int BigNumModSubQuick(BigNum* r, const BigNum* a, const BigNum* b, const BigNum* m);
int BigNumModMul(BigNum* r, const BigNum* a, const BigNum* b, const BigNum* m);
int BigNumModSquare(BigNum* r, const BigNum* a, const BigNum* m);
int BigNumModShiftLeft1(BigNum* r, const BigNum* a, const BigNum* m);
int BigNumModShiftLeft1Quick(BigNum* r, const BigNum* a, const BigNum* m);
int BigNumModShiftLeftQuick(BigNum* r, const BigNum* a, int n, const BigNum* m);

void MontContextInit(MontContext* ctx);
int MontContextSet(MontContext* ctx, const BigNum* n);
int MontContextCopy(MontContext* dst, const MontContext* src);
int MontContextCacheSet(MontContext** slot, void* lock, const BigNum* n);  // not provided: 0
int BigNumMontMul(BigNum* r, const BigNum* a, const BigNum* b, const MontContext* ctx);
int BigNumMontReduce(BigNum* r, BigNum* t, const MontContext* ctx);
int BigNumFromMont(BigNum* r, const BigNum* a, const MontContext* ctx);
int BigNumToMont(BigNum* r, const BigNum* a, const MontContext* ctx);

void RecipContextInit(RecipContext* ctx);
int RecipContextSet(RecipContext* ctx, const BigNum* n);
int BigNumReciprocal(BigNum* r, const BigNum* m, int n);  // returns n, or -1
int BigNumDivRecip(BigNum* q, BigNum* rem, const BigNum* a, RecipContext* ctx);
int BigNumModMulRecip(BigNum* r, const BigNum* a, const BigNum* b, RecipContext* ctx);

int BigNumModExp(BigNum* r, const BigNum* a, const BigNum* p, const BigNum* m);
int BigNumModExpMont(BigNum* r, const BigNum* a, const BigNum* p, const BigNum* m, const MontContext* ctx);
int BigNumModExpMontConstTime(BigNum* r, const BigNum* a, const BigNum* p, const BigNum* m, const MontContext* ctx);
int BigNumModExpMontWord(BigNum* r, uint32_t a, const BigNum* p, const BigNum* m, const MontContext* ctx);
int BigNumModExpRecip(BigNum* r, const BigNum* a, const BigNum* p, const BigNum* m);
int BigNumModExpSimple(BigNum* r, const BigNum* a, const BigNum* p, const BigNum* m);

int BigNumGcd(BigNum* r, const BigNum* a, const BigNum* b);
BigNum* BigNumModInverse(BigNum* r, const BigNum* a, const BigNum* n);
int BigNumKronecker(const BigNum* a, const BigNum* b);
BigNum* BigNumModSqrt(BigNum* r, const BigNum* a, const BigNum* p);

const BigNum* NistPrime192();
const BigNum* NistPrime224();
const BigNum* NistPrime256();
const BigNum* NistPrime384();
const BigNum* NistPrime521();
using NistReduceFn = int (*)(BigNum* r, const BigNum* a, const BigNum* p);
int NistReduce192(BigNum* r, const BigNum* a, const BigNum* p);
int NistReduce224(BigNum* r, const BigNum* a, const BigNum* p);
int NistReduce256(BigNum* r, const BigNum* a, const BigNum* p);
int NistReduce384(BigNum* r, const BigNum* a, const BigNum* p);
int NistReduce521(BigNum* r, const BigNum* a, const BigNum* p);
// The reduction for p when p is one of the five primes, else null.
NistReduceFn NistReduceFor(const BigNum* p);
