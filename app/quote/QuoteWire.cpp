#include "quote/QuoteWire.h"

#include "quote/FixedText.h"

#include "foundation/TextCodec.h"

#include <algorithm>
#include <bit>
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

void fixed::fixedTextByPrintf(float value, int decimals, std::string& out) {
    // A float's "%.10f" is at most 39 digits, a sign, a point and 10 decimals.
    char buf[64];
    const int n = std::snprintf(buf, sizeof buf, "%.*f", decimals, static_cast<double>(value));
    out.assign(buf, static_cast<std::size_t>(std::clamp(n, 0, static_cast<int>(sizeof buf) - 1)));
}

std::string priceText(float value) {
    std::string out;
    fixed::fixedText(value, 6, out);
    return out;
}

std::string priceText(float value, std::int32_t decimals) {
    std::string out;
    priceText(value, decimals, out);
    return out;
}

void priceText(float value, std::int32_t decimals, std::string& out) {
    fixed::fixedText(value, std::clamp<std::int32_t>(decimals, 0, 10), out);
}

std::string intText(std::int32_t value) { return std::to_string(value); }

void intText(std::int32_t value, std::string& out) { fixed::fixedInt(value, out); }

}  // namespace etrade::wire
