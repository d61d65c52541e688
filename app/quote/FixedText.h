#pragma once
// The number texts of answers, exact and without printf: "%.Nf" of a float and "%d" of an
// integer, written straight into a string that a row refreshed in place mostly holds at the
// right length already. Inline so that the decoders' record loops take them in; the rest of
// the code calls wire::priceText and wire::intText.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

#if defined(__x86_64__)
#include <emmintrin.h>
#endif

namespace etrade::wire::fixed {

inline constexpr double kPow10[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10};

// 10^0 .. 10^19, every power of ten a 64-bit integer holds.
inline constexpr auto kPow10u = [] {
    std::array<std::uint64_t, 20> t{};
    std::uint64_t v = 1;
    for (std::uint64_t& x : t) x = v, v *= 10;
    return t;
}();

inline constexpr char kDigitPairs[] = "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
                                      "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
                                      "8081828384858687888990919293949596979899";

// Rounds a non-negative double below 2^63 to an integer, ties to even, as the default
// rounding mode does. On x86-64 the conversion instruction rounds in that mode itself (the
// library's llrint would be a call); elsewhere, below 2^52, adding and taking away 2^52
// leaves the rounded value (floating-point addition is not reassociated without
// -ffast-math, which the build never uses), and above it every double is an integer.
inline std::uint64_t roundedUnits(double x) {
#if defined(__x86_64__)
    return static_cast<std::uint64_t>(_mm_cvtsd_si64(_mm_set_sd(x)));
#else
    constexpr double kTwo52 = 4503599627370496.0;
    if (x < kTwo52) {
        const double shifted = x + kTwo52;
        return static_cast<std::uint64_t>(shifted - kTwo52);
    }
    return static_cast<std::uint64_t>(x);
#endif
}

// Digits of v: compares against powers of ten instead of dividing.
inline int digitCount(std::uint64_t v) {
    int n = 1;
    while (n < 20 && v >= kPow10u[static_cast<std::size_t>(n)]) ++n;
    return n;
}

// Writes the `count` lowest decimal digits of v, ending just before `end`, two at a time
// from a table of the hundred digit pairs; returns where they begin.
inline char* writeDigits(char* end, std::uint64_t v, int count) {
    for (; count >= 2; count -= 2) {
        const std::uint64_t rest = v / 100;
        end -= 2;
        std::memcpy(end, kDigitPairs + 2 * (v - rest * 100), 2);
        v = rest;
    }
    if (count) *--end = static_cast<char>('0' + v % 10);
    return end;
}

// Sizes `out` for a text of `length` bytes; a row refreshed in place mostly has it already.
inline char* sized(std::string& out, std::size_t length) {
    if (out.size() != length) out.resize(length);
    return out.data();
}

// "[-]whole.fraction" with D decimals straight into `out`, digits written from the end; D is
// a constant so the divisions are multiplications and the fraction loop unrolls.
template <int D>
inline void writeUnits(std::string& out, bool negative, std::uint64_t units) {
    constexpr std::uint64_t scale = kPow10u[D];
    const std::uint64_t whole = units / scale;
    const int wholeDigits = digitCount(whole);
    const std::size_t length = (negative ? 1 : 0) + static_cast<std::size_t>(wholeDigits) + (D > 0 ? 1 + D : 0);
    char* p = sized(out, length) + length;
    if constexpr (D > 0) {
        p = writeDigits(p, units - whole * scale, D);
        *--p = '.';
    }
    p = writeDigits(p, whole, wholeDigits);
    if (negative) *--p = '-';
}

inline void writeUnits(std::string& out, bool negative, std::uint64_t units, int decimals) {
    switch (decimals) {
    case 0: return writeUnits<0>(out, negative, units);
    case 1: return writeUnits<1>(out, negative, units);
    case 2: return writeUnits<2>(out, negative, units);
    case 3: return writeUnits<3>(out, negative, units);
    case 4: return writeUnits<4>(out, negative, units);
    case 5: return writeUnits<5>(out, negative, units);
    case 6: return writeUnits<6>(out, negative, units);
    case 7: return writeUnits<7>(out, negative, units);
    case 8: return writeUnits<8>(out, negative, units);
    case 9: return writeUnits<9>(out, negative, units);
    default: return writeUnits<10>(out, negative, units);
    }
}

// Values the integer path cannot hold: printf itself (out of line, seldom taken).
[[gnu::cold]] void fixedTextByPrintf(float value, int decimals, std::string& out);

// "%.Nf" of a float for N in 0..10, the same text printf gives, without printf. A float's
// 24-bit significand times 10^N (2^N times 5^N, and 5^10 < 2^24) needs at most 48 bits, so
// the product is exact in a double; rounding it to an integer with ties to even is then
// the rounding printf does on the exact value. Values whose scaled magnitude passes 2^63,
// infinities and NaNs take printf itself.
inline void fixedText(float value, int decimals, std::string& out) {
    const double scaled = std::fabs(static_cast<double>(value)) * kPow10[decimals];
    if (!(scaled < 9.2e18)) return fixedTextByPrintf(value, decimals, out);
    writeUnits(out, std::signbit(value), roundedUnits(scaled), decimals);
}

// Two texts with the same decimals (a bid and an ask): one dispatch on the decimals, and
// the two digit chains side by side.
template <int D>
inline void writeTwo(std::string& a, bool negA, std::uint64_t unitsA, std::string& b, bool negB, std::uint64_t unitsB) {
    writeUnits<D>(a, negA, unitsA);
    writeUnits<D>(b, negB, unitsB);
}

// Out of line with both texts' digit writing inside, so a record loop makes one call for
// the pair rather than one per text (each call saves and restores six registers).
[[gnu::noinline, gnu::flatten]] inline void fixedTexts(float first, float second, int decimals, std::string& firstOut,
                                                       std::string& secondOut) {
    const double a = std::fabs(static_cast<double>(first)) * kPow10[decimals];
    const double b = std::fabs(static_cast<double>(second)) * kPow10[decimals];
    if (!(a < 9.2e18) || !(b < 9.2e18)) {
        fixedText(first, decimals, firstOut);
        fixedText(second, decimals, secondOut);
        return;
    }
    const bool negA = std::signbit(first), negB = std::signbit(second);
    const std::uint64_t ua = roundedUnits(a), ub = roundedUnits(b);
    switch (decimals) {
    case 0: return writeTwo<0>(firstOut, negA, ua, secondOut, negB, ub);
    case 1: return writeTwo<1>(firstOut, negA, ua, secondOut, negB, ub);
    case 2: return writeTwo<2>(firstOut, negA, ua, secondOut, negB, ub);
    case 3: return writeTwo<3>(firstOut, negA, ua, secondOut, negB, ub);
    case 4: return writeTwo<4>(firstOut, negA, ua, secondOut, negB, ub);
    case 5: return writeTwo<5>(firstOut, negA, ua, secondOut, negB, ub);
    case 6: return writeTwo<6>(firstOut, negA, ua, secondOut, negB, ub);
    case 7: return writeTwo<7>(firstOut, negA, ua, secondOut, negB, ub);
    case 8: return writeTwo<8>(firstOut, negA, ua, secondOut, negB, ub);
    case 9: return writeTwo<9>(firstOut, negA, ua, secondOut, negB, ub);
    default: return writeTwo<10>(firstOut, negA, ua, secondOut, negB, ub);
    }
}

// "%d" of an integer.
inline void fixedInt(std::int32_t value, std::string& out) {
    const bool negative = value < 0;
    const std::uint64_t v =
        negative ? 0 - static_cast<std::uint64_t>(static_cast<std::int64_t>(value)) : static_cast<std::uint64_t>(value);
    writeUnits<0>(out, negative, v);
}

// Two integers' texts (a bid and an ask volume) in one call, as fixedTexts does for prices.
[[gnu::noinline, gnu::flatten]] inline void fixedInts(std::int32_t first, std::int32_t second, std::string& firstOut,
                                                      std::string& secondOut) {
    fixedInt(first, firstOut);
    fixedInt(second, secondOut);
}

}  // namespace etrade::wire::fixed
