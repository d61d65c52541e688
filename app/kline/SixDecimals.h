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

// Two ways of rounding the micros of a float below kSixDecimalsExact to a whole number, half
// to even, with the float's sign also on a zero ("-0.000000"); both give the same for every
// float. The constant works on every x86-64 processor.
struct ConstantRounding {
    static double whole(double d) {
        const double q = (d + kWholeRounder) - kWholeRounder;
        // Only a zero can lack its sign; an OR sets it there and changes nothing else. It keeps
        // the chain of dependent steps one step shorter than copying the sign.
        constexpr std::uint64_t kSign = std::uint64_t{1} << 63;
        return std::bit_cast<double>(std::bit_cast<std::uint64_t>(q) | (std::bit_cast<std::uint64_t>(d) & kSign));
    }
};

// One instruction, which keeps the sign of a zero itself: two steps shorter on every rounded
// step of a chain. Only for code built for processors with SSE4.1 (KLINE_ROUNDING_TARGET);
// elsewhere it is a library call, right but slow. Like the constant, it rounds half to even
// in the processor's default rounding mode, which the program never changes.
struct InstructionRounding {
    static double whole(double d) { return __builtin_nearbyint(d); }
};

// Marks a function built for processors that round in one instruction; call it only when
// roundsByInstruction() holds.
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define KLINE_ROUNDING_TARGET __attribute__((target("sse4.1")))
inline bool roundsByInstruction() { return __builtin_cpu_supports("sse4.1"); }
#else
#define KLINE_ROUNDING_TARGET
inline bool roundsByInstruction() { return false; }
#endif

// The micros of a float below kSixDecimalsExact, rounded as "%f" rounds them.
template <class Rounding = ConstantRounding>
inline double sixDecimalsMicros(float v) {
    return Rounding::whole(static_cast<double>(v) * 1e6);
}

// The value the "%f" text of v reads back as. Not-a-number and infinities pass through.
template <class Rounding = ConstantRounding>
inline float sixDecimals(float v) {
    if (std::fabs(v) >= kSixDecimalsExact) return v;
    return static_cast<float>(sixDecimalsMicros<Rounding>(v) * 1e-6);
}

// What a series stores for v: a value that cannot be drawn (a zero divisor's quotient, a
// broken bar) is stored as 0 so that it never spreads into averages or into the scale.
template <class Rounding = ConstantRounding>
inline float storedValue(float v) {
    return std::isfinite(v) ? sixDecimals<Rounding>(v) : 0.0f;
}

// storedValue without a branch on the size of v, for values that cross kSixDecimalsExact at
// random from bar to bar (a share from 0 to 100 of bar-to-bar moves): there the branch would
// be mispredicted so often that rounding every value costs less. Unless the processor has
// learnt the bars by heart, as it can over a short list computed again and again. Not for a
// chain of steps, where the rounding of every step would lengthen the chain. The same value as
// storedValue for every float.
template <class Rounding = ConstantRounding>
inline float storedValueUnbranched(float v) {
    // Worked out for every v and dropped where it does not apply.
    const auto rounded = std::bit_cast<std::uint32_t>(static_cast<float>(sixDecimalsMicros<Rounding>(v) * 1e-6));
    const std::uint32_t small = 0u - static_cast<std::uint32_t>(std::fabs(v) < kSixDecimalsExact);
    const float kept = std::bit_cast<float>((rounded & small) | (std::bit_cast<std::uint32_t>(v) & ~small));
    return std::isfinite(v) ? kept : 0.0f;
}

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
