// SM2: the standard's worked example (encryption with a given k, key exchange), the key-type
// entries, refusal of forged cipher texts, interoperation with the reference library, and
// the self-tests.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "PkOracle.h"
#include "clib/ClibCompat.h"
#include "crypto/EcCurveHolder.h"
#include "crypto/PkRecords.h"
#include "crypto/Sm2Engine.h"
#include "crypto/Sm2Exchange.h"
#include "crypto/Sm3Core.h"
#include "crypto/TPKI.h"

namespace {

using Bytes = std::vector<uint8_t>;

std::string UpperHex(const uint8_t* p, size_t n) {
  static const char k[] = "0123456789ABCDEF";
  std::string s;
  for (size_t i = 0; i < n; ++i) {
    s += k[p[i] >> 4];
    s += k[p[i] & 15];
  }
  return s;
}

// Collects the check reports of the runtime library.
struct Reports {
  std::vector<std::string> texts;
  static void Sink(LPCSTR text, void* ctx) { static_cast<Reports*>(ctx)->texts.emplace_back(text); }
  Reports() { clibSetDebugOutputSink(&Sink, this); }
  ~Reports() { clibSetDebugOutputSink(nullptr, nullptr); }
  bool Mentions(const std::string& s) const {
    for (const auto& t : texts)
      if (t.find(s) != std::string::npos) return true;
    return false;
  }
};

const char kExampleKeyB[] = "1649AB77A00637BD5E2EFE283FBF353534AA7F7CB89463F208DDBC2920BB0DA0";

TEST(Sm2, WorkedExampleEncryption) {
  EcCurveHolder curve(10001);
  ASSERT_TRUE(curve.ok);
  BigNum d, k;
  Sm2PublicKey pub;
  ASSERT_EQ(1, Sm2KeyFromHex(&curve.group, kExampleKeyB, &d, &pub));
  char hex[200];
  EXPECT_STREQ("435B39CCA8F3B508C1488AFC67BE491A0F7BA07E581A0E4849A5CF70628A7E0A",
               BigNumToHex(&pub.X, hex, sizeof hex));
  BigNumFromHex(&k, "4C62EEFD6ECFC2B95B92FD6C3D9575148AFA17425546D49018E5388D49DD7B4F");
  const std::string msg = "encryption standard";
  uint8_t out[256];
  int n = Sm2EncryptCoreWithK(&curve.group, &pub, reinterpret_cast<const uint8_t*>(msg.data()),
                              static_cast<int>(msg.size()), out, sizeof out, &k);
  ASSERT_EQ(19 + 97, n);
  EXPECT_EQ("04"
            "245C26FB68B1DDDDB12C4B6BF9F2B6D5FE60A383B0D18D1C4144ABF17F6252E7"
            "76CB9264C2A7E88E52B19903FDC47378F605E36811F5C07423A24B84400F01B8"
            "650053A89B41C418B0C3AAD00D886C00286467"
            "9C3D7360C30156FAB7C80A0276712DA9D8094A634B766D3A285E07480653426D",
            UpperHex(out, static_cast<size_t>(n)));
  uint8_t clear[64];
  ASSERT_EQ(19, Sm2DecryptCore(&curve.group, &d, out, n, clear, sizeof clear));
  EXPECT_EQ(msg, std::string(reinterpret_cast<char*>(clear), 19));
}

TEST(Sm2, KdfBlocksAndCapacity) {
  const uint8_t z[] = {1, 2, 3};
  uint8_t out[64];
  ASSERT_NE(nullptr, Sm2Kdf(z, 3, 257, out, 64));
  // Block i is SM3(Z || i), i big-endian from 1.
  for (uint8_t i = 1; i <= 2; ++i) {
    uint8_t in[7] = {1, 2, 3, 0, 0, 0, i}, d[32];
    Sm3Context c;
    Sm3Init(&c);
    Sm3Update(&c, in, 7);
    Sm3Final(&c, d);
    EXPECT_EQ(0, std::memcmp(out + 32 * (i - 1), d, 32));
  }
  Reports r;
  std::memset(out, 0x77, sizeof out);
  EXPECT_EQ(nullptr, Sm2Kdf(z, 3, 257, out, 32));
  EXPECT_TRUE(r.Mentions("(size_t)(group_number * HASH_BYTE_LENGTH) <= kdftmplen"));
  EXPECT_EQ(0x77, out[0]);
  uint8_t fixed[4];
  EXPECT_EQ(1, HexToFixedBytes("1", fixed, 4));
  EXPECT_EQ(Bytes({0, 0, 0, 1}), Bytes(fixed, fixed + 4));
  EXPECT_EQ(-1, HexToFixedBytes("1", fixed, 65));
}

struct Sm2Pair {
  uint8_t pub[TPKI::kPublicBufferSize] = {};
  uint8_t priv[TPKI::kPrivateBufferSize] = {};
};

const Sm2Pair& PairAt(int index) {
  static Sm2Pair pairs[5];
  static bool made[5] = {};
  if (!made[index]) {
    EXPECT_EQ(0, TPKI::GenerateKeyPair(pairs[index].pub, pairs[index].priv, 3, index, 0, 0));
    made[index] = true;
  }
  return pairs[index];
}

TEST(Sm2, EntriesOnEveryCurve) {
  for (int index = 0; index < 5; ++index) {
    SCOPED_TRACE(index);
    const Sm2Pair& p = PairAt(index);
    EXPECT_EQ(0x80 | index, p.pub[0]);
    EXPECT_TRUE(TPKI::CheckKeyPair(3, p.pub, p.priv));
  }
  int priv = 0, pub = 0;
  EXPECT_EQ(0, Sm2KeyBufferSizes(1, &priv, &pub));
  EXPECT_EQ(35, priv);
  EXPECT_EQ(103, pub);
  EXPECT_EQ(0, Sm2KeyBufferSizes(4, &priv, &pub));
  EXPECT_EQ(39, priv);
  EXPECT_EQ(115, pub);
  EXPECT_EQ(1, Sm2KeyBufferSizes(5, &priv, &pub));
  const Sm2Pair& p = PairAt(1);
  int size = 0;
  ASSERT_EQ(0, Sm2OutputSize(p.pub, &size, 100));
  EXPECT_EQ(197, size);
  ASSERT_EQ(0, Sm2OutputSize(p.priv, &size, 100));
  EXPECT_EQ(376, size);
  ASSERT_EQ(0, Sm2OutputSize(p.priv, &size, 0));
  EXPECT_EQ(4, size);
  Reports r;
  uint8_t a[200], b[200];
  EXPECT_EQ(1, Sm2GenerateKeyRecords(5, a, b));
  EXPECT_TRUE(r.Mentions("nIndex>=0&&nIndex<ARRAYSIZE(SM2_NIDS)"));
}

TEST(Sm2, EncryptionRefusesTamperedTexts) {
  const Sm2Pair& p = PairAt(1);
  Bytes msg(100);
  for (size_t i = 0; i < msg.size(); ++i) msg[i] = static_cast<uint8_t>(i * 3);
  uint8_t buf[512] = {};
  std::memcpy(buf, msg.data(), msg.size());
  int n = TPKI::PublicEncrypt(3, buf, 100, sizeof buf, p.pub);
  ASSERT_EQ(197, n);
  EXPECT_EQ(0x04, buf[0]);
  Bytes cipher(buf, buf + n);
  uint8_t out[512];
  int outLen = sizeof out;
  ASSERT_EQ(0, Sm2DecryptRecord(out, &outLen, cipher.data(), n, p.priv, 3072));
  EXPECT_EQ(msg, Bytes(out, out + outLen));
  // Any changed byte of C2 or C3 fails, and no clear text is left behind.
  for (int at : {65, 100, 164, 165, 196}) {
    Bytes t = cipher;
    t[static_cast<size_t>(at)] ^= 0x01;
    std::memset(out, 0, sizeof out);
    outLen = sizeof out;
    EXPECT_EQ(1, Sm2DecryptRecord(out, &outLen, t.data(), n, p.priv, 3072)) << at;
    EXPECT_EQ(Bytes(100, 0), Bytes(out, out + 100));
  }
  // C1 off the curve, a wrong first byte, a short text.
  Bytes t = cipher;
  t[40] ^= 0x01;
  outLen = sizeof out;
  EXPECT_EQ(1, Sm2DecryptRecord(out, &outLen, t.data(), n, p.priv, 3072));
  t = cipher;
  t[0] = 0x02;
  outLen = sizeof out;
  EXPECT_EQ(1, Sm2DecryptRecord(out, &outLen, t.data(), n, p.priv, 3072));
  outLen = sizeof out;
  EXPECT_EQ(1, Sm2DecryptRecord(out, &outLen, cipher.data(), 96, p.priv, 3072));
  outLen = 99;
  EXPECT_EQ(1, Sm2DecryptRecord(out, &outLen, cipher.data(), n, p.priv, 3072));
  // A record of another curve.
  outLen = sizeof out;
  EXPECT_EQ(1, Sm2DecryptRecord(out, &outLen, cipher.data(), n, PairAt(2).priv, 3072));
  // An empty message is C1 || C3.
  outLen = sizeof out;
  ASSERT_EQ(0, Sm2EncryptRecord(out, &outLen, msg.data(), 0, p.pub, 1024));
  EXPECT_EQ(97, outLen);
  int clearLen = sizeof buf;
  ASSERT_EQ(0, Sm2DecryptRecord(buf, &clearLen, out, outLen, p.priv, 3072));
  EXPECT_EQ(0, clearLen);
}

TEST(Sm2, BlockSignatures) {
  const Sm2Pair& p = PairAt(1);
  Bytes data(33, 0x61);
  uint8_t sig[512];
  int len = sizeof sig;
  ASSERT_EQ(0, Sm2SignBlocks(sig, &len, data.data(), 33, p.priv, 3072));
  EXPECT_LE(len, 4 + 33 + 4 * 34);
  uint8_t out[64];
  int outLen = sizeof out;
  ASSERT_EQ(0, Sm2VerifyBlocks(out, &outLen, sig, len, p.pub, 1024));
  EXPECT_EQ(data, Bytes(out, out + outLen));
  for (int at : {4, 36, 40, len - 1}) {
    Bytes t(sig, sig + len);
    t[static_cast<size_t>(at)] ^= 0x01;
    outLen = sizeof out;
    EXPECT_EQ(1, Sm2VerifyBlocks(out, &outLen, t.data(), len, p.pub, 1024)) << at;
  }
  outLen = sizeof out;
  EXPECT_EQ(1, Sm2VerifyBlocks(out, &outLen, sig, 3, p.pub, 1024));
  // A room short of the whole signature is refused, whichever field it cuts.
  for (int room : {0, 3, 4 + 33, len - 1}) {
    uint8_t small[512];
    int smallLen = room;
    EXPECT_EQ(1, Sm2SignBlocks(small, &smallLen, data.data(), 33, p.priv, 3072)) << room;
  }
  len = sizeof sig;
  ASSERT_EQ(0, Sm2SignBlocks(sig, &len, data.data(), 0, p.priv, 3072));
  EXPECT_EQ(4, len);
  outLen = sizeof out;
  EXPECT_EQ(0, Sm2VerifyBlocks(out, &outLen, sig, 4, p.pub, 1024));
  EXPECT_EQ(0, outLen);
}

TEST(Sm2, KeyExchangeWorkedExample) {
  EcCurveHolder curve(10001);
  ASSERT_TRUE(curve.ok);
  const EcGroup* g = &curve.group;
  BigNum dA, dB, rA, rB;
  Sm2PublicKey pA, pB;
  ASSERT_EQ(1, Sm2KeyFromHex(g, "6FCBA2EF9AE0AB902BC3BDE3FF915D44BA4CC78F88E2F8E7F8996D3B8CCEEDEE", &dA, &pA));
  ASSERT_EQ(1, Sm2KeyFromHex(g, "5E35D7D3F3C54DBAC72E61819E730B019A84208CA3A35E4C2E353DFCCB2A3B53", &dB, &pB));
  BigNumFromHex(&rA, "83A2C9C8B96E5AF70BD480B472409A9A327257F1EBB73F5B073354B248668563");
  BigNumFromHex(&rB, "33FE21940342161C55619C4A0C060293D543C80AF19748CE176D83477DE71C80");
  const char idA[] = "ALICE123@YAHOO.COM";
  const char idB[] = "BILL456@YAHOO.COM";
  Sm2UserId a{reinterpret_cast<const uint8_t*>(idA), 18, 128};
  Sm2UserId b{reinterpret_cast<const uint8_t*>(idB), 17, 128};
  static Sm2ExchangeOffer offerA, offerB;
  ASSERT_EQ(1, Sm2ExchangeStep1WithRandom(g, &a, &pA, &rA, &offerA));
  ASSERT_EQ(1, Sm2ExchangeStep1WithRandom(g, &b, &pB, &rB, &offerB));
  static Sm2ExchangeResult resA, resB;
  std::memset(resA.ShareKey, 0, sizeof resA.ShareKey);
  std::memset(resB.ShareKey, 0, sizeof resB.ShareKey);
  ASSERT_EQ(1, Sm2ExchangeStep2(g, &b, &dB, &rB, &offerB, 0, &offerA, &resB));
  ASSERT_EQ(1, Sm2ExchangeStep2(g, &a, &dA, &rA, &offerA, 1, &offerB, &resA));
  EXPECT_EQ("55B0AC62A6B927BA23703832C853DED4", UpperHex(resA.ShareKey, 16));
  EXPECT_EQ(0, std::memcmp(resA.ShareKey, resB.ShareKey, sizeof resA.ShareKey));
  EXPECT_EQ(0, resA.ShareKey[16]);
  EXPECT_EQ(0, std::memcmp(resA.SelfSign, resB.OtherSign, 32));
  EXPECT_EQ(0, std::memcmp(resA.OtherSign, resB.SelfSign, 32));
  EXPECT_NE(0, std::memcmp(resA.SelfSign, resA.OtherSign, 32));
  // A forged random point off the curve is refused.
  Sm2ExchangeOffer forged = offerA;
  forged.randomY[5] ^= 1;
  EXPECT_EQ(0, Sm2ExchangeStep2(g, &b, &dB, &rB, &offerB, 0, &forged, &resB));
  Sm2UserId tooLong{reinterpret_cast<const uint8_t*>(idA), 18, 2056};
  EXPECT_EQ(0, Sm2ExchangeStep2(g, &tooLong, &dA, &rA, &offerA, 1, &offerB, &resA));
}

// Each thread draws from pools of its own: concurrent encryptions never share a k.
TEST(Sm2, ConcurrentEncryptionsDrawDistinctK) {
  const Sm2Pair& p = PairAt(1);
  const uint8_t msg[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  std::vector<Bytes> c1[4];
  std::vector<std::thread> threads;
  threads.reserve(4);
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < 8; ++i) {
        uint8_t out[128];
        int len = sizeof out;
        if (Sm2EncryptRecord(out, &len, msg, 8, p.pub, 1024) == 0) c1[t].emplace_back(out, out + 65);
      }
    });
  for (auto& th : threads) th.join();
  std::set<Bytes> all;
  for (const auto& v : c1) {
    EXPECT_EQ(8u, v.size());
    all.insert(v.begin(), v.end());
  }
  EXPECT_EQ(32u, all.size());
}

TEST(Sm2, SelfTestsAreSilent) {
  Reports r;
  for (int id : {958, 10001, 10002}) {
    Sm2SignSelfTest(id);
    Sm2EncryptSelfTest(id);
    Sm2ExchangeSelfTest(id);
  }
  Sm2FullSelfTest(958);
  Sm2ExchangeSelfTest(12345);  // no such curve: returns at once, silently
  for (const auto& t : r.texts) ADD_FAILURE() << t;
}

// The reference library's SM2 cipher text is DER: (x, y, C3, C2).
struct Der {
  const uint8_t* p;
  const uint8_t* end;
  bool Take(uint8_t tag, Bytes* out) {
    if (end - p < 2 || *p != tag) return false;
    ++p;
    size_t len = *p++;
    if (len & 0x80) {
      int k = static_cast<int>(len & 0x7F);
      len = 0;
      while (k--) len = len << 8 | *p++;
    }
    if (static_cast<size_t>(end - p) < len) return false;
    if (out) out->assign(p, p + len);
    if (tag != 0x30) p += len;
    return true;
  }
};

Bytes Fixed32(Bytes v) {
  while (v.size() > 32 && v[0] == 0) v.erase(v.begin());
  Bytes out(32 - v.size(), 0);
  out.insert(out.end(), v.begin(), v.end());
  return out;
}

// Short-form DER element; the test values stay under 128 bytes.
Bytes DerTagged(uint8_t tag, const Bytes& v) {
  Bytes out;
  out.reserve(v.size() + 2);
  out.push_back(tag);
  out.push_back(static_cast<uint8_t>(v.size()));
  out.insert(out.end(), v.begin(), v.end());
  return out;
}

Bytes DerInt(Bytes v) {
  while (v.size() > 1 && v[0] == 0 && !(v[1] & 0x80)) v.erase(v.begin());
  if (v[0] & 0x80) v.insert(v.begin(), 0);
  return DerTagged(0x02, v);
}

Bytes DerOctets(const Bytes& v) { return DerTagged(0x04, v); }

TEST(Sm2, InteroperatesWithReference) {
  EcCurveHolder curve(958);
  ASSERT_TRUE(curve.ok);
  BigNum d;
  Sm2PublicKey pub;
  ASSERT_EQ(1,
            Sm2KeyFromHex(&curve.group, "3945208F7B2144B13F36E38AC6D39F95889393692860B51A42FB81EF4DF7C5B8", &d, &pub));
  uint8_t x[32], y[32], dd[32];
  ASSERT_GE(BigNumToFixedBytes(&pub.X, x, 32), 0);
  ASSERT_GE(BigNumToFixedBytes(&pub.Y, y, 32), 0);
  ASSERT_GE(BigNumToFixedBytes(&d, dd, 32), 0);
  Bytes point = {0x04};
  point.insert(point.end(), x, x + 32);
  point.insert(point.end(), y, y + 32);
  auto ref = pkoracle::EcKey("SM2", "SM2", point, Bytes(dd, dd + 32));
  const std::string msg = "price=10.25&volume=300&side=buy";
  Bytes m(msg.begin(), msg.end());

  // Theirs, deciphered here.
  Bytes der = pkoracle::PkeyCrypt(ref.get(), true, m);
  Der r{der.data(), der.data() + der.size()};
  Bytes bx, by, c3, c2;
  ASSERT_TRUE(r.Take(0x30, nullptr) && r.Take(0x02, &bx) && r.Take(0x02, &by) && r.Take(0x04, &c3) &&
              r.Take(0x04, &c2));
  Bytes ours = {0x04};
  Bytes fx = Fixed32(bx), fy = Fixed32(by);
  ours.insert(ours.end(), fx.begin(), fx.end());
  ours.insert(ours.end(), fy.begin(), fy.end());
  ours.insert(ours.end(), c2.begin(), c2.end());
  ours.insert(ours.end(), c3.begin(), c3.end());
  uint8_t clear[128];
  ASSERT_EQ(static_cast<int>(m.size()),
            Sm2DecryptCore(&curve.group, &d, ours.data(), static_cast<int>(ours.size()), clear, sizeof clear));
  EXPECT_EQ(m, Bytes(clear, clear + m.size()));

  // Ours, deciphered there.
  uint8_t out[256];
  int n = Sm2EncryptCore(&curve.group, &pub, m.data(), static_cast<int>(m.size()), out, sizeof out);
  ASSERT_EQ(static_cast<int>(m.size()) + 97, n);
  Bytes body = DerInt(Bytes(out + 1, out + 33));
  Bytes yi = DerInt(Bytes(out + 33, out + 65));
  body.insert(body.end(), yi.begin(), yi.end());
  Bytes h = DerOctets(Bytes(out + n - 32, out + n));
  body.insert(body.end(), h.begin(), h.end());
  Bytes c = DerOctets(Bytes(out + 65, out + n - 32));
  body.insert(body.end(), c.begin(), c.end());
  Bytes seq = {0x30};
  if (body.size() >= 0x80) seq.push_back(0x81);
  seq.push_back(static_cast<uint8_t>(body.size()));
  seq.insert(seq.end(), body.begin(), body.end());
  EXPECT_EQ(m, pkoracle::PkeyCrypt(ref.get(), false, seq));

  // The signature core signs SM3(message) as the digest: the reference verifies it.
  Sm2Signature sig;
  ASSERT_TRUE(Sm2SignCore(&curve.group, &d, m.data(), static_cast<int>(m.size()), &sig));
  EXPECT_EQ(1, Sm2VerifyCore(&curve.group, &pub, m.data(), static_cast<int>(m.size()), &sig));
  uint8_t e[32];
  Sm3Context ctx;
  Sm3Init(&ctx);
  Sm3Update(&ctx, m.data(), static_cast<uint32_t>(m.size()));
  Sm3Final(&ctx, e);
  uint8_t rb[32], sb[32];
  BigNumToFixedBytes(&sig.r, rb, 32);
  BigNumToFixedBytes(&sig.s, sb, 32);
  EXPECT_TRUE(pkoracle::EcdsaVerifyRaw(ref.get(), Bytes(e, e + 32), Bytes(rb, rb + 32), Bytes(sb, sb + 32)));
  m[0] ^= 1;
  EXPECT_EQ(0, Sm2VerifyCore(&curve.group, &pub, m.data(), static_cast<int>(m.size()), &sig));
}

}  // namespace
