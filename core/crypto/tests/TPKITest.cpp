// The public-key facade: size tables, type-0 RSA against the reference library, the
// blocked cipher-text format and its refusals, the trade handshake's key exchange, and
// digest signatures.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "PkOracle.h"
#include "PkiKeyPair.h"
#include "clib/ClibTextCodec.h"
#include "crypto/RsaSmall.h"
#include "crypto/TPKI.h"

namespace {

using Bytes = std::vector<uint8_t>;

using Pair = pkitest::KeyPair;

// The pair is generated once, on the first call, and then shared by the tests, so they must treat
// it as read-only. The lambda uses EXPECT_EQ because a fatal ASSERT returns without a value and
// cannot stand in a function that returns a Pair.
const Pair& Type0Pair512() {
  static Pair p = [] {
    Pair q;
    EXPECT_EQ(0, TPKI::GenerateKeyPairForBits(q.pub, q.priv, 0, 512, 0));
    return q;
  }();
  return p;
}

Bytes Field(const uint8_t* p, size_t n) { return Bytes(p, p + n); }

// Hands over whole 128-byte fields even for shorter keys. The numbers are stored big-endian and
// right-aligned, so the leading zeros do not change their value.
pkoracle::Pkey OracleOf(const RsaPrivateKeyRecord& k) {
  return pkoracle::RsaKey(Field(k.modulus, 128), Field(k.publicExponent, 128), Field(k.exponent, 128));
}

TEST(TPKISizes, ListsDefaultsAndIndexes) {
  EXPECT_EQ(512, TPKI::KeyBitsFor(0, 7));
  EXPECT_EQ(4096, TPKI::KeyBitsFor(1, 6));
  EXPECT_EQ(256, TPKI::KeyBitsFor(9, 1));  // unknown types read as type 0
  // An index outside the list gives the type's default size, here 224 bits.
  EXPECT_EQ(224, TPKI::KeyBitsFor(2, -1));
  EXPECT_EQ(193, TPKI::KeyBitsFor(3, 1));
  // Starts at a value no lookup returns, so the checks below prove that the index is really
  // written.
  int index = -5;
  // 300 is not a listed size for type 2, so both the size and the index fall back to the default
  // entry; 1024 for type 0 is listed and comes back unchanged with its own index.
  EXPECT_EQ(224, TPKI::NormalizeKeyBits(2, 300, &index));
  EXPECT_EQ(1, index);
  EXPECT_EQ(1024, TPKI::NormalizeKeyBits(0, 1024, &index));
  EXPECT_EQ(4, index);
  EXPECT_EQ(512, TPKI::NormalizeKeyBits(0, 1000, &index));
  EXPECT_EQ(2, index);
  // The argument may be an index or a bit count: 4 is taken as an index, 4096 is looked up and
  // found at index 6, and 9 is neither for type 0, hence -1.
  EXPECT_EQ(4, TPKI::SizeIndexOf(1, 4));
  EXPECT_EQ(6, TPKI::SizeIndexOf(1, 4096));
  EXPECT_EQ(-1, TPKI::SizeIndexOf(0, 9));
  EXPECT_EQ(2, TPKI::SizeIndexOf(3, 256));
}

TEST(TPKISizes, RecordSizesPerType) {
  struct Case {
    unsigned type;
    int index, pub, priv;
  } cases[] = {{0, 0, 260, 708}, {0, 9, 260, 708}, {1, 4, 137, 597}, {1, 2, 73, 309}, {1, 6, 521, 2325},
               {2, 0, 79, 27},   {4, 4, 211, 71},  {3, 1, 103, 35},  {3, 3, 91, 31},  {3, 4, 115, 39}};
  // Type 0 uses fixed records, so index 0 and index 9 give the same sizes: 260 is 4 bytes of bit
  // count plus two 128-byte fields. Type 1 grows with the key: index 6 is 4096 bits, and 521 is
  // its 512 bytes plus 9. The last two checks keep the buffer constants large enough for the
  // listed cases.
  for (const Case& c : cases) {
    EXPECT_EQ(c.pub, TPKI::KeyBufferSize(c.type, c.index, 1)) << c.type << "/" << c.index;
    EXPECT_EQ(c.priv, TPKI::KeyBufferSize(c.type, c.index, 0)) << c.type << "/" << c.index;
    EXPECT_LE(c.pub, TPKI::kPublicBufferSize);
    EXPECT_LE(c.priv, TPKI::kPrivateBufferSize);
  }
}

TEST(RsaSmall, GeneratedPairLayout) {
  for (int flag : {0, 1}) {
    RsaPublicKeyRecord pub;
    RsaPrivateKeyRecord priv;
    ASSERT_EQ(0, RsaGenerateKeys(512, flag, &pub, &priv));
    EXPECT_EQ(512u, RsaRecordBits(pub.bits));
    // A 512-bit modulus fills only the last 64 bytes of its 128-byte field, so bytes 0 to 63 are
    // zero and byte 64 carries the top bit.
    for (int i = 0; i < 64; ++i) EXPECT_EQ(0, pub.modulus[i]);
    EXPECT_GE(pub.modulus[64], 0x80);  // exactly 512 bits
    EXPECT_EQ(0, std::memcmp(pub.modulus, priv.modulus, 128));
    // The flag selects the public exponent: 65537, stored as 01 00 01 in the last three bytes, or
    // 3 in the last byte.
    if (flag)
      EXPECT_EQ(0, std::memcmp(pub.exponent + 125, "\x01\x00\x01", 3));
    else
      EXPECT_EQ(3, pub.exponent[127]);
    // Each prime has half the key's bits, 256 or 32 bytes, right-aligned in a 64-byte field. The
    // OR is zero only when both bytes are.
    for (int i = 0; i < 32; ++i) EXPECT_EQ(0, priv.prime[0][i] | priv.prime[1][i]);
    // For big-endian fields of equal length, memcmp order is numeric order.
    EXPECT_GT(std::memcmp(priv.prime[0], priv.prime[1], 64), 0);  // p > q
    EXPECT_TRUE(TPKI::CheckKeyPair(0, reinterpret_cast<uint8_t*>(&pub), reinterpret_cast<uint8_t*>(&priv)));
  }
}

TEST(RsaSmall, PairsAreFreshAndSizesAreChecked) {
  RsaPublicKeyRecord a, b;
  RsaPrivateKeyRecord pa, pb;
  ASSERT_EQ(0, RsaGenerateKeys(256, 0, &a, &pa));
  ASSERT_EQ(0, RsaGenerateKeys(256, 0, &b, &pb));
  // Keys come from the operating system's random source, not from the clock.
  EXPECT_NE(0, std::memcmp(a.modulus, b.modulus, 128));
  // The public half of one pair with the private half of another must fail, which shows that the
  // check compares the halves and not just their layout.
  EXPECT_FALSE(TPKI::CheckKeyPair(0, reinterpret_cast<uint8_t*>(&a), reinterpret_cast<uint8_t*>(&pb)));
  // The fill pattern reveals any write by the refused calls; 1025 is one bit more than the
  // 128-byte fields can hold.
  std::memset(&a, 0x5A, sizeof a);
  EXPECT_EQ(kRsaErrSize, RsaGenerateKeys(0, 0, &a, &pa));
  EXPECT_EQ(kRsaErrSize, RsaGenerateKeys(1025, 0, &a, &pa));
  EXPECT_EQ(0x5A, a.modulus[0]);  // nothing written
}

TEST(RsaSmall, BlocksMatchReferenceRawRsa) {
  const auto& priv = *reinterpret_cast<const RsaPrivateKeyRecord*>(Type0Pair512().priv);
  const auto& pub = *reinterpret_cast<const RsaPublicKeyRecord*>(Type0Pair512().pub);
  auto ref = OracleOf(priv);
  Bytes block(64);
  for (int i = 0; i < 64; ++i) block[static_cast<size_t>(i)] = static_cast<uint8_t>(i * 7 + 1);
  // A block must be a smaller number than the modulus. The modulus has its top bit set, so a first
  // byte of 0x12 guarantees that.
  block[0] = 0x12;
  uint8_t out[64], back[64];
  int len = 0;
  ASSERT_EQ(0, RsaPublicBlock(out, &len, block.data(), 64, &pub));
  ASSERT_EQ(64, len);
  // Without padding the result is plain modular exponentiation, so both implementations must agree
  // byte for byte.
  EXPECT_EQ(pkoracle::RsaRun(ref.get(), pkoracle::Op::Encrypt, RSA_NO_PADDING, block), Field(out, 64));
  ASSERT_EQ(0, RsaPrivateBlock(back, &len, out, 64, &priv));
  EXPECT_EQ(block, Field(back, 64));
  ASSERT_EQ(0, RsaPrivateBlock(out, &len, block.data(), 64, &priv));
  EXPECT_EQ(pkoracle::RsaRun(ref.get(), pkoracle::Op::Decrypt, RSA_NO_PADDING, block), Field(out, 64));
  // A short input is a smaller number; the modulus itself is refused and nothing written.
  ASSERT_EQ(0, RsaPublicBlock(out, &len, block.data(), 3, &pub));
  ASSERT_EQ(0, RsaPrivateBlock(back, &len, out, 64, &priv));
  // The three input bytes come back right-aligned in the 64-byte block, at 61 to 63, with zeros
  // before them.
  EXPECT_EQ(0, back[60]);
  EXPECT_EQ(Field(block.data(), 3), Field(back + 61, 3));
  std::memset(out, 0xEE, sizeof out);
  // Offset 64 skips the leading zeros, so the input is exactly the modulus, the smallest value
  // that must be refused.
  EXPECT_EQ(kRsaErrValue, RsaPublicBlock(out, &len, pub.modulus + 64, 64, &pub));
  EXPECT_EQ(kRsaErrValue, RsaPrivateBlock(out, &len, pub.modulus + 64, 64, &priv));
  EXPECT_EQ(0xEE, out[0]);
}

TEST(RsaSmall, FindPrimeWrapsInsideItsRange) {
  BigNum start, prime;
  // The start is an offset into the range of 8-bit numbers with the two top bits set: 63 gives 192
  // + 63 = 255. The values cover both ends, the middle, and an even offset near the top.
  for (uint32_t s : {0u, 5u, 63u, 62u}) {
    BigNumSetWord(&start, s);
    RsaFindPrime(&prime, 8, &start, 3);
    ASSERT_EQ(1, prime.top);
    uint32_t p = prime.words[0];
    EXPECT_GE(p, 193u);
    EXPECT_LE(p, 255u);
    // Trial division up to the square root proves that the result is prime.
    for (uint32_t d = 2; d * d <= p; ++d) EXPECT_NE(0u, p % d) << p;
    // The last argument is the public exponent. It must not divide p - 1, or no private exponent
    // would exist for it.
    EXPECT_NE(0u, (p - 1) % 3);
  }
  BigNumSetWord(&start, 63);  // starts at 255, runs past the top and wraps to 193
  RsaFindPrime(&prime, 8, &start, 3);
  // 255 is divisible by 3, so the search wraps. 193 is prime, but 192 is a multiple of 3; 195 is
  // composite; 197 is prime and 196 leaves remainder 1, so it is the first match.
  EXPECT_EQ(197u, prime.words[0]);
}

TEST(RsaSmall, StrongPairChecks) {
  Pair p;
  ASSERT_EQ(0, TPKI::GenerateStrongKeyPairForBits(p.pub, p.priv, 0, 256, 1));
  EXPECT_EQ(256u, RsaRecordBits(p.pub));
  EXPECT_TRUE(TPKI::CheckKeyPair(0, p.pub, p.priv));
}

TEST(TPKIType0, BlockedCipherText) {
  const Pair& k = Type0Pair512();
  std::vector<uint8_t> buf(400, 0);
  for (int i = 0; i < 348; ++i) buf[static_cast<size_t>(i)] = static_cast<uint8_t>('A' + i % 26);
  std::vector<uint8_t> clear(buf);
  // 348 bytes need six blocks of 64, or 384, and a 4-byte trailer makes 388. A capacity of 387 is
  // one byte short and must be refused before the buffer changes.
  EXPECT_EQ(-1, TPKI::PublicEncrypt(0, buf.data(), 348, 387, k.pub));
  EXPECT_EQ(clear, buf);
  ASSERT_EQ(388, TPKI::PublicEncrypt(0, buf.data(), 348, 388, k.pub));
  // The trailer holds the clear length in little-endian order: 0x015C is 348. Decryption needs it
  // to cut the padding off the last block.
  EXPECT_EQ(Bytes({0x5C, 0x01, 0, 0}), Bytes(buf.begin() + 384, buf.begin() + 388));
  EXPECT_EQ(348, TPKI::CipherBufferSize(0, k.pub, 0, 348) - 40);
  // Decryption also works in place and returns the length from the trailer, not the number of
  // whole blocks.
  ASSERT_EQ(348, TPKI::PrivateDecrypt(0, buf.data(), 388, 400, k.priv));
  EXPECT_TRUE(std::equal(clear.begin(), clear.begin() + 348, buf.begin()));
  // The other direction: private encipherment, public decipherment.
  ASSERT_EQ(388, TPKI::PrivateEncrypt(0, buf.data(), 348, 400, k.priv));
  ASSERT_EQ(348, TPKI::PublicDecrypt(0, buf.data(), 388, 400, k.pub));
  EXPECT_TRUE(std::equal(clear.begin(), clear.begin() + 348, buf.begin()));
}

TEST(TPKIType0, RefusalsLeaveTheBufferAlone) {
  const Pair& k = Type0Pair512();
  uint8_t buf[200] = {};
  EXPECT_EQ(-1, TPKI::PublicEncrypt(0, buf, 0, 200, k.pub));
  EXPECT_EQ(-1, TPKI::PublicEncrypt(5, buf, 10, 200, k.pub));
  // With no clear text there are no blocks, so only the trailer's 4 bytes remain.
  EXPECT_EQ(4, TPKI::CipherBufferSize(0, k.pub, 0, 0));
  EXPECT_EQ(-1, TPKI::CipherBufferSize(7, k.pub, 0, 10));
  // A block not below the modulus cannot be enciphered: failure, not zeros and success.
  std::memset(buf, 0xFF, 64);
  // 64 bytes of 0xFF exceed any 512-bit modulus, and the untouched first byte shows that the
  // refusal wrote nothing.
  EXPECT_EQ(-1, TPKI::PublicEncrypt(0, buf, 64, 200, k.pub));
  EXPECT_EQ(0xFF, buf[0]);
  struct Case {
    int length;
    int32_t trailer;
    int capacity;
    int expect;
  } cases[] = {
      {4, 0, 200, 0},  // empty clear text
      {5, 0, 200, -1},  // 1 is not a multiple of 64
      {3, 0, 200, -1},  // shorter than the trailer
      {68, -1, 200, -1},  // negative
      {68, 65, 200, -1},  // two blocks' worth in one block
      {68, 64, 63, -1},  // larger than the capacity
      {132, 64, 200, -1},  // fits one block, two given
  };
  for (const Case& c : cases) {
    uint8_t t[200] = {};
    // The trailer sits in the last four bytes of the input; the 3-byte case has no room for one
    // and stays all zero.
    if (c.length >= 4) std::memcpy(t + c.length - 4, &c.trailer, 4);
    EXPECT_EQ(c.expect, TPKI::PrivateDecrypt(0, t, c.length, c.capacity, k.priv)) << c.length;
  }
  // A record whose bits field is zero or past the record is refused.
  uint8_t forged[TPKI::kPublicBufferSize];
  std::memcpy(forged, k.pub, sizeof forged);
  std::memset(forged, 0, 4);
  EXPECT_EQ(-1, TPKI::PublicEncrypt(0, buf, 10, 200, forged));
  // The bit count is little-endian, so 0x10 in the second byte reads as 0x1000. Accepting it would
  // mean reading a 512-byte modulus from a 128-byte field.
  forged[1] = 0x10;  // 4096 bits
  EXPECT_EQ(-1, TPKI::PublicEncrypt(0, buf, 10, 200, forged));
}

// The trade channel's key exchange, both sides in one process: the client enciphers the
// text of its own public key under the server's key and recovers the session key the
// server enciphers under the client's key.
TEST(TPKIType0, HandshakeSimulation) {
  const Pair& server = Type0Pair512();
  // Client: decode the server's record as it arrives (percent-encoded Base64).
  char b64[2048], pct[4096];
  ASSERT_GT(clibBase64Encode(server.pub, 260, b64, sizeof b64), 0);
  ASSERT_GT(clibUrlEncode(b64, pct, sizeof pct), 0);
  char decodedText[2048];
  ASSERT_GT(clibUrlDecode(pct, decodedText, sizeof decodedText), 0);
  uint8_t serverKey[TPKI::kPublicBufferSize] = {};
  ASSERT_EQ(260, clibBase64Decode(decodedText, serverKey, sizeof serverKey));

  Pair client;
  ASSERT_EQ(0, TPKI::GenerateKeyPairForBits(client.pub, client.priv, 0, 512, 0));
  // Encryption happens in place and lengthens the text, so the buffer needs room beyond the 348
  // characters.
  uint8_t work[1024] = {};
  int n = clibBase64Encode(client.pub, 260, reinterpret_cast<char*>(work), sizeof work);
  // Base64 turns 260 bytes into 87 groups of four characters, 348 in all, which again encrypts to
  // 388 bytes.
  ASSERT_EQ(348, n);
  int sent = TPKI::PublicEncrypt(0, work, n, sizeof work, serverKey);
  ASSERT_EQ(388, sent);
  ASSERT_GT(clibBase64Encode(work, sent, b64, sizeof b64), 0);
  ASSERT_GT(clibUrlEncode(b64, pct, sizeof pct), 0);

  // Server: recover the client's key, answer with a session key under it.
  uint8_t got[1024] = {};
  ASSERT_GT(clibUrlDecode(pct, decodedText, sizeof decodedText), 0);
  int len = clibBase64Decode(decodedText, got, sizeof got);
  ASSERT_EQ(348, TPKI::PrivateDecrypt(0, got, len, sizeof got, server.priv));
  // Decryption returns a length and the decoder below takes a C string, so the terminator has to
  // be set here.
  got[348] = 0;
  uint8_t clientKey[TPKI::kPublicBufferSize] = {};
  ASSERT_EQ(260, clibBase64Decode(reinterpret_cast<char*>(got), clientKey, sizeof clientKey));
  const std::string session = "7Q2mX9rL4vB8nK1pZ6wT3yH5";
  uint8_t reply[1024] = {};
  std::memcpy(reply, session.data(), session.size());
  int replyLen = TPKI::PublicEncrypt(0, reply, static_cast<int>(session.size()), sizeof reply, clientKey);
  // The 24 characters fit in one 64-byte block; with the trailer that makes 68.
  ASSERT_EQ(68, replyLen);
  ASSERT_GT(clibBase64Encode(reply, replyLen, b64, sizeof b64), 0);
  ASSERT_GT(clibUrlEncode(b64, pct, sizeof pct), 0);

  // Client: decipher in place and take the text up to its end.
  uint8_t answer[1024] = {};
  ASSERT_GT(clibUrlDecode(pct, decodedText, sizeof decodedText), 0);
  len = clibBase64Decode(decodedText, answer, sizeof answer);
  int clear = TPKI::PrivateDecrypt(0, answer, len, sizeof answer, client.priv);
  ASSERT_EQ(static_cast<int>(session.size()), clear);
  answer[clear] = 0;
  EXPECT_EQ(session, std::string(reinterpret_cast<char*>(answer)));
}

TEST(TPKIType0, ThousandBitPairWithExponentThree) {
  Pair p;
  ASSERT_EQ(0, TPKI::GenerateKeyPairForBits(p.pub, p.priv, 0, 1024, 0));
  EXPECT_EQ(1024u, RsaRecordBits(p.pub));
  EXPECT_TRUE(TPKI::CheckKeyPair(0, p.pub, p.priv));
  const auto& priv = *reinterpret_cast<const RsaPrivateKeyRecord*>(p.priv);
  auto ref = OracleOf(priv);
  // At 1024 bits the key fills the whole 128-byte field. The top byte 0x33 keeps the block below a
  // modulus whose top bit is set.
  Bytes block(128, 0x33);
  uint8_t out[128];
  int len = 0;
  ASSERT_EQ(0, RsaPrivateBlock(out, &len, block.data(), 128, &priv));
  EXPECT_EQ(pkoracle::RsaRun(ref.get(), pkoracle::Op::Decrypt, RSA_NO_PADDING, block), Field(out, 128));
}

TEST(TPKISignatures, DigestAndHexTexts) {
  const Pair& k = Type0Pair512();
  const uint8_t data[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  uint8_t sig[256];
  // No hash, hex: 20 characters enciphered in one block.
  int n = TPKI::PrivateSign(data, 10, sig, sizeof sig, 0, k.priv, -1, true);
  ASSERT_EQ(68, n);
  uint8_t check[256];
  std::memcpy(check, sig, static_cast<size_t>(n));
  ASSERT_EQ(20, TPKI::PublicDecrypt(0, check, n, sizeof check, k.pub));
  EXPECT_EQ("0102030405060708090A", std::string(reinterpret_cast<char*>(check), 20));
  EXPECT_TRUE(TPKI::PublicVerify(data, 10, sig, n, 0, k.pub, -1, true));
  // Nine bytes give only 18 characters, so the recovered text no longer matches.
  EXPECT_FALSE(TPKI::PublicVerify(data, 9, sig, n, 0, k.pub, -1, true));
  // SHA-1 (id 3): 40 hex characters whatever the hex flag.
  for (bool hex : {false, true}) {
    n = TPKI::PrivateSign(data, 10, sig, sizeof sig, 0, k.priv, 3, hex);
    ASSERT_EQ(68, n);
    std::memcpy(check, sig, static_cast<size_t>(n));
    EXPECT_EQ(40, TPKI::PublicDecrypt(0, check, n, sizeof check, k.pub));
    // Verifying with the opposite hex flag still succeeds, because the flag has no effect once a
    // hash is chosen.
    EXPECT_TRUE(TPKI::PublicVerify(data, 10, sig, n, 0, k.pub, 3, !hex));
  }
  // One flipped bit in the enciphered block must be enough to make verification fail.
  sig[5] ^= 1;
  EXPECT_FALSE(TPKI::PublicVerify(data, 10, sig, n, 0, k.pub, 3, false));
  // 60 bytes cannot hold the 68 needed. Signing reports failure as 0, while encryption uses -1.
  EXPECT_EQ(0, TPKI::PrivateSign(data, 10, sig, 60, 0, k.priv, 3, false));  // too small
  EXPECT_EQ(0, TPKI::PrivateSign(data, 10, sig, sizeof sig, 0, nullptr, 3, false));
  // Sealing with the public key, opening with the private key.
  n = TPKI::PublicSeal(data, 10, sig, sizeof sig, 0, k.pub, 5, false);
  ASSERT_EQ(68, n);
  EXPECT_TRUE(TPKI::PrivateVerify(data, 10, sig, n, 0, k.priv, 5, false));
}

TEST(TPKISignatures, SealOwnPublicKeyCachesThePair) {
  const Pair& peer = Type0Pair512();
  Pair a, b;
  uint8_t out[1024];
  int len = 0;
  ASSERT_TRUE(TPKI::SealOwnPublicKey(0, 0, peer.pub, out, sizeof out, 3, a.pub, a.priv, &len));
  EXPECT_EQ(68, len);  // 40 hex digest characters under the 512-bit peer key
  // What is sealed is the digest of the 260-byte public record, so the peer can check the key it
  // received with its own private key.
  EXPECT_TRUE(TPKI::PrivateVerify(a.pub, 260, out, len, 0, peer.priv, 3, true));
  ASSERT_TRUE(TPKI::SealOwnPublicKey(0, 0, peer.pub, out, sizeof out, 3, b.pub, b.priv, &len));
  // The second call has the same type and size arguments and must return the same pair, so a
  // caller may ask again without its key changing.
  EXPECT_EQ(0, std::memcmp(a.pub, b.pub, sizeof a.pub));
  EXPECT_EQ(0, std::memcmp(a.priv, b.priv, sizeof a.priv));
  EXPECT_FALSE(TPKI::SealOwnPublicKey(0, 0, nullptr, out, sizeof out, 3, b.pub, b.priv, &len));
}

}  // namespace
