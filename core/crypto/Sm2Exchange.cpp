#include "crypto/Sm2Exchange.h"

#include <cstring>
#include <initializer_list>

#include "clib/ClibVerify.h"
#include "crypto/BigNumMod.h"
#include "crypto/EcCurveHolder.h"
#include "crypto/PkRecords.h"
#include "crypto/Sm3Core.h"
#include "foundation/Secret.h"

namespace {

constexpr int kKdfWork = 2048;

bool IsBinaryCurve(int curveId) { return curveId == 10002 || curveId == 10003; }

bool Fixed(const BigNum* a, uint8_t* out, int width) { return BigNumToFixedBytes(a, out, width) >= 0; }

// x mapped to 2^127 + (x mod 2^127).
void Reduce127(BigNum* r, const uint8_t* coord, int n) {
  BigNum x, m;
  BigNumFromBytes(coord, static_cast<size_t>(n), &x);
  BigNumInit(&m);
  BigNumSetBit(&m, 127);
  BigNumNonNegMod(r, &x, &m);
  BigNumAdd(r, r, &m);
}

bool PointFromSlots(const EcGroup* g, EcPoint* p, const uint8_t* x, const uint8_t* y, int n) {
  BigNum bx, by;
  BigNumFromBytes(x, static_cast<size_t>(n), &bx);
  BigNumFromBytes(y, static_cast<size_t>(n), &by);
  return EcPointInit(g, p) && EcPointSetAffine(g, p, &bx, &by) && EcPointIsOnCurve(g, p) == 1;
}

bool IdentityHash(const EcGroup* g, const Sm2UserId* user, const uint8_t* px, const uint8_t* py, int n, uint8_t z[32]) {
  BigNum p, a, b, gx, gy;
  if (!EcGroupGetCurve(g, &p, &a, &b) || !EcPointGetAffine(g, EcGroupGenerator(g), &gx, &gy)) return false;
  uint8_t buf[4 * 64];
  if (!Fixed(&a, buf, n) || !Fixed(&b, buf + n, n) || !Fixed(&gx, buf + 2 * n, n) || !Fixed(&gy, buf + 3 * n, n))
    return false;
  uint32_t entl = static_cast<uint32_t>(user->idLength) * 8;
  uint8_t head[2] = {static_cast<uint8_t>(entl >> 8), static_cast<uint8_t>(entl)};
  Sm3Context ctx;
  Sm3Init(&ctx);
  Sm3Update(&ctx, head, 2);
  if (user->idLength > 0) Sm3Update(&ctx, user->id, static_cast<uint32_t>(user->idLength));
  Sm3Update(&ctx, buf, static_cast<uint32_t>(4 * n));
  Sm3Update(&ctx, px, static_cast<uint32_t>(n));
  Sm3Update(&ctx, py, static_cast<uint32_t>(n));
  Sm3Final(&ctx, z);
  return true;
}

}  // namespace

int Sm2ExchangeStep1WithRandom(const EcGroup* group, const Sm2UserId* user, const Sm2PublicKey* pub,
                               const BigNum* random, Sm2ExchangeOffer* offer) {
  if (!group || !user || !pub || !random || !offer || user->idLength < 0 || (user->idLength && !user->id) ||
      user->idLength > 0x1FFF)
    return 0;
  int n = Sm2CurveBytes(EcGroupCurveId(group));
  if (n < 0) return 0;
  if (!Fixed(&pub->X, offer->publicX, n) || !Fixed(&pub->Y, offer->publicY, n)) return 0;
  EcPoint r;
  BigNum x, y;
  if (!EcPointInit(group, &r) || !EcPointMul(group, &r, random, nullptr, nullptr) ||
      !EcPointGetAffine(group, &r, &x, &y) || !Fixed(&x, offer->randomX, n) || !Fixed(&y, offer->randomY, n))
    return 0;
  return IdentityHash(group, user, offer->publicX, offer->publicY, n, offer->z) ? 1 : 0;
}

int Sm2ExchangeStep1(const EcGroup* group, const Sm2UserId* user, const Sm2PublicKey* pub, BigNum* random,
                     Sm2ExchangeOffer* offer) {
  if (!group || !pub || !random) return 0;
  if (!Sm2RandomScalar(random, BigNumBits(&pub->X), Sm2Pool::Exchange)) return 0;
  return Sm2ExchangeStep1WithRandom(group, user, pub, random, offer);
}

int Sm2ExchangeStep2(const EcGroup* group, const Sm2UserId* user, const BigNum* priv, const BigNum* random,
                     const Sm2ExchangeOffer* own, int initiator, const Sm2ExchangeOffer* peer,
                     Sm2ExchangeResult* result) {
  if (!group || !user || !priv || !random || !own || !peer || !result) return 0;
  int curveId = EcGroupCurveId(group);
  int n = Sm2CurveBytes(curveId);
  if (n < 0 || user->keyBits > 2048 || user->keyBits < 0) return 0;
  BigNum order, x1, x2, t, h;
  if (!EcGroupOrder(group, &order)) return 0;
  Reduce127(&x2, peer->randomX, n);
  Reduce127(&x1, own->randomX, n);
  if (!BigNumModMul(&t, &x1, random, &order) || !BigNumModAdd(&t, &t, priv, &order)) return 0;
  BigNumSetWord(&h, IsBinaryCurve(curveId) ? 4 : 1);
  if (!BigNumMul(&t, &t, &h)) return 0;
  // The peer's points come from outside: both must lie on the curve.
  EcPoint pq, rq, v, w, u;
  if (!PointFromSlots(group, &pq, peer->publicX, peer->publicY, n) ||
      !PointFromSlots(group, &rq, peer->randomX, peer->randomY, n))
    return 0;
  EcPointInit(group, &v);
  EcPointInit(group, &w);
  EcPointInit(group, &u);
  BigNum xu, yu;
  if (!EcPointMul(group, &v, nullptr, &rq, &x2) || !EcPointAdd(group, &w, &pq, &v) ||
      !EcPointMul(group, &u, nullptr, &w, &t) || EcPointIsInfinity(group, &u) || !EcPointGetAffine(group, &u, &xu, &yu))
    return 0;
  platform::secureWipe(t.words, sizeof t.words);
  const Sm2ExchangeOffer* a = initiator ? own : peer;
  const Sm2ExchangeOffer* b = initiator ? peer : own;
  uint8_t z[2 * 64 + 64];
  if (!Fixed(&xu, z, n) || !Fixed(&yu, z + n, n)) return 0;
  std::memcpy(z + 2 * n, a->z, 32);
  std::memcpy(z + 2 * n + 32, b->z, 32);
  uint8_t work[kKdfWork];
  if (!Sm2Kdf(z, 2 * n + 64, user->keyBits, work, kKdfWork)) return 0;
  if (user->keyBits / 8) std::memcpy(result->ShareKey, work, static_cast<size_t>(user->keyBits / 8));
  platform::secureWipe(work, sizeof work);

  uint8_t inner[32];
  Sm3Context ctx;
  Sm3Init(&ctx);
  Sm3Update(&ctx, z, static_cast<uint32_t>(n));  // xU
  Sm3Update(&ctx, a->z, 32);
  Sm3Update(&ctx, b->z, 32);
  Sm3Update(&ctx, a->randomX, static_cast<uint32_t>(n));
  Sm3Update(&ctx, a->randomY, static_cast<uint32_t>(n));
  Sm3Update(&ctx, b->randomX, static_cast<uint32_t>(n));
  Sm3Update(&ctx, b->randomY, static_cast<uint32_t>(n));
  Sm3Final(&ctx, inner);
  for (int i = 0; i < 2; ++i) {
    uint8_t tag = static_cast<uint8_t>((i == 0) == (initiator != 0) ? 0x03 : 0x02);
    Sm3Init(&ctx);
    Sm3Update(&ctx, &tag, 1);
    Sm3Update(&ctx, z + n, static_cast<uint32_t>(n));  // yU
    Sm3Update(&ctx, inner, 32);
    Sm3Final(&ctx, i == 0 ? result->SelfSign : result->OtherSign);
  }
  platform::secureWipe(z, sizeof z);
  if (!EcPointInit(group, &result->peerKey.point) || !EcPointCopy(&result->peerKey.point, &pq) ||
      !EcPointGetAffine(group, &pq, &result->peerKey.X, &result->peerKey.Y))
    return 0;
  return 1;
}

namespace {

// Worked-example keys: signature key A and exchange keys A and B over the prime-field
// example curve; fixed keys for the binary-field curves.
const char kSignKeyPrime[] = "128B2FA8BD433C6C068C8D803DFF79792A519A55171B1B650C23661D15897263";
const char kSignKeyBinary[] = "771EF3DBFF5F1CDC32B9C572930476191998B2BF7CB981D7F5B39202645F0931";
const char kExchangeKeyAPrime[] = "6FCBA2EF9AE0AB902BC3BDE3FF915D44BA4CC78F88E2F8E7F8996D3B8CCEEDEE";
const char kExchangeKeyBPrime[] = "5E35D7D3F3C54DBAC72E61819E730B019A84208CA3A35E4C2E353DFCCB2A3B53";
const char kExchangeKeyABinary[] = "4813903D254F2C20A94BC5704238496954BB5279F861952EF2C5298E84D2CEAA";
const char kExchangeKeyBBinary[] = "2B8DF4BC9A2BEB21E03A7A4DDBD7D2FD0F43F81FE3F2AB4D6C22B6126B3F3A96";
const char kEncryptKey[] = "656E6372797074696F6E207374616E64617264206B6579206F66206F6E65206";
const uint8_t kIdA[] = "ALICE123@YAHOO.COM";
const uint8_t kIdB[] = "BILL456@YAHOO.COM";
const char kSignMessage[] = "message digest";
const char kTestText[] = "A public-key cipher lets anyone who holds the public key encipher a message that only the "
                         "holder of the matching private key can read. It spans many blocks of the key-derivation fu"
                         "nction, so that the counter runs past its first values and every byte of the message is ma"
                         "sked by a different part of the derived key stream. The check value at the end binds the c"
                         "lear text to the shared point, so any change to the cipher text is noticed on decryption.."
                         "..........";
static_assert(sizeof kTestText - 1 == 460);

void EncryptDecrypt(const EcGroup* g, const Sm2PublicKey* pub, const BigNum* priv) {
  static thread_local uint8_t cipher[4096], clear[4096];
  std::memset(cipher, 0, sizeof cipher);
  std::memset(clear, 0, sizeof clear);
  int clearlen = static_cast<int>(sizeof kTestText - 1);
  int n = Sm2EncryptCore(g, pub, reinterpret_cast<const uint8_t*>(kTestText), clearlen, cipher, sizeof cipher);
  int clear2len = n < 0 ? -1 : Sm2DecryptCore(g, priv, cipher, n, clear, sizeof clear);
  CLIBVERIFY(clear2len == clearlen);
}

struct Exchange {
  Sm2PublicKey pubA, pubB;
  BigNum privA, privB;
  Sm2ExchangeResult rs2A, rs2B;
};

bool RunExchange(const EcGroup* g, Exchange* x) {
  bool binary = IsBinaryCurve(EcGroupCurveId(g));
  if (!Sm2KeyFromHex(g, binary ? kExchangeKeyABinary : kExchangeKeyAPrime, &x->privA, &x->pubA) ||
      !Sm2KeyFromHex(g, binary ? kExchangeKeyBBinary : kExchangeKeyBPrime, &x->privB, &x->pubB))
    return false;
  Sm2UserId a{kIdA, static_cast<int32_t>(sizeof kIdA - 1), 128};
  Sm2UserId b{kIdB, static_cast<int32_t>(sizeof kIdB - 1), 128};
  Sm2ExchangeOffer offerA, offerB;
  BigNum rA, rB;
  std::memset(x->rs2A.ShareKey, 0, sizeof x->rs2A.ShareKey);
  std::memset(x->rs2A.SelfSign, 0, sizeof x->rs2A.SelfSign);
  std::memset(x->rs2A.OtherSign, 0, sizeof x->rs2A.OtherSign);
  std::memset(x->rs2B.ShareKey, 0, sizeof x->rs2B.ShareKey);
  std::memset(x->rs2B.SelfSign, 0, sizeof x->rs2B.SelfSign);
  std::memset(x->rs2B.OtherSign, 0, sizeof x->rs2B.OtherSign);
  Sm2ExchangeStep1(g, &a, &x->pubA, &rA, &offerA);
  Sm2ExchangeStep1(g, &b, &x->pubB, &rB, &offerB);
  Sm2ExchangeStep2(g, &b, &x->privB, &rB, &offerB, 0, &offerA, &x->rs2B);
  Sm2ExchangeStep2(g, &a, &x->privA, &rA, &offerA, 1, &offerB, &x->rs2A);
  CLIBVERIFY(memcmp(x->rs2A.ShareKey, x->rs2B.ShareKey, sizeof(x->rs2B.ShareKey)) == 0);
  CLIBVERIFY(memcmp(x->rs2A.SelfSign, x->rs2B.OtherSign, HASH_BYTE_LENGTH) == 0);
  CLIBVERIFY(memcmp(x->rs2A.OtherSign, x->rs2B.SelfSign, HASH_BYTE_LENGTH) == 0);
  return true;
}

}  // namespace

void Sm2SignSelfTest(int curveId) {
  EcCurveHolder curve(curveId);
  if (!curve.ok) return;
  BigNum d;
  Sm2PublicKey pub;
  if (!Sm2KeyFromHex(&curve.group, IsBinaryCurve(curveId) ? kSignKeyBinary : kSignKeyPrime, &d, &pub)) return;
  Sm2Signature sig;
  const uint8_t* m = reinterpret_cast<const uint8_t*>(kSignMessage);
  Sm2SignCore(&curve.group, &d, m, 14, &sig);
  Sm2VerifyCore(&curve.group, &pub, m, 14, &sig);
}

void Sm2EncryptSelfTest(int curveId) {
  EcCurveHolder curve(curveId);
  if (!curve.ok) return;
  BigNum d;
  Sm2PublicKey pub;
  if (!Sm2KeyFromHex(&curve.group, kEncryptKey, &d, &pub)) return;
  EncryptDecrypt(&curve.group, &pub, &d);
}

void Sm2ExchangeSelfTest(int curveId) {
  EcCurveHolder curve(curveId);
  if (!curve.ok) return;
  static thread_local Exchange x;
  RunExchange(&curve.group, &x);
}

void Sm2FullSelfTest(int curveId) {
  EcCurveHolder curve(curveId);
  if (!curve.ok) return;
  static thread_local Exchange x;
  if (!RunExchange(&curve.group, &x)) return;
  Sm2Signature sig;
  const uint8_t* m = reinterpret_cast<const uint8_t*>(kSignMessage);
  Sm2SignCore(&curve.group, &x.privA, m, 14, &sig);
  Sm2VerifyCore(&curve.group, &x.rs2B.peerKey, m, 14, &sig);
  EncryptDecrypt(&curve.group, &x.rs2A.peerKey, &x.privB);
}
