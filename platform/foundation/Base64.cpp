/*
 * Converts bytes to padded Base64 text and back. One table, built at compile time by inverting the
 * alphabet, serves both decoders: the lenient one skips what it does not know, the group one
 * refuses it. The overloads that return a container size it first and then call the raw-pointer
 * forms, which check no bounds, so a direct caller must supply enough room.
 */
#include "foundation/Base64.h"

#include <array>

namespace platform {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
// Real values stop at 63, so this marker cannot collide with one.
constexpr std::uint8_t kForeign = 0xFF;

// '=' stays foreign too, so the lenient decoder skips it and the group decoder must test for it
// before the lookup.
constexpr std::array<std::uint8_t, 256> makeValues() {
    std::array<std::uint8_t, 256> values{};
    for (auto& v : values) v = kForeign;
    for (std::uint8_t i = 0; i < 64; ++i) values[static_cast<unsigned char>(kAlphabet[i])] = i;
    return values;
}

constexpr std::array<std::uint8_t, 256> kValues = makeValues();

// Never fails: leftover bits that fill no byte are dropped. "TQ" gives 19 and 16, together 1232 in
// 12 bits; shifted right by 4 that is 77, 'M'.
std::size_t decodeLenient(std::string_view text, std::uint8_t* out) {
    std::uint32_t bits = 0;
    int pending = 0;
    std::size_t n = 0;
    for (const char c : text) {
        const std::uint8_t v = kValues[static_cast<unsigned char>(c)];
        if (v == kForeign) continue;
        // Old bits may run off the top; at most the low 12 are still needed.
        bits = (bits << 6) | v;
        pending += 6;
        if (pending >= 8) {
            pending -= 8;
            out[n++] = static_cast<std::uint8_t>(bits >> pending);
        }
    }
    return n;
}

// Each group of four stands alone, and empty text yields zero bytes rather than a refusal.
std::optional<std::size_t> decodeGroups(std::string_view text, std::uint8_t* out) {
    std::size_t n = 0;
    for (std::size_t at = 0; at < text.size(); at += 4) {
        std::uint32_t group = 0;
        int chars = 0;
        int pads = 0;
        for (std::size_t k = 0; k < 4; ++k) {
            const bool cut = at + k >= text.size();
            // A last group cut short is read as if its padding were there, so "TQ" equals "TQ==".
            const char c = cut ? '=' : text[at + k];
            if (c == '=') {
                ++pads;
                group <<= 6;
                continue;
            }
            const std::uint8_t v = kValues[static_cast<unsigned char>(c)];
            if (v == kForeign || pads > 0) return std::nullopt;  // not Base64, or a pad inside
            group = (group << 6) | v;
            ++chars;
        }
        if (chars < 2) return std::nullopt;  // six bits or fewer make no byte
        // Pads shifted the group too, so its first byte is always at bit 16. "TWE=" gives 0x4D6100
        // and three characters, hence two bytes, 0x4D and 0x61.
        for (int k = 0; k < chars - 1; ++k) out[n++] = static_cast<std::uint8_t>(group >> (16 - 8 * k));
    }
    return n;
}

}  // namespace

// Writes four characters for each started group of three bytes and no terminator. The single byte
// 0x4D becomes 0x4D0000, whose top sextets 19 and 16 give "TQ==".
void Base64::encodeTo(std::span<const std::uint8_t> data, char* out) {
    std::size_t o = 0;
    for (std::size_t i = 0; i < data.size(); i += 3) {
        const std::size_t left = data.size() - i;
        std::uint32_t v = static_cast<std::uint32_t>(data[i]) << 16;
        if (left > 1) v |= static_cast<std::uint32_t>(data[i + 1]) << 8;
        if (left > 2) v |= data[i + 2];
        out[o++] = kAlphabet[(v >> 18) & 63];
        out[o++] = kAlphabet[(v >> 12) & 63];
        out[o++] = left > 1 ? kAlphabet[(v >> 6) & 63] : '=';
        out[o++] = left > 2 ? kAlphabet[v & 63] : '=';
    }
}

std::string Base64::encode(std::span<const std::uint8_t> data) {
    std::string out(encodedLength(data.size()), '\0');
    encodeTo(data, out.data());
    return out;
}

std::string Base64::encode(std::string_view data) {
    return encode(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(data.data()), data.size()));
}

// On a refusal, out may already hold bytes from earlier groups.
std::optional<std::size_t> Base64::decodeTo(std::string_view text, Rules rules, std::uint8_t* out) {
    if (rules == Rules::Lenient) return decodeLenient(text, out);
    return decodeGroups(text, out);
}

// The buffer starts at the upper limit for the text length and shrinks to the bytes actually
// written.
std::optional<Bytes> Base64::decode(std::string_view text, Rules rules) {
    Bytes out(decodedLimit(text.size()));
    const std::optional<std::size_t> n = decodeTo(text, rules, out.data());
    if (!n) return std::nullopt;
    out.resize(*n);
    return out;
}

}  // namespace platform
