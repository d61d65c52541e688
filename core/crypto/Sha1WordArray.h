#pragma once
// SHA-1 (FIPS 180-1) pieces over arrays of 64-bit elements that hold 32-bit word values: the
// padding of a message into such an array and the word operations and round values of the
// compression. Sha1WordArrayDigest (Sha1Core.h) is the digest over such an array.
#include <cstdint>

// Pads `length` bytes into `*count` elements: big-endian words, the byte 0x80 after the data,
// the bit length in the last element. With a null array only sets *count to the elements
// needed. False (nothing written, *count set to the need) when the count given is too small;
// null data or a negative length changes nothing and answers false.
bool Sha1WordArrayPad(const unsigned char* data, int length, uint64_t* array, int* count);
uint64_t Sha1WordAdd(uint64_t a, uint64_t b);  // no 32-bit wrap
uint64_t Sha1WordShiftRight(uint64_t value, int n);  // of the low 32 bits, zero fill
// value << n OR (low 32 bits of value) >> (32 - n); the left part is not cut to 32 bits.
// n is taken modulo 32; 0 gives the value.
uint64_t Sha1WordRotateLeft(uint64_t value, int n);
// Round t's function of b, c and d: choice below 20, majority from 40 to 59, parity else.
uint64_t Sha1RoundFunction(int t, uint64_t b, uint64_t c, uint64_t d);
uint32_t Sha1RoundConstant(int t);
