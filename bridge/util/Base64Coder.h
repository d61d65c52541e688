#pragma once
// Base64 of RFC 4648 (A-Z, a-z, 0-9, "+", "/", "=" filling the last group) in the forms the
// core's text ciphers use: a coder over caller buffers that drops line breaks and blanks
// before decoding, and a pair of allocating functions. Stateless.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace bridge {

class CBase64Coder {
public:
    // Writes four characters per started group of three bytes and a terminating zero; the
    // count of characters (0 for a length of 0 or less, the output then empty).
    static int Encode(const std::uint8_t* data, int length, char* out);
    // Compacts `text` in place to its Base64 characters (terminated; room for one byte after
    // `length` is needed), then decodes whole groups; the count of bytes written, 0 for fewer
    // than four characters.
    static int Decode(char* text, int length, std::uint8_t* out);
    static bool IsBase64Char(char c);
    // The 6-bit value; 63 for anything outside A-Z, a-z, 0-9 and "+".
    static int DecodeChar(char c);
};

// The Base64 text of the bytes.
std::string Base64EncodeAlloc(const std::uint8_t* data, std::size_t length);
// The bytes of a Base64 text, read in whole groups of four from the start (a shorter tail
// is ignored; a character outside the alphabet counts as 0). The "=" filling the last group
// is not data: one "=" gives two bytes of that group, two give one.
std::vector<std::uint8_t> Base64DecodeAlloc(std::string_view text);

}  // namespace bridge
