#include "quote/QuoteWire.h"

#include "foundation/TextCodec.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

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

void gbText(std::span<const std::uint8_t> field, std::string& out) {
    // Codes and most links are plain ASCII, which reads the same in both encodings; the
    // conversion's own fast path covers them as well.
    platform::TextCodec::toUtf8Into(fieldBytes(field), platform::Charset::Gb18030, out);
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

// Rounds a non-negative double below 2^63 to an integer, ties to even, as the default
// rounding mode does: below 2^52 adding and taking away 2^52 leaves the rounded value
// (floating-point addition is not reassociated without -ffast-math, which the build never
// uses), above it every double is an integer already.
std::uint64_t roundedUnits(double x) {
    constexpr double kTwo52 = 4503599627370496.0;
    if (x < kTwo52) {
        const double shifted = x + kTwo52;
        return static_cast<std::uint64_t>(shifted - kTwo52);
    }
    return static_cast<std::uint64_t>(x);
}

int digitCount(std::uint64_t v) {
    int n = 1;
    for (; v >= 10; v /= 10) ++n;
    return n;
}

// Sizes `out` for a text of `length` bytes; a row refreshed in place mostly has it already.
char* sized(std::string& out, std::size_t length) {
    if (out.size() != length) out.resize(length);
    return out.data();
}

// "[-]whole.fraction" with D decimals straight into `out`, digits written from the end; D is
// a constant so the divisions are multiplications.
template <int D>
void writeUnits(std::string& out, bool negative, std::uint64_t units) {
    constexpr std::uint64_t scale = [] {
        std::uint64_t v = 1;
        for (int i = 0; i < D; ++i) v *= 10;
        return v;
    }();
    std::uint64_t whole = units / scale;
    std::uint64_t fraction = units % scale;
    const int wholeDigits = digitCount(whole);
    const std::size_t length = (negative ? 1 : 0) + static_cast<std::size_t>(wholeDigits) + (D > 0 ? 1 + D : 0);
    char* p = sized(out, length) + length;
    for (int i = 0; i < D; ++i, fraction /= 10) *--p = static_cast<char>('0' + fraction % 10);
    if constexpr (D > 0) *--p = '.';
    for (int i = 0; i < wholeDigits; ++i, whole /= 10) *--p = static_cast<char>('0' + whole % 10);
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

// "%.Nf" of a float for N in 0..10, the same text printf gives, without printf. A float's
// 24-bit significand times 10^N (2^N times 5^N, and 5^10 < 2^24) needs at most 48 bits, so
// the product is exact in a double; rounding it to an integer with ties to even is then
// the rounding printf does on the exact value. Values whose scaled magnitude passes 2^63,
// infinities and NaNs take printf itself.
void fixedText(float value, int decimals, std::string& out) {
    const double scaled = std::fabs(static_cast<double>(value)) * kPow10[decimals];
    if (!(scaled < 9.2e18)) {
        // A float's "%.10f" is at most 39 digits, a sign, a point and 10 decimals.
        char buf[64];
        const int n = std::snprintf(buf, sizeof buf, "%.*f", decimals, static_cast<double>(value));
        out.assign(buf, static_cast<std::size_t>(std::clamp(n, 0, static_cast<int>(sizeof buf) - 1)));
        return;
    }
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
