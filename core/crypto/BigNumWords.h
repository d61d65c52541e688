#pragma once
// Word kernels under the big-number operations: plain arrays of 32-bit words, products
// formed in 64 bits.
#include <cstdint>

namespace bnw {

uint32_t MulAdd(uint32_t* r, const uint32_t* a, int n, uint32_t w);  // r += a*w, carry out
uint32_t Mul(uint32_t* r, const uint32_t* a, int n, uint32_t w);  // r = a*w, carry out
void SquareWords(uint32_t* r, const uint32_t* a, int n);  // r[2i..2i+1] = a[i]^2
uint32_t DivWords(uint32_t h, uint32_t l, uint32_t d);  // (h:l)/d, saturating, d=0 -> ~0
uint32_t AddWords(uint32_t* r, const uint32_t* a, const uint32_t* b, int n);
uint32_t SubWords(uint32_t* r, const uint32_t* a, const uint32_t* b, int n);
void Comba8(uint32_t* r, const uint32_t* a, const uint32_t* b);  // 16-word product

}  // namespace bnw
