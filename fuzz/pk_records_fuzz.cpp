// Key records and public-key cipher texts as a peer or a stored key may hand them over,
// through every operation of the key-type facade. The input is a frame holding both records
// at their real sizes (support/PkFrame.h); seeds are real key pairs with real cipher texts
// and signatures, and the mutator changes one record field at a time.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "crypto/PkRecords.h"
#include "crypto/TPKI.h"
#include "support/PkFrame.h"

namespace {

constexpr int kCapacity = 4096;
constexpr int kSignedLength = sizeof pkframe::kSignedText - 1;

const uint8_t* Signed() { return reinterpret_cast<const uint8_t*>(pkframe::kSignedText); }

void ReadRecords(unsigned type, const std::vector<uint8_t>& pub, const std::vector<uint8_t>& priv) {
    const int pubLen = static_cast<int>(pub.size()), privLen = static_cast<int>(priv.size());
    int bits = 0;
    if (type == 1) {
        RsaKeyStorage s;
        ReadRsaPublicKey(&s.key, &bits, pub.data(), pubLen);
        ReadRsaPrivateKey(&s.key, &bits, priv.data(), privLen);
    }
    (void)TPKI::RsaModulusBytes(pub.data());
    for (int length : {0, 1, 117, 1000}) (void)TPKI::CipherBufferSize(type, pub.data(), 0, length);
}

}  // namespace

extern "C" size_t LLVMFuzzerCustomMutator(uint8_t* data, size_t size, size_t maxSize, unsigned int seed) {
    return pkframe::Mutate(data, size, maxSize, seed);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace pkframe;
    if (size < kPayloadAt) return 0;
    const unsigned op = data[0] % kOperations;
    const unsigned type = data[1] % kKeyTypes;
    // Each record in a buffer of exactly its size, so that a read past it is caught.
    const std::vector<uint8_t> pub(data + kPublicAt, data + kPublicAt + kPublicSize);
    const std::vector<uint8_t> priv(data + kPrivateAt, data + kPrivateAt + kPrivateSize);
    const int length = static_cast<int>(std::min(size - kPayloadAt, kMaxPayload));
    std::vector<uint8_t> buf(kCapacity, 0);
    std::memcpy(buf.data(), data + kPayloadAt, static_cast<size_t>(length));
    switch (op) {
    case kEncipher:
        if (int n = TPKI::PublicEncrypt(type, buf.data(), length, kCapacity, pub.data()); n > 0)
            TPKI::PrivateDecrypt(type, buf.data(), n, kCapacity, priv.data());
        break;
    case kDecipher: TPKI::PrivateDecrypt(type, buf.data(), length, kCapacity, priv.data()); break;
    case kSign:
        if (int n = TPKI::PrivateEncrypt(type, buf.data(), length, kCapacity, priv.data()); n > 0)
            TPKI::PublicDecrypt(type, buf.data(), n, kCapacity, pub.data());
        break;
    case kRecover: TPKI::PublicDecrypt(type, buf.data(), length, kCapacity, pub.data()); break;
    case kVerify:
        (void)TPKI::PublicVerify(Signed(), kSignedLength, buf.data(), length, type, pub.data(), -1, false);
        break;
    case kVerifySeal:
        (void)TPKI::PrivateVerify(Signed(), kSignedLength, buf.data(), length, type, priv.data(), kSealHash, true);
        break;
    case kCheckPair: (void)TPKI::CheckKeyPair(type, pub.data(), priv.data()); break;
    default: ReadRecords(type, pub, priv); break;
    }
    return 0;
}
