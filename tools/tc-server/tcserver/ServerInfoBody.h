#pragma once
// The body of the server-information answer a TC server sends when a session opens: the
// 44-byte fixed part and the extension of numbered items. Tests describe a server with it and
// the loopback server sends what it builds; the numbers are written little-endian as on the
// wire, the client's address in network order.

#include <array>
#include <cstdint>
#include <map>
#include <string>

namespace tcserver {

struct ServerInfoBody {
    std::array<std::uint8_t, 4> clientIp = {127, 0, 0, 1};
    std::uint16_t secondTableTag = 0;
    std::string oemTag;  // cut to 10 characters
    std::uint8_t serverKind = 1;
    std::uint8_t securityLevel = 2;
    std::array<std::uint8_t, 5> securityModes = {};
    std::uint8_t securityBits = 0;  // byte 24: bit 1 T5, bit 2 T6, bit 0 T7
    std::uint8_t keySizeCode = 0;
    std::uint8_t cipherId = 0;
    std::uint8_t securityExtra = 0;
    std::uint8_t flags = 0;  // byte 28
    std::uint8_t hashId = 0;
    std::uint16_t options = 0;
    std::uint32_t hostValue2 = 0;
    std::uint32_t hostValue1 = 0;
    std::map<int, std::string> items;  // extension items by number
    // Non-negative: the extension length written instead of the true one (a lying answer).
    long long extensionLengthOverride = -1;

    // Helpers for items holding a number.
    void setItem32(int item, std::uint32_t value);

    std::string build() const;
    // The extension alone, as a tagged value area.
    std::string extension() const;
};

}  // namespace tcserver
