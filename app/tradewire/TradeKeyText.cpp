/*
 * Converts key material to and from its text form in the handshake, and compares public-key
 * records with a pinned fingerprint. Encoding goes through Base64 and then URL coding; decoding
 * takes the two steps in reverse, and a negative result from either step ends the conversion with
 * nothing.
 */
#include "tradewire/TradeKeyText.h"

#include "clib/ClibTextCodec.h"
#include "crypto/Sha256.h"

#include <array>
#include <cctype>
#include <vector>

namespace etrade {

std::optional<std::string> TradeKeyText::encode(std::span<const std::uint8_t> bytes) {
    // This bounds only the input. 1,000 bytes pass here but need 1,336 Base64 characters, so the
    // results of the later steps must be checked too.
    if (bytes.size() >= kBufferSize) return std::nullopt;
    std::vector<char> base64(kBufferSize, 0);
    const int n =
        clibBase64Encode(bytes.data(), static_cast<int>(bytes.size()), base64.data(), static_cast<int>(base64.size()));
    if (n < 0) return std::nullopt;
    std::vector<char> coded(kBufferSize, 0);
    const int m = clibUrlEncode(base64.data(), coded.data(), static_cast<int>(coded.size()));
    if (m < 0) return std::nullopt;
    return std::string(coded.data(), static_cast<std::size_t>(m));
}

std::optional<platform::Bytes> TradeKeyText::decode(std::string_view text) {
    if (text.size() >= kBufferSize) return std::nullopt;
    // Text behind an embedded zero byte is dropped; without one, find returns npos and the whole
    // text is kept.
    const std::string terminated(text.substr(0, text.find('\0')));
    std::vector<char> plain(kBufferSize, 0);
    const int n = clibUrlDecode(terminated.c_str(), plain.data(), static_cast<int>(plain.size()));
    if (n < 0) return std::nullopt;
    // The Base64 decoder is given no length, so the text must end in a zero.
    plain[static_cast<std::size_t>(n)] = 0;
    platform::Bytes out(kBufferSize, 0);
    const int m = clibBase64Decode(plain.data(), out.data(), static_cast<int>(out.size()));
    if (m < 0) return std::nullopt;
    out.resize(static_cast<std::size_t>(m));
    return out;
}

std::string TradeKeyText::fingerprint(std::span<const std::uint8_t> record) {
    Sha256Context context;
    Sha256Starts(&context, 0);
    Sha256Update(&context, record.data(), static_cast<std::int64_t>(record.size()));
    std::array<unsigned char, 32> digest{};
    Sha256Finish(&context, digest.data());
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    for (unsigned char b : digest) {
        out += kHex[b >> 4];
        out += kHex[b & 15];
    }
    return out;
}

bool TradeKeyText::matchesPin(std::string_view pin, std::span<const std::uint8_t> record) {
    std::string wanted;
    // Reduces the pin to the form fingerprint produces: "AB:cd 01" becomes "abcd01".
    for (char c : pin) {
        if (c == ':' || std::isspace(static_cast<unsigned char>(c))) continue;
        wanted += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    // Tested after the stripping, so a pin of only blanks or colons counts as empty too.
    if (wanted.empty()) return true;
    return wanted == fingerprint(record);
}

}  // namespace etrade
