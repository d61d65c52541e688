/*
 * Exercises CSkepSecurity from outside: bodies are packed in place (compressed, then enciphered,
 * as the options ask), unpacked again and compared with a saved copy. Session keys travel sealed
 * under a public key, so tests that need the session cipher first make key pairs and then install
 * the key. Key files are written, reloaded and altered to show which changes the parser refuses.
 * The last test reaches the same packing through a peer object that takes its options and key text
 * from its model.
 */
#include "TestSkepModel.h"
#include "ToyPeer.h"
#include "clib/ClibFileWrite.h"
#include "crypto/TPKI.h"
#include "net/CSkepSecurity.h"
#include "net/NetFileUtil.h"
#include "testsupport/TempDir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

constexpr DWORD kRsa = 0;
constexpr BYTE kSize512 = 2;
constexpr BYTE kSm4 = 10;
constexpr BYTE kMd5 = 1;

// Returns capacity bytes, of which the first n repeat a 16-character text and the rest are 0xAA.
// The non-zero tail matters: it lets a test tell filler written by the packer from bytes nobody
// touched. n must not exceed capacity.
std::vector<BYTE> Body(std::size_t n, std::size_t capacity) {
  std::vector<BYTE> bytes(capacity, 0xAA);
  for (std::size_t i = 0; i < n; ++i) bytes[i] = static_cast<BYTE>("quote list page "[i % 16]);
  return bytes;
}

// A pair of ends that share a session key: a client whose key pair is known to the server.
struct KeyedPair {
  // Each end makes its own key pair and seals the same text to itself, so both hold one session
  // key without any message passing between them.
  KeyedPair(BYTE bAppend, BYTE bCheck) {
    for (CSkepSecurity* p : {&client, &server}) {
      EXPECT_TRUE(p->SetSecurity(kRsa, kSize512, kSm4, 3, bAppend, bCheck, kMd5, nullptr));
      EXPECT_TRUE(p->GenerateKeyPair());
    }
    Install(&client);
    Install(&server);
  }
  // A separate void function because the ASSERT macros return from the enclosing function, which a
  // constructor does not allow. A failure here leaves Install only; the constructor carries on.
  static void Install(CSkepSecurity* p) {
    BYTE abKey[CSkepSecurity::kSessionKeySize] = {};
    std::memcpy(abKey, kKey, sizeof(kKey) - 1);
    // Encrypts in place: 16 key bytes go in (the terminator is left out), and n is the sealed
    // length that ExchangeSessionKey then opens with the matching private key.
    const int n = p->OwnPublicEncrypt(abKey, sizeof(kKey) - 1, sizeof(abKey));
    ASSERT_GT(n, 0);
    ASSERT_TRUE(p->ExchangeSessionKey(abKey, n));
  }
  static constexpr char kKey[] = "0123456789abcdef";
  CSkepSecurity client;
  CSkepSecurity server;
};

TEST(SkepSecurityTest, PackingTable) {
  struct Case {
    const char* lpszName;
    LONG nMode;
    LONG nThreshold;
    WORD wFlags;
    BYTE cCipher;
    int nLength;
    int nCapacity;
    bool bOk;
    BYTE cCompress;
    BYTE cCipherOut;
    int nOut;  // -1: whatever zlib makes
  };
  // Mode 1 compresses from the threshold upwards, so 1023 stays plain and 1024 does not. Flag 0x04
  // forces compression in mode 0, and mode 2 ignores the threshold. Ciphers round the length up to
  // their block: Blowfish turns 10 into 16, which is why 12 bytes of room fail, and cipher 3 works
  // in 48s, so 49 becomes 96. Flag 0x08 resets the cipher to 0, so that row passes without a
  // session key.
  const Case cases[] = {
      {"below threshold", 1, 1024, 0, 0, 1023, 4096, true, 0, 0, 1023},
      {"at threshold", 1, 1024, 0, 0, 1024, 4096, true, 3, 0, -1},
      {"mode 0", 0, 1024, 0, 0, 4000, 4096, true, 0, 0, 4000},
      {"mode 0 forced", 0, 1024, 0x04, 0, 100, 4096, true, 3, 0, -1},
      {"mode 2", 2, 1024, 0, 0, 10, 4096, true, 3, 0, -1},
      {"blowfish rounds up", 0, 0, 0, 2, 10, 16, true, 0, 2, 16},
      {"blowfish without room", 0, 0, 0, 2, 10, 12, false, 0, 2, 0},
      {"des 49", 0, 0, 0, 3, 49, 96, true, 0, 3, 96},
      {"des 48", 0, 0, 0, 3, 48, 96, true, 0, 3, 48},
      {"plain flag drops the cipher", 0, 0, 0x08, 1, 30, 64, true, 0, 0, 30},
      {"session cipher without key", 0, 0, 0, 1, 30, 64, false, 0, 1, 0},
      {"unknown cipher", 0, 0, 0, 4, 30, 64, false, 0, 4, 0},
      {"compressed and blowfish", 2, 0, 0, 2, 3000, 4096, true, 3, 2, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lpszName);
    CSkepSecurity security;
    security.SetCipherKeyText("wuqa916^482=*");
    security.SetSessionCipherKey("des session key", 3);
    std::vector<BYTE> body = Body(static_cast<std::size_t>(c.nLength), static_cast<std::size_t>(c.nCapacity));
    // PackBody overwrites its buffer, so the plain text has to be saved first.
    const std::vector<BYTE> original(body.begin(), body.begin() + c.nLength);
    // 9 and -5 match no expected result, so an output that PackBody forgets to set shows up.
    // cCipher is both the request and the answer.
    BYTE cCompress = 9;
    BYTE cCipher = c.cCipher;
    int nOut = -5;
    const BOOL bOk = security.PackBody(body.data(), c.nLength, c.nCapacity, c.wFlags, c.nMode, c.nThreshold, &cCompress,
                                       &cCipher, &nOut);
    EXPECT_EQ(bOk != 0, c.bOk);
    // Outputs of a refused call are not compared; the last three columns of those rows carry no
    // expectation.
    if (!c.bOk) continue;
    EXPECT_EQ(cCompress, c.cCompress);
    EXPECT_EQ(cCipher, c.cCipherOut);
    if (c.nOut >= 0) {
      EXPECT_EQ(nOut, c.nOut);
    }
    int nBack = 0;
    ASSERT_TRUE(security.UnpackBody(body.data(), nOut, c.nCapacity, cCompress, cCipher, &nBack));
    // Cipher filler stays after an uncompressed body, and it is zeros.
    ASSERT_GE(nBack, c.nLength);
    EXPECT_EQ(std::vector<BYTE>(body.begin(), body.begin() + c.nLength), original);
    // If the 10-byte Blowfish row comes back as 16, bytes 10 to 15 are checked here. They were
    // 0xAA before packing, so zeros can only come from the packer.
    for (int i = c.nLength; i < nBack; ++i) EXPECT_EQ(body[static_cast<std::size_t>(i)], 0) << i;
  }
}

TEST(SkepSecurityTest, UnpackRefusesUnknownForms) {
  CSkepSecurity security;
  // The text starts with 'q', 0x71, whose low four bits are 1 where a zlib header needs 8.
  std::vector<BYTE> body = Body(64, 64);
  int nOut = 0;
  EXPECT_FALSE(security.UnpackBody(body.data(), 64, 64, 1, 0, &nOut));
  EXPECT_FALSE(security.UnpackBody(body.data(), 64, 64, 0, 4, &nOut));
  EXPECT_FALSE(security.UnpackBody(body.data(), 64, 64, 3, 0, &nOut));  // not a zlib stream
  EXPECT_FALSE(security.UnpackBody(body.data(), 64, 64, 0, 2, &nOut));  // Blowfish not keyed
  EXPECT_FALSE(security.UnpackBody(body.data(), 64, 64, 0, 1, &nOut));  // no session key
  // A length beyond the capacity is refused even with no compression and no cipher.
  EXPECT_FALSE(security.UnpackBody(body.data(), 65, 64, 0, 0, &nOut));
}

TEST(SkepSecurityTest, SessionCipherWithDigests) {
  struct Case {
    BYTE bAppend;
    BYTE bCheck;
  };
  for (const Case& c : {Case{1, 1}, Case{1, 0}, Case{0, 1}, Case{0, 0}}) {
    SCOPED_TRACE(testing::Message() << int(c.bAppend) << int(c.bCheck));
    KeyedPair pair(c.bAppend, c.bCheck);
    EXPECT_STREQ(pair.client.GetSessionKey(), KeyedPair::kKey);
    std::vector<BYTE> body = Body(100, 512);
    BYTE cCompress = 0;
    BYTE cCipher = SKEP_CIPHER_SESSION;
    int nOut = 0;
    ASSERT_TRUE(pair.client.PackBody(body.data(), 100, 512, 0, 0, 0, &cCompress, &cCipher, &nOut));
    // Unpacking also works in place, so it gets a copy and the packed body stays intact for the
    // altered copies below.
    std::vector<BYTE> good(body);
    int nBack = 0;
    ASSERT_TRUE(pair.server.UnpackBody(good.data(), nOut, 512, cCompress, cCipher, &nBack));
    // The session cipher restores the exact length, with no filler left to the caller.
    EXPECT_EQ(nBack, 100);
    EXPECT_EQ(std::vector<BYTE>(good.begin(), good.begin() + 100), std::vector<BYTE>(Body(100, 100)));
    if (c.bCheck) {
      // The outer digest guards every byte on the wire, its own included.
      for (int at : {0, nOut - 20, nOut - 1}) {
        std::vector<BYTE> bad(body);
        bad[static_cast<std::size_t>(at)] ^= 0x01;
        // One flipped bit at the front, 20 bytes from the end or in the last byte must each be
        // enough for refusal.
        EXPECT_FALSE(pair.server.UnpackBody(bad.data(), nOut, 512, cCompress, cCipher, &nBack)) << at;
      }
    }
  }
}

TEST(SkepSecurityTest, KeyExchangeGivesBothEndsTheSessionKey) {
  CSkepSecurity client;
  CSkepSecurity server;
  for (CSkepSecurity* p : {&client, &server}) {
    ASSERT_TRUE(p->SetSecurity(kRsa, kSize512, kSm4, 3, 1, 0, kMd5, nullptr));
    ASSERT_TRUE(p->GenerateKeyPair());
    p->SetCipherKeyText(CSkepCliModel::kDefaultExchangeKeyText);
  }
  const int nPublic = TPKI::KeyBufferSize(kRsa, kSize512, 1);
  // Without the server's key nothing is built.
  BYTE abOut[CSkepSecurity::kPublicSize];
  WORD wLength = sizeof(abOut);
  EXPECT_FALSE(client.BuildKeyExchange(abOut, &wLength, nullptr, nullptr));
  ASSERT_TRUE(client.SetKeyData(server.GetPublicKeyBlob(), nPublic));
  // wLength carries the room in and the length out. One byte too little must fail, and the full
  // size has to be set again before the next call.
  wLength = static_cast<WORD>(nPublic - 1);
  EXPECT_FALSE(client.BuildKeyExchange(abOut, &wLength, nullptr, nullptr));
  wLength = sizeof(abOut);
  char szDigest[512] = {};
  int nDigest = sizeof(szDigest);
  ASSERT_TRUE(client.BuildKeyExchange(abOut, &wLength, szDigest, &nDigest));
  ASSERT_EQ(wLength, nPublic);
  EXPECT_GT(nDigest, 0);
  // The first 8 bytes are one Blowfish block; a difference shows the key did not go out in the
  // clear.
  EXPECT_NE(std::memcmp(abOut, client.GetPublicKeyBlob(), 8), 0);
  // The server opens the client's key and answers with a session key for it alone.
  ASSERT_TRUE(server.BlowfishDecrypt(abOut, nPublic / 8 * 8));
  // Only whole 8-byte blocks were decrypted, 64 of 70 for example, so comparing all nPublic bytes
  // also covers a tail that was left plain.
  EXPECT_EQ(std::memcmp(abOut, client.GetPublicKeyBlob(), static_cast<std::size_t>(nPublic)), 0);
  ASSERT_TRUE(server.SetKeyData(abOut, nPublic));
  BYTE abKey[CSkepSecurity::kSessionKeySize] = {};
  const char kKey[] = "fedcba9876543210";
  std::memcpy(abKey, kKey, sizeof(kKey) - 1);
  const int nSealed = server.PublicEncrypt(abKey, sizeof(kKey) - 1, sizeof(abKey));
  ASSERT_GT(nSealed, 0);
  // Kept aside because these same bytes are offered again once the client has no key pair.
  std::vector<BYTE> sealed(abKey, abKey + nSealed);
  ASSERT_TRUE(client.ExchangeSessionKey(abKey, nSealed));
  EXPECT_STREQ(client.GetSessionKey(), kKey);
  // Bytes that cannot be opened leave the key in force; null clears it.
  ASSERT_TRUE(client.SetKeyPair(nullptr, nullptr));
  EXPECT_FALSE(client.ExchangeSessionKey(sealed.data(), static_cast<int>(sealed.size())));
  EXPECT_STREQ(client.GetSessionKey(), kKey);
  EXPECT_TRUE(client.ExchangeSessionKey(nullptr, 0));
  EXPECT_FALSE(client.HasSessionKey());
}

TEST(SkepSecurityTest, KeyDataAndDigest) {
  CSkepSecurity security;
  const BYTE abData[3] = {'a', 'b', 'c'};
  ASSERT_TRUE(security.SetKeyData(abData, 3));
  const BYTE abMd5[16] = {0x90, 0x01, 0x50, 0x98, 0x3c, 0xd2, 0x4f, 0xb0,
                          0xd6, 0x96, 0x3f, 0x7d, 0x28, 0xe1, 0x7f, 0x72};
  EXPECT_EQ(std::memcmp(security.GetKeyDigest(), abMd5, 16), 0);
  // An empty key is refused and also wipes the digest of the previous one.
  EXPECT_FALSE(security.SetKeyData(abData, 0));
  const BYTE abZero[16] = {};
  EXPECT_EQ(std::memcmp(security.GetKeyDigest(), abZero, 16), 0);
  std::vector<BYTE> big(CSkepSecurity::kPublicSize + 1, 1);
  EXPECT_FALSE(security.SetKeyData(big.data(), static_cast<int>(big.size())));
}

TEST(SkepSecurityTest, KeyFilesRoundTripAndForgeriesAreRefused) {
  platform::test::TempDir dir;
  const std::string path = (dir.path() / "peer.key").string();
  CSkepSecurity writer;
  // No file exists at the path yet, so this call makes the key pair and writes it there.
  ASSERT_TRUE(writer.SetSecurity(kRsa, kSize512, kSm4, 3, 1, 0, kMd5, path.c_str()));
  ASSERT_TRUE(writer.HasKeyPair());
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // The same file is loaded again, not replaced.
  CSkepSecurity reader;
  ASSERT_TRUE(reader.SetSecurity(kRsa, kSize512, kSm4, 3, 1, 0, kMd5, path.c_str()));
  EXPECT_EQ(std::memcmp(reader.GetPublicKeyBlob(), writer.GetPublicKeyBlob(), CSkepSecurity::kPublicSize), 0);

  int nSize = 0;
  BYTE* pFile = LoadFile(path.c_str(), &nSize);
  ASSERT_NE(pFile, nullptr);
  // The vector owns its own copy, so the loaded buffer can go back through FreeFileBuffer at once.
  const std::vector<BYTE> file(pFile, pFile + nSize);
  FreeFileBuffer(pFile);
  struct Case {
    const char* lpszName;
    std::vector<BYTE> bytes;
    BYTE cKeySize;
  };
  std::vector<BYTE> badMagic(file);
  badMagic[0] = 'X';
  std::vector<BYTE> longer(file);
  longer.push_back(0);
  std::vector<BYTE> lengthOff(file);
  lengthOff[16] += 1;
  std::vector<BYTE> badPair(file);
  // Size and magic stay right here, so the refusal has to come from checking the pair itself.
  badPair[40] ^= 0x55;
  const Case cases[] = {
      {"short by one", std::vector<BYTE>(file.begin(), file.end() - 1), kSize512},
      {"one byte more", longer, kSize512},
      {"private length off", lengthOff, kSize512},
      {"bad magic", badMagic, kSize512},
      {"another size code", file, 3},
      {"tampered pair", badPair, kSize512},
      {"head only", std::vector<BYTE>(file.begin(), file.begin() + 20), kSize512},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lpszName);
    CSkepSecurity other;
    ASSERT_TRUE(other.SetSecurity(kRsa, c.cKeySize, kSm4, 3, 1, 0, kMd5, nullptr));
    EXPECT_FALSE(other.ParseKeyFile(c.bytes.data(), static_cast<int>(c.bytes.size())));
    // A refused file must not leave half a key pair behind.
    EXPECT_FALSE(other.HasKeyPair());
  }
  // Control case: the unaltered bytes parse, so the refusals above come from the changes.
  CSkepSecurity same;
  ASSERT_TRUE(same.SetSecurity(kRsa, kSize512, kSm4, 3, 1, 0, kMd5, nullptr));
  EXPECT_TRUE(same.ParseKeyFile(file.data(), static_cast<int>(file.size())));
}

TEST(SkepSecurityTest, PeerPacksWithItsOptionsAndTheExchangeText) {
  skeptest::TestSkepModel model;
  auto* pPeer = new skeptest::ToyPeer(&model);
  // Mode 1 with a threshold of 64 makes the 200-byte body compress.
  pPeer->Options().m_nCompressMode = 1;
  pPeer->Options().m_nCompressThreshold = 64;
  pPeer->UseExchangeKeyText();
  std::vector<BYTE> body = Body(200, 512);
  BYTE cCompress = 0;
  BYTE cCipher = SKEP_CIPHER_BLOWFISH;
  int nOut = 0;
  ASSERT_TRUE(pPeer->PackBody(body.data(), 200, 512, 0, &cCompress, &cCipher, &nOut));
  EXPECT_EQ(cCompress, SKEP_COMPRESS_ZLIB);
  // The other end keyed with the same setting opens it.
  CSkepSecurity other;
  other.SetCipherKeyText(model.m_strExchangeKeyText.c_str());
  int nBack = 0;
  ASSERT_TRUE(other.UnpackBody(body.data(), nOut, 512, cCompress, cCipher, &nBack));
  // The length is exact despite the block cipher, since decompression yields just the original 200
  // bytes.
  EXPECT_EQ(nBack, 200);
  // Gives up the caller's reference instead of using delete. The peer was built on the local
  // model, so it is released while that still exists.
  pPeer->DelRefCaller();
}

}  // namespace
