// The key handshake's texts from a trade server: its public-key record (URL-encoded Base64
// after "&pkey=") that the client enciphers its own public key with, and the session key
// answer (after "Key=") that the client deciphers with its private key. Each step uses the
// handshake's own buffer sizes.
//
//   [0][server key text]
//   [1][client private record, 708 bytes][session key text]
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "clib/ClibTextCodec.h"
#include "crypto/RsaSmall.h"
#include "crypto/TPKI.h"

namespace {

constexpr int kBuffer = 1024;
constexpr int kType = 0;
constexpr int kRecord = static_cast<int>(sizeof(RsaPublicKeyRecord));
constexpr int kPrivateRecord = static_cast<int>(sizeof(RsaPrivateKeyRecord));

struct ClientKeys {
    uint8_t pub[TPKI::kPublicBufferSize] = {};
    uint8_t priv[TPKI::kPrivateBufferSize] = {};
    bool ok = TPKI::GenerateKeyPair(pub, priv, kType, 2, 0, 0) == 0;
};

// URL-decoded, then Base64-decoded into `out`; the byte count or -1.
int DecodeText(const std::string& text, uint8_t* out, int outSize) {
    std::vector<char> plain(kBuffer);
    if (clibUrlDecode(text.c_str(), plain.data(), kBuffer) < 0) return -1;
    plain.back() = '\0';
    return clibBase64Decode(plain.data(), out, outSize);
}

void ServerKey(const std::string& text, const ClientKeys& own) {
    std::vector<uint8_t> server(kRecord, 0);
    if (DecodeText(text, server.data(), kRecord) < 0) return;
    std::vector<uint8_t> work(kBuffer, 0);
    const int n = clibBase64Encode(own.pub, kRecord, reinterpret_cast<char*>(work.data()), kBuffer);
    if (n <= 0) std::abort();  // the client's own record always fits
    const int sealed = TPKI::PublicEncrypt(kType, work.data(), n, kBuffer, server.data());
    if (sealed <= 0) return;
    std::vector<char> base64(kBuffer), reply(kBuffer);
    if (clibBase64Encode(work.data(), sealed, base64.data(), kBuffer) > 0)
        clibUrlEncode(base64.data(), reply.data(), kBuffer);
}

void SessionKey(const uint8_t* privateRecord, const std::string& text) {
    std::vector<uint8_t> priv(TPKI::kPrivateBufferSize, 0);
    std::memcpy(priv.data(), privateRecord, kPrivateRecord);
    std::vector<uint8_t> work(kBuffer, 0);
    const int n = DecodeText(text, work.data(), kBuffer);
    if (n <= 0) return;
    const int clear = TPKI::PrivateDecrypt(kType, work.data(), n, kBuffer, priv.data());
    if (clear >= kBuffer) std::abort();  // the key text is terminated inside the buffer
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const ClientKeys own;
    if (!own.ok) std::abort();
    if (size < 1) return 0;
    if (data[0] % 2 == 0) {
        ServerKey(std::string(reinterpret_cast<const char*>(data + 1), size - 1), own);
    } else if (size > 1 + static_cast<size_t>(kPrivateRecord)) {
        const uint8_t* text = data + 1 + kPrivateRecord;
        SessionKey(data + 1, std::string(reinterpret_cast<const char*>(text), size - 1 - kPrivateRecord));
    }
    return 0;
}
