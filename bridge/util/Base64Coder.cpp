/*
 * Encodes and decodes Base64 along two paths that share the alphabet and EncodeGroup. The class
 * methods work on caller buffers, and its decoder filters the text first. The allocating functions
 * size their own output, and their decoder reads each character through a table without filtering,
 * so a line break there shifts the groups.
 */
#include "bridge/util/Base64Coder.h"

#include <array>

namespace bridge {
namespace {

constexpr char kBase64Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The lookup of Base64DecodeAlloc: invalid characters and "=" read as 0.
constexpr std::array<std::uint8_t, 256> MakeBase64Table() {
    std::array<std::uint8_t, 256> table{};
    for (int i = 0; i < 64; ++i) table[static_cast<std::uint8_t>(kBase64Alphabet[i])] = static_cast<std::uint8_t>(i);
    return table;
}

constexpr std::array<std::uint8_t, 256> kBase64Table = MakeBase64Table();

// Reads only the n bytes present and fills the rest with "=". The single byte 0x4D gives v =
// 0x4D0000, hence the values 19 and 16 and the text "TQ==".
void EncodeGroup(const std::uint8_t* in, int n, char* out) {
    const std::uint32_t v = (in[0] << 16) | (n > 1 ? in[1] << 8 : 0) | (n > 2 ? in[2] : 0);
    out[0] = kBase64Alphabet[(v >> 18) & 63];
    out[1] = kBase64Alphabet[(v >> 12) & 63];
    out[2] = n > 1 ? kBase64Alphabet[(v >> 6) & 63] : '=';
    out[3] = n > 2 ? kBase64Alphabet[v & 63] : '=';
}

}  // namespace

bool CBase64Coder::IsBase64Char(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/' ||
        c == '=';
}

// "=" also comes out as 63, so Decode has to test for it before using the third or fourth value.
int CBase64Coder::DecodeChar(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    return 63;
}

int CBase64Coder::Encode(const std::uint8_t* data, int length, char* out) {
    out[0] = 0;
    if (length <= 0) return 0;
    int written = 0;
    for (int i = 0; i < length; i += 3) {
        EncodeGroup(data + i, length - i >= 3 ? 3 : length - i, out + written);
        written += 4;
    }
    out[written] = 0;
    return written;
}

int CBase64Coder::Decode(char* text, int length, std::uint8_t* out) {
    if (!text || length <= 0) return 0;
    int kept = 0;
    for (int i = 0; i < length; ++i) {
        // The write position never passes the read position, so compacting in place loses no
        // character.
        if (IsBase64Char(text[i])) text[kept++] = text[i];
    }
    text[kept] = 0;
    if (kept < 4) return 0;
    // Three bytes per whole group less one for each closing "=": "TQ==" gives 3 - 2 = 1. This
    // total also caps the writes below.
    int total = 3 * (kept / 4);
    if (text[kept - 1] == '=') --total;
    if (text[kept - 2] == '=') --total;
    int produced = 0;
    for (int g = 0; g + 4 <= kept && produced < total; g += 4) {
        const int a = DecodeChar(text[g]), b = DecodeChar(text[g + 1]), c = DecodeChar(text[g + 2]),
                  d = DecodeChar(text[g + 3]);
        out[produced++] = static_cast<std::uint8_t>((a << 2) | (b >> 4));
        if (text[g + 2] != '=' && produced < total)
            out[produced++] = static_cast<std::uint8_t>(((b & 15) << 4) | (c >> 2));
        if (text[g + 3] != '=' && produced < total) out[produced++] = static_cast<std::uint8_t>(((c & 3) << 6) | d);
    }
    return produced;
}

std::string Base64EncodeAlloc(const std::uint8_t* data, std::size_t length) {
    std::string out;
    if (!data) return out;
    // Rounds up to whole groups: 4 bytes give (4 + 2) / 3 = 2 groups, or 8 characters.
    out.resize((length + 2) / 3 * 4);
    for (std::size_t i = 0, o = 0; i < length; i += 3, o += 4) {
        EncodeGroup(data + i, length - i >= 3 ? 3 : static_cast<int>(length - i), out.data() + o);
    }
    return out;
}

std::vector<std::uint8_t> Base64DecodeAlloc(std::string_view text) {
    std::vector<std::uint8_t> out;
    const std::size_t groups = text.size() / 4;
    out.reserve(groups * 3);
    for (std::size_t g = 0; g < groups; ++g) {
        const char* p = text.data() + 4 * g;
        std::uint32_t v = 0;
        for (int k = 0; k < 4; ++k) v = (v << 6) | kBase64Table[static_cast<std::uint8_t>(p[k])];
        const bool last = g + 1 == groups;
        // Only the last group can be shortened, and a third-place "=" counts only if the fourth is
        // one too. In earlier groups "=" is just zero bits and three bytes are written.
        const int padding = last ? (p[3] == '=') + (p[3] == '=' && p[2] == '=') : 0;
        out.push_back(static_cast<std::uint8_t>(v >> 16));
        if (padding < 2) out.push_back(static_cast<std::uint8_t>(v >> 8));
        if (padding < 1) out.push_back(static_cast<std::uint8_t>(v));
    }
    return out;
}

}  // namespace bridge
