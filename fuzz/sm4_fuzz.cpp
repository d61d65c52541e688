// SM4 as both ends of a connection use it: keys of any length (the class keeps the first 16
// of at most 32 bytes), padded buffers from a peer, and block runs of any length.
//
//   [key length][key][out size][buffer]
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "crypto/Sm4Core.h"
#include "crypto/TSM4.h"
#include "support/FuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzinput::Input in(data, size);
    const auto keyPart = in.Take(in.Byte() % 48);
    const std::vector<uint8_t> key(keyPart.begin(), keyPart.end());
    const int outSize = in.Byte() * 4;
    const auto rest = in.Rest();
    const std::vector<uint8_t> buffer(rest.begin(), rest.end());
    const int n = static_cast<int>(buffer.size());

    static const uint8_t kNoKey = 0;
    TSM4 cipher(key.empty() ? &kNoKey : key.data(), static_cast<int>(key.size()));
    std::vector<uint8_t> out(static_cast<size_t>(outSize));
    cipher.DecryptData(buffer.data(), n, out.empty() ? nullptr : out.data(), outSize);

    // The buffer as a plain text: what is enciphered deciphers to the same bytes.
    std::vector<uint8_t> sealed(static_cast<size_t>(n) + 20);
    const int m = cipher.EncryptData(buffer.data(), n, sealed.data(), static_cast<int>(sealed.size()));
    if (n > 0) {
        if (m <= n) std::abort();
        std::vector<uint8_t> back(static_cast<size_t>(m));
        if (cipher.DecryptData(sealed.data(), m, back.data(), m) != n ||
            std::memcmp(back.data(), buffer.data(), buffer.size()))
            std::abort();
    }

    // Whole blocks in place; a remainder stays as it is.
    unsigned char key16[16] = {};
    if (!key.empty()) std::memcpy(key16, key.data(), std::min<size_t>(key.size(), sizeof key16));
    uint32_t enc[32], dec[32];
    Sm4KeyScheduleBytes(key16, enc, dec);
    std::vector<uint8_t> blocks = buffer;
    Sm4EncryptBlocks(blocks.data(), n, enc);
    Sm4DecryptBlocks(blocks.data(), n, dec);
    if (blocks != buffer) std::abort();
    std::vector<uint32_t> words((buffer.size() + 3) / 4, 0);
    if (!buffer.empty()) std::memcpy(words.data(), buffer.data(), buffer.size());
    Sm4CryptChecked(words.data(), n, enc);
    Sm4CryptChecked(words.data(), n, nullptr);
    return 0;
}
