// Signatures as a peer hands them over, checked against fixed keys (support/FuzzKeys.h), so
// that the seeds' real signatures verify before they are mutated:
//
//   scheme 0, SM2 core, and 1, ECDSA core: [scheme][r length][r][s length][s][message]
//   scheme 2, ECC record, and 3, SM2 record, through the key-type facade:
//                                          [scheme][hash][hex][data length][data][signature]
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "crypto/EcKeyStore.h"
#include "crypto/EccScheme.h"
#include "crypto/TPKI.h"
#include "support/FuzzInput.h"
#include "support/FuzzKeys.h"

namespace {

struct Sm2Key {
    EcCurveHolder curve{fuzzkeys::kSm2Curve};
    BigNum d;
    Sm2PublicKey pub;
    bool ok = curve.ok && Sm2KeyFromHex(&curve.group, fuzzkeys::kSm2Scalar, &d, &pub) == 1;
};

struct EcdsaKey {
    EcCurveHolder curve{fuzzkeys::kEcdsaCurve};
    EcKeyStore store{&curve.group};
    bool ok = curve.ok && Init();
    bool Init() {
        BigNumFromHex(&store.priv, fuzzkeys::kEcdsaScalar);
        return EcPointMul(&curve.group, &store.pub, &store.priv, nullptr, nullptr) == 1;
    }
};

void FromSpan(std::span<const uint8_t> bytes, BigNum* n) { BigNumFromBytes(bytes.data(), bytes.size(), n); }

// A zero r or s never verifies, whatever the message.
void CheckCore(int verified, const BigNum& r, const BigNum& s) {
    if (verified == 1 && (BigNumIsZero(&r) || BigNumIsZero(&s))) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Sm2Key sm2;
    static EcdsaKey ecdsa;
    static const fuzzkeys::KeyRecords eccRecords = fuzzkeys::EccRecords();
    static const fuzzkeys::KeyRecords sm2Records = fuzzkeys::Sm2Records();
    if (!sm2.ok || !ecdsa.ok || eccRecords.pub.empty() || sm2Records.pub.empty()) std::abort();

    fuzzinput::Input in(data, size);
    const unsigned scheme = in.Byte() % 4;
    if (scheme < 2) {
        BigNum r, s;
        FromSpan(in.Sized(), &r);
        FromSpan(in.Sized(), &s);
        const auto rest = in.Rest();
        const std::vector<uint8_t> msg(rest.begin(), rest.end());
        if (scheme == 0) {
            Sm2Signature sig{r, s};
            CheckCore(Sm2VerifyCore(&sm2.curve.group, &sm2.pub, msg.data(), static_cast<int>(msg.size()), &sig), r, s);
        } else {
            CheckCore(EcdsaVerifyBlock(msg.data(), static_cast<int>(msg.size()), &r, &s, &ecdsa.store.key), r, s);
        }
        return 0;
    }
    const int hashId = static_cast<int>(in.Byte() % 10) - 1;  // -1: no digest
    const bool hex = in.Byte() & 1;
    const auto signedPart = in.Sized();
    const std::vector<uint8_t> text(signedPart.begin(), signedPart.end());
    const auto sigPart = in.Rest();
    const std::vector<uint8_t> sig(sigPart.begin(), sigPart.end());
    const fuzzkeys::KeyRecords& records = scheme == 2 ? eccRecords : sm2Records;
    const unsigned type = scheme == 2 ? fuzzkeys::kEccType : fuzzkeys::kSm2Type;
    (void)TPKI::PublicVerify(text.data(), static_cast<int>(text.size()), sig.data(), static_cast<int>(sig.size()), type,
                             records.pub.data(), hashId, hex);
    return 0;
}
