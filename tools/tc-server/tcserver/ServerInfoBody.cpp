/*
 * Lays out a 44-byte block of fixed fields and appends the items, which extension() packs through
 * CPolymer. build() calls extension() only when there are items, so a body without them ends after
 * the fixed block. Neither method changes the object.
 */
#include "tcserver/ServerInfoBody.h"

#include "loopbackio/WireBytes.h"
#include "ix/CPolymer.h"

#include <vector>

namespace tcserver {

void ServerInfoBody::setItem32(int item, std::uint32_t value) {
    std::string bytes(4, '\0');
    loopback::put32(bytes, 0, value);
    items[item] = bytes;
}

std::string ServerInfoBody::extension() const {
    // Room for five bytes beside each value, four spare items and 64 more; a single 4-byte item
    // gives 1 + 25 + 4 + 64 = 94.
    std::size_t total = 1 + 5 * (items.size() + 4);
    for (const auto& [key, value] : items) total += value.size();
    std::vector<BYTE> buffer(total + 64);
    CPolymer polymer;
    polymer.Create(buffer.data(), static_cast<DWORD>(buffer.size()), 0);
    for (const auto& [key, value] : items)
        polymer.SetItem(static_cast<BYTE>(key), value.data(), static_cast<DWORD>(value.size()));
    return std::string(reinterpret_cast<const char*>(buffer.data()), polymer.GetDataLen());
}

std::string ServerInfoBody::build() const {
    std::string body(44, '\0');
    for (std::size_t i = 0; i < 4; ++i) body[i] = static_cast<char>(clientIp[i]);
    loopback::put16(body, 4, secondTableTag);
    // Replaces as many bytes as it inserts, at most 10, so the later offsets hold. A 3-character
    // tag fills bytes 6 to 8 and leaves 9 to 15 zero.
    body.replace(6, std::min<std::size_t>(oemTag.size(), 10), oemTag.substr(0, 10));
    body[17] = static_cast<char>(serverKind);
    body[18] = static_cast<char>(securityLevel);
    for (std::size_t i = 0; i < 5; ++i) body[19 + i] = static_cast<char>(securityModes[i]);
    body[24] = static_cast<char>(securityBits);
    body[25] = static_cast<char>(keySizeCode);
    body[26] = static_cast<char>(cipherId);
    body[27] = static_cast<char>(securityExtra);
    body[28] = static_cast<char>(flags);
    body[29] = static_cast<char>(hashId);
    loopback::put16(body, 30, options);
    loopback::put32(body, 32, hostValue2);
    loopback::put32(body, 36, hostValue1);
    const std::string ext = items.empty() ? std::string() : extension();
    // An override changes this number alone; the extension is still appended whole.
    loopback::put32(body, 40,
                    extensionLengthOverride >= 0 ? static_cast<std::uint32_t>(extensionLengthOverride)
                                                 : static_cast<std::uint32_t>(ext.size()));
    return body + ext;
}

}  // namespace tcserver
