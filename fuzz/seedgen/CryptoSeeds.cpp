// Seeds of the cryptography targets: cipher texts, signatures, key records and exchange
// offers made by the library itself, under the keys the targets use.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "clib/ClibTextCodec.h"
#include "crypto/CipherHexText.h"
#include "crypto/EcKeyStore.h"
#include "crypto/EccScheme.h"
#include "crypto/RsaSmall.h"
#include "crypto/SealedText.h"
#include "crypto/TPKI.h"
#include "crypto/TSM4.h"
#include "crypto/TSessionRender.h"
#include "seedgen/SeedRegistry.h"
#include "support/FuzzKeys.h"
#include "support/HarnessParams.h"
#include "support/PkFrame.h"

namespace seedgen {

namespace {

const std::string kPlain = "F1=1001&F2=8&F3=12345678&F4=600000&F5=10.25&F6=300";

// Takes the string's characters without a terminator. A char buffer passed here is first turned
// into a string, so it ends at its first zero byte.
Seed SeedOf(const std::string& s) { return Seed(s.begin(), s.end()); }

// Concatenates the parts in order. A braced list such as {0, 15} among the parts means those two
// byte values, which is how the callers write their head bytes.
Seed Join(std::initializer_list<Seed> parts) {
    Seed out;
    for (const Seed& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// A length byte and the number's bytes, most significant first.
Seed Number(const BigNum& n) {
    uint8_t buf[8 * kBigNumWords];
    const int len = BigNumToBytes(&n, buf);
    // The length has a single byte, so the form holds numbers of at most 255 bytes.
    Seed out{static_cast<uint8_t>(len)};
    out.insert(out.end(), buf, buf + len);
    return out;
}

// The byte table SealTextAsTable writes ("[44]={0X12,0X34,...};") read back into bytes.
Seed TableBytes(const std::string& table) {
    Seed out;
    // The two characters after each "0X" are read as hexadecimal, so "0X12,0X34" gives 0x12 and
    // 0x34. The bracketed count in front has no "0X" and is passed over; a table without entries
    // gives an empty seed.
    for (std::size_t at = table.find("0X"); at != std::string::npos; at = table.find("0X", at + 2))
        out.push_back(static_cast<uint8_t>(std::strtoul(table.substr(at + 2, 2).c_str(), nullptr, 16)));
    return out;
}

void DecryptSeeds(Seeds& s) {
    const uint8_t outSize = 200;
    // Each id gets a fresh render, so no key or state carries over. An id that refuses the key, or
    // whose encryption gives no bytes, leaves no seed.
    for (int id = 0; id < 11; ++id) {
        TSessionRender render;
        render.SetAlgorithm(id);
        if (!render.SetKey(harness::kSessionKeyText, harness::kSessionKeyLength)) continue;
        Seed plain = SeedOf(kPlain);
        // The spare 64 bytes leave room for a cipher text longer than its plain text.
        std::vector<unsigned char> out(plain.size() + 64);
        const int n =
            render.EncryptData(plain.data(), static_cast<int>(plain.size()), out.data(), static_cast<int>(out.size()));
        if (n > 0) s.Add(Join({{static_cast<uint8_t>(id), outSize}, Seed(out.begin(), out.begin() + n)}));
    }
    char hex[512];
    // The mode takes the place the algorithm id has in the loop above, and the payload is hex text
    // instead of raw bytes.
    for (int mode = 0; mode < 4; ++mode)
        if (DesEncryptHexTextWithKey(kPlain.c_str(), hex, sizeof hex, harness::kHexKeyText, mode))
            s.Add(Join({{static_cast<uint8_t>(mode), outSize}, SeedOf(hex)}));
    if (BlowfishEncryptHexTextWithKey(kPlain.c_str(), hex, sizeof hex, harness::kHexKeyText))
        s.Add(Join({{0, outSize}, SeedOf(hex)}));
    // The table spends about five characters on each byte, hence a buffer far larger than the
    // sealed text.
    char table[2048];
    if (SealTextAsTable("127.0.0.1:7708", 0, harness::kSealMask, table, sizeof table))
        s.Add(Join({{0, outSize}, TableBytes(table)}));
}

void OctetSeeds(Seeds& s) {
    for (int curveId : {415, 715}) {
        EcCurveHolder curve(curveId);
        if (!curve.ok) continue;
        for (uint32_t k : {1u, 2u, 12345u}) {
            BigNum scalar;
            // The digits are read as hexadecimal, so 12345 becomes the scalar 0x12345, which is
            // 74565.
            BigNumFromHex(&scalar, std::to_string(k).c_str());
            EcPoint p;
            EcPointInit(&curve.group, &p);
            if (!EcPointMul(&curve.group, &p, &scalar, nullptr, nullptr)) continue;
            // Each point is written once per form, giving at most 18 seeds over two curves and
            // three scalars.
            for (int form : {2, 4, 6}) {
                uint8_t buf[200];
                const size_t n = EcPointToOctets(&curve.group, &p, form, buf, sizeof buf);
                if (n > 0) s.Add(Seed(buf, buf + n));
            }
        }
    }
    s.Add("0123456789ABCDEFfedcba9876543210");
}

// One key pair of each type at a real size, with every operation's payload.
void PkRecordSeeds(Seeds& s) {
    using namespace pkframe;
    // The size less one leaves the terminator out of the text.
    const std::vector<uint8_t> text(kSignedText, kSignedText + sizeof kSignedText - 1);
    // Indexed by key type, so a new type needs its own entry here.
    const int sizeIndex[kKeyTypes] = {2, 2, 1, 2, 1};
    for (unsigned type = 0; type < kKeyTypes; ++type) {
        std::vector<uint8_t> pub(kPublicSize), priv(kPrivateSize);
        if (TPKI::GenerateKeyPair(pub.data(), priv.data(), type, sizeIndex[type], 0, 0) != 0) {
            // A type without a key pair is reported and skipped, and the remaining types still get
            // their seeds.
            std::fprintf(stderr, "fuzz_seedgen: no key pair of type %u\n", type);
            continue;
        }
        // These operations work in place: the text is copied to the start of a larger buffer and
        // the result overwrites it there. A result of zero or less becomes an empty payload.
        auto run = [&](auto op, const uint8_t* record) {
            std::vector<uint8_t> buf(4096, 0);
            std::memcpy(buf.data(), text.data(), text.size());
            const int n = op(type, buf.data(), static_cast<int>(text.size()), 4096, record);
            return n > 0 ? std::vector<uint8_t>(buf.begin(), buf.begin() + n) : std::vector<uint8_t>{};
        };
        std::vector<uint8_t> signature(4096), sealed(4096);
        const int sigLen = TPKI::PrivateSign(text.data(), static_cast<int>(text.size()), signature.data(), 4096, type,
                                             priv.data(), -1, false);
        const int sealLen = TPKI::PublicSeal(text.data(), static_cast<int>(text.size()), sealed.data(), 4096, type,
                                             pub.data(), kSealHash, true);
        // A negative result must be turned into 0 before the cast, since as a size it would become
        // enormous.
        signature.resize(sigLen > 0 ? static_cast<size_t>(sigLen) : 0);
        sealed.resize(sealLen > 0 ? static_cast<size_t>(sealLen) : 0);
        // Indexed by operation number, so the order is fixed: encrypting operations start from the
        // plain text, the ones after them get the matching cipher text, then come the signature
        // and the sealed text, and the last two take no payload.
        const std::vector<uint8_t> payloads[kOperations] = {text,      run(TPKI::PublicEncrypt, pub.data()),
                                                            text,      run(TPKI::PrivateEncrypt, priv.data()),
                                                            signature, sealed,
                                                            {},        {}};
        // A seed is written even when its payload came out empty, so every operation is covered
        // for each type that has a key pair.
        for (unsigned op = 0; op < kOperations; ++op) s.Add(Compose(op, type, pub, priv, payloads[op]));
    }
}

void SignatureSeeds(Seeds& s) {
    using namespace fuzzkeys;
    const Seed msg = SeedOf(kPlain);
    EcCurveHolder sm2(kSm2Curve);
    BigNum d;
    Sm2PublicKey pub;
    Sm2Signature sig;
    // The chain signs only once the curve is there and the key has been derived from the fixed
    // scalar.
    if (sm2.ok && Sm2KeyFromHex(&sm2.group, kSm2Scalar, &d, &pub) == 1 &&
        Sm2SignCore(&sm2.group, &d, msg.data(), static_cast<int>(msg.size()), &sig))
        s.Add(Join({{0}, Number(sig.r), Number(sig.s), msg}));
    EcCurveHolder p256(kEcdsaCurve);
    if (p256.ok) {
        EcKeyStore ks(&p256.group);
        BigNumFromHex(&ks.priv, kEcdsaScalar);
        // The signer takes sv ahead of r, while the seed stores r first; swapping either order
        // would leave a pair that doesn't verify.
        BigNum r, sv;
        // The public point is computed from the private scalar before the signer is called.
        if (EcPointMul(&p256.group, &ks.pub, &ks.priv, nullptr, nullptr) &&
            EcdsaSignBlock(msg.data(), static_cast<int>(msg.size()), &sv, &r, &ks.key) == 1)
            s.Add(Join({{1}, Number(r), Number(sv), msg}));
    }
    const Seed text = SeedOf("price=10.25&volume=300");
    for (unsigned scheme : {2u, 3u}) {
        // The scheme number leads the seed, while the type is what the library expects; 0 and 1
        // are already used by the two raw signatures above.
        const KeyRecords records = scheme == 2 ? EccRecords() : Sm2Records();
        const unsigned type = scheme == 2 ? kEccType : kSm2Type;
        if (records.priv.empty()) continue;
        for (int hashId : {-1, 3, 8}) {
            for (bool hex : {false, true}) {
                std::vector<uint8_t> out(4096);
                const int n = TPKI::PrivateSign(text.data(), static_cast<int>(text.size()), out.data(), 4096, type,
                                                records.priv.data(), hashId, hex);
                if (n <= 0) continue;
                out.resize(static_cast<size_t>(n));
                // The hash id is stored plus one so that -1 fits an unsigned byte: -1, 3 and 8
                // become 0, 4 and 9. The text's length, 22, goes in front of it so that the
                // signature after it can be found.
                s.Add(Join({{static_cast<uint8_t>(scheme), static_cast<uint8_t>(hashId + 1), static_cast<uint8_t>(hex),
                             static_cast<uint8_t>(text.size())},
                            text,
                            out}));
            }
        }
    }
}

std::string UrlBase64(const uint8_t* data, int n) {
    std::vector<char> base64(1024), url(1024);
    // Base64 comes first because its plus, slash and equals signs are what the URL step has to
    // escape. A failure in either step gives an empty string.
    if (clibBase64Encode(data, n, base64.data(), 1024) <= 0 || clibUrlEncode(base64.data(), url.data(), 1024) < 0)
        return {};
    return url.data();
}

void PeerKeySeeds(Seeds& s) {
    // Only the record itself is sent, not the whole buffer the key pair was generated into.
    const int record = static_cast<int>(sizeof(RsaPublicKeyRecord));
    for (int index : {2, 4}) {
        std::vector<uint8_t> pub(TPKI::kPublicBufferSize), priv(TPKI::kPrivateBufferSize);
        if (TPKI::GenerateKeyPair(pub.data(), priv.data(), 0, index, 0, 0) != 0) continue;
        s.Add(0, UrlBase64(pub.data(), record));
        // The session key answer, enciphered for this pair as the client's.
        std::vector<uint8_t> work(1024, 0);
        const std::string key = "0123456789ABCDEF0123456789ABCDEF";
        std::memcpy(work.data(), key.data(), key.size());
        // Encrypts in place: the 32 characters copied into work are replaced by n bytes of cipher
        // text.
        const int n = TPKI::PublicEncrypt(0, work.data(), static_cast<int>(key.size()), 1024, pub.data());
        // The private record has a fixed size, so the encoded text after it needs no length of its
        // own.
        if (n > 0)
            s.Add(Join({{1},
                        Seed(priv.begin(), priv.begin() + sizeof(RsaPrivateKeyRecord)),
                        SeedOf(UrlBase64(work.data(), n))}));
    }
}

void ExchangeSeeds(Seeds& s) {
    using namespace fuzzkeys;
    EcCurveHolder curve(kExchangeCurve);
    if (!curve.ok) return;
    const ExchangeParty a = MakeParty(&curve.group, kScalarA, kRandomA, kIdA, 128);
    const ExchangeParty b = MakeParty(&curve.group, kScalarB, kRandomB, kIdB, 128);
    // Copies the offer as it lies in memory, so the seed follows the layout of Sm2ExchangeOffer,
    // and a change to that type changes these seeds too.
    auto bytes = [](const Sm2ExchangeOffer& o) {
        const auto* p = reinterpret_cast<const uint8_t*>(&o);
        return Seed(p, p + sizeof o);
    };
    if (a.ok) s.Add(Join({{0, 15}, bytes(a.offer)}));  // played as B against A's offer
    if (b.ok) s.Add(Join({{1, 15}, bytes(b.offer)}));
    if (a.ok) s.Add(Join({{0, 227}, bytes(a.offer)}));  // the longest shared key but one
}

void Sm4Seeds(Seeds& s) {
    const Seed plain = SeedOf(kPlain);
    for (std::size_t keyLength : {16u, 32u, 5u}) {
        Seed key;
        // Gives a predictable key: length 5 yields 0x30 to 0x34, length 32 runs up to 0x4F.
        for (std::size_t i = 0; i < keyLength; ++i) key.push_back(static_cast<uint8_t>(0x30 + i));
        TSM4 cipher(key.data(), static_cast<int>(key.size()));
        std::vector<unsigned char> out(plain.size() + 32);
        const int n =
            cipher.EncryptData(plain.data(), static_cast<int>(plain.size()), out.data(), static_cast<int>(out.size()));
        // The key's length comes first so that the key can be split from the byte 64 and the
        // cipher text behind it.
        if (n > 0) s.Add(Join({{static_cast<uint8_t>(keyLength)}, key, {64}, Seed(out.begin(), out.begin() + n)}));
    }
}

}  // namespace

void AddCryptoSeeds(SeedRegistry& registry) {
    registry.Add("crypto_decrypt_fuzz", DecryptSeeds);
    registry.Add("ec_octets_fuzz", OctetSeeds);
    registry.Add("pk_records_fuzz", PkRecordSeeds);
    registry.Add("signature_check_fuzz", SignatureSeeds);
    registry.Add("peer_key_fuzz", PeerKeySeeds);
    registry.Add("sm2_exchange_fuzz", ExchangeSeeds);
    registry.Add("sm4_fuzz", Sm4Seeds);
}

}  // namespace seedgen
