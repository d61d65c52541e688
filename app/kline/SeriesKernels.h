#pragma once
// The loops that every series passes through, written eight bars at a time so that they
// run as vector code (and, where the processor has them, on wider registers chosen at run
// time). Each gives exactly what its plain scalar loop gives.

#include <cstddef>

namespace etrade::kernels {

// v[i] = storedValue(v[i]) for i < n.
void storeAll(float* v, std::size_t n);

// v[i] = sixDecimalsIntegerPart(v[i]) for i < n.
void integerPartAll(float* v, std::size_t n);

// out[i] = storedValue(mean of v[i - m + 1 .. i]) for first <= i < end, each window summed
// from its oldest value on.
void windowMeans(const float* v, int m, int first, int end, float* out);

// sums[i] = the sum over k = 0 .. len - 1 of |x[i - k] - mean[i]| (absolute) or of its
// square (squared), newest value first, for first <= i < end.
void windowAbsoluteDeviations(const float* x, const float* mean, int len, int first, int end, float* sums);
void windowSquaredDeviations(const float* x, const float* mean, int len, int first, int end, float* sums);

// out[i] = the highest (lowest) of x[i - len + 1 .. i] for first <= i < end; of equal values
// the newest is taken.
void windowHighest(const float* x, int len, int first, int end, float* out);
void windowLowest(const float* x, int len, int first, int end, float* out);

}  // namespace etrade::kernels
