#pragma once
// Fixed keys of the signature and key-exchange targets. The seed generator signs and makes
// offers with the same keys, so the seeds are inputs the targets accept before mutation.
#include <cstdint>
#include <vector>

#include "crypto/EcCurveHolder.h"
#include "crypto/Sm2Engine.h"
#include "crypto/Sm2Exchange.h"

namespace fuzzkeys {

// Signatures: SM2 on its standard curve, ECDSA on P-256.
inline constexpr int kSm2Curve = 958;
inline constexpr int kEcdsaCurve = 415;
inline constexpr const char* kSm2Scalar = "3945208F7B2144B13F36E38AC6D39F95889393692860B51A42FB81EF4DF7C5B8";
inline constexpr const char* kEcdsaScalar = "C9AFA9D845BA75166B5C215767B1D6934E50C3DB36E89B127B8A622B120F6721";

// Key records of the key-type facade for those keys: type 2 on curve index 2 (P-256) and
// type 3 on curve index 1 (the SM2 curve), at the facade's buffer sizes.
inline constexpr unsigned kEccType = 2;
inline constexpr int kEccCurveIndex = 2;
inline constexpr unsigned kSm2Type = 3;
inline constexpr int kSm2CurveIndex = 1;
struct KeyRecords {
    std::vector<uint8_t> pub;  // 1024 bytes
    std::vector<uint8_t> priv;  // 3072 bytes
};
// Empty records when the curve or the arithmetic fails.
KeyRecords EccRecords();
KeyRecords Sm2Records();

// Key exchange: the worked example's curve, parties and random scalars. The targets play
// party B against offers from A.
inline constexpr int kExchangeCurve = 10001;
inline constexpr const char* kScalarA = "6FCBA2EF9AE0AB902BC3BDE3FF915D44BA4CC78F88E2F8E7F8996D3B8CCEEDEE";
inline constexpr const char* kScalarB = "5E35D7D3F3C54DBAC72E61819E730B019A84208CA3A35E4C2E353DFCCB2A3B53";
inline constexpr const char* kRandomA = "83A2C9C8B96E5AF70BD480B472409A9A327257F1EBB73F5B073354B248668563";
inline constexpr const char* kRandomB = "33FE21940342161C55619C4A0C060293D543C80AF19748CE176D83477DE71C80";
inline constexpr const char kIdA[] = "ALICE123@YAHOO.COM";
inline constexpr const char kIdB[] = "BILL456@YAHOO.COM";

// One party of the exchange: its key, random scalar and first-step offer.
struct ExchangeParty {
    BigNum d, r;
    Sm2PublicKey pub;
    Sm2ExchangeOffer offer;
    bool ok = false;
};
// keyBits: the length of the shared key to derive.
ExchangeParty MakeParty(const EcGroup* group, const char* scalar, const char* random, const char* id, int keyBits);

}  // namespace fuzzkeys
