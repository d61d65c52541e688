/*
 * Turns the fixed scalars into encoded key records and into key-exchange parties. For records, the
 * scalar gives the public point, and both keys are then written to buffers of the facade's sizes;
 * a failed step gives empty records. A party reports failure through its ok flag instead.
 */
#include "support/FuzzKeys.h"

#include <cstring>

#include "crypto/EcKeyStore.h"
#include "crypto/EccScheme.h"
#include "crypto/PkRecords.h"
#include "crypto/TPKI.h"

namespace fuzzkeys {

namespace {

KeyRecords RecordsOf(int curveId, int curveIndex, const char* scalar) {
    EcCurveHolder curve(curveId);
    if (!curve.ok) return {};
    EcKeyStore ks(&curve.group);
    BigNumFromHex(&ks.priv, scalar);
    if (!EcPointMul(&curve.group, &ks.pub, &ks.priv, nullptr, nullptr)) return {};
    KeyRecords r{std::vector<uint8_t>(TPKI::kPublicBufferSize), std::vector<uint8_t>(TPKI::kPrivateBufferSize)};
    // These writers return nonzero on failure, the reverse of EcPointMul above.
    if (WriteEccPublicKey(&ks.key, curveIndex, r.pub.data(), static_cast<int>(r.pub.size()), nullptr) ||
        WriteEccPrivateKey(&ks.key, curveIndex, r.priv.data(), static_cast<int>(r.priv.size()), nullptr))
        return {};
    return r;
}

}  // namespace

KeyRecords EccRecords() { return RecordsOf(kEccCurveIds[kEccCurveIndex], kEccCurveIndex, kEcdsaScalar); }

KeyRecords Sm2Records() { return RecordsOf(SM2_NIDS[kSm2CurveIndex], kSm2CurveIndex, kSm2Scalar); }

ExchangeParty MakeParty(const EcGroup* group, const char* scalar, const char* random, const char* id, int keyBits) {
    ExchangeParty p;
    Sm2UserId user{reinterpret_cast<const uint8_t*>(id), static_cast<int32_t>(std::strlen(id)), keyBits};
    BigNumFromHex(&p.r, random);
    // The order matters: the first call fills the public key that the second one reads, and a
    // failed first call skips the second.
    p.ok = Sm2KeyFromHex(group, scalar, &p.d, &p.pub) == 1 &&
        Sm2ExchangeStep1WithRandom(group, &user, &p.pub, &p.r, &p.offer) == 1;
    return p;
}

}  // namespace fuzzkeys
