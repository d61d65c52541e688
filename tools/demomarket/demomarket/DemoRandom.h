#pragma once
// Keyed random numbers and price rounding: the demo market is a pure function of these, so
// every process that builds it sees the same prices.

#include <cmath>
#include <cstdint>

namespace demomarket {

inline std::uint64_t mix(std::uint64_t x) {
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

// A uniform number in [0, 1) fixed by the three keys.
inline double uniform(std::uint64_t seed, std::uint64_t a, std::uint64_t b = 0) {
    return static_cast<double>(mix(seed ^ mix(a * 0x100000001B3ull + b)) >> 11) / 9007199254740992.0;
}

inline float roundTo(double price, int decimals) {
    const double scale = std::pow(10.0, decimals);
    return static_cast<float>(std::round(price * scale) / scale);
}

// x rounded to the nearest whole number, halves away from zero, for x >= 1 (std::round
// without the library call that the minutes of a whole market would spend their time in).
// From 1 to 2^52 adding the half is exact, so this is std::round: x is a price in ticks or an
// amount in thousandths of a yuan, never below one.
inline double nearestWhole(double x) {
    return static_cast<double>(static_cast<std::int64_t>(x + 0.5));  // NOLINT(bugprone-incorrect-roundings): above
}

}  // namespace demomarket
