#include "quote/QuoteWire.h"

#include "foundation/TextCodec.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

#if defined(__x86_64__)
#include <emmintrin.h>
#endif

namespace etrade::wire {

std::span<const std::uint8_t> answerBody(const HqResultData& result) {
    const Bytes& d = result.resultData;
    if (d.size() <= kAnswerHead) return {};
    return std::span<const std::uint8_t>(d.data() + kAnswerHead, d.size() - kAnswerHead);
}

void putSlot(Bytes& out, std::string_view text, std::size_t width) {
    const std::size_t at = out.size();
    out.resize(at + width, 0);
    writeSlot(out, at, text, width);
}

void writeSlot(Bytes& out, std::size_t offset, std::string_view text, std::size_t width) {
    if (offset > out.size() || width > out.size() - offset) return;
    const std::size_t n = platform::TextCodec::utf8BoundaryPrefix(text, width);
    std::memcpy(out.data() + offset, text.data(), n);
    std::fill(out.begin() + static_cast<std::ptrdiff_t>(offset + n),
              out.begin() + static_cast<std::ptrdiff_t>(offset + width), 0);
}

namespace {

// The field's bytes up to its first zero byte.
std::string_view fieldBytes(std::span<const std::uint8_t> field) {
    const auto* p = reinterpret_cast<const char*>(field.data());
    const void* nul = std::memchr(p, 0, field.size());
    return std::string_view(p, nul ? static_cast<std::size_t>(static_cast<const char*>(nul) - p) : field.size());
}

}  // namespace

std::string gbText(std::span<const std::uint8_t> field) {
    std::string out;
    gbText(field, out);
    return out;
}

namespace {

// The field's length up to its first zero byte, and whether any byte before it is above
// ASCII; eight bytes at a time where the machine is little-endian. In a word, the lowest
// byte flagged by (w - 0x01..01) & ~w & 0x80..80 is its first zero byte (flags above it
// may be false, which the lowest one never is).
struct FieldScan {
    std::size_t length = 0;
    bool ascii = true;
};

FieldScan scanField(std::span<const std::uint8_t> field) {
    constexpr std::uint64_t kOnes = 0x0101010101010101u, kHighs = 0x8080808080808080u;
    const std::uint8_t* p = field.data();
    const std::size_t n = field.size();
    std::size_t length = 0;
    std::uint64_t seen = 0;
    if constexpr (std::endian::native == std::endian::little) {
        for (; length + 8 <= n; length += 8) {
            std::uint64_t w;
            std::memcpy(&w, p + length, 8);
            const std::uint64_t zeros = (w - kOnes) & ~w & kHighs;
            if (zeros) {
                const int before = std::countr_zero(zeros) / 8;
                seen |= w & ((std::uint64_t{1} << (8 * before)) - 1);
                return {length + static_cast<std::size_t>(before), (seen & kHighs) == 0};
            }
            seen |= w;
        }
    }
    for (; length < n && p[length] != 0; ++length) seen |= p[length];
    return {length, (seen & kHighs) == 0};
}

}  // namespace

void gbText(std::span<const std::uint8_t> field, std::string& out) {
    // Codes and most links are plain ASCII, which reads the same in both encodings: found
    // while looking for the end and copied as they stand.
    const FieldScan scan = scanField(field);
    const std::string_view bytes(reinterpret_cast<const char*>(field.data()), scan.length);
    if (scan.ascii)
        platform::TextCodec::assign(out, bytes);
    else
        platform::TextCodec::toUtf8Into(bytes, platform::Charset::Gb18030, out);
}

std::string utf8Text(std::span<const std::uint8_t> field) {
    std::string out;
    utf8Text(field, out);
    return out;
}

void utf8Text(std::span<const std::uint8_t> field, std::string& out) {
    const std::string_view bytes = fieldBytes(field);
    if (platform::TextCodec::isValidUtf8(bytes))
        platform::TextCodec::assign(out, bytes);
    else
        out.clear();
}

namespace {

constexpr double kPow10[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10};

// 10^0 .. 10^19, every power of ten a 64-bit integer holds.
constexpr auto kPow10u = [] {
    std::array<std::uint64_t, 20> t{};
    std::uint64_t v = 1;
    for (std::uint64_t& x : t) x = v, v *= 10;
    return t;
}();

constexpr char kDigitPairs[] = "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
                               "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
                               "8081828384858687888990919293949596979899";

// Rounds a non-negative double below 2^63 to an integer, ties to even, as the default
// rounding mode does. On x86-64 the conversion instruction rounds in that mode itself (the
// library's llrint would be a call); elsewhere, below 2^52, adding and taking away 2^52
// leaves the rounded value (floating-point addition is not reassociated without
// -ffast-math, which the build never uses), and above it every double is an integer.
std::uint64_t roundedUnits(double x) {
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
int digitCount(std::uint64_t v) {
    int n = 1;
    while (n < 20 && v >= kPow10u[static_cast<std::size_t>(n)]) ++n;
    return n;
}

// Writes the `count` lowest decimal digits of v, ending just before `end`, two at a time
// from a table of the hundred digit pairs; returns where they begin.
char* writeDigits(char* end, std::uint64_t v, int count) {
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
char* sized(std::string& out, std::size_t length) {
    if (out.size() != length) out.resize(length);
    return out.data();
}

// "[-]whole.fraction" with D decimals straight into `out`, digits written from the end; D is
// a constant so the divisions are multiplications and the fraction loop unrolls.
template <int D>
void writeUnits(std::string& out, bool negative, std::uint64_t units) {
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

void writeUnits(std::string& out, bool negative, std::uint64_t units, int decimals) {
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

// Values the integer path cannot hold: printf itself.
[[gnu::noinline, gnu::cold]] void printfText(float value, int decimals, std::string& out) {
    // A float's "%.10f" is at most 39 digits, a sign, a point and 10 decimals.
    char buf[64];
    const int n = std::snprintf(buf, sizeof buf, "%.*f", decimals, static_cast<double>(value));
    out.assign(buf, static_cast<std::size_t>(std::clamp(n, 0, static_cast<int>(sizeof buf) - 1)));
}

// "%.Nf" of a float for N in 0..10, the same text printf gives, without printf. A float's
// 24-bit significand times 10^N (2^N times 5^N, and 5^10 < 2^24) needs at most 48 bits, so
// the product is exact in a double; rounding it to an integer with ties to even is then
// the rounding printf does on the exact value. Values whose scaled magnitude passes 2^63,
// infinities and NaNs take printf itself.
void fixedText(float value, int decimals, std::string& out) {
    const double scaled = std::fabs(static_cast<double>(value)) * kPow10[decimals];
    if (!(scaled < 9.2e18)) return printfText(value, decimals, out);
    writeUnits(out, std::signbit(value), roundedUnits(scaled), decimals);
}

}  // namespace

std::string priceText(float value) {
    std::string out;
    fixedText(value, 6, out);
    return out;
}

std::string priceText(float value, std::int32_t decimals) {
    std::string out;
    priceText(value, decimals, out);
    return out;
}

void priceText(float value, std::int32_t decimals, std::string& out) {
    fixedText(value, std::clamp<std::int32_t>(decimals, 0, 10), out);
}

std::string intText(std::int32_t value) { return std::to_string(value); }

void intText(std::int32_t value, std::string& out) {
    const bool negative = value < 0;
    std::uint64_t v =
        negative ? 0 - static_cast<std::uint64_t>(static_cast<std::int64_t>(value)) : static_cast<std::uint64_t>(value);
    writeUnits<0>(out, negative, v);
}

}  // namespace etrade::wire
