// Padded cipher buffers, hexadecimal cipher texts and sealed blobs as a peer or a file may
// hand them over: none may crash or write past its output.

#include "crypto/CipherHexText.h"
#include "crypto/SealedText.h"
#include "crypto/TSessionRender.h"
#include "support/HarnessParams.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3) return 0;
    const int id = data[0] % 12;
    const int outSize = data[1];
    std::vector<unsigned char> body(data + 2, data + size);

    TSessionRender render;
    render.SetAlgorithm(id);
    if (render.SetKey(harness::kSessionKeyText, harness::kSessionKeyLength)) {
        std::vector<unsigned char> out(static_cast<size_t>(outSize));
        render.DecryptData(body.data(), static_cast<int>(body.size()), out.empty() ? nullptr : out.data(), outSize);
    }

    const std::string text(body.begin(), body.end());
    std::vector<char> plain(static_cast<size_t>(outSize) + 1);
    DesDecryptHexTextWithKey(text.c_str(), plain.data(), outSize, harness::kHexKeyText, id % 4);
    BlowfishDecryptHexTextWithKey(text.c_str(), plain.data(), outSize, harness::kHexKeyText);
    UnsealText(body.data(), static_cast<unsigned>(body.size()), harness::kSealMask, plain.data(),
               static_cast<unsigned>(outSize));
    return 0;
}
