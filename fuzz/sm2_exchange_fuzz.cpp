// The peer's message of the SM2 key exchange (its public key, random point and Z value) as
// it arrives, against fixed parties of the worked example (support/FuzzKeys.h):
//
//   [flags: bit 0 set plays the initiator][shared key bits / 9][peer offer, 288 bytes]
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "support/FuzzKeys.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace fuzzkeys;
    static EcCurveHolder curve(kExchangeCurve);
    static const ExchangeParty a = MakeParty(&curve.group, kScalarA, kRandomA, kIdA, 128);
    static const ExchangeParty b = MakeParty(&curve.group, kScalarB, kRandomB, kIdB, 128);
    if (!curve.ok || !a.ok || !b.ok) std::abort();
    if (size < 2) return 0;

    const bool initiator = data[0] & 1;
    const ExchangeParty& self = initiator ? a : b;
    const char* id = initiator ? kIdA : kIdB;
    // Up to 2,295 bits, past the 2,048 the exchange allows.
    Sm2UserId user{reinterpret_cast<const uint8_t*>(id), static_cast<int32_t>(std::strlen(id)), data[1] * 9};
    Sm2ExchangeOffer peer{};
    std::memcpy(&peer, data + 2, std::min(size - 2, sizeof peer));
    static Sm2ExchangeResult result;
    std::memset(result.ShareKey, 0, sizeof result.ShareKey);
    const int ok =
        Sm2ExchangeStep2(&curve.group, &user, &self.d, &self.r, &self.offer, initiator ? 1 : 0, &peer, &result);
    // A derived key never runs past its length (the rest of the buffer stays zero).
    if (ok == 1 && user.keyBits / 8 < static_cast<int>(sizeof result.ShareKey))
        for (size_t i = static_cast<size_t>(user.keyBits / 8); i < sizeof result.ShareKey; ++i)
            if (result.ShareKey[i] != 0) std::abort();
    return 0;
}
