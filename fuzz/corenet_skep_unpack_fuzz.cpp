// Feeds arbitrary bodies to the Skep unpacking (digests and session cipher, Blowfish, the DES
// context, zlib) with every compression byte and cipher type; the result never leaves the
// body's room.
#include "net/CSkepSecurity.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr char kBlowfishText[] = "fuzz exchange text";
constexpr char kDesText[] = "fuzz des key";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1 || size > 65536) return 0;
    static const BYTE kCompress[] = {0, 1, 3, 3};
    const BYTE compress = kCompress[data[0] & 3];
    const BYTE cipher = static_cast<BYTE>((data[0] >> 2) % 5);
    const int room = static_cast<int>((data[0] >> 5) * 512);
    const int length = static_cast<int>(size - 1);
    const int capacity = length + room;
    std::vector<BYTE> body(static_cast<std::size_t>(capacity) + 1, 0);
    std::memcpy(body.data(), data + 1, static_cast<std::size_t>(length));
    body[static_cast<std::size_t>(capacity)] = 0x5A;  // a guard just past the room
    CSkepSecurity security;
    security.SetCipherKeyText(kBlowfishText);
    security.SetSessionCipherKey(kDesText, 3);
    int out = -1;
    if (security.UnpackBody(body.data(), length, capacity, compress, cipher, &out)) {
        if (out < 0 || out > capacity) std::abort();
    }
    if (body[static_cast<std::size_t>(capacity)] != 0x5A) std::abort();
    return 0;
}
