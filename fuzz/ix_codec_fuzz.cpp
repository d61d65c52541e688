// The IX value codec on received values: unescaping, base64, the value cipher's length
// prefix and the hex escaping of creation option 0x20. A value that decodes must never be
// longer than the room given; a value that is encoded must decode back to itself.
//
//   [flags][room][bytes]   flags: bit 0 secure (cipher and base64), bit 1 base64 only,
//                          bit 2 hex-escaped API; room: destination capacity / 4
#include "ix/CIXCommon.h"
#include "ix/ixfunc.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2 || size > (1u << 20)) return 0;
    const BYTE flags = data[0];
    const WORD room = static_cast<WORD>(data[1] * 4 + 1);
    const std::vector<BYTE> value(data + 2, data + size);
    const DWORD length = static_cast<DWORD>(value.size());
    const bool secure = flags & 1;
    const bool base64 = secure || (flags & 2);

    CIXCommon ix(nullptr, nullptr);
    ix.CreateStructAs("1", nullptr, 0, 0, IXCREATE_WRITE | IXCREATE_GROWABLE | ((flags & 4) ? IXCREATE_HEXESCAPE : 0),
                      0x932);
    std::vector<BYTE> out(room);
    DWORD written = 0;
    if (ix.IXDecode(value.data(), length, secure, base64, true, out.data(), room, &written) && written > room) {
        std::abort();
    }

    // Round trip of the raw bytes (without the hex step, whose input form is not free).
    if (flags & 4 || length >= 65535) return 0;
    std::vector<char> encoded(4 * length + 64);
    DWORD encodedLength = 0;
    if (!ix.IXTryEncode(value.data(), static_cast<WORD>(length), secure, base64, false, encoded.data(),
                        static_cast<DWORD>(encoded.size()), &encodedLength, nullptr, nullptr)) {
        std::abort();
    }
    if (std::memchr(encoded.data(), '|', encodedLength) || std::memchr(encoded.data(), '\n', encodedLength))
        std::abort();
    std::vector<BYTE> back(65535);
    DWORD backLength = 0;
    if (!ix.IXDecode(reinterpret_cast<const BYTE*>(encoded.data()), encodedLength, secure, base64, false, back.data(),
                     65535, &backLength)) {
        std::abort();
    }
    if (backLength != length || (length && std::memcmp(back.data(), value.data(), length) != 0)) std::abort();

    char escaped[64];
    BYTE plain[64];
    const int n = IXEscape(value.data(), static_cast<int>(length < 20 ? length : 20), escaped, sizeof escaped);
    if (n >= 0 && IXUnescape(escaped, n, plain, sizeof plain) != static_cast<int>(length < 20 ? length : 20)) {
        std::abort();
    }
    return 0;
}
