#pragma once
// Indicator series keep every value as the "%f" text of a single-precision number would read
// back. These helpers give that value without formatting or parsing text.
//
// Why it is exact: from 16 on, half the spacing of floats (2^-20) exceeds half a millionth,
// so the float nearest to the rounded text is the value itself. Below 16, a float times 10^6
// needs at most 24 + 14 significant bits, so the product is exact in double; rounding it to
// an integer q half-to-even is what "%f" does with the exact binary value. q × 10^-6 in
// double is within two double ulps of q / 10^6, while any float midpoint lies at least 2^-45
// (relative) away from a six-decimal number below 16, so narrowing to float gives the float
// nearest to the text, as reading it back does.

#include <bit>
#include <cmath>
#include <cstdint>

namespace etrade {

// From here on a float reads back from its "%f" text unchanged.
inline constexpr float kSixDecimalsExact = 16.0f;

// Adding and taking away 1.5 × 2^52 rounds any double below 2^51 in magnitude to a whole
// number, half to even, whatever its sign: the sum lies where doubles are whole numbers
// and the constant is even.
inline constexpr double kWholeRounder = 6755399441055744.0;

// The micros of a float below kSixDecimalsExact, rounded half to even as "%f" rounds them,
// with v's sign also on a zero ("-0.000000").
inline double sixDecimalsMicros(float v) {
    const double d = static_cast<double>(v) * 1e6;
    const double q = (d + kWholeRounder) - kWholeRounder;
    // Only a zero can lack its sign; an OR sets it there and changes nothing else. It keeps
    // the rounding's chain of dependent steps one step shorter than copying the sign.
    constexpr std::uint64_t kSign = std::uint64_t{1} << 63;
    return std::bit_cast<double>(std::bit_cast<std::uint64_t>(q) | (std::bit_cast<std::uint64_t>(d) & kSign));
}

// The value the "%f" text of v reads back as. Not-a-number and infinities pass through.
inline float sixDecimals(float v) {
    if (std::fabs(v) >= kSixDecimalsExact) return v;
    return static_cast<float>(sixDecimalsMicros(v) * 1e-6);
}

// What a series stores for v: a value that cannot be drawn (a zero divisor's quotient, a
// broken bar) is stored as 0 so that it never spreads into averages or into the scale.
inline float storedValue(float v) { return std::isfinite(v) ? sixDecimals(v) : 0.0f; }

// The same rule for values written straight into a record.
inline float finiteOrZero(float v) { return std::isfinite(v) ? v : 0.0f; }

// The number before the decimal point of the "%f" text of v (the decimals dropped, "-0"
// read as 0), as a float.
inline float sixDecimalsIntegerPart(float v) {
    if (!std::isfinite(v)) return 0.0f;
    // From 2^23 on a float is a whole number already. Both answers are worked out and one is
    // chosen, without a branch: along a series the choice flips at random. The whole part of
    // a small v comes from its micros rounded half to even, as "%f" rounds.
    const bool small = std::fabs(v) < 8388608.0f;
    const double d = static_cast<double>(small ? v : 0.0f) * 1e6;
    const auto micros = static_cast<std::int64_t>((d + kWholeRounder) - kWholeRounder);
    const auto whole = static_cast<float>(micros / 1000000);  // NOLINT(bugprone-integer-division): the whole part
    return small ? whole : v;
}

}  // namespace etrade
