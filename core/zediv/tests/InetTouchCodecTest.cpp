/*
 * Checks the binary touch and key exchange messages, the address hint text and the server
 * signature check, with no connection. The helpers build answers from the inside out: SizedBlock
 * puts a length before some bytes, Security joins fixed bytes with a key and a signature block,
 * and TouchAnswer puts the result behind a 40-byte head. Tests then cut or lengthen one layer to
 * see which parts the reader still reports. Requests are checked byte by byte at fixed offsets.
 */
#include "zediv/InetTouchCodec.h"

#include "crypto/TPKI.h"
#include "foundation/Bytes.h"
#include "net/CSkepKeyStore.h"
#include "zediv/CTAIdentity.h"

#include <gtest/gtest.h>

#include <array>
#include <set>
#include <string>
#include <vector>

namespace touch = qor::zediv::inettouch;
using qor::zediv::CTAIdentity;

namespace {

void Append(platform::Bytes& b, const std::string& s) { b.insert(b.end(), s.begin(), s.end()); }
// Writes the low byte first, so 8001, which is 0x1F41, becomes 0x41, 0x1F.
void Append16(platform::Bytes& b, unsigned v) {
  b.push_back(static_cast<BYTE>(v));
  b.push_back(static_cast<BYTE>(v >> 8));
}
// The length counts the content alone and not its own two bytes. It has 16 bits, so content above
// 65535 bytes would get a wrapped length.
platform::Bytes SizedBlock(const platform::Bytes& content) {
  platform::Bytes b;
  Append16(b, static_cast<unsigned>(content.size()));
  b.insert(b.end(), content.begin(), content.end());
  return b;
}

// The 40-byte head: address 10.1.2.3 as a 16-byte IP value, 20 other bytes, ServerNow.
platform::Bytes Head(uint32_t now = 0x12345678) {
  // An IPv4 address takes the last four of the 16 address bytes, after twelve zeros. The literal
  // must hold no zero byte, because the string made from it would end there. The resize to 36 adds
  // the 20 filler bytes, and the loop adds the time low byte first, giving 40.
  platform::Bytes b(12, 0);
  Append(b, "\x0a\x01\x02\x03");
  b.resize(36, 0xEE);
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<BYTE>(now >> (8 * i)));
  return b;
}

// Seven security bytes, key and signature blocks, then whatever follows.
platform::Bytes Security(const platform::Bytes& key, const platform::Bytes& sign, const platform::Bytes& tail = {}) {
  // The bytes differ where the tests look: index 0 is read back as the PKI type 3, index 2 as the
  // cipher id 9 and index 6 as the hash id 7, so a reader that is off by one position is noticed.
  platform::Bytes s = {3, 1, 9, 4, 1, 0, 7};
  const platform::Bytes k = SizedBlock(key);
  const platform::Bytes g = SizedBlock(sign);
  s.insert(s.end(), k.begin(), k.end());
  s.insert(s.end(), g.begin(), g.end());
  s.insert(s.end(), tail.begin(), tail.end());
  return s;
}

platform::Bytes TouchAnswer(const platform::Bytes& securityBlock) {
  platform::Bytes b = Head();
  const platform::Bytes block = SizedBlock(securityBlock);
  b.insert(b.end(), block.begin(), block.end());
  return b;
}

TEST(InetTouchCodec, TouchAnswers) {
  const platform::Bytes key = platform::toBytes("server key");
  const platform::Bytes sign = platform::toBytes("sig");
  // A hint is a kind byte, the text and a terminating zero. The port is a separate 16-bit number
  // after that zero and may be absent, in which case the reader reports port 0.
  platform::Bytes hintTail = {2};
  Append(hintTail, "203.0.113.5:7709");
  hintTail.push_back(0);
  platform::Bytes hintAndPort = hintTail;
  Append16(hintAndPort, 8001);
  platform::Bytes unterminated = {2};
  Append(unterminated, "1.2.3.4:5");
  // Only the inner signature block is cut here: it announces 3 bytes and has 2. TouchAnswer
  // measures the block afterwards, so the outer length is still right and the error has to be
  // found inside.
  platform::Bytes truncatedSecurity = Security(key, sign);
  truncatedSecurity.resize(truncatedSecurity.size() - 1);
  // The block announces 50 bytes but only 5 follow.
  platform::Bytes blockPastEnd = Head();
  Append16(blockPastEnd, 50);
  Append(blockPastEnd, "short");

  // The level decides how strict the reader is. At level 0 a missing or overlong block is error
  // 10014, yet the address and time from the head are still taken. At level 1 the block is not
  // interpreted. At level 2 nothing is taken unless the key and signature blocks are complete, so
  // a failure leaves the address untaken too. An unterminated hint is no error; it just counts as
  // no hint.
  const struct {
    const char* what;
    platform::Bytes body;
    BYTE encryptLv;
    int error;
    bool addressTaken;
    bool security;
    bool hint;
    WORD port;
  } cases[] = {
      {"empty block at level 0", TouchAnswer({}), 0, 0, true, false, false, 0},
      {"level 1 ignores what the block holds", TouchAnswer(Security(key, sign, hintAndPort)), 1, 0, true, false, false,
       0},
      {"head only", Head(), 0, 10014, true, false, false, 0},
      {"block past the end, level 0", blockPastEnd, 0, 10014, true, false, false, 0},
      {"shorter than the head", platform::Bytes(39, 1), 0, 10014, false, false, false, 0},
      {"level 2, no hint", TouchAnswer(Security(key, sign)), 2, 0, true, true, false, 0},
      {"level 2, hint without port", TouchAnswer(Security(key, sign, hintTail)), 2, 0, true, true, true, 0},
      {"level 2, hint and port", TouchAnswer(Security(key, sign, hintAndPort)), 2, 0, true, true, true, 8001},
      {"level 2, hint text without NUL", TouchAnswer(Security(key, sign, unterminated)), 2, 0, true, true, false, 0},
      {"level 2, empty block", TouchAnswer({}), 2, 10014, false, false, false, 0},
      {"level 2, no block", Head(), 2, 10014, false, false, false, 0},
      {"level 2, signature block cut", TouchAnswer(truncatedSecurity), 2, 10014, false, false, false, 0},
  };
  for (const auto& c : cases) {
    const touch::TouchAnswer a = touch::ReadTouchAnswer(c.body, c.encryptLv);
    EXPECT_EQ(a.nError, c.error) << c.what;
    EXPECT_EQ(a.bAddressTaken, c.addressTaken) << c.what;
    EXPECT_EQ(a.bSecurity, c.security) << c.what;
    EXPECT_EQ(a.security.bHint, c.hint) << c.what;
    EXPECT_EQ(a.wPort, c.port) << c.what;
    // Address and time are compared only where the reader claims to have taken them.
    if (c.addressTaken) {
      EXPECT_EQ(a.dwServerNow, 0x12345678u) << c.what;
      EXPECT_EQ(a.abAddress[12], 10) << c.what;
      EXPECT_EQ(a.abAddress[15], 3) << c.what;
    }
  }
  const touch::TouchAnswer full = touch::ReadTouchAnswer(TouchAnswer(Security(key, sign, hintAndPort)), 2);
  EXPECT_EQ(full.security.bPKIType, 3);
  EXPECT_EQ(full.security.bCipherId, 9);
  EXPECT_EQ(full.security.bHashId, 7);
  EXPECT_EQ(full.security.keyBlock, key);
  EXPECT_EQ(full.security.signature, sign);
  EXPECT_EQ(full.security.bHintKind, 2);
  EXPECT_EQ(full.security.strHintText, "203.0.113.5:7709");
}

TEST(InetTouchCodec, KeyDataIsKeptOnlyFromOneTo1024Bytes) {
  // These are both limits and their outer neighbours. Reading succeeds for all four sizes, so an
  // unusable key is no parse error; UsableKeyData returns nothing for 0 and 1025 bytes, and the
  // caller has to handle that.
  for (const size_t n : {size_t{0}, size_t{1}, size_t{1024}, size_t{1025}}) {
    const touch::TouchAnswer a = touch::ReadTouchAnswer(TouchAnswer(Security(platform::Bytes(n, 0x42), {})), 2);
    ASSERT_EQ(a.nError, 0) << n;
    EXPECT_EQ(a.security.UsableKeyData().size(), n >= 1 && n <= 1024 ? n : 0u) << n;
  }
}

TEST(InetTouchCodec, AddressHints) {
  // A comma decides when there is one, otherwise a single colon; two of the deciding sign make the
  // text ambiguous and it is refused. Ports keep their low 16 bits, so 70000 becomes 4464. Text is
  // cut to 259 characters before the search and hosts to 255: with 257 letters ",1" just fits,
  // with 258 the comma survives but the digit is lost and the port is 0.
  const struct {
    std::string text;
    bool ok;
    std::string host;
    WORD port;
  } cases[] = {
      {"203.0.113.5:7709", true, "203.0.113.5", 7709},
      {"host.example,80", true, "host.example", 80},
      {"a:b,443", true, "a:b", 443},  // a comma wins over colons
      {"1.2.3.4:70000", true, "1.2.3.4", 70000 & 0xFFFF},
      {"2001:db8::1:80", false, "", 0},
      {"a,b,c", false, "", 0},
      {"nohint", false, "", 0},
      {std::string(300, 'h') + ",1", false, "", 0},  // the port is beyond the 259 characters
      {std::string(257, 'h') + ",1", true, std::string(255, 'h'), 1},
      {std::string(258, 'h') + ",1", true, std::string(255, 'h'), 0},
  };
  for (const auto& c : cases) {
    const auto hint = touch::ParseAddressHint(c.text);
    ASSERT_EQ(hint.has_value(), c.ok) << c.text;
    if (!hint) continue;
    EXPECT_EQ(hint->strHost, c.host);
    EXPECT_EQ(hint->wPort, c.port);
  }
}

TEST(InetTouchCodec, KeyExchangeAnswers) {
  const platform::Bytes key = platform::toBytes("session key");
  // The layout is one byte, then a sized block that holds another sized block with the key. For
  // the 11 key bytes the inner length is 11 and the outer one 13. The first byte is 0 here and 9
  // in the next answer, and both are accepted.
  platform::Bytes good = {0};
  const platform::Bytes outer = SizedBlock(SizedBlock(key));
  good.insert(good.end(), outer.begin(), outer.end());
  platform::Bytes emptyKey = {9};
  const platform::Bytes emptyOuter = SizedBlock(SizedBlock({}));
  emptyKey.insert(emptyKey.end(), emptyOuter.begin(), emptyOuter.end());
  platform::Bytes innerPastOuter = {0};
  platform::Bytes inner;
  Append16(inner, 40);
  Append(inner, "abc");
  const platform::Bytes badOuter = SizedBlock(inner);
  innerPastOuter.insert(innerPastOuter.end(), badOuter.begin(), badOuter.end());

  EXPECT_EQ(touch::ReadKeyExchangeAnswer(good), key);
  EXPECT_EQ(touch::ReadKeyExchangeAnswer(emptyKey), platform::Bytes());  // clears the session key
  // No value means a malformed answer, which differs from the empty key accepted above. The inputs
  // are empty, lack the outer block, announce 5 outer bytes with 1 present, or announce 40 inner
  // bytes inside an outer block of 5.
  for (const platform::Bytes& bad :
       {platform::Bytes(), platform::Bytes{0}, platform::Bytes{0, 5, 0, 1}, innerPastOuter}) {
    EXPECT_FALSE(touch::ReadKeyExchangeAnswer(bad).has_value()) << bad.size();
  }
}

TEST(InetTouchCodec, TouchRequest) {
  CTAIdentity identity;
  identity.SetDevice("device-name-longer-than-15");
  identity.SetBuildName("build");
  identity.SetClientType(0x1234);
  identity.SetClientVer(0x01020304);
  identity.SetEntryPointID(7);
  identity.SetPersistentFlag(1);
  identity.SetEncryptLv(2);
  identity.SetIdealPKIType(3);
  const BYTE local[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 192, 168, 1, 9};
  const BYTE mac[6] = {1, 2, 3, 4, 5, 6};
  const std::string weak = touch::MakeWeakKey();
  auto b = touch::BuildTouchRequest(identity, local, mac, weak);
  // Text fields are zero-terminated within their fixed size, so the 16-byte device field keeps 15
  // characters. The numbers that follow are stored low byte first: 0x1234 gives 0x34 at 54 and
  // 0x12 at 55.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[0])), "device-name-lon");
  EXPECT_EQ(b[15], 0);
  EXPECT_EQ(b[31], 9);
  EXPECT_EQ(b[37], 6);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[38])), "build");
  EXPECT_EQ(b[54], 0x34);
  EXPECT_EQ(b[55], 0x12);
  EXPECT_EQ(b[56], 0x04);
  EXPECT_EQ(b[59], 0x01);
  EXPECT_EQ(b[60], 7);
  EXPECT_EQ(b[62], 1);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[63])), weak);
  EXPECT_EQ(b[79], 0);
  EXPECT_EQ(b[80], 2);
  EXPECT_EQ(b[81], 3);
  // With this switch off the key field at 63 to 79 is zeroed but keeps its place, so the offsets
  // after it don't move.
  identity.SetWeakAlgoRirm(false);
  b = touch::BuildTouchRequest(identity, local, mac, weak);
  for (size_t i = 63; i < 80; ++i) EXPECT_EQ(b[i], 0) << i;
}

TEST(InetTouchCodec, WeakKeysAreRandomAlphanumerics) {
  std::set<std::string> keys;
  for (int i = 0; i < 50; ++i) {
    const std::string key = touch::MakeWeakKey();
    ASSERT_EQ(key.size(), 16u);
    for (char c : key) EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(c))) << key;
    keys.insert(key);
  }
  // With 62 possible characters in 16 places a chance repeat is practically impossible, so a
  // smaller set means the generator repeats itself.
  EXPECT_EQ(keys.size(), 50u);
}

TEST(InetTouchCodec, ServerSignatures) {
  // A root key made for this test: its public half is the root entry "QOR".
  std::array<BYTE, CSkepKeyStore::kPublicSize> rootPublic{};
  std::array<BYTE, CSkepKeyStore::kPrivateSize> rootPrivate{};
  TPKI::GenerateKeyPair(rootPublic.data(), rootPrivate.data(), 0, 0, 0, 0);
  ASSERT_TRUE(TPKI::CheckKeyPair(0, rootPublic.data(), rootPrivate.data()));
  CSkepKeyStore store;
  store.AppendRootCert("QOR", 0, 7, rootPublic.data());
  const platform::Bytes keyData = platform::toBytes("the server's public key data");
  // The buffer is larger than needed; PrivateSign returns the length used, and the signature is
  // cut to it below because the check is given the whole vector.
  platform::Bytes sign(512);
  const int nSign = TPKI::PrivateSign(keyData.data(), static_cast<int>(keyData.size()), sign.data(),
                                      static_cast<int>(sign.size()), 0, rootPrivate.data(), 7, true);
  ASSERT_GT(nSign, 0);
  sign.resize(static_cast<size_t>(nSign));
  platform::Bytes forged = keyData;
  // One flipped bit is enough to make the signature wrong for this data.
  forged[0] ^= 1;
  // A passing check needs a root entry under the name, compared without regard to case, and a
  // signature by that root over exactly this data. A missing entry fails and is not treated as
  // nothing to check. With checking off the result is true, even for forged data and an unknown
  // name. The data member is a reference, so the buffers above must outlive the table.
  const struct {
    const char* what;
    bool verify;
    const char* oem;
    const platform::Bytes& data;
    platform::Bytes signature;
    bool pass;
  } cases[] = {
      {"signed by the root, name in another case", true, "qor", keyData, sign, true},
      {"forged key data", true, "qor", forged, sign, false},
      {"empty signature", true, "qor", keyData, {}, false},
      {"no root entry, empty signature", true, "other", keyData, {}, false},
      {"no root entry, signature", true, "other", keyData, sign, false},
      {"checking off", false, "other", forged, {}, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(touch::CheckServerSignature(store, c.verify, c.oem, c.data, c.signature), c.pass) << c.what;
  }
}

}  // namespace
